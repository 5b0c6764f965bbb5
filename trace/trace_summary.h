#pragma once
// What a trace says to a person: the update's exchanges with the logger, the
// phases they make up, the one that failed and why, and the pauses the
// logger's timing contract asks for that were cut short.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "trace/trace_reader.h"

namespace qmd {

// One request of the update and the answer that came to it.
struct TraceExchange {
  std::uint8_t command = 0;
  std::optional<int> block;         // a block write: the block number
  std::uint64_t requestMs = 0;      // when the request frame was written
  std::optional<std::uint64_t> answerMs;  // when the last byte of its answer came
  std::uint64_t endMs = 0;          // the last record that belongs to it
  std::vector<std::uint8_t> request;
  std::vector<std::uint8_t> answer;
  bool lineFailed = false;          // a read or write failed (a pulled cable)
};

// The exchange that ended the update, and why.
struct TraceFailure {
  std::size_t exchange = 0;  // index into TraceSummary::exchanges
  std::string why;           // "echo differs at byte 705: expected 0x5c, came 0x5d"
  std::uint64_t silentMs = 0;  // from the request to the last record of the exchange, when nothing came
};

// A pause of the timing contract that was shorter than the logger needs.
struct TraceGap {
  std::size_t exchange = 0;
  std::string what;  // "after the break byte"
  std::uint64_t gotMs = 0;
  std::uint64_t neededMs = 0;
};

struct TraceSummary {
  std::vector<TraceExchange> exchanges;
  std::optional<TraceFailure> failure;
  std::vector<TraceGap> gaps;
  std::uint64_t endMs = 0;  // the trace's last record
};

TraceSummary SummariseTrace(const Trace& trace);

// "identify", "check mode", "stop recording", "erase", "block 0x3c", ...
std::string ExchangeName(const TraceExchange& exchange);

}  // namespace qmd
