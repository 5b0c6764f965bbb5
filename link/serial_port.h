#pragma once
// Serial transport: an owning port handle and the Comm_ operations over it.
//
// Result codes (the transport's whole vocabulary):
//    0  open succeeded
//   -4  the port cannot be opened (no such device, settings refused, ...)
//   -5  a read failed
//   -6  a write failed
//   -7  the port exists but is held open, by this program or another
// Non-negative results of reads and writes are byte counts.
//
// Ownership: a SerialPort belongs to whoever opened it; Comm_Close (or the
// destructor) releases it. Nothing here is thread-safe: one thread drives a port.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "link/clock.h"

namespace qmd {

inline constexpr int kCommOk = 0;
inline constexpr int kCommOpenFailed = -4;
inline constexpr int kCommReadFailed = -5;
inline constexpr int kCommWriteFailed = -6;
inline constexpr int kCommAccessDenied = -7;

// The narrow seam under the transport: one open byte stream to a logger. The
// real serial device, the emulated logger's pseudo-terminal and the in-memory
// test logger all plug in here.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  // Writes the bytes, giving up when the write time-out runs out; returns the
  // count written, or a negative value when the write call fails.
  virtual int Write(std::span<const std::uint8_t> data) = 0;
  // Returns at once with the bytes already received (0 when none), or a
  // negative value when the read call fails.
  virtual int Read(std::span<std::uint8_t> buffer) = 0;
  // Discards pending output (which 0) or pending input (which 1); true on success.
  virtual bool Discard(int which) = 0;
  // Bytes still waiting in the output queue, or -1 when that cannot be told.
  virtual int OutputQueued() = 0;
};

// What the transport needs from whoever runs it: the clock for its polling
// sleeps, and a hook that lets the user interface handle its pending events
// before each write (may be empty).
struct LinkServices {
  Clock* clock = &DefaultClock();
  std::function<void()> dispatchPendingEvents;
};

// An open port, or the no-port value (default-constructed, or after Comm_Close).
class SerialPort {
 public:
  SerialPort() = default;
  SerialPort(std::unique_ptr<PortDevice> device, LinkServices services)
      : device_(std::move(device)), services_(std::move(services)) {}
  SerialPort(SerialPort&&) noexcept = default;
  SerialPort& operator=(SerialPort&&) noexcept = default;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  ~SerialPort() = default;

  bool IsOpen() const { return device_ != nullptr; }
  PortDevice* device() const { return device_.get(); }
  const LinkServices& services() const { return services_; }
  void Reset() { device_.reset(); }

 private:
  std::unique_ptr<PortDevice> device_;
  LinkServices services_;
};

// Why the last open on this thread returned -7. The callers count both as a
// port that is not free; only a person needs to hear which it is.
enum class AccessRefusal { None, Busy, PermissionDenied };
AccessRefusal Comm_LastAccessRefusal();

// Device path of a port number. Linux: 1-128 are ttyACM0-127, 129-256
// ttyUSB0-127, under $QMD318_DEVDIR (default /dev). Windows: \\.\COMn.
// Empty for numbers outside 1-256.
std::string PortDevicePath(std::uint16_t portNumber);
// "COM7" for port number 7: the name users know a port by, on every system.
std::string PortLabel(int portNumber);
// Whether a device the user named (a path, or COMn on Windows) exists now.
bool PortPathExists(const std::string& path);

// Opens and configures a port. parity: 0 none, 1 odd, 2 even, 3 mark, other:
// as the port has it. stopBits: 0 one, 1 one and a half, 2 two, other: as is.
// On failure returns -4 or -7 and leaves `port` untouched.
int Comm_Open(const LinkServices& services, std::uint16_t portNumber, std::uint32_t baudRate,
              std::uint8_t parity, std::uint8_t stopBits, std::uint8_t byteSize,
              std::uint32_t inQueueSize, std::uint32_t outQueueSize,
              std::uint32_t writeTimeoutMs, SerialPort& port);
// As Comm_Open, for a device named by its path (a port given by the user).
int Comm_OpenPath(const LinkServices& services, const std::string& path, std::uint32_t baudRate,
                  std::uint8_t parity, std::uint8_t stopBits, std::uint8_t byteSize,
                  std::uint32_t inQueueSize, std::uint32_t outQueueSize,
                  std::uint32_t writeTimeoutMs, SerialPort& port);
// The logger's settings: no parity, two stop bits, 8 data bits, 1000 ms write
// time-out. Always stores into `port`: the open port, or the no-port value.
int Comm_OpenDevice(const LinkServices& services, std::uint16_t portNumber,
                    std::uint32_t inQueueSize, std::uint32_t outQueueSize,
                    std::uint32_t baudRate, SerialPort& port);
// As Comm_OpenDevice, for a device named by its path (a port given by the user).
int Comm_OpenDevicePath(const LinkServices& services, const std::string& path,
                        std::uint32_t inQueueSize, std::uint32_t outQueueSize,
                        std::uint32_t baudRate, SerialPort& port);
// Discards both buffers and closes; the port holds the no-port value afterwards.
void Comm_Close(SerialPort& port);
// which 0: transmit buffer, 1: receive buffer; nonzero on success, 0 on failure.
// Any other `which` does nothing and is returned unchanged.
int Comm_Purge(SerialPort& port, int which);
// Dispatches pending UI events, then writes all of `data` in one write call.
// Returns the count written (short after the write time-out), or -6.
int Comm_Write(SerialPort& port, std::span<const std::uint8_t> data);
// One read that returns at once: the count received (0 when none), or -5.
int Comm_Read(SerialPort& port, std::span<std::uint8_t> buffer);
// Gathers up to buffer.size() bytes, polling every pollMs; gives up once the
// silent polls add up to timeoutMs. Returns the count gathered, never negative.
int Comm_ReadTimed(SerialPort& port, std::uint32_t timeoutMs, std::span<std::uint8_t> buffer,
                   std::uint32_t pollMs);

}  // namespace qmd
