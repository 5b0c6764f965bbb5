/*
 * Holds the built-in user texts 1000 to 1016 as a constant table of numbers and UTF-8 texts,
 * handed out whole through BuiltinCatalogueTexts.
 */
#include <array>

#include "resources/builtin_tables.h"

namespace qmd {
namespace {

// Byte for byte as the logger's users know them, typos included.
constexpr std::array kTexts = std::to_array<CatalogueText>({
    {1000, "QMD-318を1台だけUSB接続し、[アップデート]ボタンを押してください。"},
    {1001, "制御ファイルが異常です。"},
    {1002, "QMD-318 が接続されていません。TQMD-318をUSBでパソコンに接続してください。"},
    {1003, "QMD-318がパソコンに複数接続されています。QMD-318を1台だけUSB接続してください。"},
    {1004, "アップデート失敗"},
    {1005, "アップデート成功"},
    {1006, "バイナリ変換エラー"},
    {1007, "ファームウェアファイルエラー"},
    {1008, "アップデートを行うと記録データが消去されます。アップデートを続行しますか？"},
    {1009, "しばらくお待ちください。"},
    {1010, "現在、記録中です。記録を停止してアップデートを続行しますか？"},
    {1011, "記録停止エラー"},
    {1012, "検査モード移行エラー"},
    {1013, "メモリ消去失敗"},
    {1014, "ファームウェア書き込み失敗"},
    {1015, "アップデート処理中に終了すると、QMD-260LXは正常に動作しなくなります。\n"
     "終了しますか？"},
    {1016, "もう一度アップデートを行ってください。"},
});

}  // namespace

// The span views a table in static storage, so it stays valid for the whole run and needs no copy.
std::span<const CatalogueText> BuiltinCatalogueTexts() { return kTexts; }

}  // namespace qmd
