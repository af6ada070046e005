// Real message boxes of the handlers: whose they are, and what they leave behind. No prompt
// recorder here: the boxes are the system's, and a watcher thread answers them.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/controls.h"
#include "platform/prompts.h"
#include "platform/runtime.h"
#include "platform/runtime_internal.h"
#include "support/win_test_support.h"
#include "windows/ids.h"

namespace kvt {
namespace {

using testing_support::PumpFor;
using testing_support::PumpUntil;

// Waits on a thread of its own for a message box of the given thread, notes its owner,
// whether the main window was enabled meanwhile and its text, and presses OK after a while.
class BoxAnswerer {
 public:
  BoxAnswerer(DWORD thread, HWND mainWindow, DWORD answerAfterMs)
      : worker_([=, this] { Watch(thread, mainWindow, answerAfterMs); }) {}
  ~BoxAnswerer() {
    stop_ = true;
    worker_.join();
  }
  bool Answered() const { return answered_; }
  HWND owner() const { return owner_; }
  bool mainWasEnabled() const { return mainWasEnabled_; }
  const std::string& text() const { return text_; }

 private:
  static BOOL CALLBACK FindBox(HWND h, LPARAM lp) {
    char cls[16] = {};
    GetClassNameA(h, cls, sizeof cls);
    if (std::string(cls) != "#32770" || !IsWindowVisible(h)) return TRUE;
    *reinterpret_cast<HWND*>(lp) = h;
    return FALSE;
  }
  void Watch(DWORD thread, HWND mainWindow, DWORD answerAfterMs) {
    for (DWORD waited = 0; !stop_ && waited < 8000; waited += 10) {
      HWND box = nullptr;
      EnumThreadWindows(thread, FindBox, reinterpret_cast<LPARAM>(&box));
      if (!box) {
        Sleep(10);
        continue;
      }
      Sleep(answerAfterMs);
      owner_ = GetWindow(box, GW_OWNER);
      mainWasEnabled_ = IsWindowEnabled(mainWindow) != FALSE;
      text_ = testing_support::WindowTextOf(GetDlgItem(box, 0xFFFF));
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      answered_ = true;
      return;
    }
  }

  std::atomic<bool> stop_{false}, answered_{false};
  HWND owner_ = nullptr;
  bool mainWasEnabled_ = true;
  std::string text_;
  std::thread worker_;
};

class MessageOwnersTest : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::FreshConfigDir();
    ASSERT_TRUE(testing_support::StartMainWindow());
    main_ = ui::WindowHandle(MainWindow);
  }
  void TearDown() override {
    if (other_) DestroyWindow(other_);
    testing_support::StopMainWindow();
  }
  // Another program's window in front: a top-level window of no program window's class.
  void ActivateAnotherWindow() {
    other_ = CreateWindowExA(0, "STATIC", "another program", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 200, 100,
                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(other_);
    SetForegroundWindow(other_);
    SetActiveWindow(other_);
    PumpFor(30);
    ASSERT_NE(GetActiveWindow(), main_);
  }
  HWND main_ = nullptr;
  HWND other_ = nullptr;
};

TEST_F(MessageOwnersTest, ABoxOfADropWhileAnotherProgramIsInFrontIsModalToTheMainWindow) {
  ActivateAnotherWindow();
  BoxAnswerer answerer(GetCurrentThreadId(), main_, 50);
  testing_support::DropFiles(ui::ControlWindow(ServerGrid), {"Q:\\no server here"});
  ASSERT_TRUE(PumpUntil([&] { return answerer.Answered(); }));
  EXPECT_EQ(answerer.text(), "不是有效服务端路径");
  EXPECT_EQ(answerer.owner(), main_);
  EXPECT_FALSE(answerer.mainWasEnabled());
  PumpFor(50);
  EXPECT_TRUE(IsWindowEnabled(main_));
}

TEST_F(MessageOwnersTest, TheOwnerIsTheCallingThreadsWindowOnTopAndNoneOnAWorker) {
  ActivateAnotherWindow();
  EXPECT_EQ(ui::PromptOwner(), main_);
  HWND onWorker = main_;
  std::thread([&] { onWorker = ui::PromptOwner(); }).join();
  EXPECT_EQ(onWorker, nullptr);

  HWND inDialog = nullptr;
  ui::PostToThisThread([&] {
    PumpUntil([] { return ui::IsOpen(ResultWindow); });
    SetActiveWindow(other_);
    inDialog = ui::PromptOwner();
    ui::CloseFromCode(ResultWindow);
  });
  ui::OpenDialog(ResultWindow);
  EXPECT_TRUE(inDialog);
  EXPECT_NE(inDialog, main_);
  EXPECT_NE(inDialog, other_);
}

TEST_F(MessageOwnersTest, ABoxShownByADoubleClickLeavesTheMouseFree) {
  // A server whose folders cannot be renamed: the double click is refused with a box.
  ui::GridSetRowCount(ServerGrid, 2);
  ui::GridSetCell(ServerGrid, 1, 0, "一区");
  ui::GridSetCell(ServerGrid, 1, 2, "Q:\\no such server");
  HWND grid = ui::ControlWindow(ServerGrid);
  POINT at = testing_support::GridCellPoint(grid, 1, 1);
  BoxAnswerer answerer(GetCurrentThreadId(), main_, 200);
  // The release after the double click reaches the grid while the box is open.
  for (UINT msg : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
    PostMessageA(grid, msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(at.x, at.y));
  ASSERT_TRUE(PumpUntil([&] { return answerer.Answered(); }));
  PumpFor(100);
  EXPECT_EQ(answerer.text(), "请检查文件是否备占用");
  EXPECT_NE(GetCapture(), grid);
}

}  // namespace
}  // namespace kvt
