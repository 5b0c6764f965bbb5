#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/scratch_dir.h"
#include "update/control_settings.h"

namespace qmd {

void PrintTo(FileKind kind, std::ostream* os) { *os << "FileKind(" << static_cast<int>(kind) << ")"; }

namespace {

struct ControlCase {
  const char* name;
  std::string content;
  int result;
  ControlSettings expected;
};

void PrintTo(const ControlCase& row, std::ostream* os) { *os << row.name; }

// Fields a previous read left behind; every read must start from scratch.
ControlSettings Leftovers() {
  return {"old title", "old version", FileKind::Mot, "old.mot", "old.log"};
}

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
};

class ControlFileTest : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlFileTest, ReadsSettings) {
  const ControlCase& row = GetParam();
  test::ScratchDir dir;
  dir.Write(kControlFileName, row.content);

  ControlSettings settings = Leftovers();
  EXPECT_EQ(ReadControlFile(JoinPath(dir.str(), kControlFileName), settings), row.result);
  EXPECT_EQ(settings.title, row.expected.title);
  EXPECT_EQ(settings.versionLabel, row.expected.versionLabel);
  EXPECT_EQ(settings.fileKind, row.expected.fileKind);
  EXPECT_EQ(settings.firmwareFileName, row.expected.firmwareFileName);
  EXPECT_EQ(settings.logFileName, row.expected.logFileName);
}

INSTANTIATE_TEST_SUITE_P(Lines, ControlFileTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ControlFileMissingTest, UnreadableFileResetsEveryField) {
  test::ScratchDir dir;
  for (const std::string& path : {JoinPath(dir.str(), kControlFileName), dir.str()}) {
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
