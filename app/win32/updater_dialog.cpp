#include "app/win32/updater_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "app/win32/resource_images.h"
#include "base/utf16_win32.h"
#include "resources/resource_source.h"

namespace qmd {
namespace {

bool HasClass(HWND window, const wchar_t* name) {
  wchar_t className[64] = {};
  return GetClassNameW(window, className, 64) > 0 && _wcsicmp(className, name) == 0;
}

// Message boxes are dialogs of the predefined dialog class.
constexpr const wchar_t* kDialogClass = L"#32770";

struct OwnedBoxes {
  HWND owner;
  std::vector<HWND> boxes;
};

BOOL CALLBACK CollectOwnedBox(HWND window, LPARAM context) {
  auto* owned = reinterpret_cast<OwnedBoxes*>(context);
  if (GetWindow(window, GW_OWNER) == owned->owner && HasClass(window, kDialogClass)) {
    owned->boxes.push_back(window);
  }
  return TRUE;
}

// Functions of Windows 10 (1607 and later), looked up so that the program
// still starts on Windows 7.
template <typename Function>
Function User32Function(const char* name) {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)))
                : nullptr;
}

// The DPI the window is shown at: its monitor's under per-monitor awareness,
// else the system's.
UINT WindowDpi(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  if (getDpiForWindow) {
    if (const UINT dpi = getDpiForWindow(window); dpi != 0) return dpi;
  }
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// The dialog manager of Windows 10 rescales dialogs on a DPI change by
// itself; the dialog does that work in WM_DPICHANGED instead, so it must not
// be done twice.
void TakeOverDpiChanges(HWND window) {
  constexpr int kDisableAll = 0x0001;  // DDC_DISABLE_ALL
  using SetBehaviourFunction = BOOL(WINAPI*)(HWND, int, int);
  static const auto setBehaviour =
      User32Function<SetBehaviourFunction>("SetDialogDpiChangeBehavior");
  if (setBehaviour) setBehaviour(window, kDisableAll, kDisableAll);
}

int Scaled(int value, UINT to, UINT from) {
  return MulDiv(value, static_cast<int>(to), static_cast<int>(from));
}

}  // namespace

std::vector<DWORD> AlignedTemplate(std::span<const std::uint8_t> bytes) {
  // One spare zero word: the system never reads past a whole template, but a
  // last string without its terminator then still ends.
  std::vector<DWORD> buffer((bytes.size() + sizeof(DWORD) - 1) / sizeof(DWORD) + 1, 0);
  if (!bytes.empty()) std::memcpy(buffer.data(), bytes.data(), bytes.size());
  return buffer;
}

UpdaterDialog::UpdaterDialog(UpdaterState& state, std::string applicationName,
                             DialogBehaviourOptions options)
    : applicationName_(std::move(applicationName)),
      behaviour_(*this, state, std::move(options)),
      largeIcon_(CreateIconFromSource(ActiveResources(), kAppIconId, GetSystemMetrics(SM_CXICON),
                                      GetSystemMetrics(SM_CYICON))),
      smallIcon_(CreateIconFromSource(ActiveResources(), kAppIconId,
                                      GetSystemMetrics(SM_CXSMICON),
                                      GetSystemMetrics(SM_CYSMICON))),
      makerPicture_(CreateBitmapFromSource(ActiveResources(), kMakerBitmapId)) {}

UpdaterDialog::~UpdaterDialog() = default;

INT_PTR UpdaterDialog::DoModal(std::span<const std::uint8_t> templateBytes) {
  const std::vector<DWORD> buffer = AlignedTemplate(templateBytes);
  // The module handle only serves picture controls that name their image;
  // the dialog sets its picture itself from the active source.
  const INT_PTR result = DialogBoxIndirectParamW(
      GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(buffer.data()), nullptr,
      &UpdaterDialog::DialogProc, reinterpret_cast<LPARAM>(this));
  DismissWaitingBoxes();
  LetSessionEnd();
  consoleStops_.reset();
  window_ = nullptr;
  return result;
}

INT_PTR CALLBACK UpdaterDialog::DialogProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  UpdaterDialog* self = nullptr;
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<UpdaterDialog*>(lParam);
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    self->window_ = window;
  } else {
    self = reinterpret_cast<UpdaterDialog*>(GetWindowLongPtrW(window, DWLP_USER));
  }
  return self ? self->OnMessage(message, wParam, lParam) : FALSE;
}

INT_PTR UpdaterDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog();
      // TRUE: the dialog manager puts the focus on the first tab stop, Update.
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kUpdateButton:
          if (HIWORD(wParam) != BN_CLICKED) return FALSE;
          behaviour_.OnUpdateClicked();
          return TRUE;
        case IDOK:
          behaviour_.OnCloseRequest(DialogEnd::Ok);
          return TRUE;
        // Escape, and the window's close (the dialog manager turns it into IDCANCEL).
        case IDCANCEL:
          behaviour_.OnCloseRequest(DialogEnd::Cancel);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_DPICHANGED:
      OnDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return TRUE;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(largeIcon_.get());
    case WM_TIMER:
      behaviour_.OnTimer(static_cast<int>(wParam));
      return TRUE;
    case kStopRequestMessage:
      behaviour_.OnStopRequest();
      return TRUE;
    case kBoxAnsweredMessage:
      OnBoxAnswered(wParam, static_cast<int>(lParam));
      return TRUE;
    // Past the erase answer the end is refused and the blocks go on (the
    // shutdown screen names the reason); before it the update stops.
    case WM_QUERYENDSESSION:
      SetWindowLongPtrW(window_, DWLP_MSGRESULT, behaviour_.OnSessionEndQuery() ? TRUE : FALSE);
      return TRUE;
    // TRUE: the session ends after all (forced), FALSE: the end was called off.
    case WM_ENDSESSION:
      behaviour_.OnSessionEnd(wParam != FALSE);
      return TRUE;
    default:
      return FALSE;
  }
}

void UpdaterDialog::OnInitDialog() {
  if (largeIcon_) SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(largeIcon_.get()));
  if (smallIcon_) SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.get()));
  ShowMakerPicture();
  // The dialog manager has laid the template out in units of its font at
  // this DPI already.
  dpi_ = WindowDpi(window_);
  TakeOverDpiChanges(window_);
  CentreOnScreen();
  consoleStops_.emplace(window_);
  behaviour_.OnInitDialog();
}

// The template puts the dialog at 0, 0: centred on the work area of its screen.
void UpdaterDialog::CentreOnScreen() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  RECT frame{};
  if (!GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor) ||
      !GetWindowRect(window_, &frame)) {
    return;
  }
  const RECT& work = monitor.rcWork;
  const int x = work.left + ((work.right - work.left) - (frame.right - frame.left)) / 2;
  const int y = work.top + ((work.bottom - work.top) - (frame.bottom - frame.top)) / 2;
  SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Moved to a monitor of another DPI: the font made again at the new size,
// each control moved and sized in proportion, and the window put where the
// system suggests (which keeps it under the pointer while it is dragged).
void UpdaterDialog::OnDpiChanged(UINT dpi, const RECT& suggested) {
  if (dpi == 0 || dpi == dpi_) return;
  const auto font = reinterpret_cast<HFONT>(SendMessageW(window_, WM_GETFONT, 0, 0));
  LOGFONTW description{};
  if (font && GetObjectW(font, sizeof description, &description) == sizeof description) {
    description.lfHeight = Scaled(description.lfHeight, dpi, dpi_);
    description.lfWidth = Scaled(description.lfWidth, dpi, dpi_);
    UniqueFont scaled(CreateFontIndirectW(&description));
    if (scaled) {
      SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(scaled.get()), FALSE);
      for (HWND child = GetWindow(window_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(scaled.get()), FALSE);
      }
      // The controls use the new font from now on: the old one may go.
      scaledFont_ = std::move(scaled);
    }
  }
  for (HWND child = GetWindow(window_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT place{};
    GetWindowRect(child, &place);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&place), 2);
    // The picture keeps its bitmap's own size, as when the dialog is made at
    // this DPI: a bitmap stretched by half again would blur.
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
    const bool picture = HasClass(child, WC_STATICW) && (style & SS_TYPEMASK) == SS_BITMAP;
    SetWindowPos(child, nullptr, Scaled(place.left, dpi, dpi_), Scaled(place.top, dpi, dpi_),
                 Scaled(place.right - place.left, dpi, dpi_),
                 Scaled(place.bottom - place.top, dpi, dpi_),
                 SWP_NOZORDER | SWP_NOACTIVATE | (picture ? SWP_NOSIZE : 0));
  }
  dpi_ = dpi;
  SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(window_, nullptr, TRUE);
}

// The picture control has no id: it is the static of bitmap style. It sizes
// itself to the bitmap.
void UpdaterDialog::ShowMakerPicture() {
  if (!makerPicture_) return;
  for (HWND child = GetWindow(window_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
    if (HasClass(child, WC_STATICW) && (style & SS_TYPEMASK) == SS_BITMAP) {
      SendMessageW(child, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(makerPicture_.get()));
    }
  }
}

BoxAnswer UpdaterDialog::ShowBox(std::string_view text, std::string_view caption, BoxIcon icon,
                                 BoxButtons buttons) {
  const UINT type = (icon == BoxIcon::Warning ? MB_ICONWARNING : MB_ICONINFORMATION) |
                    (buttons == BoxButtons::Ok ? MB_OK : MB_YESNO);
  const int answer = MessageBoxW(window_, Utf16FromUtf8(text).c_str(),
                                 Utf16FromUtf8(caption).c_str(), type);
  if (buttons == BoxButtons::Ok) return BoxAnswer::Ok;
  return answer == IDYES ? BoxAnswer::Yes : BoxAnswer::No;
}

void UpdaterDialog::ShowBoxWithoutWaiting(std::string_view text, std::string_view caption,
                                          BoxIcon icon, BoxButtons buttons,
                                          std::function<void(BoxAnswer)> answered) {
  auto box = std::make_unique<WaitingBox>();
  box->id = nextBoxId_++;
  box->owner = window_;
  box->text = Utf16FromUtf8(text);
  box->caption = Utf16FromUtf8(caption);
  // Enter on a box that came up unasked must not answer Yes.
  box->type = (icon == BoxIcon::Warning ? MB_ICONWARNING : MB_ICONINFORMATION) |
              (buttons == BoxButtons::Ok ? MB_OK : MB_YESNO | MB_DEFBUTTON2);
  box->answered = std::move(answered);
  box->thread = CreateThread(nullptr, 0, &UpdaterDialog::RunWaitingBox, box.get(), 0, &box->threadId);
  if (!box->thread) {
    // No thread, no box: taken as its No, which changes nothing.
    if (box->answered) box->answered(buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::No);
    return;
  }
  waitingBoxes_.push_back(std::move(box));
}

DWORD WINAPI UpdaterDialog::RunWaitingBox(LPVOID context) {
  const auto* box = static_cast<const WaitingBox*>(context);
  const int button = MessageBoxW(box->owner, box->text.c_str(), box->caption.c_str(), box->type);
  PostMessageW(box->owner, kBoxAnsweredMessage, box->id, button);
  return 0;
}

void UpdaterDialog::OnBoxAnswered(WPARAM id, int button) {
  const auto it = std::find_if(waitingBoxes_.begin(), waitingBoxes_.end(),
                               [id](const auto& box) { return box->id == id; });
  if (it == waitingBoxes_.end()) return;
  std::unique_ptr<WaitingBox> box = std::move(*it);
  waitingBoxes_.erase(it);
  Join(*box);
  if (box->answered) {
    box->answered(button == IDYES ? BoxAnswer::Yes : button == IDOK ? BoxAnswer::Ok : BoxAnswer::No);
  }
}

void UpdaterDialog::Dismiss(const WaitingBox& box) {
  OwnedBoxes owned{box.owner, {}};
  EnumThreadWindows(box.threadId, CollectOwnedBox, reinterpret_cast<LPARAM>(&owned));
  const WPARAM button = (box.type & MB_YESNO) == MB_YESNO ? IDNO : IDOK;
  for (HWND window : owned.boxes) PostMessageW(window, WM_COMMAND, button, 0);
}

void UpdaterDialog::Join(WaitingBox& box) {
  if (!box.thread) return;
  // The box's thread may be sending to the dialog (its owner) as it closes.
  for (int tries = 0; tries < 600; ++tries) {
    const DWORD woken = MsgWaitForMultipleObjects(1, &box.thread, FALSE, 50, QS_SENDMESSAGE);
    if (woken == WAIT_OBJECT_0) break;
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    // A box whose window was not made yet when it was dismissed: again.
    if (!box.answered) Dismiss(box);
  }
  CloseHandle(box.thread);
  box.thread = nullptr;
}

// Every box still up goes as its No (or OK); its thread ends before the
// dialog does.
void UpdaterDialog::DismissWaitingBoxes() {
  std::vector<std::unique_ptr<WaitingBox>> boxes = std::move(waitingBoxes_);
  waitingBoxes_.clear();
  for (auto& box : boxes) {
    box->answered = nullptr;
    Dismiss(*box);
  }
  for (auto& box : boxes) Join(*box);
}

void UpdaterDialog::HoldSessionOpen(std::string_view reason) {
  if (!window_) return;
  using CreateFunction = BOOL(WINAPI*)(HWND, LPCWSTR);
  static const auto create = User32Function<CreateFunction>("ShutdownBlockReasonCreate");
  if (create && create(window_, Utf16FromUtf8(reason).c_str())) sessionHeld_ = true;
}

void UpdaterDialog::LetSessionEnd() {
  if (!sessionHeld_ || !window_) return;
  using DestroyFunction = BOOL(WINAPI*)(HWND);
  static const auto destroy = User32Function<DestroyFunction>("ShutdownBlockReasonDestroy");
  if (destroy) destroy(window_);
  sessionHeld_ = false;
}

// A Yes/No box has no Cancel, so it ignores WM_CLOSE: end each box as its
// No (or OK) button would. The boxes' modal loops return once control gets
// back to them. Those shown without waiting are answered No (OK) at once.
void UpdaterDialog::CloseOpenBoxes() {
  if (!window_) return;
  // By index: an answer may show another box.
  for (std::size_t i = 0; i < waitingBoxes_.size(); ++i) {
    WaitingBox& box = *waitingBoxes_[i];
    if (!box.answered) continue;
    auto answered = std::move(box.answered);
    box.answered = nullptr;
    Dismiss(box);
    answered((box.type & MB_YESNO) == MB_YESNO ? BoxAnswer::No : BoxAnswer::Ok);
  }
  OwnedBoxes owned{window_, {}};
  EnumThreadWindows(GetCurrentThreadId(), CollectOwnedBox, reinterpret_cast<LPARAM>(&owned));
  for (HWND box : owned.boxes) ::EndDialog(box, GetDlgItem(box, IDNO) ? IDNO : IDOK);
}

void UpdaterDialog::SetWindowCaption(std::string_view text) {
  if (window_) SetWindowTextW(window_, Utf16FromUtf8(text).c_str());
}

void UpdaterDialog::SetControlText(int control, std::string_view text) {
  if (window_) SetDlgItemTextW(window_, control, Utf16FromUtf8(text).c_str());
}

void UpdaterDialog::EnableControl(int control, bool enabled) {
  if (!window_) return;
  if (HWND item = GetDlgItem(window_, control)) EnableWindow(item, enabled ? TRUE : FALSE);
}

void UpdaterDialog::SetProgressRange(int lower, int upper) {
  if (window_) SendDlgItemMessageW(window_, kProgressBar, PBM_SETRANGE, 0, MAKELPARAM(lower, upper));
}

void UpdaterDialog::SetProgressPos(int position) {
  if (window_) SendDlgItemMessageW(window_, kProgressBar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void UpdaterDialog::StartTimer(int id, int periodMs) {
  if (window_) SetTimer(window_, static_cast<UINT_PTR>(id), static_cast<UINT>(periodMs), nullptr);
}

void UpdaterDialog::StopTimer(int id) {
  if (window_) KillTimer(window_, static_cast<UINT_PTR>(id));
}

// Straight to the windows, without the dialog's keyboard handling.
void UpdaterDialog::DispatchPendingEvents() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Left for the loop that owns the thread.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void UpdaterDialog::EndDialog(DialogEnd end) {
  if (window_) ::EndDialog(window_, end == DialogEnd::Ok ? IDOK : IDCANCEL);
}

}  // namespace qmd
