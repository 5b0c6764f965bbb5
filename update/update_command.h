#pragma once
// One update, from the press of Update to the written log file, over the UI
// services of whichever front end runs it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/update_log.h"
#include "device/device_commands.h"
#include "image/firmware_image.h"
#include "link/port_discovery.h"
#include "link/serial_port.h"
#include "update/control_settings.h"
#include "update/package_gate.h"
#include "update/ui_services.h"

namespace qmd {

// A firmware file loaded once for several updates to share, read-only: what
// the sequence's own load would have given, lines and failure included.
struct PreparedFirmware {
  std::unique_ptr<FirmwareImage> image = std::make_unique<FirmwareImage>();
  std::uint16_t failureText = 0;             // the box of a failed load; 0: loaded
  std::vector<std::string> logLines;         // written by the load, before its box
  std::string afterBoxLine;                  // written after the box (a raw file's line)
};

// Loads or converts the firmware named by `settings` exactly as the update
// sequence does. `onLineCount` may be empty.
PreparedFirmware PrepareFirmware(const std::string& programDir, const ControlSettings& settings,
                                 const LineCountSink& onLineCount = {});

// What ended a failed update beyond its box, for a front end that keeps a
// record of it (the bench's summary). Zero fields: not that.
struct FailureDetail {
  int openResult = kCommOk;                      // Comm_OpenDevice's, when it failed
  AccessRefusal openRefusal = AccessRefusal::None;  // why, when it gave -7
  int identityError = 0;          // Sb_IsConnect_QMD318's negative result
  int failedBlock = 0;            // the n-th block written (1-60) that failed
  BlockFault blockFault = BlockFault::None;  // what went wrong with that block
  std::uint16_t declinedQuestion = 0;  // the question answered No (1008, 1010)
  std::uint16_t stoppedAtQuestion = 0;  // the question the user stopped at
};

// What one update works with, from start to end. The front end owns it; the
// one-update front ends keep it for the whole program.
struct UpdaterState {
  UpdateLog updateLog;
  std::unique_ptr<FirmwareImage> firmwareImage = std::make_unique<FirmwareImage>();
  std::int32_t blocksDone = 0;
  std::int32_t blocksTotal = 0;
  // Set: the sequence takes this firmware instead of loading the file itself,
  // and firmwareImage is not used.
  std::shared_ptr<const PreparedFirmware> preparedFirmware;
  // The catalogue number of the first error box of this update; 0: none yet.
  std::uint16_t failureBox = 0;
  FailureDetail failure;
  // The package's signature as the last Update command found it.
  PackageVerdict packageVerdict;
  // preparedFirmware holds the checked package's firmware, set by the check.
  bool firmwareFromPackageCheck = false;
};

// How the Update command reaches the logger. The default finds the port by the
// logger's USB IDs and opens it by number; a front end may name a device instead.
class PortAccess {
 public:
  virtual ~PortAccess() = default;
  // The port number (1-256), kNoLogger when no logger is found, kSeveralLoggers
  // when several are.
  virtual int FindDevicePort() = 0;
  // Opens the port found with the logger's line settings (Comm_OpenDevice).
  virtual int OpenDevicePort(int portNumber, SerialPort& port) = 0;
  // After FindDevicePort: the logger ports that were there but refused to
  // open (busy, permission denied), in port order; empty when it cannot tell.
  virtual std::vector<PortProbe> RefusedPorts() const { return {}; }
};

// Discovery over the system's USB records (FindDevicePort, Comm_OpenDevice).
std::unique_ptr<PortAccess> MakeDiscoveredPortAccess(LinkServices services);
// Always the one device at `path`; discovery is skipped.
std::unique_ptr<PortAccess> MakeFixedPortAccess(LinkServices services, std::string path);

// Whether the user has asked the running update to stop (a signal, the window
// closed by the system). StoppablePortAccess (stoppable_port.h) makes it take
// effect at the next exchange with the logger; the Update command reads it
// only to say so in the log.
using StopCheck = std::function<bool()>;

// The log line a failed update gets before "Update unsuccessful." when the
// user stopped it, so that the log does not read like a fault of the logger.
inline constexpr const char* kStoppedByUserLine = "Update stopped by the user.";

// For a program that is ending in the middle of an update because its
// display went away: closes the log of the update under way (if any) with
// "Update stopped: the display was lost." and "Update unsuccessful.", so
// that no log of an unfinished update reads as a success.
void EndLogOfLostDisplay(UpdateLog& log);

// What one Update command works with; the front end owns all of it.
struct UpdateSession {
  UiServices& ui;
  UpdaterState& state;
  ControlSettings& settings;     // re-read by every Update command
  std::string programDir;        // control file, firmware and log file live here
  std::int32_t& updateInProgress;
  PortAccess& ports;
  StopCheck stopRequested = {};  // empty: the front end never stops an update
  // The run's other outputs (a report, a trace): the log never writes over them.
  std::vector<std::string> otherOutputs = {};
  PackageTrust trust = {};       // no key folders: every package as ever
  bool refusalLogged = true;     // a refused package's log file; a dry run writes none
};

// The body of one update on an open, purged port: 0 when all 60 blocks were
// written, -1 on every failure and refusal (each already reported to the user).
int Sb_Update_Exe(UpdateSession& session, SerialPort& port);

// The files of the update package that no output may write over: the control
// file and the firmware it names.
std::vector<std::string> PackageFilesInUse(const std::string& programDir,
                                           const ControlSettings& settings);
// The same, with the firmware's name read from the control file there.
std::vector<std::string> PackageFilesInUse(const std::string& programDir);


// How one Update command ended, for a front end that keeps a record of it.
enum class UpdateResult { NotStarted, Completed, Failed, Stopped };

struct UpdateOutcome {
  UpdateResult result = UpdateResult::NotStarted;
  int portNumber = 0;            // the port updated; 0 when none was reached
  std::uint16_t failureBox = 0;  // the catalogue box that reported the failure; 0: none
  FailureDetail failure;         // of a failed update
  int logResult = kLogWritten;   // what FinishLogFile gave
  // No logger found (box 1002): the logger ports seen that refused to open,
  // so that the front end can say which and why.
  std::vector<PortProbe> refusedPorts;
  PackageVerdict package;        // the package's signature, accepted or refused
};

// Steps from starting the log file to its end, on the port numbered
// `portNumber`: the log file started, open, purge, Sb_Update_Exe, close, the
// result line and box, the log file finished.
UpdateOutcome UpdateOnPort(UpdateSession& session, int portNumber);

// Fills the image from the firmware file of the control file, as the
// sequence does; false after the message box of a failure.
bool LoadFirmware(UpdateSession& session);

// The Update button's command. Returns the result of writing the log file
// (kLogWritten, kLogNotCreated, kLogWriteError) so that the front end can tell
// the user about a write error; kLogWritten also when no log was due.
int OnUpdateClicked(UpdateSession& session);
// The same command, telling how it ended.
UpdateOutcome RunUpdateCommand(UpdateSession& session);
// Its first steps: the state reset, the control file read, the logger's port
// found. The port's number, or nothing after the box that says why; then
// `notStarted` tells what ended it.
std::optional<int> StartUpdateCommand(UpdateSession& session, UpdateOutcome& notStarted);

// The progress position the timer shows: blocksDone * 100 / blocksTotal, or
// nothing while blocksTotal is 0.
std::optional<int> TimerProgressPosition(const UpdaterState& state);

}  // namespace qmd
