#pragma once
// What the update needs from a front end: boxes, texts, buttons, progress, a
// timer, the dispatch of pending events and a pause. The dialog, the terminal
// program and the tests each implement it.

#include <cstdint>
#include <string_view>

namespace qmd {

enum class BoxIcon { Warning, Information };
enum class BoxButtons { Ok, YesNo };
// Stopped: the user stopped the program while the question was asked (Ctrl-C,
// the window closed by the system); never a No.
enum class BoxAnswer { Ok, Yes, No, Stopped };

// Controls by number.
inline constexpr int kCloseButton = 1;
inline constexpr int kUpdateButton = 1000;
inline constexpr int kProgressBar = 1001;
inline constexpr int kStatusLine = 1002;
inline constexpr int kVersionLabel = 1003;

// Where an update has got to, for a front end that shows or records it.
enum class UpdateStep {
  Identified,    // the logger answered as a QMD-318
  Erasing,       // the erase question was answered Yes: check mode, erase
  Erased,        // the flash was erased; the blocks follow
  BlockWritten,  // one more block written and verified
};

inline constexpr int kProgressTimerId = 1234;
inline constexpr int kProgressTimerPeriodMs = 2000;

class UiServices {
 public:
  virtual ~UiServices() = default;

  // Modal box owned by the dialog; returns when answered. Ok for an OK box.
  // `number` tells which box it is whatever its text: the catalogue number
  // of the text shown, or kIdentityErrorBox (update/message_boxes.h).
  virtual BoxAnswer MessageBox(std::uint16_t number, std::string_view text,
                               std::string_view caption, BoxIcon icon, BoxButtons buttons) = 0;
  // The framework's box: the application name as caption, warning icon.
  virtual BoxAnswer FrameworkMessageBox(std::string_view text, BoxButtons buttons) = 0;
  virtual void SetWindowCaption(std::string_view text) = 0;
  // Control 1002 (status line) or 1003 (version label); empty clears it.
  virtual void SetControlText(int control, std::string_view text) = 0;
  // Control 1000 (Update) or 1 (Close).
  virtual void EnableControl(int control, bool enabled) = 0;
  virtual void SetProgressRange(int lower, int upper) = 0;
  virtual void SetProgressPos(int position) = 0;
  // Timer events reach the front end's timer handler only while events are dispatched.
  virtual void StartTimer(int id, int periodMs) = 0;
  virtual void StopTimer(int id) = 0;
  // Handles every pending event, then returns at once; callable from inside a handler.
  virtual void DispatchPendingEvents() = 0;
  // Sleeps; no events are handled meanwhile.
  virtual void Pause(std::uint32_t ms) = 0;
  // True from the erase question on, false once the port is closed again: a
  // machine that sleeps in between leaves the logger without firmware, so a
  // front end keeps it awake. Nothing by default.
  virtual void HoldMachineAwake(bool /*hold*/) {}
  // The update reached `step`; `blocksDone` counts the blocks written so far.
  // Nothing by default.
  virtual void StepReached(UpdateStep /*step*/, int /*blocksDone*/) {}
};

}  // namespace qmd
