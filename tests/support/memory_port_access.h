#pragma once
// The Update command's way to the logger for front-end tests: always the one
// logger, on port 7, over the in-memory line and the front end's services.

#include <memory>
#include <utility>
#include <vector>

#include "link/clock.h"
#include "tests/support/line_timing.h"
#include "link/serial_port.h"
#include "sim/logger_model.h"
#include "sim/memory_port.h"
#include "update/update_command.h"

namespace qmd::test {

class MemoryPortAccess final : public PortAccess {
 public:
  // `line`, when given, gets every call on the port with its time.
  MemoryPortAccess(LoggerModel& logger, ManualClock& clock, LinkServices services,
                   std::vector<LineEvent>* line = nullptr)
      : logger_(logger), clock_(clock), services_(std::move(services)), line_(line) {}

  int FindDevicePort() override { return 7; }
  int OpenDevicePort(int, SerialPort& port) override {
    port = SerialPort(std::make_unique<MemoryPort>(logger_, clock_), services_);
    if (line_ != nullptr) port = SerialPort(std::make_unique<TimedLine>(std::move(port), clock_, *line_), services_);
    return kCommOk;
  }

 private:
  LoggerModel& logger_;
  ManualClock& clock_;
  LinkServices services_;
  std::vector<LineEvent>* line_;
};

}  // namespace qmd::test
