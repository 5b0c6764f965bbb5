// The trace file: what the writer puts down is what the reader gets back,
// a file cut short keeps its complete records, foreign files are refused.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "tests/support/scratch_dir.h"
#include "tests/support/special_files.h"
#include "trace/trace_reader.h"
#include "trace/trace_writer.h"

namespace qmd::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A short session of every kind of record; the clock moves between them.
std::string WriteSession(const ScratchDir& dir) {
  const std::string path = dir.File("t.jsonl");
  ManualClock clock;
  clock.Advance(5000);  // times count from the writer's start, not the clock's
  std::string error;
  // The writer stamps each record with its time since creation, so the 5000 ms already on the
  // clock never show.
  auto writer = TraceWriter::Create(path, clock, "test", error, {"fw.mot", 0x0badcafe});
  EXPECT_NE(writer, nullptr) << error;
  writer->Find(3);
  // A quote, a backslash, a tab and the byte 0xE9 in the device name exercise the writer's
  // escaping. The reader gives the 0xE9 byte back as U+00E9.
  writer->Open(3, "/dev/odd \"name\"\\\t\xe9", 0);
  writer->Purge(1, true);
  clock.Advance(7);
  writer->Write(Bytes{0x00}, 1);
  clock.Advance(100);
  writer->Read(16, Bytes{0x01, 0xAB, 0xff}, 3);
  // A failed read carries no data but keeps its result.
  writer->Read(16, {}, -5);
  writer->Close();
  // ok() stays true after Close when every record was written.
  EXPECT_TRUE(writer->ok());
  return path;
}

TEST(TraceFormat, ReaderGetsBackWhatTheWriterPutDown) {
  const ScratchDir dir;
  Trace trace;
  std::string error;
  ASSERT_TRUE(ReadTraceFile(WriteSession(dir), trace, error)) << error;
  // The writer puts down version 2, although the parser also takes the version-1 header that the
  // other cases use.
  EXPECT_EQ(trace.version, 2);
  EXPECT_EQ(trace.program, "test");
  EXPECT_EQ(trace.programVersion, QMD_VERSION);
  // Only the length of the start time is compared, since its value changes from run to run.
  EXPECT_EQ(trace.start.size(), std::string("2026-12-13T01:20:07+01:00").size()) << trace.start;
  EXPECT_EQ(trace.firmware, "fw.mot");
  // The CRC comes back as eight lowercase hex digits, with its leading zero kept.
  EXPECT_EQ(trace.firmwareCrc32, "0badcafe");
  EXPECT_FALSE(trace.cutShort);
  ASSERT_EQ(trace.records.size(), 7u);
  const auto& r = trace.records;
  EXPECT_EQ(r[0].op, TraceOp::Find);
  EXPECT_EQ(r[0].result, 3);
  EXPECT_EQ(r[1].op, TraceOp::Open);
  EXPECT_EQ(r[1].port, 3);
  EXPECT_EQ(r[1].device, "/dev/odd \"name\"\\\t\u00e9");  // the odd byte as Latin-1
  EXPECT_EQ(r[2].op, TraceOp::Purge);
  EXPECT_EQ(r[2].which, 1);
  EXPECT_EQ(r[2].result, 1);
  // The first three records sit at 0. The write is 7 ms in, and the reads come after a further 100
  // ms, at 107.
  EXPECT_EQ(r[3].atMs, 7u);
  EXPECT_EQ(r[3].data, Bytes{0x00});
  EXPECT_EQ(r[4].atMs, 107u);
  EXPECT_EQ(r[4].op, TraceOp::Read);
  EXPECT_EQ(r[4].maxBytes, 16u);
  EXPECT_EQ(r[4].data, (Bytes{0x01, 0xAB, 0xFF}));
  EXPECT_EQ(r[5].result, -5);
  EXPECT_TRUE(r[5].data.empty());
  EXPECT_EQ(r[6].op, TraceOp::Close);
  EXPECT_EQ(r[6].line, 8u);
}

TEST(TraceFormat, AFileCutInsideARecordKeepsEveryCompleteOne) {
  const ScratchDir dir;
  const std::string whole = ReadFile(WriteSession(dir));
  // Searching from size - 2 skips the final newline, so lastLine is where the close record's line
  // begins.
  const std::size_t lastLine = whole.rfind('\n', whole.size() - 2) + 1;
  for (const std::size_t cut : {lastLine + 1, whole.size() - 1}) {
    std::istringstream in(whole.substr(0, cut));
    Trace trace;
    std::string error;
    ASSERT_TRUE(ParseTrace(in, trace, error)) << error;
    EXPECT_TRUE(trace.cutShort) << cut;
    EXPECT_EQ(trace.cutShortAtLine, 8u) << cut;
    EXPECT_EQ(trace.records.size(), 6u) << cut;
  }
  // A cut exactly at a line end is not reported as cut short, although the close record is gone.
  std::istringstream atLineEnd(whole.substr(0, lastLine));
  Trace trace;
  std::string error;
  ASSERT_TRUE(ParseTrace(atLineEnd, trace, error)) << error;
  EXPECT_FALSE(trace.cutShort);
  EXPECT_EQ(trace.cutShortAtLine, 0u);
  EXPECT_EQ(trace.records.size(), 6u);
}

TEST(TraceFormat, RefusesWhatIsNoTraceItReads) {
  const std::string header = "{\"format\":\"qmd318-trace\",\"version\":1}\n";
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "no trace header"},
      {"{\"format\":\"other\",\"version\":1}\n", "1: not a qmd318 trace"},
      {"{\"format\":\"qmd318-trace\",\"version\":3}\n", "1: trace format version 3 (this program reads up to 2)"},
      {header + "{\"t\":0,\"op\":\"dance\",\"r\":0}\n", "2: unknown op \"dance\""},
      {header + "\n{\"t\":0,\"op\":\"write\",\"d\":\"0g\",\"r\":1}\n", "3: bad hex in \"d\""},
      {header + "{\"t\":0,\"op\":\"write\",\"d\":\"000\",\"r\":1}\n", "2: bad hex in \"d\""},
      // Only exactly a version it knows, and integers that fit their fields.
      {"{\"format\":\"qmd318-trace\",\"version\":4294967297}\n",
       "1: trace format version 4294967297 (this program reads up to 2)"},
      {"{\"format\":\"qmd318-trace\",\"version\":1.9}\n",
       "1: trace format version 1.9 (this program reads up to 2)"},
      {"{\"format\":\"qmd318-trace\",\"version\":\"1\"}\n",
       "1: trace format version \"1\" (this program reads up to 2)"},
      {header + "{\"t\":-1,\"op\":\"close\"}\n", "2: \"t\" is -1, not an integer it can hold"},
      {header + "{\"t\":1e30,\"op\":\"close\"}\n", "2: \"t\" is 1e+30, not an integer it can hold"},
      {header + "{\"t\":0,\"op\":\"write\",\"d\":\"00\",\"r\":1e30}\n",
       "2: \"r\" is 1e+30, not an integer it can hold"},
      {header + "{\"t\":0,\"op\":\"find\",\"r\":4294967297}\n",
       "2: \"r\" is 4294967297, not an integer it can hold"},
      {header + "{\"t\":0,\"op\":\"read\",\"max\":-16,\"d\":\"\",\"r\":0}\n",
       "2: \"max\" is -16, not an integer it can hold"},
      {header + "{\"t\":5,\"op\":\"find\",\"r\":7}\n{\"t\":3,\"op\":\"close\"}\n",
       "3: time 3 goes back from 5"},
      // Refused before it is read whole.
      {header + "{\"t\":0,\"op\":\"write\",\"d\":\"" + std::string(kMaxTraceLine, '0') + "\",\"r\":1}\n",
       "2: line longer than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    Trace trace;
    std::string error;
    EXPECT_FALSE(ParseTrace(in, trace, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // These malformed records are checked only for the line number at the start of the error, not
  // for its exact wording.
  for (const char* broken : {"{\"t\":0,\"op\":\"write\",\"r\":1}\n", "{\"t\":\"soon\",\"op\":\"close\"}\n", "not json\n"}) {
    std::istringstream in(header + broken);
    Trace trace;
    std::string error;
    EXPECT_FALSE(ParseTrace(in, trace, error)) << broken;
    EXPECT_TRUE(error.starts_with("2: ")) << error;
  }
}

// A FIFO, /dev/zero or a huge file named as the trace is refused unread.
TEST(TraceFormat, FilesThatAreNoTraceFileAreRefusedUnread) {
  for (const Special kind : kAllSpecials) {
    const ScratchDir dir;
    const std::string path = dir.File("t.jsonl");
    MakeSpecial(path, kind, "{\"format\":\"qmd318-trace\",\"version\":1}\n");
    Trace trace;
    std::string error;
    EXPECT_FALSE(ReadTraceFile(path, trace, error)) << SpecialName(kind);
    // Whatever the special file holds, the error starts with the path that was given.
    EXPECT_TRUE(error.starts_with(path + ": ")) << error;
  }
}

TEST(TraceFormat, AFileThatCannotBeCreatedIsAnError) {
  const ScratchDir dir;
  ManualClock clock;
  std::string error;
  // Creating a file in a folder that does not exist returns nullptr, and the error names the path.
  EXPECT_EQ(TraceWriter::Create(dir.File("no/such/dir/t.jsonl"), clock, "test", error), nullptr);
  EXPECT_NE(error.find("no/such/dir/t.jsonl"), std::string::npos) << error;

  // A FIFO nobody reads must not hold the update up.
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Create returns nullptr for a FIFO with no reader instead of waiting for one, and the error
  // names the FIFO.
  EXPECT_EQ(TraceWriter::Create(fifo, clock, "test", error), nullptr);
  EXPECT_NE(error.find("fifo"), std::string::npos) << error;
}

}  // namespace
}  // namespace qmd::test
