#pragma once
// The numbered user texts 1000-1016, the texts added after them (1100-), the
// program's own from 1900, and their lookup.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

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

// Added texts: why a logger port that is there did not open. %1 is the port
// ("COM7 (/dev/ttyACM6)"), %2 the program holding it or the port's group.
inline constexpr std::uint16_t kPortHeldBy = 1100;        // %1, %2: "minicom, pid 4242"
inline constexpr std::uint16_t kPortHeld = 1101;          // %1; the holder is not known
inline constexpr std::uint16_t kPortNotPermitted = 1102;  // %1
inline constexpr std::uint16_t kPortJoinGroup = 1103;     // %2: the group, "dialout"

// Added texts: why an update package was refused before any port was opened.
// %1: the key id, the file or the package's sequence; %2: the sequence already accepted.
inline constexpr std::uint16_t kPackageNotSigned = 1110;
inline constexpr std::uint16_t kPackageKeyNotTrusted = 1111;  // %1
inline constexpr std::uint16_t kPackageBadSignature = 1112;
inline constexpr std::uint16_t kPackageBadManifest = 1113;
inline constexpr std::uint16_t kPackageFileDiffers = 1114;    // %1
inline constexpr std::uint16_t kPackageOtherModel = 1115;
inline constexpr std::uint16_t kPackageOlder = 1116;          // %1, %2

// The program's own texts: a library made for the logger alone may lack them.
inline constexpr std::uint16_t kLogNotWritten = 1900;  // %1: the log file's path
// Why the session may not end yet (the shutdown screen shows it).
inline constexpr std::uint16_t kLoggerBeingUpdated = 1901;
}  // namespace msg

// The text of a catalogue number from the active resource source (UTF-8), or
// the empty text when the source has none. Looked up afresh on every call.
std::string LoadText(std::uint16_t number);

// For the added texts: as LoadText, but a library made before they existed
// (one that lacks the number) gives the built-in text, not an empty box.
std::string LoadAddedText(std::uint16_t number);

// `text` with %1 to %9 replaced by the matching argument (none: the empty
// text), in one pass: what an argument holds is never replaced again. The
// arguments put in add up to at most 64 KiB; a placeholder past that is dropped.
std::string FillText(std::string_view text, std::initializer_list<std::string_view> args);

// The program's own text `number` from the active source, or the built-in
// one when the active source lacks it; the first "%1" replaced by `argument`.
std::string LoadOwnText(std::uint16_t number, const std::string& argument);

}  // namespace qmd
