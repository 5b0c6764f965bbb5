#pragma once
// The numbered user texts 1000-1016 and their lookup.

#include <cstdint>
#include <string>

namespace qmd {

namespace msg {
inline constexpr std::uint16_t kPressUpdate = 1000;
inline constexpr std::uint16_t kControlFileFaulty = 1001;
inline constexpr std::uint16_t kNotConnected = 1002;
inline constexpr std::uint16_t kSeveralConnected = 1003;
inline constexpr std::uint16_t kUpdateFailed = 1004;
inline constexpr std::uint16_t kUpdateSucceeded = 1005;
inline constexpr std::uint16_t kConversionError = 1006;
inline constexpr std::uint16_t kFirmwareFileError = 1007;
inline constexpr std::uint16_t kConfirmErase = 1008;
inline constexpr std::uint16_t kPleaseWait = 1009;
inline constexpr std::uint16_t kConfirmStopRecording = 1010;
inline constexpr std::uint16_t kStopRecordingError = 1011;
inline constexpr std::uint16_t kCheckModeError = 1012;
inline constexpr std::uint16_t kEraseFailed = 1013;
inline constexpr std::uint16_t kWriteFailed = 1014;
inline constexpr std::uint16_t kConfirmQuit = 1015;
inline constexpr std::uint16_t kUpdateAgain = 1016;
}  // namespace msg

// The text of a catalogue number from the active resource source (UTF-8), or
// the empty text when the source has none. Looked up afresh on every call.
std::string LoadText(std::uint16_t number);

}  // namespace qmd
