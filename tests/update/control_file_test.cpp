/*
 * Checks ReadControlFile against a table of control-file texts. Each row is written as the control
 * file in a fresh folder and read into settings already filled with leftovers, so every field the
 * reader fails to set or clear shows up. The row's expected return code and all five fields are
 * then compared. A second test passes paths that cannot be read as a file and expects -1 with
 * every field emptied.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/paths.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/special_files.h"
#include "update/control_settings.h"

namespace qmd {

// GoogleTest finds this through argument-dependent lookup and uses it in failure messages,
// printing the enum's underlying number instead of raw bytes.
void PrintTo(FileKind kind, std::ostream* os) { *os << "FileKind(" << static_cast<int>(kind) << ")"; }

namespace {

// One table row: the control file's bytes, the code ReadControlFile must return, and the five
// fields it must leave behind. The name doubles as the test's name.
struct ControlCase {
  const char* name;
  std::string content;
  int result;
  ControlSettings expected;
};

// Shows a row by its name alone, so a failing case names its row rather than dumping up to a
// megabyte of content.
void PrintTo(const ControlCase& row, std::ostream* os) { *os << row.name; }

// Fields a previous read left behind; every read must start from scratch.
ControlSettings Leftovers() {
  // Every field is non-empty and the kind is Mot, so any field a case expects to be empty or None
  // proves the reader reset it.
  return {"old title", "old version", FileKind::Mot, "old.mot", "old.log"};
}

// The rows pin down these rules. A key counts only at the start of a line beginning with '#', and
// keys are case-sensitive. One blank, tab or '=' separates the key from its value, which runs to
// the line end with any further blanks kept. A later line overrides an earlier one, and a bare key
// empties its field. The kind must be exactly MOT or BIN. The result is 0 only when a valid kind
// and a non-empty name remain; otherwise it is -1.
const ControlCase kCases[] = {
    {"complete_file_crlf",
     "#TT Logger firmware update\r\n#PV Ver 2.00\r\n#FK MOT\r\n#FN firmware.mot\r\n#LG update.log\r\n",
     0, {"Logger firmware update", "Ver 2.00", FileKind::Mot, "firmware.mot", "update.log"}},
    {"complete_file_lf",
     "#TT Logger firmware update\n#PV Ver 2.00\n#FK MOT\n#FN firmware.mot\n#LG update.log\n",
     0, {"Logger firmware update", "Ver 2.00", FileKind::Mot, "firmware.mot", "update.log"}},
    {"only_kind_and_name_no_final_line_end", "#FK BIN\r\n#FN fw.bin", 0,
     {"", "", FileKind::Bin, "fw.bin", ""}},
    {"empty_lines_and_comments_ignored", "\r\n; comment\r\n\n#FK BIN\r\n\r\n#ZZ other\n#FN fw.bin\n",
     0, {"", "", FileKind::Bin, "fw.bin", ""}},
    {"texts_kept_as_they_stand", "#TT  ロガー 更新 \n#FK MOT\n#FN Fw Dir/FW.MOT \n", 0,
     {" ロガー 更新 ", "", FileKind::Mot, "Fw Dir/FW.MOT ", ""}},
    {"kind_lower_case", "#FK bin\n#FN fw.bin\n", -1, {"", "", FileKind::None, "fw.bin", ""}},
    {"kind_mixed_case", "#FK Bin\n#FN fw.bin\n", -1, {"", "", FileKind::None, "fw.bin", ""}},
    {"kind_two_blanks_before", "#FK  BIN\n#FN fw.bin\n", -1, {"", "", FileKind::None, "fw.bin", ""}},
    {"kind_blank_after", "#FK BIN \n#FN fw.bin\n", -1, {"", "", FileKind::None, "fw.bin", ""}},
    {"separator_equals", "#FK MOT\n#FN=fw.mot\n", 0, {"", "", FileKind::Mot, "fw.mot", ""}},
    {"separator_tab", "#FK MOT\n#FN\tfw.mot\n", 0, {"", "", FileKind::Mot, "fw.mot", ""}},
    {"separator_blank", "#FK MOT\n#FN fw.mot\n", 0, {"", "", FileKind::Mot, "fw.mot", ""}},
    {"blank_before_hash_ignored", "#FK MOT\n #FN fw.mot\n #TT Title\n", -1,
     {"", "", FileKind::Mot, "", ""}},
    {"key_only_line_empties_field", "#TT Title\n#TT\n#FK MOT\n#FN fw.mot\n#LG a.log\n#LG \n", 0,
     {"", "", FileKind::Mot, "fw.mot", ""}},
    {"last_kind_wins", "#FK BIN\n#FN fw.bin\n#FK XYZ\n", -1, {"", "", FileKind::None, "fw.bin", ""}},
    {"last_name_wins", "#FN a.mot\n#FK MOT\n#FN b.mot\n", 0, {"", "", FileKind::Mot, "b.mot", ""}},
    {"key_further_on_in_a_hash_line", "#FK MOT\n#XX #FN a.mot\n", 0,
     {"", "", FileKind::Mot, "#FN a.mot", ""}},
    {"title_and_log_on_one_line", "#TT Title #LG a.log\n#FK MOT\n#FN fw.mot\n", 0,
     {"Title #LG a.log", "", FileKind::Mot, "fw.mot", ""}},
    {"key_inside_a_non_setting_line_stops_the_search", "#FK MOT\n#FN fw.mot\nnote #TT #LG a.log\n",
     0, {"", "", FileKind::Mot, "fw.mot", ""}},
    {"keys_are_case_sensitive", "#FK MOT\n#fn fw.mot\n#Fn fw.mot\n", -1,
     {"", "", FileKind::Mot, "", ""}},
    {"name_with_nothing_after_separator", "#FK MOT\n#FN \n", -1, {"", "", FileKind::Mot, "", ""}},
    {"no_kind_line", "#TT Title\n#FN fw.mot\n", -1, {"Title", "", FileKind::None, "fw.mot", ""}},
    {"no_name_line", "#FK MOT\n#LG a.log\n", -1, {"", "", FileKind::Mot, "", "a.log"}},
    {"empty_file", "", -1, {}},
    {"utf8_byte_order_mark_skipped", "\xEF\xBB\xBF#TT Title\r\n#FK MOT\r\n#FN fw.mot\r\n", 0,
     {"Title", "", FileKind::Mot, "fw.mot", ""}},
    // Shift-JIS as Japanese Windows writes it: ファームウェア更新, 版, ﾌｧｰﾑ (half-width).
    {"shift_jis_read_as_code_page_932",
     "#TT \x83\x74\x83\x40\x81\x5b\x83\x80\x83\x45\x83\x46\x83\x41\x8d\x58\x90\x56\r\n"
     "#PV Ver 2.00 \x94\xc5\r\n#FK BIN\r\n"
     "#FN \x83\x74\x83\x40\x81\x5b\x83\x80\x83\x45\x83\x46\x83\x41.bin\r\n"
     "#LG \xcc\xa7\xb0\xd1.log\r\n",
     0, {"ファームウェア更新", "Ver 2.00 版", FileKind::Bin, "ファームウェア.bin", "ﾌｧｰﾑ.log"}},
    // One Shift-JIS comment makes it a code page 932 file; its ASCII values stay as they are.
    {"shift_jis_comment_only", "; \x8d\x58\x90\x56\n#TT Title\n#FK MOT\n#FN fw.mot\n", 0,
     {"Title", "", FileKind::Mot, "fw.mot", ""}},
    {"neither_utf8_nor_code_page_932_kept_as_bytes", "#TT \x80\xFF\n#FK MOT\n#FN fw.mot\n", 0,
     {"\x80\xFF", "", FileKind::Mot, "fw.mot", ""}},
    {"line_at_the_cap_kept", "#TT " + std::string(64 * 1024 - 4, 'x') + "\r\n#FK MOT\n#FN fw.mot\n",
     0, {std::string(64 * 1024 - 4, 'x'), "", FileKind::Mot, "fw.mot", ""}},
    {"line_over_the_cap_skipped", "#TT Title\n#TT " + std::string(64 * 1024, 'x') + "\n#FK MOT\n#FN fw.mot\n",
     0, {"Title", "", FileKind::Mot, "fw.mot", ""}},
    {"no_line_end_after_a_long_tail", "#FK MOT\n#FN fw.mot\n#LG " + std::string(1 << 20, 'x'), 0,
     {"", "", FileKind::Mot, "fw.mot", ""}},
};

class ControlFileTest : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlFileTest, ReadsSettings) {
  const ControlCase& row = GetParam();
  test::ScratchDir dir;
  dir.Write(kControlFileName, row.content);

  // Starts from leftovers, not from an empty ControlSettings, so the read must overwrite or clear
  // every field itself.
  ControlSettings settings = Leftovers();
  EXPECT_EQ(ReadControlFile(JoinPath(dir.str(), kControlFileName), settings), row.result);
  EXPECT_EQ(settings.title, row.expected.title);
  EXPECT_EQ(settings.versionLabel, row.expected.versionLabel);
  EXPECT_EQ(settings.fileKind, row.expected.fileKind);
  EXPECT_EQ(settings.firmwareFileName, row.expected.firmwareFileName);
  EXPECT_EQ(settings.logFileName, row.expected.logFileName);
}

// The last argument names each instance after the row's name field. GoogleTest requires these
// names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, ControlFileTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A FIFO, a device or a huge file is refused at once, unread, like a missing file.
TEST(ControlFileMissingTest, UnreadableFileResetsEveryField) {
  test::ScratchDir dir;
  // Two plain paths come first: a control file never written, and the scratch folder itself.
  std::vector<std::string> paths = {JoinPath(dir.str(), kControlFileName), dir.str()};
  for (const test::Special kind : test::kAllSpecials) {
    paths.push_back(dir.File("special-" + std::to_string(static_cast<int>(kind))));
    // Each special file is handed content that would parse as a valid control file. A -1 result
    // therefore shows the file was refused without being read.
    test::MakeSpecial(paths.back(), kind, "#TT Big\n#FK MOT\n#FN fw.mot\n");
  }
  // Settings are refilled with leftovers for each path, so each path must empty all five fields on
  // its own.
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    ControlSettings settings = Leftovers();
    EXPECT_EQ(ReadControlFile(path, settings), -1);
    EXPECT_EQ(settings.title, "");
    EXPECT_EQ(settings.versionLabel, "");
    EXPECT_EQ(settings.fileKind, FileKind::None);
    EXPECT_EQ(settings.firmwareFileName, "");
    EXPECT_EQ(settings.logFileName, "");
  }
}

}  // namespace
}  // namespace qmd
