#pragma once
// Loggers in memory for a gang, each on its own manual clock.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gang/gang_ports.h"
#include "sim/logger_model.h"
#include "sim/memory_port.h"

namespace qmd::gang {

// Loggers in memory, each with its own clock; which are plugged in at each
// look is up to the test.
class MemoryGangPorts final : public GangPorts {
 public:
  struct Logger {
    explicit Logger(LoggerOptions options) : model(options) {}
    LoggerModel model;
    ManualClock clock;
    std::atomic<int> updatesEnded{0};  // ports closed: the model is the test's again
    std::atomic<bool> open{false};     // held by an update: busy to anyone else
    int plugIn = 0;                    // which plug-in of the socket this is
  };

  explicit MemoryGangPorts(const std::map<int, LoggerOptions>& loggers) {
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
    Line(Logger& logger, LinkServices services, MemoryGangPorts& owner)
        : logger_(logger), services_(std::move(services)), owner_(owner) {}
    int FindDevicePort() override { return -1; }
    int OpenDevicePort(int portNumber, SerialPort& port) override {
      port = SerialPort(std::make_unique<Device>(logger_, portNumber, owner_), services_);
      return kCommOk;
    }

   private:
    Logger& logger_;
    LinkServices services_;
    MemoryGangPorts& owner_;
  };

  class Device final : public PortDevice {
   public:
    Device(Logger& logger, int portNumber, MemoryGangPorts& owner)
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
    MemoryGangPorts& owner_;
  };

  std::map<int, std::unique_ptr<Logger>> loggers_;
  std::vector<std::unique_ptr<Logger>> pulled_;
};

}  // namespace qmd::gang
