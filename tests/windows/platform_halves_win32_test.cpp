// The Windows halves of keeping the machine awake and of convert's output.

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/keep_awake.h"
#include "cli/image_output.h"
#include "win_test_support.h"

namespace qmd {
namespace {

namespace fs = std::filesystem;
using test::Utf8;

// SetThreadExecutionState answers with the state it replaces.
TEST(KeepAwake, SystemRequiredWhileHeldAndGivenBackAfter) {
  std::string whyNot;
  {
    // The lock lives only inside this block; whyNot explains a failure.
    const auto lock = HoldAwake("qmd318", "firmware update", whyNot);
    ASSERT_TRUE(lock) << whyNot;
    // SetThreadExecutionState returns the state it replaces, so held shows what the lock had set
    // before this call.
    const EXECUTION_STATE held = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
    EXPECT_NE(held & ES_SYSTEM_REQUIRED, 0u);
  }
  // ES_CONTINUOUS alone drops the continuous requests and returns the state left after the lock
  // was released, which must no longer require the system.
  const EXECUTION_STATE after = SetThreadExecutionState(ES_CONTINUOUS);
  EXPECT_EQ(after & ES_SYSTEM_REQUIRED, 0u);
}

TEST(ImageOutput, OnlyANewNameOrAWritableRegularFileIsWritten) {
  test::WideScratchDir dir(L"変換");
  const fs::path firmware = dir.path() / L"ファーム.bin";
  const fs::path readOnly = dir.path() / L"読み取り専用.bin";
  { std::ofstream(firmware, std::ios::binary) << "QMD"; }
  { std::ofstream(readOnly, std::ios::binary) << "old"; }
  // The read-only attribute makes WriteImageFile refuse this target.
  SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
  auto image = std::make_unique<FirmwareImage>();
  image->bytes()[0] = 0x5A;

  // Each refused target must give exactly this message and must not be written.
  const std::pair<std::string, std::string> refused[] = {
      {Utf8(dir.path()), "a directory"},
      {"NUL", "not a regular file (a device, FIFO or socket); left as it is"},
      {Utf8(firmware), "the firmware file itself"},
      {Utf8(readOnly), "read-only"},
  };
  for (const auto& [path, reason] : refused) {
    std::string error;
    EXPECT_FALSE(cli::WriteImageFile(path, Utf8(firmware), *image, error)) << path;
    EXPECT_EQ(error, reason) << path;
  }
  // Refused writes left both three-byte files as they were; the attribute is cleared before the
  // second size check.
  EXPECT_EQ(fs::file_size(firmware), 3u);
  SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(fs::file_size(readOnly), 3u);

  const fs::path output = dir.path() / L"出力.bin";
  // The first round creates the output and the second replaces it; both must give a full
  // kImageSize file.
  for (int round = 0; round < 2; ++round) {  // a new name, then replacing it
    std::string error;
    EXPECT_TRUE(cli::WriteImageFile(Utf8(output), Utf8(firmware), *image, error)) << error;
    EXPECT_EQ(fs::file_size(output), kImageSize);
  }
  // Only the firmware, the read-only file and the output remain, so no other file is left in the
  // folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

}  // namespace
}  // namespace qmd
