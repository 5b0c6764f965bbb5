/*
 * Copies the Comm_Open line parameters into a DCB. Baud rate and byte size pass through unchecked,
 * and parity codes 0 to 3 and stop-bit codes 0 to 2 pick Windows constants. Any other code leaves
 * the DCB's current value, and every flow control and error handling switch is turned off.
 */
#include "link/line_settings_win32.h"

namespace qmd {

void ApplyLineSettings(DCB& dcb, std::uint32_t baudRate, std::uint8_t parity,
                       std::uint8_t stopBits, std::uint8_t byteSize) {
  dcb.BaudRate = baudRate;
  dcb.ByteSize = byteSize;
  switch (parity) {
    case 0: dcb.Parity = NOPARITY; dcb.fParity = FALSE; break;
    case 1: dcb.Parity = ODDPARITY; dcb.fParity = TRUE; break;
    case 2: dcb.Parity = EVENPARITY; dcb.fParity = TRUE; break;
    case 3: dcb.Parity = MARKPARITY; dcb.fParity = TRUE; break;
    default: break;
  }
  switch (stopBits) {
    case 0: dcb.StopBits = ONESTOPBIT; break;
    case 1: dcb.StopBits = ONE5STOPBITS; break;
    case 2: dcb.StopBits = TWOSTOPBITS; break;
    default: break;
  }
  dcb.fBinary = TRUE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  // Raised and left alone: some USB serial devices send nothing until DTR is up.
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
}

}  // namespace qmd
