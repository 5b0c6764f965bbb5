#include "cli/dry_run.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/paths.h"
#include "cli/identity_capture.h"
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

// Identifies the logger on its own port, opened, purged and closed here as
// the update would. The answer's bytes land in `identity`.
bool Identify(UpdateSession& session, int portNumber, std::vector<std::uint8_t>& identity) {
  IdentityCapture capture;
  SerialPort port;
  session.ports.OpenDevicePort(portNumber, port);
  if (port.IsOpen()) {
    LinkServices services = port.services();
    port = SerialPort(std::make_unique<RecordingDevice>(std::move(port), capture),
                      std::move(services));
  }
  Comm_Purge(port, 0);
  Comm_Purge(port, 1);
  const int result = Sb_IsConnect_QMD318(port, session.state.updateLog);
  Comm_Close(port);
  identity = capture.DataBytes();
  if (result >= 0) return true;
  ShowIdentityError(session, result);
  return false;
}

}  // namespace

int RunDryRun(UpdateSession& session, const DeviceNamer& deviceName, std::FILE* out) {
  UpdateLog& log = session.state.updateLog;
  log.ClearLog();
  if (ReadControlFile(JoinPath(session.programDir, kControlFileName), session.settings) < 0) {
    ShowError(session, msg::kControlFileFaulty);
    return 1;
  }
  const int portNumber = session.ports.FindDevicePort();
  if (portNumber == kNoLogger || portNumber == kSeveralLoggers) {
    ShowError(session, portNumber == kNoLogger ? msg::kNotConnected : msg::kSeveralConnected);
    return 1;
  }
  std::vector<std::uint8_t> identity;
  const bool identified = Identify(session, portNumber, identity) && LoadFirmware(session);
  if (!identified) {
    // The lines the update log would have had, since no log file is written.
    for (const std::string& line : log.lines()) std::fprintf(stderr, "qmd318: %s\n", line.c_str());
    return 1;
  }

  const WindowFigures figures = SentWindowFigures(*session.state.firmwareImage);
  std::fprintf(out, "Port:            %s (port %d)\n", deviceName(portNumber).c_str(), portNumber);
  std::fprintf(out, "Device:          QMD-318, identification %s\n", HexBytes(identity).c_str());
  std::fprintf(out, "Firmware file:   %s (%s)\n",
               JoinPath(session.programDir, session.settings.firmwareFileName).c_str(),
               KindName(session.settings.fileKind));
  std::fprintf(out, "Sent window:     0x%05x-0x%05x, %u bytes, %zu of them not zero\n",
               static_cast<unsigned>(kSentWindowBegin), static_cast<unsigned>(kSentWindowEnd - 1),
               static_cast<unsigned>(kSentWindowEnd - kSentWindowBegin),
               figures.nonZeroInside);
  std::fprintf(out, "Outside it:      %zu bytes not zero, never sent\n", figures.nonZeroOutside);
  std::fprintf(out, "CRC-32 of sent:  %08x\n", figures.crc32);
  std::fprintf(out, "An update would go ahead; nothing was erased or written.\n");
  return 0;
}

}  // namespace qmd::cli
