#pragma once
// The texts the user sees, as the message catalogue has them, written out
// for tests that check them apart from the code under test.

namespace qmd::test::texts {

inline constexpr const char* kConversionError = "バイナリ変換エラー";
inline constexpr const char* kFirmwareFileError = "ファームウェアファイルエラー";
inline constexpr const char* kConfirmErase =
    "アップデートを行うと記録データが消去されます。アップデートを続行しますか？";
inline constexpr const char* kConfirmStopRecording =
    "現在、記録中です。記録を停止してアップデートを続行しますか？";
inline constexpr const char* kStopRecordingError = "記録停止エラー";
inline constexpr const char* kCheckModeError = "検査モード移行エラー";
inline constexpr const char* kEraseError = "メモリ消去失敗";
inline constexpr const char* kWriteError = "ファームウェア書き込み失敗";
inline constexpr const char* kFailed = "アップデート失敗";
inline constexpr const char* kSucceeded = "アップデート成功";

}  // namespace qmd::test::texts
