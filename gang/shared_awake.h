#pragma once
// One request to keep the machine awake for the whole gang: taken when the
// first update reaches its erase question, given back when the last update
// that took part closes its port.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/keep_awake.h"

namespace qmd::gang {

// Asks the system to stay awake; null (and why not) when it cannot be asked.
using AwakeRequest = std::function<std::unique_ptr<AwakeLock>(std::string& whyNot)>;

class SharedAwake {
 public:
  // An empty `request` keeps nothing awake. `onRefused` hears why the machine cannot be kept awake, once.
  SharedAwake(AwakeRequest request, std::function<void(const std::string&)> onRefused)
      : request_(std::move(request)), onRefused_(std::move(onRefused)) {}

  void Take();
  void Give();

 private:
  std::mutex mutex_;
  AwakeRequest request_;
  std::function<void(const std::string&)> onRefused_;
  int holders_ = 0;
  std::unique_ptr<AwakeLock> lock_;
  bool refusalTold_ = false;
};

}  // namespace qmd::gang
