// The Win32 dialog when the session is to end during its update: the real
// window and its real messages, the in-memory logger on a manual clock.
// Before the erase is answered the end stops the update (nothing is erased);
// past it the end is refused and the blocks go on, and only WM_ENDSESSION
// with TRUE (the session ends after all) stops them.

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/win32/updater_dialog.h"
#include "resources/catalogue.h"
#include "resources/resource_source.h"
#include "tests/support/memory_port_access.h"
#include "win_test_support.h"

namespace qmd {
namespace {

namespace fs = std::filesystem;

enum class When { AtEraseQuestion, AtBlock20 };

struct Case {
  const char* name;
  When when;
  std::optional<BOOL> ending;  // the WM_ENDSESSION that follows the query
  bool refused;
  bool stopped;
};

// What the test does, reached from the thread timer and the port.
struct Drive {
  const Case* c = nullptr;
  UpdaterDialog* dialog = nullptr;
  UpdaterState* state = nullptr;
  bool clicked = false;
  bool sent = false;
  std::optional<LRESULT> answer;  // of WM_QUERYENDSESSION
};
Drive* gRun = nullptr;

void EndSession() {
  Drive& run = *gRun;
  run.sent = true;
  const HWND window = run.dialog->window();
  run.answer = SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
  if (run.c->ending) SendMessageW(window, WM_ENDSESSION, *run.c->ending, ENDSESSION_LOGOFF);
}

// The message boxes this thread shows, found by class and owner.
BOOL CALLBACK AnswerBox(HWND window, LPARAM) {
  wchar_t name[16] = {};
  if (GetClassNameW(window, name, 16) == 0 || std::wcscmp(name, L"#32770") != 0 ||
      GetWindow(window, GW_OWNER) == nullptr) {
    return TRUE;
  }
  const bool question = GetDlgItem(window, IDYES) != nullptr;
  if (question && gRun->c->when == When::AtEraseQuestion && !gRun->sent) {
    EndSession();  // the stop closes the question as No
    return TRUE;
  }
  PostMessageW(window, WM_COMMAND, question ? IDYES : IDOK, 0);
  return TRUE;
}

// Runs in every message loop of the thread: the dialog's, the boxes', the
// update's own dispatch. Starts the update, answers the boxes and, once the
// update is over, closes the dialog.
VOID CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD) {
  Drive& run = *gRun;
  const HWND window = run.dialog->window();
  if (!window) return;
  if (!run.clicked) {
    run.clicked = true;
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(kUpdateButton, BN_CLICKED), 0);
    return;
  }
  EnumThreadWindows(GetCurrentThreadId(), AnswerBox, 0);
  if (IsWindowEnabled(GetDlgItem(window, kUpdateButton))) PostMessageW(window, WM_COMMAND, IDOK, 0);
}

// The port's writes: once 20 blocks are written, the session is to end.
class BlockWatch final : public PortAccess {
 public:
  explicit BlockWatch(PortAccess& inner) : inner_(inner) {}
  int FindDevicePort() override { return inner_.FindDevicePort(); }
  int OpenDevicePort(int number, SerialPort& port) override {
    const int result = inner_.OpenDevicePort(number, port);
    LinkServices services = port.services();
    port = SerialPort(std::make_unique<Device>(std::move(port)), std::move(services));
    return result;
  }

 private:
  class Device final : public PortDevice {
   public:
    explicit Device(SerialPort inner) : inner_(std::move(inner)) {}
    int Write(std::span<const std::uint8_t> data) override {
      if (gRun->c->when == When::AtBlock20 && !gRun->sent && gRun->state->blocksDone >= 20) EndSession();
      return inner_.device()->Write(data);
    }
    int Read(std::span<std::uint8_t> buffer) override { return inner_.device()->Read(buffer); }
    bool Discard(int which) override { return inner_.device()->Discard(which); }
    int OutputQueued() override { return inner_.device()->OutputQueued(); }

   private:
    SerialPort inner_;
  };
  PortAccess& inner_;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

class SessionEnd : public ::testing::TestWithParam<Case> {};

TEST_P(SessionEnd, RefusedStoppedAndBlocksWritten) {
  const Case& c = GetParam();
  test::WideScratchDir dir(L"セッション");
  std::string firmware(0x18000, '\0');
  for (std::size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<char>(i * 7 + 1);
  std::ofstream(dir.path() / "fw.bin", std::ios::binary) << firmware;
  std::ofstream(dir.path() / "Update318Mng.txt", std::ios::binary)
      << "#TT QMD-318 Updater\r\n#PV Ver 2.10\r\n#FK BIN\r\n#FN fw.bin\r\n#LG update.log\r\n";

  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  const auto templateBytes = ActiveResources().Find(ResourceType::Dialog, kDialogLayoutId);
  ASSERT_TRUE(templateBytes);

  ManualClock clock;
  LoggerModel logger;
  UpdaterState state;
  DialogBehaviourOptions options;
  options.clock = &clock;
  options.programDir = test::Utf8(dir.path());
  options.makePortAccess = [&](LinkServices services) -> std::unique_ptr<PortAccess> {
    struct Both final : PortAccess {
      Both(LoggerModel& logger, ManualClock& clock, LinkServices services)
          : memory(logger, clock, std::move(services)), watch(memory) {}
      int FindDevicePort() override { return watch.FindDevicePort(); }
      int OpenDevicePort(int number, SerialPort& port) override { return watch.OpenDevicePort(number, port); }
      test::MemoryPortAccess memory;
      BlockWatch watch;
    };
    return std::make_unique<Both>(logger, clock, std::move(services));
  };
  UpdaterDialog dialog(state, "qmd318-updater", std::move(options));
  Drive run{&c, &dialog, &state, false, false, std::nullopt};
  gRun = &run;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, OnTick);

  dialog.DoModal(*templateBytes);
  KillTimer(nullptr, timer);
  gRun = nullptr;

  ASSERT_TRUE(run.answer.has_value());
  EXPECT_EQ(*run.answer == FALSE, c.refused);
  const std::string log = ReadAll(dir.path() / "update.log");
  if (c.stopped) {
    EXPECT_LE(logger.Blocks().size(), c.when == When::AtBlock20 ? 21u : 0u);
    EXPECT_GE(logger.Blocks().size(), c.when == When::AtBlock20 ? 20u : 0u);
    EXPECT_TRUE(log.ends_with("Update stopped by the user.\r\nUpdate unsuccessful.\r\n")) << log;
  } else {
    EXPECT_EQ(logger.Blocks().size(), 60u);
    const auto flash = logger.Flash();
    EXPECT_TRUE(std::equal(firmware.begin() + 0x9000, firmware.end(), flash.begin() + 0x9000,
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    EXPECT_TRUE(log.ends_with("Update completed.\r\n")) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, SessionEnd,
    ::testing::Values(Case{"QueryAtTheEraseQuestion", When::AtEraseQuestion, std::nullopt, true, true},
                      Case{"QueryAtBlock20", When::AtBlock20, std::nullopt, true, false},
                      Case{"EndFalseAtBlock20", When::AtBlock20, FALSE, true, false},
                      Case{"EndTrueAtBlock20", When::AtBlock20, TRUE, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qmd
