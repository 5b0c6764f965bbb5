/*
 * Builds a logger's last-update line from its history record: words for how it ended, an optional
 * reason code, the start time and the firmware label.
 */
#include "cli/last_update.h"

#include "cli/words.h"

namespace qmd::cli {
namespace {

std::string Ending(const LoggerLastUpdate& last) {
  using E = LoggerLastUpdate::Ending;
  switch (last.ending) {
    case E::Completed: return std::string(Say(Word::LastCompleted));
    case E::Failed: return std::string(Say(Word::LastFailed));
    case E::Stopped: return std::string(Say(Word::LastStopped));
    case E::NotStarted: return std::string(Say(Word::LastNotStarted));
    case E::UnderWay: return std::string(Say(Word::LastUnderWay));
    // Interrupted falls through to the line below because its words need the block count.
    case E::Interrupted: break;
  }
  return Say(Word::LastInterruptedAt, {std::to_string(last.blocks)});
}

}  // namespace

std::string LastUpdateLine(const LoggerLastUpdate& last) {
  std::string ending = Ending(last);
  // The reason is a code, the same in every language: a record's words.
  if (!last.reason.empty()) ending = Say(Word::LastWithReason, {ending, last.reason});
  const std::string when = IsoLocalTime(last.start);
  // Characters 0–9 of the ISO time give "YYYY-MM-DD" and characters 11–15 give "HH:MM"; the
  // separator at 10 and the seconds are dropped.
  return Say(Word::LastUpdated, {when.substr(0, 10) + " " + when.substr(11, 5), last.firmware, ending});
}

}  // namespace qmd::cli
