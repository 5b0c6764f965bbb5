#include "sim/logger_model.h"
#include <gtest/gtest.h>
namespace qmd { namespace {
TEST(LoggerModel, Identifies) {
  LoggerModel m;
  std::vector<std::uint8_t> out;
  const std::vector<std::uint8_t> req = {0x00, 0x01, 0x35, 0x00, 0x00, 0x00, 0x36, 0x00};
  m.Receive(req, out);
  ASSERT_EQ(out.size(), 15u);
  EXPECT_EQ(out[5], 0x67);
}
}}
