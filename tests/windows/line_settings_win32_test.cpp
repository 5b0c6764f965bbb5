// The DCB that Comm_Open applies, on a plain structure.

#include <windows.h>

#include <gtest/gtest.h>

#include "link/line_settings_win32.h"

namespace qmd {
namespace {

// A DCB as another program might have left the port: odd parity, one stop
// bit, both handshakes, NUL stripping, abort on error.
DCB UsedDcb() {
  // Value-initialised, so every field not set below is zero; DCBlength carries the structure's
  // size as Win32 expects.
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = 9600;
  dcb.ByteSize = 7;
  dcb.Parity = ODDPARITY;
  dcb.fParity = TRUE;
  dcb.StopBits = ONESTOPBIT;
  dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = dcb.fDsrSensitivity = TRUE;
  dcb.fOutX = dcb.fInX = TRUE;
  dcb.fNull = dcb.fErrorChar = dcb.fAbortOnError = TRUE;
  dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
  dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
  // Not a line setting: kept only to check that ApplyLineSettings leaves fields it does not own as
  // it found them.
  dcb.XonChar = 0x11;
  return dcb;
}

TEST(Win32LineSettings, ParityAndStopBitSelectorsAsTheTransportTakesThem) {
  struct Row {
    std::uint8_t parity;
    BYTE expectedParity;
    BOOL expectedCheck;
  };
  // Selectors 0 to 3 give none, odd, even and mark parity, with checking on for all but none;
  // selector 4 is expected to come out as odd.
  for (const Row row : {Row{0, NOPARITY, FALSE}, Row{1, ODDPARITY, TRUE}, Row{2, EVENPARITY, TRUE},
                        Row{3, MARKPARITY, TRUE}, Row{4, ODDPARITY, TRUE}}) {
    DCB dcb = UsedDcb();
    // Rate, stop selector and byte size stay fixed, so only the parity selector varies.
    ApplyLineSettings(dcb, 19200, row.parity, 2, 8);
    EXPECT_EQ(dcb.Parity, row.expectedParity) << int{row.parity};
    EXPECT_EQ(static_cast<BOOL>(dcb.fParity), row.expectedCheck) << int{row.parity};
  }
  struct StopRow {
    std::uint8_t selector;
    BYTE expected;
  };
  // Selectors 0, 1 and 2 give one, one and a half and two stop bits; 3 falls back to one.
  for (const StopRow row : {StopRow{0, ONESTOPBIT}, StopRow{1, ONE5STOPBITS},
                            StopRow{2, TWOSTOPBITS}, StopRow{3, ONESTOPBIT}}) {
    DCB dcb = UsedDcb();
    ApplyLineSettings(dcb, 19200, 0, row.selector, 8);
    EXPECT_EQ(dcb.StopBits, row.expected) << int{row.selector};
  }
}

TEST(Win32LineSettings, LoggerLineIsBinaryWithoutHandshake) {
  DCB dcb = UsedDcb();
  ApplyLineSettings(dcb, 19200, 0, 2, 8);
  EXPECT_EQ(dcb.BaudRate, 19200u);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_TRUE(dcb.fBinary);
  // UsedDcb turned every handshake on, so each of these must have been cleared.
  EXPECT_FALSE(dcb.fOutxCtsFlow || dcb.fOutxDsrFlow || dcb.fDsrSensitivity);
  EXPECT_FALSE(dcb.fOutX || dcb.fInX);
  EXPECT_FALSE(dcb.fNull || dcb.fErrorChar || dcb.fAbortOnError);
  // RTS and DTR are held asserted instead of following a handshake.
  EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
  EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
  EXPECT_EQ(dcb.XonChar, 0x11);  // the rest stays as read
}

TEST(Win32LineSettings, BaudRateAndByteSizePassUnchanged) {
  DCB dcb = UsedDcb();
  // 12345 baud and 5 data bits are not usual values, showing they are neither rounded nor clamped.
  ApplyLineSettings(dcb, 12345, 0, 2, 5);
  EXPECT_EQ(dcb.BaudRate, 12345u);
  EXPECT_EQ(dcb.ByteSize, 5);
}

}  // namespace
}  // namespace qmd
