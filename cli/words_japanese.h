/*
 * Supplies the Japanese text for every Word key as one compile-time table, built by MakeWordTable
 * from key and text pairs. The keys cover port states, permission hints, control-file errors,
 * progress phases, report columns, failure reasons, interrupt and sleep notices, and the summary
 * of a previous update. Texts hold numbered placeholders %1 to %3 for values filled in at run
 * time. The multi-line hints end with their own newline; the one-line messages do not.
 */
#pragma once
// qmd318's own words in Japanese (see cli/words.h), in the terms of the
// built-in catalogue: アップデート, 検査モード, 記録停止, 書き込み.

#include "cli/word_table.h"

namespace qmd::cli {

// Each key appears once here, beside its text. HintDeniedGroup repeats HintDenied word for word
// and then adds the group advice. In that added part %2 appears twice, so the same group name
// shows both in the sentence and in the usermod command. ListSeparator is the Japanese enumeration
// comma, meant to go between listed items. LastWithReason wraps one text around another as
// "%1（%2）". Reason texts are kept short, like table cells. PhaseFailed and LastFailed carry the
// same word.
inline constexpr WordTable kJapaneseWords = MakeWordTable({{
    {Word::PortFree, "空き"},
    {Word::PortBusy, "使用中: 他のプログラムが使用しています"},
    {Word::PortBusyBy, "使用中: 他のプログラム（%1）が使用しています"},
    {Word::PortDenied, "権限がありません"},
    {Word::PortNotOpenable, "開けません"},
    {Word::NoPortFound, "USB ID %1 のポートが見つかりません"},
    {Word::ListingNotWritten, "qmd318 ports: 一覧を出力できません"},
    {Word::HintHeld,
     "%1 は他のプログラムが使用しています。\nそのプログラムを終了してから、もう一度実行してください。\n"},
    {Word::HintHeldBy,
     "%1 は他のプログラム（%2）が使用しています。\n"
     "そのプログラムを終了してから、もう一度実行してください。\n"},
    {Word::HintDenied,
     "%1: このユーザーにはQMD-318のポートを開く権限がありません。\n"
     "qmd318-updater パッケージをインストールし（その udev ルールがログイン中のユーザーに\n"
     "QMD-318のポートを使えるようにします）、QMD-318を抜き差ししてください。\n"},
    {Word::HintDeniedGroup,
     "%1: このユーザーにはQMD-318のポートを開く権限がありません。\n"
     "qmd318-updater パッケージをインストールし（その udev ルールがログイン中のユーザーに\n"
     "QMD-318のポートを使えるようにします）、QMD-318を抜き差ししてください。\n"
     "または、ユーザーをポートのグループ（%2）に追加し、ログアウトしてからログインし直してください:\n"
     "  sudo usermod -aG %2 \"$USER\"\n"},
    {Word::WatchLeavesLogger, "このQMD-318は、抜き差しされるまでアップデートしません。\n"},
    {Word::LoggerOnPort, "%1 のQMD-318（%2）"},
    {Word::LoggerOnPortAt, "%1 のQMD-318（%2、usb %3）"},
    {Word::NoControlFileHere,
     "qmd318: 現在のフォルダー %2 に %1 がありません。アップデートパッケージのフォルダーで "
     "qmd318 update を実行するか、--dir DIR でそのフォルダーを指定してください"},
    {Word::NoControlFile,
     "qmd318: %1 がありません。--dir DIR でアップデートパッケージのフォルダーを指定してください"},
    {Word::ControlFileAbsent, "qmd318: %1 がありません"},
    {Word::FolderAbsent, "qmd318: フォルダー %1 がありません"},
    {Word::ControlFileNeeds,
     "qmd318: %1 には \"#FK BIN\" か \"#FK MOT\" の行と、ファームウェアを指定する \"#FN\" "
     "の行が必要です"},
    {Word::ListSeparator, "、"},
    {Word::BlocksDone, "%1/%2 ブロック"},
    {Word::TimeLeft, "残り %1"},
    {Word::TookTime, "所要 %1"},
    {Word::PhaseChecking, "確認中"},
    {Word::PhaseAsking, "応答待ち"},
    {Word::PhaseErasing, "消去中"},
    {Word::PhaseWriting, "書込み中"},
    {Word::PhaseCompleted, "成功"},
    {Word::PhaseFailed, "失敗"},
    {Word::PhaseStopped, "中止"},
    {Word::ColumnPort, "ポート"},
    {Word::ColumnResult, "結果"},
    {Word::ColumnTime, "時間"},
    {Word::ColumnLocation, "USB位置"},
    {Word::ColumnReason, "理由"},
    {Word::ColumnLog, "ログファイル"},
    {Word::LogNotWritten, "（作成できませんでした）"},
    {Word::LogIncomplete, "（途中まで）"},
    {Word::ReasonNotConnected, "接続されていません"},
    {Word::ReasonPermissionDenied, "権限がありません"},
    {Word::ReasonBusy, "使用中"},
    {Word::ReasonBusyBy, "使用中（%1）"},
    {Word::ReasonWriteFailedAt, "ブロック %1/%2 で書き込み失敗"},
    {Word::ReasonStopped, "ユーザーが中止"},
    {Word::ReasonIdentityError, "機種確認エラー（%1）"},
    {Word::ReasonControlFile, "制御ファイル異常"},
    {Word::ReasonSeveralConnected, "複数接続"},
    {Word::ReasonConversion, "バイナリ変換エラー"},
    {Word::ReasonFirmwareFile, "ファームウェアファイルエラー"},
    {Word::ReasonCheckMode, "検査モード移行エラー"},
    {Word::ReasonStopRecording, "記録停止エラー"},
    {Word::ReasonEraseFailed, "メモリ消去失敗"},
    {Word::ReasonEraseDeclined, "消去を取りやめ"},
    {Word::ReasonRecordingNotStopped, "記録を停止せず"},
    {Word::AnswerChoices, "[y/N]"},
    {Word::NoTerminalToAnswer,
     "qmd318: 応答する端末がありません。--yes を付けるとすべての質問に「はい」と答えます。"},
    {Word::UpdateGoesOn,
     "qmd318: アップデートを続けます。いま止めるとQMD-318は正常に動作しなくなります。"
     "それでも止めるときは、もう一度 Ctrl-C を押してください。"},
    {Word::UpdatesGoOn,
     "qmd318: アップデートを続けます。いま止めるとQMD-318は正常に動作しなくなります。"
     "すべて止めるときは、もう一度 Ctrl-C を押してください。"},
    {Word::NoNewLogger,
     "qmd318: 新しく接続されたQMD-318は受け付けません。実行中のアップデートが終わると終了します。"},
    {Word::StoppingUpdate, "qmd318: 次の段階でアップデートを中止します。"},
    {Word::StoppingUpdates, "qmd318: 次の段階ですべてのアップデートを中止します。"},
    {Word::AwakeReason, "ファームウェアのアップデート中"},
    {Word::AwakeFailed,
     "qmd318: アップデート中のスリープを止められません（%1）。"
     "アップデートが終わるまでパソコンをスリープさせないでください"},
    {Word::AwakeFailedAll,
     "qmd318: アップデート中のスリープを止められません（%1）。"
     "すべてのアップデートが終わるまでパソコンをスリープさせないでください"},
    {Word::UpdatingEvery, "qmd318: 接続されたQMD-318をすべてアップデートします。Ctrl-C で終了します。"},
    {Word::UpdatingPorts, "qmd318: アップデートします: %1"},
    {Word::PortNotRecorded, "qmd318: %1 の通信は記録しません: %2"},
    {Word::ReportNotWritable, "qmd318: レポートを書き込めません: %1"},
    {Word::DoneElsewhere, "%1: %2 に別の実行で更新済みです。そのままにします"},
    {Word::LastUpdated, "前回のアップデート %1（%2）: %3"},
    {Word::LastCompleted, "完了"},
    {Word::LastFailed, "失敗"},
    {Word::LastStopped, "中止"},
    {Word::LastNotStarted, "開始できず"},
    {Word::LastUnderWay, "実行中"},
    {Word::LastInterruptedAt, "ブロック %1 で中断"},
    {Word::LastWithReason, "%1（%2）"},
    {Word::ReportRecordLost, "qmd318: %1 の記録をレポート %2 に追加できませんでした (%3)"},
    {Word::TracesNotFolder, "qmd318: 通信を記録できません: %1 はフォルダーではありません"},
    {Word::TraceNotWritable, "qmd318: 通信を記録できません: %1"},
    {Word::TraceIncomplete, "qmd318: 通信記録 %1 を最後まで書き込めませんでした"},
    {Word::TraceOfPortIncomplete, "qmd318: %1 の通信記録を最後まで書き込めませんでした"},
    {Word::LogFileIncomplete, "qmd318: ログファイル %1 を最後まで書き込めませんでした"},
    {Word::LogFileNotCreated, "qmd318: ログファイル %1 を作成できませんでした"},
    {Word::NamedPortNoLogger, "qmd318: --port %1 にQMD-318 が見つかりません。見つかったQMD-318: %2"},
    {Word::NoLoggerSeen, "なし"},
}});

}  // namespace qmd::cli
