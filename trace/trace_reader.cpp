/*
 * Parses a trace file line by line. The first non-empty line is the header, and every later one is
 * a JSON record turned into a TraceRecord; the first problem stops the parse with an error naming
 * its line. A bounded reader refuses an oversized line before holding it whole. A last line
 * without a newline marks the trace cut short rather than failing it. ReadTraceFile opens the file
 * with the input opener and feeds it through a small buffered stream.
 */
#include "trace/trace_reader.h"

#include <array>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "base/input_file.h"
#include "trace/trace_writer.h"

namespace qmd {
namespace {

using Json = nlohmann::json;

std::optional<TraceOp> OpNamed(const std::string& name) {
  if (name == "find") return TraceOp::Find;
  if (name == "open") return TraceOp::Open;
  if (name == "purge") return TraceOp::Purge;
  if (name == "write") return TraceOp::Write;
  if (name == "read") return TraceOp::Read;
  if (name == "close") return TraceOp::Close;
  return std::nullopt;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool DecodeHex(const std::string& text, std::vector<std::uint8_t>& out) {
  // An odd length or any non-hex digit fails, possibly with `out` partly filled; the caller turns
  // that into the line's error.
  if (text.size() % 2 != 0) return false;
  out.resize(text.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return true;
}

// Thrown for a field that is present but not what the format allows; nlohmann's
// own exceptions cover a missing or mistyped one. Both become the line's error.
struct FieldError {
  std::string what;
};

// An integer field that fits T exactly: 1e30, 1.5 or 4294967297 for an int
// would otherwise be converted silently into something else.
template <typename T>
T IntegerField(const Json& json, const char* name) {
  const Json& value = json.at(name);
  // Both integer kinds are checked against T's range: 3000000000 fails the unsigned branch for an
  // int, -1 fails the signed branch for a size_t, and 1.5 or 1e30 takes neither branch and throws.
  if (value.is_number_unsigned()) {
    const std::uint64_t number = value.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      return static_cast<T>(number);
    }
  } else if (value.is_number_integer()) {
    const std::int64_t number = value.get<std::int64_t>();
    if (std::cmp_greater_equal(number, std::numeric_limits<T>::min()) &&
        std::cmp_less_equal(number, std::numeric_limits<T>::max())) {
      return static_cast<T>(number);
    }
  }
  throw FieldError{"\"" + std::string(name) + "\" is " + value.dump() +
                   ", not an integer it can hold"};
}

TraceRecord RecordOf(const Json& json, std::size_t line, std::string& error) {
  TraceRecord record;
  record.line = line;
  record.atMs = IntegerField<std::uint64_t>(json, "t");
  const auto op = OpNamed(json.at("op").get<std::string>());
  // The partly filled record is still returned, but the error ends the parse.
  if (!op) {
    error = "unknown op \"" + json.at("op").get<std::string>() + "\"";
    return record;
  }
  record.op = *op;
  // Close records carry no result; every other op must have an integer "r".
  if (record.op != TraceOp::Close) record.result = IntegerField<int>(json, "r");
  switch (record.op) {
    case TraceOp::Open:
      record.port = IntegerField<int>(json, "port");
      // "device" is optional and becomes empty when absent.
      record.device = json.value("device", std::string());
      break;
    case TraceOp::Purge:
      record.which = IntegerField<int>(json, "which");
      break;
    case TraceOp::Read:
      // A read also has its "max", then falls through to share the hex decoding of "d".
      record.maxBytes = IntegerField<std::size_t>(json, "max");
      [[fallthrough]];
    case TraceOp::Write:
      if (!DecodeHex(json.at("d").get<std::string>(), record.data)) error = "bad hex in \"d\"";
      break;
    case TraceOp::Find:
    case TraceOp::Close:
      break;
  }
  return record;
}

std::string HeaderProblem(const Json& json, Trace& trace) {
  // The format name is checked before the version is looked at, so any other JSON is named as no
  // trace; a missing "version" throws and becomes the line's error.
  if (json.value("format", std::string()) != kTraceFormatName) return "not a qmd318 trace";
  const Json& version = json.at("version");
  trace.program = json.value("program", std::string());
  trace.programVersion = json.value("program_version", std::string());
  trace.start = json.value("start", std::string());
  trace.firmware = json.value("firmware", std::string());
  trace.firmwareCrc32 = json.value("firmware_crc32", std::string());
  // Exactly a version this program knows: 1.9 or 4294967297 is not 1.
  if (version.is_number_unsigned() && version.get<std::uint64_t>() >= 1 &&
      version.get<std::uint64_t>() <= static_cast<std::uint64_t>(kTraceFormatVersion)) {
    trace.version = static_cast<int>(version.get<std::uint64_t>());
    return {};
  }
  return "trace format version " + version.dump() + " (this program reads up to " +
         std::to_string(kTraceFormatVersion) + ")";
}

enum class LineEnd { Newline, EndOfFile, TooLong };

// One line without its newline, read no further than kMaxTraceLine bytes.
LineEnd ReadLine(std::istream& in, std::string& text) {
  text.clear();
  std::streambuf& buffer = *in.rdbuf();
  for (;;) {
    const int c = buffer.sbumpc();
    if (c == std::char_traits<char>::eof()) return LineEnd::EndOfFile;
    if (c == '\n') return LineEnd::Newline;
    // The size check comes before the push, so a line of exactly kMaxTraceLine bytes is accepted
    // and one byte more is refused without being stored.
    if (text.size() == kMaxTraceLine) return LineEnd::TooLong;
    text.push_back(static_cast<char>(c));
  }
}

// A stream over a file opened by the input files' opener.
class InputFileBuffer final : public std::streambuf {
 public:
  explicit InputFileBuffer(std::FILE* file) : file_(file) {}

 protected:
  int_type underflow() override {
    // Refills the whole 64 KiB array with one fread; a zero count, from end of file or an error,
    // ends the stream.
    const std::size_t count = std::fread(bytes_.data(), 1, bytes_.size(), file_);
    if (count == 0) return traits_type::eof();
    setg(bytes_.data(), bytes_.data(), bytes_.data() + count);
    return traits_type::to_int_type(bytes_[0]);
  }

 private:
  std::FILE* file_;
  std::array<char, 65536> bytes_{};
};

}  // namespace

bool ParseTrace(std::istream& in, Trace& trace, std::string& error) {
  trace = Trace();
  std::string text;
  std::size_t line = 0;
  bool header = false;
  for (;;) {
    const LineEnd end = ReadLine(in, text);
    // Blank lines are counted too, so errors carry the file's own line numbers.
    ++line;
    if (end == LineEnd::TooLong) {
      error = std::to_string(line) + ": line longer than " + std::to_string(kMaxTraceLine) +
              " bytes";
      return false;
    }
    if (end == LineEnd::EndOfFile) {  // no newline after it: cut short while it was written
      // The unterminated remainder is not parsed; an empty one means the file ended cleanly on a
      // newline.
      if (!text.empty()) trace.cutShortAtLine = line;
      break;
    }
    if (text.empty()) continue;
    std::string what;
    try {
      const Json json = Json::parse(text);
      if (!header) {
        what = HeaderProblem(json, trace);
        header = true;
      } else {
        // Times must not go back: each record is compared with the one before it, and the first
        // one with 0.
        const std::uint64_t before = trace.records.empty() ? 0 : trace.records.back().atMs;
        trace.records.push_back(RecordOf(json, line, what));
        const std::uint64_t now = trace.records.back().atMs;
        if (what.empty() && now < before) {
          what = "time " + std::to_string(now) + " goes back from " + std::to_string(before);
        }
      }
    } catch (const Json::exception& e) {
      what = e.what();
    } catch (const FieldError& e) {
      what = e.what;
    }
    if (!what.empty()) {
      error = std::to_string(line) + ": " + what;
      return false;
    }
  }
  trace.cutShort = trace.cutShortAtLine != 0;
  if (!header) {
    error = "no trace header";
    return false;
  }
  return true;
}

bool ReadTraceFile(const std::string& path, Trace& trace, std::string& error) {
  std::string why;
  const InputFile file = OpenInputFile(path, &why);
  if (!file) {
    error = path + ": " + why;
    return false;
  }
  InputFileBuffer buffer(file.get());
  std::istream in(&buffer);
  if (!ParseTrace(in, trace, error)) {
    // Errors that start with a digit carry a line number and become "path:12: ..."; others become
    // "path: ...".
    const bool atLine = !error.empty() && error[0] >= '0' && error[0] <= '9';
    error = path + (atLine ? ":" : ": ") + error;
    return false;
  }
  return true;
}

}  // namespace qmd
