#pragma once
// A trace turned round for replay: the host's requests in order, and for each
// the logger's answer as the host read it, with when each part was there.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/port_discovery.h"
#include "trace/trace_reader.h"

namespace qmd {

struct AnswerPart {
  std::uint32_t afterMs = 0;  // after the request was written
  std::vector<std::uint8_t> bytes;
};

struct ReplayRequest {
  std::size_t number = 0;  // from 1, counting every write of the trace
  std::uint64_t atMs = 0;
  std::vector<std::uint8_t> bytes;  // what the host handed to the write
  int writeResult = 0;
  std::vector<AnswerPart> answer;
  // A read failed this long after the request: the line had gone dead.
  std::optional<std::uint32_t> lineDeadAfterMs;

  // The bytes that reached the logger: none when the write failed.
  std::span<const std::uint8_t> OnTheLine() const;
};

struct ReplayScript {
  int findResult = kNoLogger;
  std::optional<int> openResult;  // nothing when the trace has no open
  std::vector<ReplayRequest> requests;
};

// Each part of an answer is taken to have arrived halfway between the read
// that brought it and the event before that read, so that a replay on a
// clock a few milliseconds off still hands every read what it had.
ReplayScript BuildReplayScript(const Trace& trace);

// "break byte", "command 0x70" or "command 0xc5, block 60".
std::string DescribeRequest(std::span<const std::uint8_t> bytes);

// Where `got` first differs from `expected`: the first unequal byte, or the
// end of the shorter when one is the start of the other. Nothing when equal.
std::optional<std::size_t> FirstDifference(std::span<const std::uint8_t> expected,
                                           std::span<const std::uint8_t> got);

// "request 63 (command 0xc5, block 60) differs at byte 517 (data byte 512,
// image offset 0x17e00): recorded 0x3a, received 0x3b".
std::string MismatchReport(const ReplayRequest& expected, std::span<const std::uint8_t> got,
                           std::size_t at);
// A request beyond the end of the trace.
std::string ExtraRequestReport(std::size_t number, std::span<const std::uint8_t> got);

}  // namespace qmd
