#pragma once
// Discovery for the terminal program: it names the logger's port before the
// update talks to it, and keeps what it saw so that "no logger" can be
// explained when the logger was there but its port would not open.

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "link/port_discovery.h"
#include "update/update_command.h"

namespace qmd::cli {

class ReportingPortAccess final : public PortAccess {
 public:
  using Notice = std::function<void(std::string_view)>;
  // A non-empty `location` ("1-1.3.2") takes only the logger port at that USB location.
  ReportingPortAccess(LinkServices services, Notice notice, std::string location = {})
      : services_(std::move(services)), notice_(std::move(notice)), location_(std::move(location)) {}

  int FindDevicePort() override;
  // Says "QMD-318 on COM7 (/dev/ttyACM6, usb 1-1.3)", then opens the port.
  int OpenDevicePort(int portNumber, SerialPort& port) override;
  std::vector<PortProbe> RefusedPorts() const override;

  // The last search's details of the port, if the system told them.
  UsbPortDetails DetailsOf(int portNumber) const;

  // After a search that found no logger: what to do about each logger port
  // that was there but refused; empty otherwise.
  std::string HintForRefusedPorts() const;

 private:
  std::set<int> PortsNotAt(const std::string& location) const;

  LinkServices services_;
  Notice notice_;
  std::string location_;
  int lastResult_ = 0;
  std::vector<PortProbe> probes_;
  std::vector<UsbPortDetails> details_;
};

}  // namespace qmd::cli
