#pragma once
// The Win32 view of the main dialog: a modal dialog made from the bytes of
// dialog template 102, so the layout is the template's own; the icon and the
// maker's picture from the active resource source; boxes with MessageBoxW.
// Its events go to DialogBehaviour, which it serves as DialogView.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/dialog_behaviour.h"
#include "app/dialog_view.h"
#include "app/win32/console_stop.h"
#include "app/win32/gdi_handles.h"

namespace qmd {

// Posted to the dialog when the system asks the program to end.
inline constexpr UINT kStopRequestMessage = WM_APP + 1;
// Posted by the thread of a box shown without waiting: its id, the button.
inline constexpr UINT kBoxAnsweredMessage = WM_APP + 2;

// A dialog template copied so that it starts on a DWORD boundary, as
// DialogBoxIndirectParamW requires.
std::vector<DWORD> AlignedTemplate(std::span<const std::uint8_t> bytes);

class UpdaterDialog final : public DialogView {
 public:
  // `applicationName` captions the framework's boxes.
  UpdaterDialog(UpdaterState& state, std::string applicationName,
                DialogBehaviourOptions options = {});
  ~UpdaterDialog() override;
  UpdaterDialog(const UpdaterDialog&) = delete;
  UpdaterDialog& operator=(const UpdaterDialog&) = delete;

  // Runs the dialog of `templateBytes` modally; returns IDOK, IDCANCEL, or -1
  // when the system could not make the window.
  INT_PTR DoModal(std::span<const std::uint8_t> templateBytes);

  HWND window() const { return window_; }

  // DialogView
  BoxAnswer ShowBox(std::string_view text, std::string_view caption, BoxIcon icon,
                    BoxButtons buttons) override;
  // MessageBoxW on a thread of its own: the box's loop runs there and the
  // update's exchanges go on here; the answer comes back as a posted message.
  void ShowBoxWithoutWaiting(std::string_view text, std::string_view caption, BoxIcon icon,
                             BoxButtons buttons, std::function<void(BoxAnswer)> answered) override;
  void CloseOpenBoxes() override;
  void HoldSessionOpen(std::string_view reason) override;
  void LetSessionEnd() override;
  std::string ApplicationName() const override { return applicationName_; }
  void SetWindowCaption(std::string_view text) override;
  void SetControlText(int control, std::string_view text) override;
  void EnableControl(int control, bool enabled) override;
  void SetProgressRange(int lower, int upper) override;
  void SetProgressPos(int position) override;
  void StartTimer(int id, int periodMs) override;
  void StopTimer(int id) override;
  void DispatchPendingEvents() override;
  void EndDialog(DialogEnd end) override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitDialog();
  void CentreOnScreen();
  void ShowMakerPicture();
  void OnDpiChanged(UINT dpi, const RECT& suggested);

  struct WaitingBox {
    WPARAM id = 0;
    HWND owner = nullptr;
    std::wstring text;
    std::wstring caption;
    UINT type = 0;
    std::function<void(BoxAnswer)> answered;  // empty once dismissed
    HANDLE thread = nullptr;
    DWORD threadId = 0;
  };
  static DWORD WINAPI RunWaitingBox(LPVOID context);
  void OnBoxAnswered(WPARAM id, int button);
  // Clicks No (or OK) on the box's window, once it has one.
  static void Dismiss(const WaitingBox& box);
  // Waits for the box's thread to end, answering what it sends meanwhile.
  static void Join(WaitingBox& box);
  void DismissWaitingBoxes();

  std::string applicationName_;
  DialogBehaviour behaviour_;
  UniqueIcon largeIcon_;
  UniqueIcon smallIcon_;
  UniqueBitmap makerPicture_;
  UniqueFont scaledFont_;  // the template's font at the window's present DPI
  UINT dpi_ = 96;          // the DPI the controls are laid out for
  HWND window_ = nullptr;
  std::optional<ConsoleStopRequests> consoleStops_;
  std::vector<std::unique_ptr<WaitingBox>> waitingBoxes_;
  WPARAM nextBoxId_ = 1;
  bool sessionHeld_ = false;
};

}  // namespace qmd
