#include "link/serial_port.h"

#include <cstddef>

namespace qmd {
namespace {

// Bounds the wait for the output queue to drain before a write: the write
// time-out of every port the system opens. A line that does not drain by then
// gets the write attempted anyway, so that a dead port fails with -6.
constexpr std::uint64_t kOutputDrainLimitMs = 1000;
constexpr std::uint32_t kOutputDrainPollMs = 5;

void DispatchPending(const LinkServices& services) {
  if (services.dispatchPendingEvents) services.dispatchPendingEvents();
}

Clock& ClockOf(const SerialPort& port) {
  Clock* clock = port.services().clock;
  return clock != nullptr ? *clock : DefaultClock();
}

}  // namespace

void Comm_Close(SerialPort& port) {
  if (!port.IsOpen()) return;
  port.device()->Discard(0);
  port.device()->Discard(1);
  port.Reset();
}

int Comm_Purge(SerialPort& port, int which) {
  if (which != 0 && which != 1) return which;
  if (!port.IsOpen()) return 0;
  return port.device()->Discard(which) ? 1 : 0;
}

int Comm_Write(SerialPort& port, std::span<const std::uint8_t> data) {
  const LinkServices& services = port.services();
  DispatchPending(services);
  if (!port.IsOpen()) return kCommWriteFailed;

  // Wait for the previous frame to leave; an unknown count (-1) counts as empty.
  Clock& clock = ClockOf(port);
  const std::uint64_t deadline = clock.NowMs() + kOutputDrainLimitMs;
  while (port.device()->OutputQueued() > 0 && clock.NowMs() < deadline) {
    clock.SleepMs(kOutputDrainPollMs);
    DispatchPending(services);
  }

  const int written = port.device()->Write(data);
  return written < 0 ? kCommWriteFailed : written;
}

int Comm_Read(SerialPort& port, std::span<std::uint8_t> buffer) {
  if (!port.IsOpen()) return kCommReadFailed;
  const int received = port.device()->Read(buffer);
  return received < 0 ? kCommReadFailed : received;
}

int Comm_ReadTimed(SerialPort& port, std::uint32_t timeoutMs, std::span<std::uint8_t> buffer,
                   std::uint32_t pollMs) {
  Clock& clock = ClockOf(port);
  const std::uint32_t wanted = static_cast<std::uint32_t>(buffer.size());
  std::uint32_t total = 0;
  std::uint32_t elapsed = 0;

  // The time-out bounds the sum of the silent polls only: a poll that brings
  // data gives its interval back.
  for (;;) {
    clock.SleepMs(pollMs);
    elapsed += pollMs;
    const int got = Comm_Read(port, buffer.subspan(total));
    if (got > 0) {
      total += static_cast<std::uint32_t>(got);
      if (total >= wanted) return static_cast<int>(wanted);
      elapsed -= pollMs;
    }
    if (elapsed >= timeoutMs) return static_cast<int>(total);
  }
}

namespace {

// The logger's line: no parity, two stop bits, 8 data bits, writes given up after 1 s.
constexpr std::uint8_t kDeviceParity = 0;
constexpr std::uint8_t kDeviceStopBits = 2;
constexpr std::uint8_t kDeviceByteSize = 8;
constexpr std::uint32_t kDeviceWriteTimeoutMs = 1000;

int StoreOpenResult(int result, SerialPort& opened, SerialPort& port) {
  port = result == kCommOk ? std::move(opened) : SerialPort();
  return result;
}

}  // namespace

int Comm_OpenDevice(const LinkServices& services, std::uint16_t portNumber,
                    std::uint32_t inQueueSize, std::uint32_t outQueueSize,
                    std::uint32_t baudRate, SerialPort& port) {
  SerialPort opened;
  const int result = Comm_Open(services, portNumber, baudRate, kDeviceParity, kDeviceStopBits,
                               kDeviceByteSize, inQueueSize, outQueueSize,
                               kDeviceWriteTimeoutMs, opened);
  return StoreOpenResult(result, opened, port);
}

int Comm_OpenDevicePath(const LinkServices& services, const std::string& path,
                        std::uint32_t inQueueSize, std::uint32_t outQueueSize,
                        std::uint32_t baudRate, SerialPort& port) {
  SerialPort opened;
  const int result = Comm_OpenPath(services, path, baudRate, kDeviceParity, kDeviceStopBits,
                                   kDeviceByteSize, inQueueSize, outQueueSize,
                                   kDeviceWriteTimeoutMs, opened);
  return StoreOpenResult(result, opened, port);
}

std::string PortLabel(int portNumber) { return "COM" + std::to_string(portNumber); }

}  // namespace qmd
