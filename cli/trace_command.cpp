/*
 * Runs "trace show": reads a recorded trace, prints a text summary of it to stdout and, with
 * --svg, also writes a timeline picture of it. RunTrace checks the arguments, reads the file with
 * ReadTraceFile, condenses it with SummariseTrace, then hands the same trace and summary to
 * PrintSummary and, when a picture is wanted, to TraceTimelineSvg and WritePicture. Exit status is
 * 0 when all of that succeeds, 1 when the trace cannot be read, the picture cannot be written or
 * stdout cannot be flushed, and 2 for usage errors.
 */
#include <cstdio>
#include <string>
#include <string_view>

#include "base/paths.h"
#include "base/printable_text.h"
#include "cli/commands.h"
#include "cli/trace_svg.h"
#include "trace/trace_file.h"
#include "trace/trace_reader.h"
#include "trace/trace_summary.h"

namespace qmd::cli {
namespace {

constexpr const char* kTraceUsage =
    "usage: qmd318 trace show [--svg OUT.svg] FILE\n"
    "\n"
    "Summarises a trace written by --trace: who recorded it and when, the\n"
    "firmware, each phase of the update with its time, each block's time from\n"
    "its write to its echo, the exchange that failed and why, and the pauses\n"
    "the logger needs that were cut short.\n"
    "\n"
    "options:\n"
    "  --svg OUT.svg   also draw it as a timeline (requests, answers, pauses, the\n"
    "                  failure marked) in OUT.svg, a self-contained picture for a\n"
    "                  web browser\n"
    "  -h, --help      show this text\n"
    "\n"
    "exit status: 0 summarised, 1 the file is no trace this program reads,\n"
    "             2 usage error.\n";

// Milliseconds as seconds with three decimals: 1500 gives "1.500 s", 7 gives "0.007 s".
std::string Seconds(std::uint64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(ms) / 1000.0);
  return text;
}

// A trace's header is whatever the file holds: printed escaped, never raw.
std::string OrUnknown(const std::string& text) {
  // An empty field reads "unknown"; anything else goes through PrintableText first.
  return text.empty() ? "unknown" : PrintableText(text);
}

// Every picture is written here.
bool WritePicture(const std::string& path, const std::string& text, std::string& error) {
  // Create fills `error` itself when the file does not open; only a short Append gets the message
  // set here.
  TraceFile file = TraceFile::Create(path, error);
  if (!file.IsOpen()) return false;
  if (file.Append(text)) return true;
  error = path + ": could not be written completely";
  return false;
}

// Lines printed, in order: the header, the phases, each block's time, the failure, then the
// cut-short pauses.
void PrintSummary(const std::string& path, const Trace& trace, const TraceSummary& summary,
                  std::FILE* out) {
  std::fprintf(out, "trace:     %s (format version %d%s)\n", PrintableText(path).c_str(), trace.version,
               trace.cutShort ? ", cut short" : "");
  std::fprintf(out, "recorder:  %s %s, started %s\n", OrUnknown(trace.program).c_str(),
               PrintableText(trace.programVersion).c_str(), OrUnknown(trace.start).c_str());
  std::fprintf(out, "firmware:  %s, CRC-32 of the sent window %s\n",
               OrUnknown(trace.firmware).c_str(), OrUnknown(trace.firmwareCrc32).c_str());
  std::fprintf(out, "length:    %s\n\nphases:\n", Seconds(summary.endMs).c_str());

  // Consecutive block writes make one phase; every other exchange is one.
  const auto& exchanges = summary.exchanges;
  // `i` jumps to `end`, so each exchange lands in exactly one phase: exchanges A, b1, b2, b3, C
  // give the phases A, "blocks … (3)" and C.
  for (std::size_t i = 0; i < exchanges.size();) {
    std::size_t end = i + 1;
    if (exchanges[i].block) {
      while (end < exchanges.size() && exchanges[end].block) ++end;
    }
    const std::uint64_t from = exchanges[i].requestMs;
    // A phase ends at its last exchange's answer, or at that exchange's endMs when it got none.
    const std::uint64_t to = exchanges[end - 1].answerMs.value_or(exchanges[end - 1].endMs);
    std::string name = ExchangeName(exchanges[i]);
    if (exchanges[i].block) {
      // A block phase is named after its first and last block's names, each without their first
      // six characters, plus the count `end - i`.
      name = "blocks " + ExchangeName(exchanges[i]).substr(6) + " to " +
             ExchangeName(exchanges[end - 1]).substr(6) + " (" + std::to_string(end - i) + ")";
    }
    std::fprintf(out, "  %-32s at %10s, took %s\n", name.c_str(), Seconds(from).c_str(),
                 Seconds(to - from).c_str());
    i = end;
  }

  // The heading is printed only before the first block, so a trace with no block writes no block
  // section at all.
  bool anyBlock = false;
  for (const TraceExchange& exchange : exchanges) {
    if (!exchange.block) continue;
    if (!anyBlock) std::fputs("\nblocks, write to echo:\n", out);
    anyBlock = true;
    // Time from the write to its echo; an unanswered block shows "no echo" in its place.
    const std::string took =
        exchange.answerMs ? Seconds(*exchange.answerMs - exchange.requestMs) : "no echo";
    std::fprintf(out, "  %-11s %s\n", ExchangeName(exchange).c_str(), took.c_str());
  }

  std::fputs("\n", out);
  if (summary.failure) {
    // `failure->exchange` is an index into the summary's exchanges.
    const TraceExchange& failed = exchanges[summary.failure->exchange];
    std::fprintf(out, "failed:    %s at %s: %s", ExchangeName(failed).c_str(),
                 Seconds(failed.requestMs).c_str(), summary.failure->why.c_str());
    // The silence is reported only when the failed exchange got no answer bytes.
    if (failed.answer.empty()) {
      std::fprintf(out, "; the logger was silent for %s", Seconds(summary.failure->silentMs).c_str());
    }
    std::fputs("\n", out);
  } else {
    std::fputs("failed:    no exchange (the last one was answered as the update needs)\n", out);
  }
  if (summary.gaps.empty()) {
    std::fputs("pauses:    every pause of the timing contract was kept\n", out);
  }
  // One line per pause cut short, after the "every pause was kept" line, which is printed only
  // when there are none.
  for (const TraceGap& gap : summary.gaps) {
    std::fprintf(out, "pause cut short: %s, %s: %llu ms of the %llu ms the logger needs\n",
                 ExchangeName(exchanges[gap.exchange]).c_str(), gap.what.c_str(),
                 static_cast<unsigned long long>(gap.gotMs),
                 static_cast<unsigned long long>(gap.neededMs));
  }
}

}  // namespace

// Help is looked for only in the first two arguments, before any other check, so it wins even over
// a malformed command line.
int RunTrace(int argc, char** argv) {
  // "trace --help" and "trace show --help" alike.
  for (int i = 1; i < argc && i <= 2; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kTraceUsage, stdout);
      return 0;
    }
  }
  std::string svgPath;
  std::string tracePath;
  // At least "show" and a file name are needed, with "show" first.
  bool usage = argc < 3 || std::string_view(argv[1]) != "show";
  // Only one --svg with a value and one plain argument are taken; a second file, a second --svg, a
  // trailing --svg or any other dash argument is a usage error.
  for (int i = 2; i < argc && !usage; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--svg" && i + 1 < argc && svgPath.empty()) {
      svgPath = argv[++i];
    } else if (!arg.starts_with("-") && tracePath.empty()) {
      tracePath = argv[i];
    } else {
      usage = true;
    }
  }
  if (usage || tracePath.empty()) {
    std::fputs(kTraceUsage, stderr);
    return 2;
  }
  // The picture must never take the place of the trace it is drawn from.
  if (!svgPath.empty() && NameSameFile(svgPath, tracePath)) {
    std::fprintf(stderr, "qmd318 trace: --svg names the trace being read\n\n%s", kTraceUsage);
    return 2;
  }
  Trace trace;
  std::string error;
  if (!ReadTraceFile(tracePath, trace, error)) {
    std::fprintf(stderr, "qmd318 trace: %s\n", PrintableText(error).c_str());
    return 1;
  }
  const TraceSummary summary = SummariseTrace(trace);
  // The summary is printed before the picture is tried, so it still appears when the picture then
  // fails.
  PrintSummary(tracePath, trace, summary, stdout);
  if (!svgPath.empty() &&
      !WritePicture(svgPath, TraceTimelineSvg(tracePath, trace, summary), error)) {
    std::fprintf(stderr, "qmd318 trace: %s\n", PrintableText(error).c_str());
    return 1;
  }
  // A failed flush of stdout, such as a closed or full output, turns success into exit status 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace qmd::cli
