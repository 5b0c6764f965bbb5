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
#include "cli/port_log_name.h"
#include "sim/logger_model.h"
#include "sim/memory_port.h"
#include "tests/cli/captured_streams.h"
#include "tests/support/english_texts.h"
#include "tests/support/firmware_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/stream_text.h"

namespace qmd::cli {

// Loggers in memory, each with its own clock; which are plugged in at each
// look is up to the test.
class MemoryBenchPorts final : public BenchPorts {
 public:
  struct Logger {
    explicit Logger(LoggerOptions options) : model(options) {}
    LoggerModel model;
    ManualClock clock;
    std::atomic<int> updatesEnded{0};  // ports closed: the model is the test's again
    std::atomic<bool> open{false};     // held by an update: busy to anyone else
    int plugIn = 0;                    // which plug-in of the socket this is
  };

  explicit MemoryBenchPorts(const std::map<int, LoggerOptions>& loggers) {
    for (const auto& [port, options] : loggers) {
      loggers_[port] = std::make_unique<Logger>(options);
      plugged.insert(port);
    }
  }

  LoggerPortScan Scan(const std::set<int>& skip) override {
    ++scans;
    if (beforeScan) beforeScan(skip);
    LoggerPortScan scan;
    for (const int port : plugged) {
      const auto number = static_cast<std::uint16_t>(port);
      scan.marked.push_back(port);
      scan.details.push_back({number, "1-1." + std::to_string(port), "SN" + std::to_string(port),
                              "1:" + std::to_string(port * 10 + loggers_.at(port)->plugIn)});
      if (skip.contains(port)) continue;
      const auto refusal = refused.find(port);
      if (refusal != refused.end() || loggers_.at(port)->open) {
        scan.probes.push_back({number, kCommAccessDenied,
                               refusal != refused.end() ? refusal->second : AccessRefusal::Busy});
        continue;
      }
      scan.probes.push_back({static_cast<std::uint16_t>(port), kCommOk, AccessRefusal::None});
      scan.free.push_back(port);
    }
    return scan;
  }
  std::unique_ptr<PortAccess> Access(int portNumber, const LinkServices& services) override {
    return std::make_unique<Line>(*loggers_.at(portNumber), services, *this);
  }
  Clock& ClockOf(int portNumber) override { return loggers_.at(portNumber)->clock; }
  std::string DevicePath(int portNumber) override {
    return "/dev/ttyACM" + std::to_string(portNumber - 1);
  }

  Logger& logger(int port) { return *loggers_.at(port); }
  // Another logger in the port's socket; the one taken out is kept, since
  // the update that had it may still hold its port object.
  void Swap(int port, LoggerOptions options) {
    const int plugIn = loggers_.at(port)->plugIn + 1;
    pulled_.push_back(std::move(loggers_.at(port)));
    loggers_[port] = std::make_unique<Logger>(options);
    loggers_[port]->plugIn = plugIn;
  }

  std::set<int> plugged;
  // Plugged-in ports that do not open, and why.
  std::map<int, AccessRefusal> refused;
  std::atomic<int> scans{0};
  std::function<void(const std::set<int>& skip)> beforeScan;
  // Runs on the update's thread before each write: (port, blocks written so far).
  std::function<void(int, std::size_t)> onWrite;

 private:
  class Line final : public PortAccess {
   public:
    Line(Logger& logger, LinkServices services, MemoryBenchPorts& owner)
        : logger_(logger), services_(std::move(services)), owner_(owner) {}
    int FindDevicePort() override { return -1; }
    int OpenDevicePort(int portNumber, SerialPort& port) override {
      port = SerialPort(std::make_unique<Device>(logger_, portNumber, owner_), services_);
      return kCommOk;
    }

   private:
    Logger& logger_;
    LinkServices services_;
    MemoryBenchPorts& owner_;
  };

  class Device final : public PortDevice {
   public:
    Device(Logger& logger, int portNumber, MemoryBenchPorts& owner)
        : logger_(logger), line_(logger.model, logger.clock), portNumber_(portNumber), owner_(owner) {
      logger_.open = true;
    }
    ~Device() override {
      logger_.open = false;
      ++logger_.updatesEnded;
    }
    int Write(std::span<const std::uint8_t> data) override {
      if (owner_.onWrite) owner_.onWrite(portNumber_, logger_.model.Blocks().size());
      return line_.Write(data);
    }
    int Read(std::span<std::uint8_t> buffer) override { return line_.Read(buffer); }
    bool Discard(int which) override { return line_.Discard(which); }
    int OutputQueued() override { return line_.OutputQueued(); }

   private:
    Logger& logger_;
    MemoryPort line_;
    int portNumber_;
    MemoryBenchPorts& owner_;
  };

  std::map<int, std::unique_ptr<Logger>> loggers_;
  std::vector<std::unique_ptr<Logger>> pulled_;
};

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

  int Run(MemoryBenchPorts& ports, const CapturedStreams& streams, bool yes, bool watch = false,
          UpdateReport* report = nullptr) {
    BenchOptions options = Options(yes, watch);
    options.report = report;
    options.traceDir = traceDir_;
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
  const std::vector<std::uint8_t> firmware_ = test::FirmwareBytes();
  InterruptWatch* watch_ = nullptr;
  std::string traceDir_;  // empty: nothing recorded
  // The machine is kept awake by a lock that only counts.
  std::atomic<int> awakeHeld_{0};
  std::atomic<int> awakeTaken_{0};
};

}  // namespace qmd::cli
