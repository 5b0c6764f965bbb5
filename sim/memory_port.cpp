#include "sim/memory_port.h"

#include <algorithm>

namespace qmd {
namespace {

constexpr std::uint64_t kBaud = 19200;
constexpr std::uint64_t kBitsPerByte = 11;  // start, 8 data, 2 stop

}  // namespace

std::uint64_t LineTimeUs(std::uint64_t byteCount) {
  return (byteCount * kBitsPerByte * 1'000'000 + kBaud - 1) / kBaud;
}

MemoryPort::MemoryPort(LoggerModel& model, Clock& clock, MemoryPortOptions options)
    : model_(model), clock_(clock), options_(options) {}

std::uint64_t MemoryPort::NowUs() const { return clock_.NowMs() * 1000; }

int MemoryPort::Write(std::span<const std::uint8_t> data) {
  if (cut_) return kCommWriteFailed;
  const std::uint64_t nowMs = clock_.NowMs();
  batches_.push_back({nowMs, {data.begin(), data.end()}});

  std::vector<std::uint8_t> answer;
  model_.Receive(data, answer, nowMs);

  std::uint64_t requestDoneUs = NowUs();
  if (options_.paced) {
    requestDoneUs = std::max(requestDoneUs, outboundFreeUs_) + LineTimeUs(data.size());
    outboundFreeUs_ = requestDoneUs;
  }
  std::uint64_t lastUs = Schedule(answer, requestDoneUs);
  std::vector<std::uint8_t> rest;
  if (model_.TakeHeldBack(rest)) {
    Schedule(rest, lastUs + std::uint64_t{options_.heldBackDelayMs} * 1000);
  }
  if (model_.LineCut()) {
    cut_ = true;
    incoming_.clear();
  }
  return static_cast<int>(data.size());
}

std::uint64_t MemoryPort::Schedule(std::span<const std::uint8_t> bytes, std::uint64_t startUs) {
  if (!options_.paced) {
    for (std::uint8_t b : bytes) incoming_.push_back({startUs, b});
    return startUs;
  }
  std::uint64_t at = std::max(startUs, inboundFreeUs_);
  std::uint64_t sent = 0;
  const std::uint64_t begin = at;
  for (std::uint8_t b : bytes) {
    at = begin + LineTimeUs(++sent);
    incoming_.push_back({at, b});
  }
  if (!bytes.empty()) inboundFreeUs_ = at;
  return at;
}

int MemoryPort::Read(std::span<std::uint8_t> buffer) {
  if (cut_) return kCommReadFailed;
  const std::uint64_t now = NowUs();
  std::size_t count = 0;
  while (count < buffer.size() && !incoming_.empty() && incoming_.front().readyUs <= now) {
    buffer[count++] = incoming_.front().value;
    incoming_.pop_front();
  }
  return static_cast<int>(count);
}

bool MemoryPort::Discard(int which) {
  if (cut_) return false;
  if (which == 1) {
    // Only what has arrived; bytes still on the line come in afterwards.
    const std::uint64_t now = NowUs();
    while (!incoming_.empty() && incoming_.front().readyUs <= now) incoming_.pop_front();
  }
  return true;
}

// The host's writes never wait for the line here, so the queue always has room.
int MemoryPort::OutputQueued() { return cut_ ? -1 : 0; }

}  // namespace qmd
