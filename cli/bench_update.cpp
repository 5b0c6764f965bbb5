/*
 * Builds the terminal bench around one MultiProgress display, which a BenchView (rows, messages,
 * records) and a BenchPrompt (questions) share, then copies the bench options into GangOptions and
 * runs the gang to its end. Afterwards it closes the display, prints the summary table and turns
 * the gang's result into the exit status.
 */
#include "cli/bench_update.h"

#include "cli/bench_prompt.h"
#include "cli/bench_view.h"
#include "cli/multi_progress.h"
#include "cli/words.h"
#include "gang/gang_run.h"
#include "resources/catalogue.h"

namespace qmd::cli {

gang::AwakeRequest SystemAwakeRequest() {
  // The request is a callable the gang runs later; when HoldAwake refuses, whyNot carries the
  // reason back.
  return [](std::string& whyNot) { return HoldAwake("qmd318", Say(Word::AwakeReason), whyNot); };
}

int RunBench(const BenchOptions& options, gang::GangPorts& ports, TerminalStreams streams,
             InterruptWatch& watch) {
  MultiProgress display(streams, ChooseProgressStyle(streams.outIsTerminal, options.quiet));
  BenchView view(display, streams, options.report, options.history, options.run,
                 options.programDir);
  BenchPrompt prompt(display, streams, options.assumeYes, &watch);
  gang::GangOptions gangOptions;
  gangOptions.programDir = options.programDir;
  gangOptions.watch = options.watch;
  gangOptions.pollMs = options.pollMs;
  gangOptions.refreshMs = options.refreshMs;
  gangOptions.awake = options.awake;
  gangOptions.traceDir = options.traceDir;
  if (options.report != nullptr) gangOptions.otherOutputs.push_back(options.report->path());
  if (options.history != nullptr) {
    // The history is captured by pointer, and the gang calls the lambda with a port's details to
    // learn whether that logger already completed while plugged in.
    gangOptions.doneElsewhere = [history = options.history](const UsbPortDetails& where) {
      return history->CompletedWhilePlugged(where);
    };
  }
  gangOptions.trust = options.trust;
  const gang::GangResult result = gang::RunGang(gangOptions, ports, view, prompt, watch);
  // Nothing started (no logger, an unusable control file): the gang has said why.
  if (!options.watch && display.Rows().empty()) return kBenchFailed;

  display.Close();
  std::string table = display.SummaryTable();
  table.pop_back();  // Message ends the line
  display.Message(streams.out, "\n" + table);
  // Completed gives 0. Stopped gives 130 after the update-again text on stderr. Failed, and any
  // value not listed, falls through to 1.
  switch (result) {
    case gang::GangResult::Completed: return kBenchCompleted;
    case gang::GangResult::Stopped:
      display.Message(streams.err, LoadText(msg::kUpdateAgain));
      return kBenchStopped;
    case gang::GangResult::Failed: break;
  }
  return kBenchFailed;
}

}  // namespace qmd::cli
