#pragma once
// Discovery for the terminal program: it names the logger's port before the
// update talks to it, and keeps what it saw so that "no logger" can be
// explained when the logger was there but its port would not open.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "link/port_discovery.h"
#include "update/update_command.h"

namespace qmd::cli {

class ReportingPortAccess final : public PortAccess {
 public:
  using Notice = std::function<void(std::string_view)>;
  ReportingPortAccess(LinkServices services, Notice notice)
      : services_(std::move(services)), notice_(std::move(notice)) {}

  int FindDevicePort() override;
  // Says "QMD-318 on COM7 (/dev/ttyACM6)", then opens the port.
  int OpenDevicePort(int portNumber, SerialPort& port) override;

  // After a search that found no logger: what to do about each logger port
  // that was there but refused; empty otherwise.
  std::string HintForRefusedPorts() const;

 private:
  LinkServices services_;
  Notice notice_;
  int lastResult_ = 0;
  std::vector<PortProbe> probes_;
};

}  // namespace qmd::cli
