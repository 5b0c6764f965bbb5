// `qmd318 trace show` on a kept trace: the summary names the failed block,
// and the timeline drawn with --svg renders, failure mark included, with a
// real SVG renderer.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/ci_skip.h"
#include "tests/support/raw_controls.h"
#include "tests/support/scratch_dir.h"

namespace qmd::test {
namespace {

// A PNG's width and height, from its header chunk.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::string& png) {
  const auto word = [&png](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(png.at(at + i));
    return value;
  };
  return {word(16), word(20)};
}

TEST(TraceShow, SummaryAndTimelineOfAFailedBlock) {
  const ScratchDir dir;
  const std::string svg = dir.File("timeline.svg");
  const ChildResult show = RunChild(
      {QMD318_BINARY, "trace", "show", "--svg", svg, std::string(QMD_TRACE_DIR) + "/bad_echo.jsonl"});
  ASSERT_EQ(show.status, 0) << show.err;
  EXPECT_NE(show.out.find("failed:    block 0x3c at 1.605 s: echo differs at data byte 512 "
                          "(image offset 0x17e00): expected 0x66, came 0x67\n"),
            std::string::npos)
      << show.out;
  EXPECT_NE(show.out.find("  block 0x3c  1.219 s\n"), std::string::npos) << show.out;

  const std::string renderer = "/usr/bin/rsvg-convert";  // librsvg2-bin
  if (!std::filesystem::exists(renderer)) {
    QMD_SKIP_UNLESS_CI(renderer << " is missing (scripts/setup.sh installs it)");
  }
  const ChildResult whole = RunChild({renderer, svg, "-o", dir.File("whole.png")});
  ASSERT_EQ(whole.status, 0) << whole.err;
  const auto [width, height] = PngSize(ReadFile(dir.path() / "whole.png"));
  EXPECT_EQ(width, 1200u);
  EXPECT_GT(height, 150u);
  EXPECT_LT(height, 400u);
  // The failure mark is there and draws: the renderer finds it by its id.
  const ChildResult mark =
      RunChild({renderer, "--export-id=failure", svg, "-o", dir.File("failure.png")});
  ASSERT_EQ(mark.status, 0) << mark.err;
  const auto [markWidth, markHeight] = PngSize(ReadFile(dir.path() / "failure.png"));
  EXPECT_GT(markWidth, 100u);
  EXPECT_GT(markHeight, 50u);
}

TEST(TraceShow, UsageAndFilesThatAreNoTrace) {
  const ScratchDir dir;
  WriteFile(dir.path() / "not.jsonl", "{\"format\":\"other\"}\n");
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"trace"}, 2},
      {{"trace", "show"}, 2},
      {{"trace", "list", "x"}, 2},
      {{"trace", "show", dir.File("not.jsonl")}, 1},
      {{"trace", "show", dir.File("missing.jsonl")}, 1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {QMD318_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(RunChild(argv).status, c.status) << argv.back();
  }
}

// The picture drawn over the trace it is drawn from: refused, the trace kept.
TEST(TraceShow, PictureNeverTakesTheTracesPlace) {
  const ScratchDir dir;
  const std::string trace = ReadFile(std::string(QMD_TRACE_DIR) + "/good_update.jsonl");
  WriteFile(dir.path() / "t.jsonl", trace);
  std::filesystem::create_symlink(dir.path() / "t.jsonl", dir.path() / "link.svg");
  for (const std::string& picture : {dir.File("t.jsonl"), dir.File("link.svg")}) {
    SCOPED_TRACE(picture);
    const ChildResult run =
        RunChild({QMD318_BINARY, "trace", "show", "--svg", picture, dir.File("t.jsonl")});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--svg names the trace being read"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(dir.path() / "t.jsonl"), trace);
  }
}

// A trace's records after its header: an identification the logger refused.
const char* const kRefusedIdentify =
    "{\"t\":1,\"op\":\"find\",\"r\":1}\n"
    "{\"t\":1,\"op\":\"open\",\"port\":1,\"device\":\"/dev/ttyACM0\",\"r\":0}\n"
    "{\"t\":1,\"op\":\"write\",\"d\":\"00\",\"r\":1}\n"
    "{\"t\":122,\"op\":\"write\",\"d\":\"01350000003600\",\"r\":7}\n"
    "{\"t\":222,\"op\":\"read\",\"max\":16,\"d\":\"01351500004b00\",\"r\":7}\n"
    "{\"t\":222,\"op\":\"close\"}\n";

// A JSON string as a hostile writer would put it: controls as \u escapes
// (JSON allows no other way), every other byte as it is.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    char escaped[8];
    if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\') {
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Python's XML parser is strict about the characters XML 1.0 allows.
std::string XmlProblem(const std::string& path) {
  const ChildResult parse = RunChild(
      {"/usr/bin/python3", "-c", "import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])", path});
  return parse.status == 0 ? std::string() : parse.err;
}

// Each text of a trace's header and the trace's own name × each control:
// the summary and the messages hold none raw, the timeline is well-formed XML.
TEST(TraceShow, TextsOfTheTraceReachNeitherTerminalNorPictureRaw) {
  const ScratchDir dir;
  const char* fields[] = {"program", "program_version", "start", "firmware", "firmware_crc32",
                          "file name"};
  for (const char* field : fields) {
    for (const HostileText& hostile : kHostileTexts) {
      SCOPED_TRACE(std::string(field) + " with " + hostile.name);
      std::string header = "{\"format\":\"qmd318-trace\",\"version\":2";
      std::string name = "t.jsonl";
      if (std::string(field) == "file name") {
        name = "t" + hostile.text + ".jsonl";
      } else {
        header += ",\"" + std::string(field) + "\":" + JsonString(hostile.text);
      }
      WriteFile(dir.path() / name, header + "}\n" + kRefusedIdentify);
      const std::string svg = dir.File("t.svg");
      std::filesystem::remove(svg);
      const ChildResult show = RunChild({QMD318_BINARY, "trace", "show", "--svg", svg, dir.File(name)});
      EXPECT_EQ(FirstRawControl(show.out, true), "");
      EXPECT_EQ(FirstRawControl(show.err, true), "");
      // Broken UTF-8 in the header is no JSON: that trace is refused, in words.
      EXPECT_EQ(show.status, std::string(hostile.name) == "broken UTF-8" && name == "t.jsonl" ? 1 : 0)
          << show.err;
      if (show.status != 0) continue;
      EXPECT_NE(show.out.find("failed:    identify"), std::string::npos) << show.out;
      const std::string picture = ReadFile(svg);
      EXPECT_EQ(FirstRawControl(picture, true), "");
      EXPECT_EQ(XmlProblem(svg), "");
    }
  }
}

// Times are whatever the file says: the longest a trace can hold still draws
// a picture of a few axis ticks, not one every ten seconds up to it.
TEST(TraceShow, TimelineStaysSmallWhateverTheTimes) {
  const ScratchDir dir;
  const char* lastTimes[] = {"1000000000000", "9223372036854775808", "18446744073709551615"};
  for (const char* last : lastTimes) {
    SCOPED_TRACE(last);
    WriteFile(dir.path() / "t.jsonl",
              std::string("{\"format\":\"qmd318-trace\",\"version\":1}\n") + kRefusedIdentify +
                  "{\"t\":" + last + ",\"op\":\"write\",\"d\":\"01350000003600\",\"r\":7}\n" +
                  "{\"t\":" + last + ",\"op\":\"close\"}\n");
    const ChildResult show =
        RunChild({QMD318_BINARY, "trace", "show", "--svg", dir.File("t.svg"), dir.File("t.jsonl")});
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_LT(std::filesystem::file_size(dir.path() / "t.svg"), 1024u * 1024u);
    EXPECT_EQ(XmlProblem(dir.File("t.svg")), "");
  }
}

}  // namespace
}  // namespace qmd::test
