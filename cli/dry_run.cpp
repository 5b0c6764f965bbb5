#include "cli/dry_run.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/printable_text.h"
#include "base/paths.h"
#include "trace/identity_capture.h"
#include "cli/interrupt_watch.h"
#include "device/device_commands.h"
#include "resources/catalogue.h"
#include "update/message_boxes.h"

namespace qmd::cli {
namespace {

std::string HexBytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  char two[4];
  for (const std::uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%s%02x", text.empty() ? "" : " ", b);
    text += two;
  }
  return text;
}

const char* KindName(FileKind kind) {
  switch (kind) {
    case FileKind::Bin: return "BIN";
    case FileKind::Mot: return "MOT";
    case FileKind::None: break;
  }
  return "none";
}

// The front end of a dry run: the update runs as it would, up to its erase
// question, which is where it stops: answered No, and noted. Nothing the
// update shows after it (its status line, its boxes) reaches the user, and
// nothing is about to be erased, so the machine need not be kept awake.
class DryRunUi final : public UiServices {
 public:
  explicit DryRunUi(UiServices& ui) : ui_(ui) {}
  bool reachedEraseQuestion() const { return reached_; }

  BoxAnswer MessageBox(std::uint16_t number, std::string_view text, std::string_view caption,
                       BoxIcon icon, BoxButtons buttons) override {
    if (number == msg::kConfirmErase) reached_ = true;
    if (reached_) return buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::No;
    return ui_.MessageBox(number, text, caption, icon, buttons);
  }
  BoxAnswer FrameworkMessageBox(std::string_view text, BoxButtons buttons) override {
    return ui_.FrameworkMessageBox(text, buttons);
  }
  void SetWindowCaption(std::string_view text) override { ui_.SetWindowCaption(text); }
  void SetControlText(int control, std::string_view text) override {
    if (!reached_) ui_.SetControlText(control, text);
  }
  void EnableControl(int control, bool enabled) override { ui_.EnableControl(control, enabled); }
  void SetProgressRange(int lower, int upper) override { ui_.SetProgressRange(lower, upper); }
  void SetProgressPos(int position) override { ui_.SetProgressPos(position); }
  void StartTimer(int id, int periodMs) override { ui_.StartTimer(id, periodMs); }
  void StopTimer(int id) override { ui_.StopTimer(id); }
  void DispatchPendingEvents() override { ui_.DispatchPendingEvents(); }
  void Pause(std::uint32_t ms) override { ui_.Pause(ms); }
  void StepReached(UpdateStep step, int blocksDone) override { ui_.StepReached(step, blocksDone); }

 private:
  UiServices& ui_;
  bool reached_ = false;
};

}  // namespace

int RunDryRun(UpdateSession& session, const IdentityCapture& identity,
              const DeviceNamer& deviceName, std::FILE* out, UpdateOutcome* notStartedOut) {
  DryRunUi ui(session.ui);
  UpdateSession dryRun{ui,
                       session.state,
                       session.settings,
                       session.programDir,
                       session.updateInProgress,
                       session.ports,
                       session.stopRequested,
                       session.otherOutputs,
                       session.trust,
                       false};
  // The floor is read as the update would read it; a dry run never raises it.
  std::optional<ReadOnlyFloor> readOnly;
  if (session.trust.floor != nullptr) {
    readOnly.emplace(*session.trust.floor);
    dryRun.trust.floor = &*readOnly;
  }
  UpdateOutcome notStarted;
  const std::optional<int> portNumber = StartUpdateCommand(dryRun, notStarted);
  if (!portNumber) {
    if (notStartedOut != nullptr) *notStartedOut = notStarted;
    if (notStarted.failureBox != msg::kControlFileFaulty) {
      std::fprintf(stderr, "qmd318: package: %s\n", PrintableText(PackageStatusLine(notStarted.package)).c_str());
    }
    return 1;
  }
  // A dry run leaves the package as it found it: no log file.
  session.settings.logFileName.clear();
  UpdateOnPort(dryRun, *portNumber);
  // Ctrl-C, SIGTERM or SIGHUP once the port was open: a stop, not a report.
  if (session.stopRequested && session.stopRequested()) return kExitStopped;
  if (!ui.reachedEraseQuestion()) {
    // The lines the update log would have had, since no log file is written.
    for (const std::string& line : session.state.updateLog.lines()) {
      std::fprintf(stderr, "qmd318: %s\n", PrintableText(line).c_str());
    }
    return 1;
  }

  const UpdaterState& state = session.state;
  const WindowFigures figures = SentWindowFigures(
      state.preparedFirmware ? *state.preparedFirmware->image : *state.firmwareImage);
  std::fprintf(out, "Port:            %s (port %d)\n", PrintableText(deviceName(*portNumber)).c_str(),
               *portNumber);
  std::fprintf(out, "Device:          QMD-318, identification %s\n",
               HexBytes(identity.DataBytes()).c_str());
  std::fprintf(out, "Firmware file:   %s (%s)\n",
               PrintableText(JoinPath(session.programDir, session.settings.firmwareFileName)).c_str(),
               KindName(session.settings.fileKind));
  std::fprintf(out, "Sent window:     0x%05x-0x%05x, %u bytes, %zu of them not zero\n",
               static_cast<unsigned>(kSentWindowBegin), static_cast<unsigned>(kSentWindowEnd - 1),
               static_cast<unsigned>(kSentWindowEnd - kSentWindowBegin),
               figures.nonZeroInside);
  std::fprintf(out, "Outside it:      %zu bytes not zero, never sent\n", figures.nonZeroOutside);
  std::fprintf(out, "CRC-32 of sent:  %08x\n", figures.crc32);
  std::fprintf(out, "Package:         %s\n", PrintableText(PackageStatusLine(state.packageVerdict)).c_str());
  std::fprintf(out, "An update would go ahead; nothing was erased or written.\n");
  return 0;
}

}  // namespace qmd::cli
