/*
 * Builds system-journal entries as lists of FIELD=value strings, one for the end of an update and
 * one for a refused package. An entry is sent only when SystemJournalRuns reports a journal. The
 * update-ended entry holds a readable message, a message ID, a priority chosen by whether the
 * update completed and the identifier. It then adds each record field that has a value, renamed
 * under the QMD318_ prefix. JournalStatusLine reports which of the two cases applies.
 */
#include "update/update_journal.h"

#include "base/system_journal.h"
#include "signing/minisign.h"
#include "update/package_gate.h"

namespace qmd {
namespace {

constexpr const char* kIdentifier = "SYSLOG_IDENTIFIER=qmd318-updater";
constexpr const char* kInfo = "PRIORITY=6";
constexpr const char* kWarning = "PRIORITY=4";

// QMD318_ and the report's key: "last_log_line" is QMD318_LAST_LOG_LINE.
std::string FieldName(const char* key) {
  std::string name = "QMD318_";
  // Only the letters a to z change; '_', digits and any other character are copied as they are,
  // whatever the locale.
  for (const char* c = key; *c != '\0'; ++c) {
    name += (*c >= 'a' && *c <= 'z') ? static_cast<char>(*c - 'a' + 'A') : *c;
  }
  return name;
}

// Turns a field's value into journal text; monostate gives an empty string, though
// UpdateEndedEntry skips such fields before it gets here.
struct FieldText {
  std::string operator()(std::monostate) const { return {}; }
  std::string operator()(std::int64_t number) const { return std::to_string(number); }
  std::string operator()(const std::string& text) const { return text; }
};

}  // namespace

std::string UpdateEndedMessage(const ReportRecord& record) {
  const bool completed = record.result == UpdateResult::Completed;
  std::string text = "QMD-318";
  if (!record.serial.empty()) text += " " + record.serial;
  // The location wins: with location "1-2" the text reads "at usb:1-2", and only without one is
  // the device name used, even when that is empty.
  text += " at " + (record.location.empty() ? record.device : "usb:" + record.location);
  text += completed ? " updated" : " update";
  // The version label names the target when it is set, else the firmware file; the file still
  // appears in the parentheses.
  const std::string& target = record.versionLabel.empty() ? record.firmwareFile : record.versionLabel;
  if (!target.empty()) text += " to " + target;
  std::string firmware = record.firmwareFile;
  // The comma goes in only when a file name is there; with a CRC and no file the parentheses hold
  // just the CRC text.
  if (record.crc32) firmware += (firmware.empty() ? "" : ", ") + ("CRC-32 " + CrcText(*record.crc32));
  if (!firmware.empty()) text += " (" + firmware + ")";
  text += ": ";
  text += ResultName(record.result);
  if (record.reason != UpdateReason::None) text += " (" + std::string(ReasonCode(record.reason)) + ")";
  return text;
}

std::vector<std::string> UpdateEndedEntry(const ReportRecord& record, const RunFacts& run) {
  // A completed update gets the info priority and every other result the warning priority.
  std::vector<std::string> entry = {
      "MESSAGE=" + UpdateEndedMessage(record),
      std::string("MESSAGE_ID=") + kUpdateEndedMessageId,
      record.result == UpdateResult::Completed ? kInfo : kWarning,
      kIdentifier,
  };
  for (const RecordField& field : RecordFields(record, run)) {
    // Fields with no value are left out rather than sent empty.
    if (std::holds_alternative<std::monostate>(field.value)) continue;
    entry.push_back(FieldName(field.name) + "=" + std::visit(FieldText{}, field.value));
  }
  return entry;
}

std::vector<std::string> PackageRefusedEntry(const PackageVerdict& verdict,
                                             const ControlSettings& settings,
                                             const std::string& packageDir, const RunFacts& run) {
  std::string named = settings.versionLabel;
  if (!settings.firmwareFileName.empty()) {
    // The label and the file are joined with ", " only when both are present, and the
    // parenthesised part is omitted when both are empty.
    named += (named.empty() ? "" : ", ") + settings.firmwareFileName;
  }
  std::vector<std::string> entry = {
      "MESSAGE=QMD-318 update package " + packageDir + (named.empty() ? "" : " (" + named + ")") +
          " " + PackageStatusLine(verdict),
      std::string("MESSAGE_ID=") + kPackageRefusedMessageId,
      kWarning,
      kIdentifier,
      std::string("QMD318_UPDATER=qmd318 " QMD_VERSION),
      "QMD318_RUN=" + run.runId,
      "QMD318_BENCH=" + run.bench,
      "QMD318_PACKAGE=" + packageDir,
      std::string("QMD318_SIGNATURE=") + SignatureRecord(verdict),
  };
  // Optional fields are appended only when present, so a missing user, label, file, key or
  // sequence never shows as an empty field.
  if (!run.user.empty()) entry.push_back("QMD318_USER=" + run.user);
  if (!settings.versionLabel.empty()) entry.push_back("QMD318_PV=" + settings.versionLabel);
  if (!settings.firmwareFileName.empty()) entry.push_back("QMD318_FN=" + settings.firmwareFileName);
  if (verdict.keyId) entry.push_back("QMD318_KEY=" + KeyIdText(*verdict.keyId));
  if (verdict.sequence) entry.push_back("QMD318_SEQUENCE=" + std::to_string(*verdict.sequence));
  return entry;
}

void JournalUpdateEnded(const ReportRecord& record, const RunFacts& run) {
  // Without a journal the entry is neither built nor sent.
  if (!SystemJournalRuns()) return;
  SendToSystemJournal(UpdateEndedEntry(record, run));
}

void JournalPackageRefused(const PackageVerdict& verdict, const ControlSettings& settings,
                           const std::string& packageDir, const RunFacts& run) {
  if (!SystemJournalRuns()) return;
  SendToSystemJournal(PackageRefusedEntry(verdict, settings, packageDir, run));
}

std::string JournalStatusLine() {
  return SystemJournalRuns() ? "journal: each update's end goes to the system journal\n"
                             : "journal: no system journal runs here; updates are not sent to one\n";
}

}  // namespace qmd
