#pragma once
// A terminal program's streams for a test: stdout and stderr in temporary
// files, stdin a pipe holding `input` (then end of file), each said to be a
// terminal or not.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli/terminal_ui.h"
#include "tests/support/stream_text.h"

namespace qmd::cli {

class CapturedStreams {
 public:
  explicit CapturedStreams(const std::string& input = "", bool inIsTerminal = false,
                           bool outputsAreTerminals = false) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(fds[1]);
    streams_.inFd = fds[0];
    streams_.out = std::tmpfile();
    streams_.err = std::tmpfile();
    streams_.inIsTerminal = inIsTerminal;
    streams_.outIsTerminal = streams_.errIsTerminal = outputsAreTerminals;
  }
  ~CapturedStreams() {
    close(streams_.inFd);
    std::fclose(streams_.out);
    std::fclose(streams_.err);
  }
  CapturedStreams(const CapturedStreams&) = delete;
  CapturedStreams& operator=(const CapturedStreams&) = delete;
  const TerminalStreams& streams() const { return streams_; }
  // For a test that hands the program another stdin; that one is closed at the end.
  TerminalStreams& streams() { return streams_; }
  std::string out() const { return qmd::test::StreamText(streams_.out); }
  std::string err() const { return qmd::test::StreamText(streams_.err); }

 private:
  TerminalStreams streams_;
};

}  // namespace qmd::cli
