/*
 * Connects a PortDevice to a LoggerModel in memory: Write feeds the model at once and LinePacer
 * stamps each answer byte with its arrival time, which Read compares with the shared clock. Once
 * the model cuts the line, every call reports failure.
 */
#include "sim/memory_port.h"

namespace qmd {

MemoryPort::MemoryPort(LoggerModel& model, Clock& clock, MemoryPortOptions options)
    : model_(model), clock_(clock), options_(options), pacer_(options.paced) {}

std::uint64_t MemoryPort::NowUs() const { return clock_.NowMs() * 1000; }

int MemoryPort::Write(std::span<const std::uint8_t> data) {
  if (cut_) return kCommWriteFailed;
  const std::uint64_t nowMs = clock_.NowMs();
  batches_.push_back({nowMs, {data.begin(), data.end()}});

  std::vector<std::uint8_t> answer;
  model_.Receive(data, answer, nowMs);
  // The write still counts as sent; answers not yet read are lost with the line.
  if (model_.LineCut()) {
    cut_ = true;
    incoming_.clear();
    return static_cast<int>(data.size());
  }
  // The answer starts when the request's last byte is in; held-back bytes follow heldBackDelayMs
  // after the first part's last byte, 1000 ms by default.
  const std::uint64_t requestDoneUs = pacer_.Inbound(NowUs(), data.size());
  const std::uint64_t lastUs = pacer_.Outbound(answer, requestDoneUs, incoming_);
  std::vector<std::uint8_t> rest;
  if (model_.TakeHeldBack(rest)) {
    pacer_.Outbound(rest, lastUs + std::uint64_t{options_.heldBackDelayMs} * 1000, incoming_);
  }
  return static_cast<int>(data.size());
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
  // Any other value discards nothing and still succeeds.
  if (which == 1) {
    // Only what has arrived; bytes still on the line come in afterwards.
    const std::uint64_t now = NowUs();
    while (!incoming_.empty() && incoming_.front().readyUs <= now) incoming_.pop_front();
  }
  return true;
}

// Writes never wait for the line here, so the output queue always has room.
int MemoryPort::OutputQueued() { return cut_ ? -1 : 0; }

}  // namespace qmd
