/*
 * Writes a trace as JSON lines. The constructor builds the header line (format, version, program,
 * start time, and the firmware name and CRC when known) and appends it to the file. Each event
 * method then builds one line in the reused `line_` buffer: Begin sets the time and op, the Add*
 * calls append fields, and End closes the line and appends it. Once an append fails, `ok_` stays
 * false and no later line reaches the file. Create and CreateNew open the file first, then Started
 * turns a failed header write into an error.
 */
#include "trace/trace_writer.h"

#include <cstdio>

#include "link/wall_time.h"


namespace qmd {
namespace {

// The logger's line, as every update opens it.
constexpr int kBaudRate = 19200;
constexpr int kDataBits = 8;
constexpr int kStopBits = 2;

void AppendEscaped(std::string& out, std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      // Bytes outside ASCII as their Latin-1 code point: the text stays valid
      // JSON whatever encoding the device name has.
      out += "\\u00";
      // The high nibble first, then the low one, both as lowercase hex digits.
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
}

}  // namespace

TraceWriter::TraceWriter(TraceFile file, Clock& clock, std::string_view program,
                         const TraceFirmware& firmware)
    : file_(std::move(file)), clock_(clock), originMs_(clock.NowMs()) {
  line_.reserve(4096);
  line_ = "{\"format\":\"";
  line_ += kTraceFormatName;
  line_ += "\",\"version\":" + std::to_string(kTraceFormatVersion);
  AddText("program", program);
  AddText("program_version", QMD_VERSION);
  // The start is local wall time, while each event's "t" counts the clock's milliseconds from
  // `originMs_`.
  AddText("start", IsoLocalTime(std::chrono::system_clock::now()));
  if (!firmware.name.empty()) AddText("firmware", firmware.name);
  if (firmware.crc32) {
    char crc[9];
    // Eight zero-padded hex digits plus the terminating NUL fill the 9 bytes, so 0x1a2b is written
    // as "00001a2b".
    std::snprintf(crc, sizeof crc, "%08x", *firmware.crc32);
    AddText("firmware_crc32", crc);
  }
  // The header goes out here, so a failed write already shows in ok() when the constructor
  // returns.
  End();
}

namespace {

// A writer on a file just made, once its header is written.
std::unique_ptr<TraceWriter> Started(TraceFile file, const std::string& path, Clock& clock,
                                     std::string_view program, const TraceFirmware& firmware,
                                     std::string& error) {
  auto writer = std::make_unique<TraceWriter>(std::move(file), clock, program, firmware);
  // The file exists but its header could not be written, so the writer is dropped and no trace is
  // written to that file.
  if (!writer->ok()) {
    error = path + ": the trace could not be written";
    return nullptr;
  }
  return writer;
}

}  // namespace

std::unique_ptr<TraceWriter> TraceWriter::Create(const std::string& path, Clock& clock,
                                                 std::string_view program, std::string& error,
                                                 const TraceFirmware& firmware,
                                                 std::vector<std::string> inUse) {
  TraceFile file = TraceFile::Create(path, error, std::move(inUse));
  // On an open failure nothing is returned, and `error` is whatever TraceFile::Create left in it.
  if (!file.IsOpen()) return nullptr;
  return Started(std::move(file), path, clock, program, firmware, error);
}

std::unique_ptr<TraceWriter> TraceWriter::CreateNew(const std::function<std::string(int)>& nameOf,
                                                    int first, std::string& path, Clock& clock,
                                                    std::string_view program, std::string& error,
                                                    const TraceFirmware& firmware,
                                                    const std::vector<std::string>& inUse) {
  // Bounded, so that a folder that refuses every name in some odd way ends the search.
  constexpr int kNamesTried = 10000;
  // With `first` = 1, the names for 1 through 10000 are tried in order.
  for (int n = first; n < first + kNamesTried; ++n) {
    path = nameOf(n);
    bool existed = false;
    TraceFile file = TraceFile::CreateNew(path, error, inUse, existed);
    // Only a name that already exists moves on to the next number; any other open failure ends the
    // whole search.
    if (existed) continue;
    if (!file.IsOpen()) return nullptr;
    return Started(std::move(file), path, clock, program, firmware, error);
  }
  // At this point `path` still holds the last name tried.
  error = path + ": no free name for the trace";
  return nullptr;
}

void TraceWriter::Begin(std::string_view op) {
  line_ = "{\"t\":";
  // The time is relative to construction, so the header itself carries no "t".
  line_ += std::to_string(clock_.NowMs() - originMs_);
  AddText("op", op);
}

// Keys are appended unescaped, so each must already be valid JSON string content.
void TraceWriter::AddInt(std::string_view key, long long value) {
  line_ += ",\"";
  line_ += key;
  line_ += "\":";
  line_ += std::to_string(value);
}

void TraceWriter::AddText(std::string_view key, std::string_view text) {
  line_ += ",\"";
  line_ += key;
  line_ += "\":\"";
  AppendEscaped(line_, text);
  line_ += '"';
}

// Writes two lowercase hex digits per byte with no separators, so {0x02, 0xA0} becomes "02a0" and
// an empty span becomes "".
void TraceWriter::AddHex(std::string_view key, std::span<const std::uint8_t> data) {
  constexpr char kHex[] = "0123456789abcdef";
  line_ += ",\"";
  line_ += key;
  line_ += "\":\"";
  for (const std::uint8_t b : data) {
    line_ += kHex[b >> 4];
    line_ += kHex[b & 0x0F];
  }
  line_ += '"';
}

void TraceWriter::End() {
  line_ += "}\n";
  // After a failure, later lines are still built but are no longer appended.
  if (ok_ && !file_.Append(line_)) ok_ = false;
}

void TraceWriter::Find(int result) {
  Begin("find");
  AddInt("r", result);
  End();
}

void TraceWriter::Open(int portNumber, std::string_view device, int result) {
  Begin("open");
  AddInt("port", portNumber);
  AddText("device", device);
  // The line settings recorded here are this file's constants, not values read back from the port.
  AddInt("baud", kBaudRate);
  AddInt("bits", kDataBits);
  AddText("parity", "none");
  AddInt("stop", kStopBits);
  AddInt("r", result);
  End();
}

void TraceWriter::Purge(int which, bool result) {
  Begin("purge");
  AddInt("which", which);
  // The bool is stored as 1 or 0.
  AddInt("r", result ? 1 : 0);
  End();
}

void TraceWriter::Write(std::span<const std::uint8_t> data, int result) {
  Begin("write");
  AddHex("d", data);
  AddInt("r", result);
  End();
}

void TraceWriter::Read(std::size_t maxBytes, std::span<const std::uint8_t> data, int result) {
  Begin("read");
  // "max" is the size that was asked for, while "d" holds only the bytes that came.
  AddInt("max", static_cast<long long>(maxBytes));
  AddHex("d", data);
  AddInt("r", result);
  End();
}

void TraceWriter::Close() {
  Begin("close");
  End();
}

}  // namespace qmd
