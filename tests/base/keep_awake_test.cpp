// The inhibitor lock against a private bus with a stand-in login manager.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/keep_awake.h"
#include "tests/support/scoped_env.h"
#include "tests/support/stand_in_login_manager.h"

namespace qmd {
namespace {

using namespace std::chrono_literals;

using test::StandInLoginManager;

class KeepAwakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bus_.Started()) GTEST_SKIP() << "no dbus-daemon";
  }

  test::PrivateBus bus_{QMD_DBUS_DAEMON};
  const std::string& address_ = bus_.address();
};

TEST_F(KeepAwakeTest, HoldsTheLoginManagersLockUntilDestroyed) {
  StandInLoginManager manager(address_);
  ASSERT_TRUE(manager.ready());
  const test::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", address_);

  std::string whyNot;
  std::unique_ptr<AwakeLock> lock = HoldAwake("qmd318", "Firmware update in progress", whyNot);
  ASSERT_NE(lock, nullptr) << whyNot;
  EXPECT_EQ(manager.lastArguments(),
            (std::vector<std::string>{"shutdown:sleep:idle:handle-lid-switch", "qmd318",
                                      "Firmware update in progress", "block"}));
  EXPECT_FALSE(manager.Released());

  lock.reset();
  EXPECT_TRUE(test::ReleasedSoon(manager));
}

// A policy that keeps shutdown locks from this user: sleep and the lid are
// still held back, and no reason is left over from the refusal.
TEST_F(KeepAwakeTest, WithoutShutdownRightsSleepIsStillHeldBack) {
  StandInLoginManager manager(address_);
  ASSERT_TRUE(manager.ready());
  manager.RefuseShutdownLocks();
  const test::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", address_);

  std::string whyNot;
  std::unique_ptr<AwakeLock> lock = HoldAwake("qmd318", "Firmware update in progress", whyNot);
  ASSERT_NE(lock, nullptr) << whyNot;
  EXPECT_TRUE(whyNot.empty()) << whyNot;
  EXPECT_EQ(manager.lastArguments().at(0), "sleep:idle:handle-lid-switch");
  EXPECT_EQ(manager.Taken(), 1u);
  lock.reset();
  EXPECT_TRUE(test::ReleasedSoon(manager));
}

// A container: a bus without a login manager, or no bus at all. Both say why, at once.
TEST_F(KeepAwakeTest, WithoutLoginManagerSaysWhy) {
  for (const std::string& address : {address_, bus_.NoBusAddress()}) {
    const test::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", address);
    std::string whyNot;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(HoldAwake("qmd318", "Firmware update in progress", whyNot), nullptr) << address;
    EXPECT_FALSE(whyNot.empty()) << address;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << address;
  }
}

}  // namespace
}  // namespace qmd
