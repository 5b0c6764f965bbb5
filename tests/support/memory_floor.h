#pragma once
// A sequence floor kept in memory, as the history keeps it on disk; `unread`
// stands for a history that cannot be read.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "signing/package_check.h"

namespace qmd::test {

class MemoryFloor final : public SequenceFloor {
 public:
  FloorReading Highest(std::string_view model) const override {
    if (unread) return {false, std::nullopt};
    const auto found = highest_.find(std::string(model));
    if (found == highest_.end()) return {};
    return {true, found->second};
  }
  void Raise(std::string_view model, std::uint64_t sequence) override {
    auto& highest = highest_[std::string(model)];
    highest = std::max(highest, sequence);
  }

  bool unread = false;

 private:
  std::map<std::string, std::uint64_t> highest_;
};

}  // namespace qmd::test
