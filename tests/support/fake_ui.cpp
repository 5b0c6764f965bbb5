/*
 * Logs each UiServices call as a short text in calls_, answers boxes from a queue that
 * AnswerNextBox fills, and simulates the progress timer against the manual clock. MessageBox and
 * FrameworkMessageBox both go through Show, which records the box, runs the box hook and then
 * takes an answer. A timer tick fires only once StartTimer has set a period, and only during
 * DispatchPendingEvents; StopTimer clears the period.
 */
#include "fake_ui.h"

#include <gtest/gtest.h>

namespace qmd::test {

void PrintTo(const ShownBox& box, std::ostream* out) {
  *out << (box.framework ? "framework box \"" : "box \"") << box.text << "\" caption \""
       << box.caption << "\" " << (box.icon == BoxIcon::Warning ? "warning" : "information")
       << (box.buttons == BoxButtons::Ok ? " OK" : " Yes/No");
}

BoxAnswer FakeUi::Show(std::string_view text, std::string_view caption, BoxIcon icon,
                       BoxButtons buttons, bool framework) {
  boxes_.push_back({std::string(text), std::string(caption), icon, buttons, framework});
  calls_.push_back("box: " + std::string(text));
  // The hook runs before an answer is taken, so it sees the state as the box appears, including an
  // empty answer queue.
  if (boxHook_) boxHook_(boxes_.back());
  // With nothing queued the test fails, but the caller still gets the least committing reply: Ok
  // for an OK box, No for a Yes/No box.
  const BoxAnswer refusal = buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::No;
  if (answers_.empty()) {
    ADD_FAILURE() << "unexpected box: " << text;
    return refusal;
  }
  const BoxAnswer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

BoxAnswer FakeUi::MessageBox(std::uint16_t number, std::string_view text, std::string_view caption,
                             BoxIcon icon, BoxButtons buttons) {
  // Only update boxes are numbered, so boxNumbers_ can be shorter than boxes_.
  boxNumbers_.push_back(number);
  return Show(text, caption, icon, buttons, false);
}

BoxAnswer FakeUi::FrameworkMessageBox(std::string_view text, BoxButtons buttons) {
  return Show(text, "", BoxIcon::Warning, buttons, true);
}

void FakeUi::SetWindowCaption(std::string_view text) {
  calls_.push_back("caption: " + std::string(text));
}

void FakeUi::SetControlText(int control, std::string_view text) {
  // Only the status line also keeps its latest text, for statusText().
  if (control == kStatusLine) {
    status_ = text;
    calls_.push_back("status: " + status_);
  } else {
    calls_.push_back("text " + std::to_string(control) + ": " + std::string(text));
  }
}

void FakeUi::EnableControl(int control, bool enabled) {
  calls_.push_back((enabled ? "enable " : "disable ") + std::to_string(control));
}

void FakeUi::SetProgressRange(int lower, int upper) {
  calls_.push_back("range " + std::to_string(lower) + " " + std::to_string(upper));
}

void FakeUi::SetProgressPos(int position) {
  progress_.push_back(position);
  calls_.push_back("progress " + std::to_string(position));
}

void FakeUi::StartTimer(int id, int periodMs) {
  calls_.push_back("timer start " + std::to_string(id) + " " + std::to_string(periodMs));
  // Other ids, or a period of zero or less, are logged but never fire.
  if (id != kProgressTimerId || periodMs <= 0) return;
  timerPeriodMs_ = periodMs;
  timerStartMs_ = clock_.NowMs();
  nextTickMs_ = timerStartMs_ + static_cast<std::uint64_t>(periodMs);
}

void FakeUi::StopTimer(int id) {
  calls_.push_back("timer stop " + std::to_string(id));
  if (id == kProgressTimerId) timerPeriodMs_.reset();
}

void FakeUi::DispatchPendingEvents() {
  ++dispatches_;
  if (dispatchHook_) dispatchHook_();
  if (!timerPeriodMs_ || clock_.NowMs() < nextTickMs_) return;
  // Like a window timer, ticks missed while nobody dispatched make one event.
  const auto period = static_cast<std::uint64_t>(*timerPeriodMs_);
  // Example: a start at 1000 ms with a period of 2000 ms, dispatched at 6500 ms, gives ticks = 2
  // and a next tick at 7000 ms, so the missed ticks at 3000 and 5000 make one event.
  const std::uint64_t ticks = (clock_.NowMs() - timerStartMs_) / period;
  nextTickMs_ = timerStartMs_ + (ticks + 1) * period;
  calls_.push_back("timer fired");
  if (timerHandler_) timerHandler_();
}

// The manual clock moves, but a tick that falls due only fires at the next DispatchPendingEvents.
void FakeUi::Pause(std::uint32_t ms) { clock_.SleepMs(ms); }

}  // namespace qmd::test
