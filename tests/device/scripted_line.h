#pragma once
// A logger line driven by a script: answers become readable after a given
// write and time, chosen write results can be forced, and every write and
// read is recorded with the clock's time.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "link/clock.h"
#include "link/serial_port.h"

namespace qmd::test {

using Bytes = std::vector<std::uint8_t>;

struct WriteRecord {
  std::uint64_t atMs;
  Bytes bytes;
};

struct ReadRecord {
  std::uint64_t atMs;
  std::size_t asked;
  int result;
};

class ScriptedLine {
 public:
  explicit ScriptedLine(Clock& clock) : clock_(clock) {}

  // `bytes` become readable once `afterWrites` writes were made and the clock
  // has reached `atMs`.
  void Answer(int afterWrites, Bytes bytes, std::uint64_t atMs = 0);
  // Write number `writeNumber` (1-based) reports `result` instead of its size.
  void ForceWriteResult(int writeNumber, int result);
  // Every read reports `result` (a failing read).
  void FailReads(int result) { readFailure_ = result; }

  std::unique_ptr<PortDevice> MakeDevice();

  const std::vector<WriteRecord>& writes() const { return writes_; }
  const std::vector<ReadRecord>& reads() const { return reads_; }

 private:
  friend class ScriptedDevice;
  struct Pending {
    int afterWrites;
    std::uint64_t atMs;
    Bytes bytes;
  };

  int OnWrite(std::span<const std::uint8_t> data);
  int OnRead(std::span<std::uint8_t> buffer);
  void Release();

  Clock& clock_;
  std::vector<Pending> pending_;
  Bytes readable_;
  std::map<int, int> forcedWrites_;
  int readFailure_ = 0;
  std::vector<WriteRecord> writes_;
  std::vector<ReadRecord> reads_;
};

}  // namespace qmd::test
