#pragma once
// One update, from the press of Update to the written log file, over the UI
// services of whichever front end runs it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "image/firmware_image.h"
#include "link/serial_port.h"
#include "update/control_settings.h"
#include "update/ui_services.h"
#include "update/update_log.h"

namespace qmd {

// The program-wide objects: they live from start to end of the program.
struct UpdaterState {
  UpdateLog updateLog;
  std::unique_ptr<FirmwareImage> firmwareImage = std::make_unique<FirmwareImage>();
  std::int32_t blocksDone = 0;
  std::int32_t blocksTotal = 0;
};

// How the Update command reaches the logger. The default finds the port by the
// logger's USB IDs and opens it by number; a front end may name a device instead.
class PortAccess {
 public:
  virtual ~PortAccess() = default;
  // The port number (1-256), -1 when no logger is found, -2 when several are.
  virtual int FindDevicePort() = 0;
  // Opens the port found with the logger's line settings (Comm_OpenDevice).
  virtual int OpenDevicePort(int portNumber, SerialPort& port) = 0;
};

// Discovery over the system's USB records (FindDevicePort, Comm_OpenDevice).
std::unique_ptr<PortAccess> MakeDiscoveredPortAccess(LinkServices services);
// Always the one device at `path`; discovery is skipped.
std::unique_ptr<PortAccess> MakeFixedPortAccess(LinkServices services, std::string path);

// What one Update command works with; the front end owns all of it.
struct UpdateSession {
  UiServices& ui;
  UpdaterState& state;
  ControlSettings& settings;     // re-read by every Update command
  std::string programDir;        // control file, firmware and log file live here
  std::int32_t& updateInProgress;
  PortAccess& ports;
};

// The body of one update on an open, purged port: 0 when all 60 blocks were
// written, -1 on every failure and refusal (each already reported to the user).
int Sb_Update_Exe(UpdateSession& session, SerialPort& port);

// Fills the image from the firmware file of the control file, as the
// sequence does; false after the message box of a failure.
bool LoadFirmware(UpdateSession& session);

// The Update button's command. Returns the result of writing the log file
// (kLogWritten, kLogNotCreated, kLogWriteError) so that the front end can tell
// the user about a write error; kLogWritten also when no log was due.
int OnUpdateClicked(UpdateSession& session);

// The progress position the timer shows: blocksDone * 100 / blocksTotal, or
// nothing while blocksTotal is 0.
std::optional<int> TimerProgressPosition(const UpdaterState& state);

}  // namespace qmd
