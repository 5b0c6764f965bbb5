#pragma once
// Writes a trace as JSON lines (format in docs/trace-format.md): a header
// line, then one line per event, each handed to the file as it happens.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/clock.h"
#include "trace/trace_file.h"
#include "trace/trace_sink.h"

namespace qmd {

inline constexpr std::string_view kTraceFormatName = "qmd318-trace";
inline constexpr int kTraceFormatVersion = 2;

// The firmware an update sends, for the header; unknown when the trace begins
// before the firmware is loaded.
struct TraceFirmware {
  std::string name;                // the control file's #FN
  std::optional<std::uint32_t> crc32;  // of the sent window
};

class TraceWriter final : public TraceSink {
 public:
  // Times are the clock's milliseconds since this constructor ran.
  TraceWriter(TraceFile file, Clock& clock, std::string_view program,
              const TraceFirmware& firmware = {});

  // Creates the file (never one of `inUse`) and writes the header; nothing
  // (and `error` set) on failure.
  static std::unique_ptr<TraceWriter> Create(const std::string& path, Clock& clock,
                                             std::string_view program, std::string& error,
                                             const TraceFirmware& firmware = {},
                                             std::vector<std::string> inUse = {});

  // As Create, in a file no other run has: the first of `nameOf(first)`,
  // `nameOf(first + 1)`, ... that does not exist yet, whose name goes to `path`.
  static std::unique_ptr<TraceWriter> CreateNew(const std::function<std::string(int)>& nameOf,
                                                int first, std::string& path, Clock& clock,
                                                std::string_view program, std::string& error,
                                                const TraceFirmware& firmware = {},
                                                const std::vector<std::string>& inUse = {});

  void Find(int result) override;
  void Open(int portNumber, std::string_view device, int result) override;
  void Purge(int which, bool result) override;
  void Write(std::span<const std::uint8_t> data, int result) override;
  void Read(std::size_t maxBytes, std::span<const std::uint8_t> data, int result) override;
  void Close() override;

  // False once a record could not be written in full (disk full, say); the
  // update goes on regardless.
  bool ok() const { return ok_; }

 private:
  void Begin(std::string_view op);
  void AddInt(std::string_view key, long long value);
  void AddText(std::string_view key, std::string_view text);
  void AddHex(std::string_view key, std::span<const std::uint8_t> data);
  void End();

  TraceFile file_;
  Clock& clock_;
  std::uint64_t originMs_;
  std::string line_;
  bool ok_ = true;
};

}  // namespace qmd
