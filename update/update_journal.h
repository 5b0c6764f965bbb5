#pragma once
// Each update's end in the system journal, from the same record the report
// and the history keep: a line for people (MESSAGE), a fixed id per kind of
// entry (MESSAGE_ID, explained by the catalogue installed with the package)
// and the record's facts as QMD318_* fields for journalctl and a collector.

#include <string>
#include <vector>

#include "signing/package_check.h"
#include "update/control_settings.h"
#include "update/update_record.h"

namespace qmd {

// The entries' ids: one per kind, fixed for good (the catalogue's too).
inline constexpr const char* kUpdateEndedMessageId = "99c94de3c89c47d3ad469605fd400ffe";
inline constexpr const char* kPackageRefusedMessageId = "bf8b4c4ead874014883e7c63217fec60";

// "QMD-318 A101 at usb:1-1.3 updated to Ver 2.00 (firmware.mot, CRC-32
// 84977d60): completed"; for an update that did not complete "update to"
// and the result with its reason.
std::string UpdateEndedMessage(const ReportRecord& record);

// The entry of one logger update, each field "NAME=value".
std::vector<std::string> UpdateEndedEntry(const ReportRecord& record, const RunFacts& run);

// The entry of a package whose signature refused it before any port opened.
std::vector<std::string> PackageRefusedEntry(const PackageVerdict& verdict,
                                             const ControlSettings& settings,
                                             const std::string& packageDir, const RunFacts& run);

// Each sends its entry when a journal runs here; nothing is said either way.
void JournalUpdateEnded(const ReportRecord& record, const RunFacts& run);
void JournalPackageRefused(const PackageVerdict& verdict, const ControlSettings& settings,
                           const std::string& packageDir, const RunFacts& run);

// For --version: whether updates go to the system journal here.
std::string JournalStatusLine();

}  // namespace qmd
