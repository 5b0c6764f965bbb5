// Line settings on a plain termios structure, where every flag stays visible.

#include <termios.h>

#include <vector>

#include <gtest/gtest.h>

#include "link/line_settings_posix.h"

namespace qmd {
namespace {

// A cooked line with odd parity checked, one stop bit, 7 bits, flow control on.
termios CookedLine() {
  // Zero-initialising clears every field, so only the flags set below are present, and each one
  // can later be seen as cleared or kept.
  termios tio{};
  // These input flags are the ones a raw line must drop: software flow control, CR translation,
  // the parity check and eighth-bit stripping.
  tio.c_iflag = ICRNL | IXON | IXOFF | IXANY | INPCK | ISTRIP;
  tio.c_oflag = OPOST | ONLCR;
  // Seven bits, odd parity and hardware flow control, so that each row must overwrite the size,
  // parity and CRTSCTS bits rather than find them already in place.
  tio.c_cflag = CS7 | PARENB | PARODD | CRTSCTS | HUPCL;
  tio.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  // VMIN and VTIME are nonzero so the test can see that both are reset to 0.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 5;
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
  return tio;
}

// Each row pairs one set of selectors with the expected result. parityBits is compared under the
// mask PARENB|PARODD|CMSPAR, and size under CSIZE.
struct Row {
  std::uint8_t parity;
  std::uint8_t stopBits;
  std::uint8_t byteSize;
  tcflag_t parityBits;  // of PARENB | PARODD | CMSPAR
  bool parityCheck;
  bool twoStopBits;
  tcflag_t size;
};

TEST(LineSettings, SelectorsSetParityStopBitsAndSizeOverARawLine) {
  // Parity selectors 0 to 3 give none, odd, PARENB alone, and all three bits. Selectors 4 and 255
  // keep the cooked PARENB|PARODD and INPCK. Stop selector 0 clears CSTOPB, while 1 and 2 both set
  // it. Selector 3 keeps the line's own setting, which here is clear.
  const std::vector<Row> rows = {
      {0, 2, 8, 0, false, true, CS8},
      {1, 0, 7, PARENB | PARODD, true, false, CS7},
      {2, 2, 8, PARENB, true, true, CS8},
      {3, 2, 8, PARENB | PARODD | CMSPAR, true, true, CS8},
      {4, 1, 5, PARENB | PARODD, true, true, CS5},  // parity as the line had it
      {255, 0, 6, PARENB | PARODD, true, false, CS6},
      {0, 3, 6, 0, false, false, CS6},  // stop bits as the line had them
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "parity " << int{row.parity} << ", stop "
                                    << int{row.stopBits} << ", size " << int{row.byteSize});
    termios tio = CookedLine();
    // The rate is passed as a plain 19200, and the checks below expect B19200 for both directions.
    ASSERT_TRUE(ApplyLineSettings(tio, 19200, row.parity, row.stopBits, row.byteSize));

    EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), row.parityBits);
    EXPECT_EQ((tio.c_iflag & INPCK) != 0, row.parityCheck);
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, row.twoStopBits);
    EXPECT_EQ(tio.c_cflag & CSIZE, row.size);
    EXPECT_EQ(cfgetispeed(&tio), speed_t{B19200});
    EXPECT_EQ(cfgetospeed(&tio), speed_t{B19200});
    // Whatever the selectors, CLOCAL and CREAD must be set, and the cooked line's flow control,
    // translations, echo and canonical mode must all be gone.
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
  }
}

// 12345 and 0 have no B constant, and sizes 4 and 9 have no CSn mask, so each of these must make
// ApplyLineSettings return false.
TEST(LineSettings, RatesAndSizesWithoutCounterpartAreRefused) {
  struct Bad {
    std::uint32_t baud;
    std::uint8_t byteSize;
  };
  for (const Bad bad : {Bad{12345, 8}, Bad{0, 8}, Bad{19200, 4}, Bad{19200, 9}}) {
    termios tio = CookedLine();
    EXPECT_FALSE(ApplyLineSettings(tio, bad.baud, 0, 2, bad.byteSize))
        << bad.baud << " baud, " << int{bad.byteSize} << " bits";
  }
  // The accepted rates range from B50 up to B4000000, which is a Linux extension.
  for (std::uint32_t baud : {50u, 9600u, 115200u, 4000000u}) {
    termios tio = CookedLine();
    EXPECT_TRUE(ApplyLineSettings(tio, baud, 0, 2, 8)) << baud;
  }
}

}  // namespace
}  // namespace qmd
