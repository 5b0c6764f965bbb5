// qmd_window_probe.exe: finds a control of a dialog or message box by the
// window's caption and its id, for scripts/windows.sh, which drives the
// Win32 dialog under Wine with xdotool. Wine draws child controls inside
// their top-level X window, so X alone cannot tell where a button is.
//
//   point CAPTION ID [SECONDS]  waits for an enabled window with that caption
//                               and control; prints the control's centre on
//                               the screen: "X Y"
//   text CAPTION ID             prints the control's text (UTF-8)
//   statics CAPTION ID          prints the texts of the static controls of
//                               the window with that control, one a line
//                               (a message box's text has no fixed id)
//   close CAPTION ID            asks the window with that control to close,
//                               as the taskbar's Close does (WM_CLOSE)
//   focus CAPTION ID            fails unless the control has the keyboard focus
//   glyphs CAPTION ID           fails when a character of the control's text
//                               has no glyph in the control's font (it would
//                               show as a box)
//   dpi CAPTION ID DPI          tells the window with that control that it
//                               is now shown at DPI, as Windows does when it
//                               moves to another monitor (WM_DPICHANGED, the
//                               suggested rectangle scaled from 96 DPI)
//   progress CAPTION ID         prints the position of the progress bar ID
// Exit status 0, or 1 when the window or control is not there.

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "base/utf16_win32.h"

namespace {

struct Search {
  std::wstring caption;
  int id;
  bool enabledOnly;
  HWND control = nullptr;
};

BOOL CALLBACK Visit(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  if (!IsWindowVisible(window) || (search->enabledOnly && !IsWindowEnabled(window))) return TRUE;
  wchar_t caption[512] = {};
  GetWindowTextW(window, caption, 512);
  if (search->caption != caption) return TRUE;
  if (HWND control = GetDlgItem(window, search->id)) {
    search->control = control;
    return FALSE;
  }
  return TRUE;
}

HWND FindControl(const std::wstring& caption, int id, bool enabledOnly) {
  Search search{caption, id, enabledOnly};
  EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
  return search.control;
}

std::wstring TextOf(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

void Print(const std::string& line) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written,
            nullptr);
}

int Point(const std::wstring& caption, int id, int seconds) {
  for (int waited = 0; waited <= seconds * 10; ++waited) {
    if (HWND control = FindControl(caption, id, true); control && IsWindowEnabled(control)) {
      RECT rect{};
      GetWindowRect(control, &rect);
      Print(std::to_string((rect.left + rect.right) / 2) + " " +
            std::to_string((rect.top + rect.bottom) / 2) + "\n");
      return 0;
    }
    Sleep(100);
  }
  return 1;
}

int Glyphs(HWND control) {
  const std::wstring text = TextOf(control);
  HDC dc = GetDC(control);
  const HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0));
  const HGDIOBJ previous = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  std::vector<WORD> glyphs(text.size() + 1);
  const DWORD done = GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()),
                                      glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
  SelectObject(dc, previous);
  ReleaseDC(control, dc);
  int missing = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'\n' && text[i] != L'\r' && glyphs[i] == 0xFFFF) ++missing;
  }
  Print(std::to_string(missing) + " of " + std::to_string(text.size()) + " characters without a glyph\n");
  return done != GDI_ERROR && missing == 0 && !text.empty() ? 0 : 1;
}

// WM_DPICHANGED carries a pointer to the suggested rectangle, which must lie
// in the dialog's own process: written there first.
int DpiChanged(HWND control, int dpi) {
  const HWND window = GetParent(control);
  RECT now{};
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  HANDLE target = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, process);
  if (!target || !GetWindowRect(window, &now)) return 1;
  const RECT suggested{now.left, now.top, now.left + MulDiv(now.right - now.left, dpi, 96),
                       now.top + MulDiv(now.bottom - now.top, dpi, 96)};
  void* remote = VirtualAllocEx(target, nullptr, sizeof suggested, MEM_COMMIT, PAGE_READWRITE);
  // A dialog's answer is its DWLP_MSGRESULT, 0 here: nothing to check.
  const bool sent = remote && WriteProcessMemory(target, remote, &suggested, sizeof suggested, nullptr);
  if (sent) SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(remote));
  if (remote) VirtualFreeEx(target, remote, 0, MEM_RELEASE);
  CloseHandle(target);
  return sent ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fputs("usage: qmd_window_probe point|text|statics|close|focus|glyphs|dpi|progress CAPTION ID [SECONDS|DPI]\n", stderr);
    return 2;
  }
  const std::wstring command = argv[1];
  const std::wstring caption = argv[2];
  const int id = _wtoi(argv[3]);
  if (command == L"point") return Point(caption, id, argc > 4 ? _wtoi(argv[4]) : 10);
  HWND control = FindControl(caption, id, false);
  if (!control) return 1;
  if (command == L"text") {
    Print(qmd::Utf8FromUtf16(TextOf(control)) + "\n");
    return 0;
  }
  if (command == L"statics") {
    std::string texts;
    for (HWND child = GetWindow(GetParent(control), GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t className[16] = {};
      GetClassNameW(child, className, 16);
      if (_wcsicmp(className, L"Static") == 0) texts += qmd::Utf8FromUtf16(TextOf(child)) + "\n";
    }
    Print(texts);
    return 0;
  }
  if (command == L"close") return PostMessageW(GetParent(control), WM_CLOSE, 0, 0) ? 0 : 1;
  if (command == L"focus") {
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    return GetGUIThreadInfo(GetWindowThreadProcessId(control, nullptr), &thread) &&
                   thread.hwndFocus == control
               ? 0
               : 1;
  }
  if (command == L"progress") {
    Print(std::to_string(SendMessageW(control, PBM_GETPOS, 0, 0)) + "\n");
    return 0;
  }
  if (command == L"glyphs") return Glyphs(control);
  if (command == L"dpi") return argc > 4 ? DpiChanged(control, _wtoi(argv[4])) : 2;
  return 2;
}
