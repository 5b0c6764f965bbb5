#pragma once
// The bench in process: loggers in memory, each on its own manual clock,
// run through RunBench as `qmd318 update --all` and `--watch` run it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/bench_update.h"
#include "link/serial_port.h"
#include "tests/gang/memory_gang_ports.h"
#include "tests/cli/captured_streams.h"
#include "tests/support/english_texts.h"
#include "tests/support/firmware_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/stream_text.h"

namespace qmd::cli {

inline std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

inline bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Stands for the login manager's lock: how many are held now, and were ever taken.
class CountedAwakeLock final : public AwakeLock {
 public:
  CountedAwakeLock(std::atomic<int>& held, std::atomic<int>& taken) : held_(held) {
    ++held_;
    ++taken;
  }
  ~CountedAwakeLock() override { --held_; }

 private:
  std::atomic<int>& held_;
};

// Written against the English texts and words.
class BenchTest : public ::testing::Test {
 protected:
  BenchTest() { test::WriteProgramDir(dir_.path(), firmware_); }

  test::EnglishTexts english_;

  // Quick looks and redraws; the machine kept awake by the counting lock.
  BenchOptions Options(bool yes, bool watch) {
    BenchOptions options;
    options.programDir = dir_.str();
    options.assumeYes = yes;
    options.watch = watch;
    options.pollMs = 1;
    options.refreshMs = 5;
    options.awake = [this](std::string&) {
      return std::make_unique<CountedAwakeLock>(awakeHeld_, awakeTaken_);
    };
    return options;
  }

  int Run(gang::MemoryGangPorts& ports, const CapturedStreams& streams, bool yes, bool watch = false,
          UpdateReport* report = nullptr, UpdateHistory* history = nullptr) {
    BenchOptions options = Options(yes, watch);
    options.report = report;
    options.history = history;
    options.traceDir = traceDir_;
    options.trust.keyFolders = keyFolders_;
    options.trust.floor = history;
    InterruptWatch interrupts;
    watch_ = &interrupts;
    const int status = RunBench(options, ports, streams.streams(), interrupts);
    watch_ = nullptr;
    return status;
  }

  std::string Log(int port) const {
    return test::ReadFile(dir_.path() / ("update-" + PortLabel(port) + ".log"));
  }
  bool HoldsFirmware(const LoggerModel& model) const {
    return std::equal(firmware_.begin(), firmware_.end(),
                      model.Flash().begin() + test::kFirmwareFirst);
  }

  test::ScratchDir dir_;
  std::vector<std::string> keyFolders_;  // none: no key trusted
  const std::vector<std::uint8_t> firmware_ = test::FirmwareBytes();
  InterruptWatch* watch_ = nullptr;
  std::string traceDir_;  // empty: nothing recorded
  // The machine is kept awake by a lock that only counts.
  std::atomic<int> awakeHeld_{0};
  std::atomic<int> awakeTaken_{0};
};

}  // namespace qmd::cli
