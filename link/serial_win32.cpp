// The transport on a Windows COM port: CreateFileW unshared, DCB, COMMTIMEOUTS.

#include <windows.h>

#include <memory>
#include <utility>

#include "link/line_settings_win32.h"
#include "link/serial_port.h"
#include "link/serial_win32.h"

namespace qmd {
namespace {

// Why the last open on this thread was refused: every open resets it to None, and only a
// CreateFileW failure that maps to -7 sets it to Busy; Comm_LastAccessRefusal reads it back.
thread_local AccessRefusal lastRefusal = AccessRefusal::None;

// Owns a handle from a successful CreateFileW and closes it when destroyed, so every early return
// in OpenName after the handle is wrapped closes the port again.
class ComHandle {
 public:
  explicit ComHandle(HANDLE handle) : handle_(handle) {}
  ComHandle(const ComHandle&) = delete;
  ComHandle& operator=(const ComHandle&) = delete;
  ~ComHandle() { CloseHandle(handle_); }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

class Win32PortDevice final : public PortDevice {
 public:
  explicit Win32PortDevice(std::unique_ptr<ComHandle> handle) : handle_(std::move(handle)) {}

  // The write time-out set at open ends the call; a short count is no failure.
  int Write(std::span<const std::uint8_t> data) override {
    DWORD written = 0;
    if (!WriteFile(handle_->get(), data.data(), static_cast<DWORD>(data.size()), &written,
                   nullptr)) {
      // Any negative value will do: Comm_Write turns it into -6.
      return -1;
    }
    return static_cast<int>(written);
  }

  // Returns at once: the read time-outs are "interval MAXDWORD, totals 0".
  int Read(std::span<std::uint8_t> buffer) override {
    if (buffer.empty()) return 0;
    DWORD got = 0;
    if (!ReadFile(handle_->get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                  nullptr)) {
      // Comm_Read turns this into -5.
      return -1;
    }
    return static_cast<int>(got);
  }

  bool Discard(int which) override {
    return PurgeComm(handle_->get(), which == 0 ? PURGE_TXCLEAR : PURGE_RXCLEAR) != 0;
  }

  int OutputQueued() override {
    DWORD errors = 0;
    COMSTAT status{};
    // Also clears the port's pending error state; -1 makes the drain loop in Comm_Write stop
    // waiting at once, since it only waits while the count is above zero.
    if (!ClearCommError(handle_->get(), &errors, &status)) return -1;
    return static_cast<int>(status.cbOutQue);
  }

 private:
  std::unique_ptr<ComHandle> handle_;
};

int OpenName(const LinkServices& services, const std::wstring& name, std::uint32_t baudRate,
             std::uint8_t parity, std::uint8_t stopBits, std::uint8_t byteSize,
             std::uint32_t inQueueSize, std::uint32_t outQueueSize, std::uint32_t writeTimeoutMs,
             SerialPort& port) {
  lastRefusal = AccessRefusal::None;
  // An empty name comes, for one, from a port number outside 1-256, whose device path is empty.
  if (name.empty()) return kCommOpenFailed;
  // Share mode 0: the system refuses every other open while this one lasts.
  const HANDLE raw = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (raw == INVALID_HANDLE_VALUE) {
    const int result = TransportCodeOfOpenError(GetLastError());
    // A COM port held by another program answers "access denied"; rights
    // play no part in opening one, so both codes mean busy here.
    if (result == kCommAccessDenied) lastRefusal = AccessRefusal::Busy;
    return result;
  }
  // Wrapped before any setting is made, so a failure from here on closes the handle on its way
  // out.
  auto handle = std::make_unique<ComHandle>(raw);

  // Failures of these three calls do not stop the open; only GetCommState and SetCommState turn
  // the open into -4.
  SetupComm(raw, inQueueSize, outQueueSize);
  PurgeComm(raw, PURGE_TXCLEAR);
  PurgeComm(raw, PURGE_RXCLEAR);

  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(raw, &dcb)) return kCommOpenFailed;
  ApplyLineSettings(dcb, baudRate, parity, stopBits, byteSize);
  if (!SetCommState(raw, &dcb)) return kCommOpenFailed;

  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  // With a zero multiplier the bound does not grow with the length: Comm_OpenDevice gives every
  // write 1000 ms, whether it carries 1 byte or 1000.
  timeouts.WriteTotalTimeoutConstant = writeTimeoutMs;
  SetCommTimeouts(raw, &timeouts);

  // The only place `port` is assigned, so each failure above leaves it as it was.
  port = SerialPort(std::make_unique<Win32PortDevice>(std::move(handle)), services);
  return kCommOk;
}

}  // namespace

int TransportCodeOfOpenError(unsigned long error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? kCommAccessDenied
                                                                          : kCommOpenFailed;
}

AccessRefusal Comm_LastAccessRefusal() { return lastRefusal; }

int Comm_Open(const LinkServices& services, std::uint16_t portNumber, std::uint32_t baudRate,
              std::uint8_t parity, std::uint8_t stopBits, std::uint8_t byteSize,
              std::uint32_t inQueueSize, std::uint32_t outQueueSize,
              std::uint32_t writeTimeoutMs, SerialPort& port) {
  // PortDevicePath already gives the \\.\COMn form, which Win32DeviceName passes through as given.
  return OpenName(services, Win32DeviceName(PortDevicePath(portNumber)), baudRate, parity,
                  stopBits, byteSize, inQueueSize, outQueueSize, writeTimeoutMs, port);
}

int Comm_OpenPath(const LinkServices& services, const std::string& path, std::uint32_t baudRate,
                  std::uint8_t parity, std::uint8_t stopBits, std::uint8_t byteSize,
                  std::uint32_t inQueueSize, std::uint32_t outQueueSize,
                  std::uint32_t writeTimeoutMs, SerialPort& port) {
  return OpenName(services, Win32DeviceName(path), baudRate, parity, stopBits, byteSize,
                  inQueueSize, outQueueSize, writeTimeoutMs, port);
}

}  // namespace qmd
