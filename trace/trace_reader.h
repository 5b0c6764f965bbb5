#pragma once
// Reads a trace file back (format in docs/trace-format.md).

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace qmd {

enum class TraceOp { Find, Open, Purge, Write, Read, Close };

struct TraceRecord {
  std::size_t line = 0;  // in the file, from 1
  std::uint64_t atMs = 0;
  TraceOp op = TraceOp::Write;
  int result = 0;
  int which = 0;              // purge
  std::size_t maxBytes = 0;   // read
  int port = 0;               // open
  std::string device;         // open
  std::vector<std::uint8_t> data;  // write: handed over; read: received
};

struct Trace {
  int version = 0;
  std::string program;
  // From version 2; empty in older traces or when not known.
  std::string programVersion;
  std::string start;          // ISO 8601 local time with offset
  std::string firmware;       // the control file's #FN
  std::string firmwareCrc32;  // eight hex digits
  std::vector<TraceRecord> records;
  // The file ended inside a record (the writer was killed, say); the records
  // before it are all there. cutShortAtLine is that record's line, else 0.
  bool cutShort = false;
  std::size_t cutShortAtLine = 0;
};

// No line of a trace comes near this (a block's write is about 2 KB); a longer
// one is refused before it is read whole.
inline constexpr std::size_t kMaxTraceLine = 1024 * 1024;

// False with `error` ("LINE: what") when the text is no trace of a version
// this program reads, or a record breaks the format: an integer that does
// not fit its field, a negative time or one before the record above it, a
// line over kMaxTraceLine. A last line without its newline is no error: it sets
// cutShort and is left out.
bool ParseTrace(std::istream& in, Trace& trace, std::string& error);
// As ParseTrace, from a file; `error` then starts with the path.
bool ReadTraceFile(const std::string& path, Trace& trace, std::string& error);

}  // namespace qmd
