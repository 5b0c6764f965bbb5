#pragma once
// The record of one update, as every front end keeps it: the report's line,
// the history's row. Made in one place from the update's outcome, state and
// settings, so that each front end and each kind of record says the same.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/port_discovery.h"
#include "link/wall_time.h"
#include "update/update_command.h"
#include "update/update_reason.h"

namespace qmd {

// What every record of one run shares.
struct RunFacts {
  std::string runId;  // random, one per run
  std::string bench;  // --bench NAME, else the host name
  std::string user;
};

// The run's facts on this machine; `benchName` (--bench) in place of the host name.
RunFacts ThisRun(const std::optional<std::string>& benchName);

struct ReportRecord {
  std::string id;  // random, one per record; made by RecordOfUpdate and RecordOfRefusedPort
  int portNumber = 0;  // 0: not known (--port named the device)
  std::string device;
  std::string location;  // empty: not known
  std::string serial;    // empty: the device has none
  std::string holder;    // a busy port: the program holding it; empty: not known
  WallTime start;
  WallTime end;
  UpdateResult result = UpdateResult::NotStarted;
  UpdateReason reason = UpdateReason::None;
  std::optional<std::uint16_t> box;  // the failure's box; none when no box told of a fault
  std::string lastLogLine;
  int blocks = 0;
  std::string versionLabel;  // the control file's #PV
  std::string firmwareFile;  // the control file's #FN
  std::optional<std::uint32_t> crc32;     // of the sent window; none when no firmware loaded
  std::vector<std::uint8_t> identity;     // the identification's data bytes; empty: no answer
  std::string logPath;                    // empty: no log
  std::string tracePath;                  // empty: not recorded
};

// Every record of an update is made here, from what the update leaves in its
// outcome, state and settings; the front end adds where and when.
ReportRecord RecordOfUpdate(const UpdateOutcome& outcome, const UpdaterState& state,
                            const ControlSettings& settings, const std::string& logPath);

// The CRC-32 of the window the update sent, for its record; none when no
// firmware was loaded (a blank image, a file that failed to load or convert).
std::optional<std::uint32_t> SentFirmwareCrc(const UpdateOutcome& outcome,
                                             const UpdaterState& state);

// Where the update ran: the port's device and USB socket, and for a busy
// port who holds it.
void SetWhere(ReportRecord& record, const std::string& device, const UsbPortDetails& where);

// A logger port discovery saw that did not open: an update that did not start.
ReportRecord RecordOfRefusedPort(const PortProbe& probe, const std::string& device,
                                 const UsbPortDetails& where, const ControlSettings& settings,
                                 WallTime when);

// The words the records and the history share: an update's result, and a
// CRC-32 as eight lower-case hex digits.
const char* ResultName(UpdateResult result);
std::string CrcText(std::uint32_t crc);

}  // namespace qmd
