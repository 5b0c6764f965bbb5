/*
 * Summarises a trace as the update's exchanges. Each framed write starts an exchange, the reads
 * after it collect its answer, and a single zero byte written alone is taken as a break byte.
 * Along the way it notes every wait shorter than the logger's timing contract: after a break byte,
 * after the erase, and before an answer was read. At the end it judges only the last exchange,
 * giving why it failed and how long it went unanswered.
 */
#include "trace/trace_summary.h"

#include <cstdio>

#include "device/exchange.h"
#include "device/frame.h"

namespace qmd {
namespace {

constexpr std::uint8_t kStartByte = kSoh;
constexpr std::size_t kDataFirst = 5;
constexpr std::uint8_t kModelCodeLow = 0x67;
constexpr std::uint8_t kModelCodeHigh = 0x04;

// The logger's timing contract, as the device commands keep it.
constexpr std::uint64_t kAfterBreakMs = exchange::kAfterBreakMs;
constexpr std::uint64_t kAfterRequestMs = exchange::kAfterRequestMs;
constexpr std::uint64_t kAfterBlockMs = exchange::kAfterBlockMs;
// The update sequence's pause between the erase and the first block.
constexpr std::uint64_t kAfterEraseMs = 1000;

std::string Hex(std::uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", byte);
  return text;
}

bool IsErase(const TraceExchange& exchange) {
  return exchange.command == kCmdFlash && !exchange.block;
}

// Why the exchange did not go as the update needs; empty when it did.
std::string WhatWentWrong(const TraceExchange& exchange) {
  if (exchange.lineFailed) return "the line went dead (a read or write failed)";
  if (IsErase(exchange)) return {};  // the erase is not answered
  const std::vector<std::uint8_t>& got = exchange.answer;
  if (got.empty()) return "no answer";
  if (exchange.block) {
    // The echo is the request's frame with the logger's status at byte 2.
    const std::vector<std::uint8_t>& sent = exchange.request;
    // The status is checked before the length, so a refusal is named as such even when the echo is
    // short.
    if (got.size() >= 3 && got[0] == kStartByte && got[2] != kAck) {
      return "refused with status " + Hex(got[2]);
    }
    if (got.size() < sent.size()) {
      return "short echo: " + std::to_string(got.size()) + " of " + std::to_string(sent.size()) +
             " bytes came";
    }
    // The earlier length check makes got at least as long as sent. Only bytes from kDataFirst up
    // to the request's last kFrameOverhead - kDataFirst bytes are compared.
    for (std::size_t i = kDataFirst; i + kFrameOverhead - kDataFirst < sent.size(); ++i) {
      if (got[i] != sent[i]) {
        const std::size_t dataByte = i - kDataFirst;
        char offset[16];
        // Block 60 with data byte 512 gives (60 + 35) * 1024 + 512 = 0x17e00.
        std::snprintf(offset, sizeof offset, "0x%05zx", (*exchange.block + 35) * 1024 + dataByte);
        return "echo differs at data byte " + std::to_string(dataByte) + " (image offset " +
               offset + "): expected " + Hex(sent[i]) + ", came " + Hex(got[i]);
      }
    }
    if (got.size() > sent.size()) return "echo longer than the block";
    return {};
  }
  if (got.size() < 3 || got[0] != kStartByte) return "an answer that is no frame";
  if (got[2] != kAck) return "refused with status " + Hex(got[2]);
  // An identify answer must carry the model code in bytes 5 and 6; a short one is named apart from
  // a different code.
  if (exchange.command == kCmdIdentify &&
      (got.size() < 7 || got[5] != kModelCodeLow || got[6] != kModelCodeHigh)) {
    return got.size() < 7 ? "a short identification" : "another model (code " + Hex(got[5]) + " " + Hex(got[6]) + ")";
  }
  return {};
}

}  // namespace

std::string ExchangeName(const TraceExchange& exchange) {
  // The erase shares kCmdFlash but has no block, so it falls through to the switch.
  if (exchange.block) return "block " + Hex(static_cast<std::uint8_t>(*exchange.block));
  switch (exchange.command) {
    case kCmdIdentify: return "identify";
    case kCmdCheckMode: return "check mode";
    case kCmdOtherMode: return "leave check mode";
    case kCmdStopRecording: return "stop recording";
    case kCmdFlash: return "erase";
    default: return "command " + Hex(exchange.command);
  }
}

TraceSummary SummariseTrace(const Trace& trace) {
  TraceSummary summary;
  // When the last break byte and erase went out; kNever: not since the last request.
  constexpr std::uint64_t kNever = ~std::uint64_t{0};
  std::uint64_t breakMs = kNever;
  std::uint64_t eraseMs = kNever;
  bool answerTimed = true;  // the first read after the current request was looked at
  for (const TraceRecord& record : trace.records) {
    // Every record moves both ends forward, so a silent exchange's endMs is the last record seen
    // while it was the newest.
    summary.endMs = record.atMs;
    TraceExchange* current = summary.exchanges.empty() ? nullptr : &summary.exchanges.back();
    if (current != nullptr) current->endMs = record.atMs;
    switch (record.op) {
      case TraceOp::Write: {
        const auto& data = record.data;
        // A break byte ends any erase wait and starts the break wait. An erase at 5000 ms and a
        // break at 5600 give a 600 ms gap against 1000. Its failure marks the exchange before it.
        if (data.size() == 1 && data[0] == 0x00) {
          if (eraseMs != kNever && record.atMs - eraseMs < kAfterEraseMs) {
            summary.gaps.push_back({summary.exchanges.size() - 1, "after the erase",
                                    record.atMs - eraseMs, kAfterEraseMs});
          }
          eraseMs = kNever;
          breakMs = record.atMs;
          if (record.result < 0 && current != nullptr) current->lineFailed = true;
          break;
        }
        // Any other write without a frame start is ignored and starts no exchange.
        if (data.size() < 2 || data[0] != kStartByte) break;
        TraceExchange exchange;
        exchange.command = data[1];
        // A flash frame longer than the bare frame overhead carries its block number in byte 2;
        // the bare one is the erase.
        if (data[1] == kCmdFlash && data.size() > kFrameOverhead) exchange.block = data[2];
        exchange.requestMs = exchange.endMs = record.atMs;
        exchange.request = data;
        exchange.lineFailed = record.result < 0;
        summary.exchanges.push_back(std::move(exchange));
        // A short break gap is filed under the new exchange, which the break byte came before.
        if (breakMs != kNever && record.atMs - breakMs < kAfterBreakMs) {
          summary.gaps.push_back({summary.exchanges.size() - 1, "after the break byte",
                                  record.atMs - breakMs, kAfterBreakMs});
        }
        breakMs = kNever;
        if (IsErase(summary.exchanges.back())) eraseMs = record.atMs;
        // Clearing this makes only the first read after this request timed.
        answerTimed = false;
        break;
      }
      case TraceOp::Read: {
        if (current == nullptr) break;
        if (!answerTimed) {
          answerTimed = true;
          // A block is held to kAfterBlockMs, any other request to kAfterRequestMs, both counted
          // from the write.
          const std::uint64_t needed = current->block ? kAfterBlockMs : kAfterRequestMs;
          const std::uint64_t waited = record.atMs - current->requestMs;
          if (waited < needed) {
            summary.gaps.push_back({summary.exchanges.size() - 1, "before the answer was read",
                                    waited, needed});
          }
        }
        if (record.result < 0) current->lineFailed = true;
        if (!record.data.empty()) {
          // Answers from several reads are joined in order; answerMs is the last read that brought
          // bytes.
          current->answer.insert(current->answer.end(), record.data.begin(), record.data.end());
          current->answerMs = record.atMs;
        }
        break;
      }
      default:
        break;
    }
  }
  // Only the last exchange is judged.
  if (!summary.exchanges.empty()) {
    const TraceExchange& last = summary.exchanges.back();
    std::string why = WhatWentWrong(last);
    if (!why.empty()) {
      TraceFailure failure;
      failure.exchange = summary.exchanges.size() - 1;
      failure.why = std::move(why);
      // A silent failure reports how long it waited: a request at 2000 ms and the last record at
      // 4500 give 2500.
      if (last.answer.empty()) failure.silentMs = last.endMs - last.requestMs;
      summary.failure = std::move(failure);
    }
  }
  return summary;
}

}  // namespace qmd
