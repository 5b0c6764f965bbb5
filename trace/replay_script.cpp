/*
 * Turns a parsed trace into a replay script and words the reports a replay gives when the host
 * strays from it. BuildReplayScript walks the records once. It makes each write a numbered request
 * and attaches the reads after it, either as timed answer parts or as the moment the line went
 * dead. It keeps the first open's result and the last find's result. The describe, difference and
 * report helpers let ReplayPort say which request differed and where.
 */
#include "trace/replay_script.h"

#include <algorithm>
#include <cstdio>

#include "device/device_commands.h"
#include "device/frame.h"

namespace qmd {
namespace {

constexpr std::size_t kHeaderSize = 5;

std::string Hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", value & 0xFFu);
  return text;
}

bool IsBlockWrite(std::span<const std::uint8_t> bytes) {
  return bytes.size() == kBlockFrameSize && bytes[0] == kSoh && bytes[1] == kCmdFlash;
}

}  // namespace

std::span<const std::uint8_t> ReplayRequest::OnTheLine() const {
  // A negative write result counts as nothing sent, and the count is capped at the bytes handed
  // over: a result of 600 on a 512-byte request gives 512.
  const std::size_t count = writeResult > 0 ? static_cast<std::size_t>(writeResult) : 0;
  return std::span<const std::uint8_t>(bytes).first(std::min(count, bytes.size()));
}

ReplayScript BuildReplayScript(const Trace& trace) {
  ReplayScript script;
  std::size_t writes = 0;
  std::uint64_t previousMs = 0;
  for (const TraceRecord& record : trace.records) {
    // Taken before this record is handled, so a read attaches to the latest write before it.
    ReplayRequest* current = script.requests.empty() ? nullptr : &script.requests.back();
    switch (record.op) {
      case TraceOp::Find:
        script.findResult = record.result;
        break;
      case TraceOp::Open:
        // A later open leaves the first one's result as it is.
        if (!script.openResult) script.openResult = record.result;
        break;
      case TraceOp::Write:
        script.requests.push_back({++writes, record.atMs, record.data, record.result, {}, {}});
        break;
      case TraceOp::Read:
        // Bytes read before the first request were noise ahead of the update;
        // the purge after the open drops them in a replay anyway.
        if (current == nullptr) break;
        if (record.result < 0) {
          if (!current->lineDeadAfterMs) {
            // Only the first failed read after a request counts: a request at 1000 ms and a
            // failing read at 1250 ms give 250.
            current->lineDeadAfterMs = static_cast<std::uint32_t>(record.atMs - current->atMs);
          }
        } else if (!record.data.empty()) {
          // With the previous record at 1000 ms and this read at 1010 ms, the part is placed at
          // 1005. For a request at 1000 that gives afterMs 5, and the min clamps it to zero rather
          // than before the request.
          const std::uint64_t arrivedMs = previousMs + (record.atMs - previousMs) / 2;
          current->answer.push_back(
              {static_cast<std::uint32_t>(arrivedMs - std::min(arrivedMs, current->atMs)), record.data});
        }
        break;
      case TraceOp::Purge:
      case TraceOp::Close:
        break;
    }
    previousMs = record.atMs;
  }
  return script;
}

std::string DescribeRequest(std::span<const std::uint8_t> bytes) {
  // A lone break byte is named before the frame check, since it has no frame start.
  if (bytes.size() == 1 && bytes[0] == kBreakByte) return "break byte";
  if (bytes.size() < 2 || bytes[0] != kSoh) return std::to_string(bytes.size()) + " bytes, no frame";
  std::string text = "command " + Hex2(bytes[1]);
  // Only a write of exactly a block frame's size gets its block number; any other flash frame is
  // named by its command alone.
  if (IsBlockWrite(bytes)) text += ", block " + std::to_string(bytes[2]);
  return text;
}

std::optional<std::size_t> FirstDifference(std::span<const std::uint8_t> expected,
                                           std::span<const std::uint8_t> got) {
  // The two-range mismatch stops at the end of the shorter range, so a prefix gives the shorter's
  // length: 10 recorded bytes and 6 equal ones received give 6.
  const auto [e, g] = std::mismatch(expected.begin(), expected.end(), got.begin(), got.end());
  if (e == expected.end() && g == got.end()) return std::nullopt;
  return static_cast<std::size_t>(e - expected.begin());
}

std::string MismatchReport(const ReplayRequest& expected, std::span<const std::uint8_t> got,
                           std::size_t at) {
  std::string text = "request " + std::to_string(expected.number) + " (" +
                     DescribeRequest(expected.bytes) + ") differs at byte " + std::to_string(at);
  // Only a difference inside the block's data, past the header, gets a data index and an image
  // offset, which come from BlockOffset of the block number in byte 2.
  if (IsBlockWrite(expected.bytes) && at >= kHeaderSize && at < kHeaderSize + kBlockSize) {
    char where[64];
    std::snprintf(where, sizeof where, " (data byte %zu, image offset 0x%05x)", at - kHeaderSize,
                  static_cast<unsigned>(BlockOffset(expected.bytes[2]) + at - kHeaderSize));
    text += where;
  }
  text += ": recorded ";
  // `at` can equal the shorter length, so either side may have nothing there.
  text += at < expected.bytes.size() ? Hex2(expected.bytes[at]) : std::string("nothing");
  text += ", received ";
  text += at < got.size() ? Hex2(got[at]) : std::string("nothing");
  return text;
}

std::string ExtraRequestReport(std::size_t number, std::span<const std::uint8_t> got) {
  return "request " + std::to_string(number) + " (" + DescribeRequest(got) +
         ") is beyond the end of the trace";
}

}  // namespace qmd
