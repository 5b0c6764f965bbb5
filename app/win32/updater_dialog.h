#pragma once
// The Win32 view of the main dialog: a modal dialog made from the bytes of
// dialog template 102, so the layout is the template's own; the icon and the
// maker's picture from the active resource source; boxes with MessageBoxW.
// Its events go to DialogBehaviour, which it serves as DialogView.

#include <windows.h>

#include <cstdint>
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
  void CloseOpenBoxes() override;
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

  std::string applicationName_;
  DialogBehaviour behaviour_;
  UniqueIcon largeIcon_;
  UniqueIcon smallIcon_;
  UniqueBitmap makerPicture_;
  UniqueFont scaledFont_;  // the template's font at the window's present DPI
  UINT dpi_ = 96;          // the DPI the controls are laid out for
  HWND window_ = nullptr;
  std::optional<ConsoleStopRequests> consoleStops_;
};

}  // namespace qmd
