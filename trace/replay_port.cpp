/*
 * Replays a ReplayScript as a device. A write that matches the request at
 * progress_.requestsMatched queues that request's answer bytes, each stamped with its arrival
 * time, and reads then hand over only the bytes whose time has come on the clock. A mismatch or an
 * extra write reports into the shared progress and kills the port.
 */
#include "trace/replay_port.h"

namespace qmd {

int ReplayPort::Write(std::span<const std::uint8_t> data) {
  if (Dead()) return kCommWriteFailed;
  const std::size_t index = progress_.requestsMatched;
  if (index >= script_.requests.size()) {
    // Numbers from 1: with all 40 requests matched, a further write is reported as request 41.
    progress_.mismatch = ExtraRequestReport(index + 1, data);
    dead_ = true;
    return kCommWriteFailed;
  }
  const ReplayRequest& request = script_.requests[index];
  if (const auto at = FirstDifference(request.bytes, data)) {
    progress_.mismatch = MismatchReport(request, data, *at);
    dead_ = true;
    return kCommWriteFailed;
  }
  ++progress_.requestsMatched;
  const std::uint64_t now = clock_.NowMs();
  for (const AnswerPart& part : request.answer) {
    for (const std::uint8_t b : part.bytes) incoming_.push_back({now + part.afterMs, b});
  }
  // Only the first recorded dead line counts, and the port fails everything once the clock reaches
  // it.
  if (request.lineDeadAfterMs && !deadAtMs_) deadAtMs_ = now + *request.lineDeadAfterMs;
  return request.writeResult;
}

int ReplayPort::Read(std::span<std::uint8_t> buffer) {
  if (Dead()) return kCommReadFailed;
  const std::uint64_t now = clock_.NowMs();
  std::size_t count = 0;
  while (count < buffer.size() && !incoming_.empty() && incoming_.front().atMs <= now) {
    buffer[count++] = incoming_.front().value;
    incoming_.pop_front();
  }
  return static_cast<int>(count);
}

bool ReplayPort::Discard(int which) {
  if (Dead()) return false;
  if (which == 1) {
    const std::uint64_t now = clock_.NowMs();
    while (!incoming_.empty() && incoming_.front().atMs <= now) incoming_.pop_front();
  }
  return true;
}

int ReplayPortAccess::OpenDevicePort(int, SerialPort& port) {
  const int result = script_.openResult.value_or(kCommOpenFailed);
  port = SerialPort();
  if (result != kCommOk) return result;
  // Each open makes a fresh port with nothing queued, but the shared progress keeps the count of
  // matched requests.
  port = SerialPort(std::make_unique<ReplayPort>(script_, *services_.clock, progress_), services_);
  return result;
}

}  // namespace qmd
