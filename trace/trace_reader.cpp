#include "trace/trace_reader.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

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

// Throws nlohmann's exceptions on a missing or mistyped field; the caller
// turns them into the line's error.
TraceRecord RecordOf(const Json& json, std::size_t line, std::string& error) {
  TraceRecord record;
  record.line = line;
  record.atMs = json.at("t").get<std::uint64_t>();
  const auto op = OpNamed(json.at("op").get<std::string>());
  if (!op) {
    error = "unknown op \"" + json.at("op").get<std::string>() + "\"";
    return record;
  }
  record.op = *op;
  if (record.op != TraceOp::Close) record.result = json.at("r").get<int>();
  switch (record.op) {
    case TraceOp::Open:
      record.port = json.at("port").get<int>();
      record.device = json.value("device", std::string());
      break;
    case TraceOp::Purge:
      record.which = json.at("which").get<int>();
      break;
    case TraceOp::Read:
      record.maxBytes = json.at("max").get<std::size_t>();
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

}  // namespace

bool ParseTrace(std::istream& in, Trace& trace, std::string& error) {
  trace = Trace();
  std::string text;
  std::size_t line = 0;
  bool header = false;
  while (std::getline(in, text)) {
    ++line;
    if (in.eof()) {  // no newline after it: cut short while it was written
      trace.cutShort = !text.empty();
      break;
    }
    if (text.empty()) continue;
    std::string what;
    try {
      const Json json = Json::parse(text);
      if (!header) {
        if (json.value("format", std::string()) != kTraceFormatName) {
          what = "not a qmd318 trace";
        } else {
          trace.version = json.at("version").get<int>();
          trace.program = json.value("program", std::string());
          trace.programVersion = json.value("program_version", std::string());
          trace.start = json.value("start", std::string());
          trace.firmware = json.value("firmware", std::string());
          trace.firmwareCrc32 = json.value("firmware_crc32", std::string());
          if (trace.version < 1 || trace.version > kTraceFormatVersion) {
            what = "trace format version " + std::to_string(trace.version) +
                   " (this program reads up to " + std::to_string(kTraceFormatVersion) + ")";
          }
        }
        header = true;
      } else {
        trace.records.push_back(RecordOf(json, line, what));
      }
    } catch (const Json::exception& e) {
      what = e.what();
    }
    if (!what.empty()) {
      error = std::to_string(line) + ": " + what;
      return false;
    }
  }
  if (!header) {
    error = "no trace header";
    return false;
  }
  return true;
}

bool ReadTraceFile(const std::string& path, Trace& trace, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be opened";
    return false;
  }
  if (!ParseTrace(in, trace, error)) {
    const bool atLine = !error.empty() && error[0] >= '0' && error[0] <= '9';
    error = path + (atLine ? ":" : ": ") + error;
    return false;
  }
  return true;
}

}  // namespace qmd
