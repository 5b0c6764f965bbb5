// What a gang remembers of its ports between looks: refusals told once,
// loggers done or held elsewhere left alone until unplugged or replaced.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "gang/port_watch.h"

namespace qmd::gang {
namespace {

struct Plugged {
  int port;
  std::string deviceId;
  AccessRefusal refusal;  // None: the port opens
};

LoggerPortScan Look(const std::vector<Plugged>& plugged) {
  LoggerPortScan scan;
  for (const Plugged& p : plugged) {
    const auto number = static_cast<std::uint16_t>(p.port);
    scan.marked.push_back(p.port);
    scan.details.push_back({number, "1-1." + std::to_string(p.port), "", p.deviceId});
    const bool opens = p.refusal == AccessRefusal::None;
    scan.probes.push_back({number, opens ? kCommOk : kCommAccessDenied, p.refusal});
    if (opens) scan.free.push_back(p.port);
  }
  return scan;
}

std::vector<int> Told(const std::vector<NewRefusal>& refusals, bool leftAlone) {
  std::vector<int> ports;
  for (const NewRefusal& r : refusals) {
    if (r.leftAlone == leftAlone) ports.push_back(r.probe.portNumber);
  }
  return ports;
}

TEST(PortWatch, WatchingLeavesDoneAndHeldLoggersAloneUntilTheyChange) {
  PortWatch watch(true);
  // 1 is ours, 2 held by another program, 3 not ours to open.
  auto told = watch.Look(Look({{1, "1:10", AccessRefusal::None},
                               {2, "1:20", AccessRefusal::Busy},
                               {3, "1:30", AccessRefusal::PermissionDenied}}));
  EXPECT_EQ(Told(told, true), std::vector<int>{2});
  EXPECT_EQ(Told(told, false), std::vector<int>{3});
  EXPECT_EQ(watch.Where(1).location, "1-1.1");
  watch.Updated(1, "1:10");
  EXPECT_EQ(watch.Skip({7}), (std::set<int>{1, 2, 7}));

  // The same again: nothing told twice.
  told = watch.Look(Look({{1, "1:10", AccessRefusal::None},
                          {2, "1:20", AccessRefusal::Busy},
                          {3, "1:30", AccessRefusal::PermissionDenied}}));
  EXPECT_TRUE(told.empty());

  // 2's program let go of it: held by another run, the logger is still not ours.
  told = watch.Look(Look({{1, "1:10", AccessRefusal::None},
                          {2, "1:20", AccessRefusal::None},
                          {3, "1:30", AccessRefusal::PermissionDenied}}));
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(watch.Skip({}), (std::set<int>{1, 2}));

  // 1 plugged in again (another device id), 2 unplugged, 3 gone and back: all new.
  told = watch.Look(Look({{1, "1:11", AccessRefusal::None}}));
  EXPECT_EQ(watch.Skip({}), std::set<int>{});
  told = watch.Look(Look({{1, "1:11", AccessRefusal::None},
                          {2, "1:21", AccessRefusal::Busy},
                          {3, "1:31", AccessRefusal::PermissionDenied}}));
  EXPECT_EQ(Told(told, true), std::vector<int>{2});
  EXPECT_EQ(Told(told, false), std::vector<int>{3});
}

TEST(PortWatch, WithoutWatchingNothingIsLeftAlone) {
  PortWatch watch(false);
  const auto told = watch.Look(Look({{1, "1:10", AccessRefusal::None},
                                     {2, "1:20", AccessRefusal::Busy}}));
  EXPECT_EQ(Told(told, false), std::vector<int>{2});
  watch.Updated(1, "1:10");
  EXPECT_EQ(watch.Skip({}), std::set<int>{});
  EXPECT_EQ(watch.Where(9).location, "");
}

}  // namespace
}  // namespace qmd::gang
