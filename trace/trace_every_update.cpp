/*
 * Gives each update a fresh port access. It builds the inner access, opens a trace writer on the
 * update's own file, and when that succeeds wraps the inner access in a recorder that writes
 * through it. RecordedUpdateAccess keeps all three together for the life of the update.
 */
#include "trace/trace_every_update.h"

#include "trace/recording_device.h"
#include "trace/trace_writer.h"

namespace qmd {
namespace {

// Owns what one recorded update needs, in the order it must be torn down.
class RecordedUpdateAccess final : public PortAccess {
 public:
  RecordedUpdateAccess(std::unique_ptr<PortAccess> inner, std::unique_ptr<TraceWriter> writer)
      : inner_(std::move(inner)),
        writer_(std::move(writer)),
        recording_(*inner_, *writer_, [](int portNumber) {
          return PortDevicePath(static_cast<std::uint16_t>(portNumber));
        }) {}

  int FindDevicePort() override { return recording_.FindDevicePort(); }
  int OpenDevicePort(int portNumber, SerialPort& port) override {
    return recording_.OpenDevicePort(portNumber, port);
  }

 private:
  // Declared in this order so the recorder, which refers to both, is built after them and
  // destroyed first.
  std::unique_ptr<PortAccess> inner_;
  std::unique_ptr<TraceWriter> writer_;
  RecordingPortAccess recording_;
};

}  // namespace

std::string TraceEveryUpdate::PathOf(int update) const {
  return update <= 1 ? path_ : path_ + "." + std::to_string(update);
}

std::unique_ptr<PortAccess> TraceEveryUpdate::operator()(LinkServices services) {
  Clock& clock = services.clock != nullptr ? *services.clock : DefaultClock();
  std::unique_ptr<PortAccess> inner = makeInner_(std::move(services));
  std::string error;
  std::unique_ptr<TraceWriter> writer = TraceWriter::Create(
      PathOf(++updates_), clock, program_, error, {}, PackageFilesInUse(programDir_));
  if (!writer) return inner;
  return std::make_unique<RecordedUpdateAccess>(std::move(inner), std::move(writer));
}

}  // namespace qmd
