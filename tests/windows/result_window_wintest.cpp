// ResultWindow in this process: what it shows, what it adds to the report, and the file.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/globals.h"
#include "platform/controls.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "support/win_test_support.h"
#include "windows/ids.h"

namespace kvt {
namespace {

using testing_support::PumpUntil;

// Opens the real ResultWindow over a running main window and compares three outputs of an opening:
// the rows and boxes it shows, the section it adds to ReportText, and the file its save button
// writes. A test fills CurrentMergeResult first, then passes its steps to WithResultWindow, which
// runs them while the window is open. ReportText is shared by successive openings, so it grows
// until the fixture clears it.
const std::string kNineBreaks = "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";

class ResultWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::FreshConfigDir();
    ASSERT_TRUE(testing_support::StartMainWindow());
    ReportText.clear();
    CurrentMergeResult = std::make_unique<MergeResult>();
    sys::CreateFolder(ConfigDir + "结果");
  }
  void TearDown() override {
    testing_support::StopMainWindow();
    ReportText.clear();
  }

  // The steps are posted before OpenDialog because that call returns only once the window is
  // closed. The window's own message loop runs them, and CloseFromCode then lets OpenDialog
  // return; without it the test would hang here.
  void WithResultWindow(const std::function<void()>& inside) {
    ui::PostToThisThread([=] {
      PumpUntil([] { return ui::IsOpen(ResultWindow); });
      inside();
      ui::CloseFromCode(ResultWindow);
    });
    ui::OpenDialog(ResultWindow);
  }
  static void PressSave() { SendMessageA(ui::ControlWindow(SaveResultButton), BM_CLICK, 0, 0); }
  static std::vector<std::string> Row(int r) {
    std::vector<std::string> cells;
    for (int c = 0; c < 6; ++c) cells.push_back(ui::ListCell(DbChangesList, r, c));
    return cells;
  }
  static std::string ReportFile(const std::string& name) {
    return sys::ReadWholeFile(ConfigDir + "结果\\" + name).value_or("<none>");
  }
};

TEST_F(ResultWindowTest, ListsEachZoneEntryAndReportsItsLine) {
  CurrentMergeResult->mainZone = "一区";
  // The first entry has no name and only zeros, yet it still gets a row and a report line.
  CurrentMergeResult->zones = {{"", 0, 0, 0, 0}, {"二区", 10, 20, 3, -7}};
  CurrentMergeResult->dupIds = "a\r\nb";
  CurrentMergeResult->dupChars = "c";
  CurrentMergeResult->dupGuilds = "d";
  int rows = -1;
  std::vector<std::string> first, second;
  std::string ids, chars, guilds;
  WithResultWindow([&] {
    rows = ui::ListRowCount(DbChangesList);
    first = Row(0);
    second = Row(1);
    ids = ui::Text(DupIdsEdit);
    chars = ui::Text(DupCharsEdit);
    guilds = ui::Text(DupGuildsEdit);
  });
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(first, (std::vector<std::string>{"一区", "", "0", "0", "0", "0"}));
  EXPECT_EQ(second, (std::vector<std::string>{"一区", "二区", "10", "20", "3", "-7"}));
  EXPECT_EQ(ids, "a\r\nb");
  EXPECT_EQ(chars, "c");
  EXPECT_EQ(guilds, "d");
  // Three line breaks stand before each of the three duplicate texts, after the break that ends
  // the last zone line.
  EXPECT_EQ(ReportText,
            "一区  →    →  Hum:0 Mir:0 Hero:0 Id:0\r\n"
            "一区  →  二区  →  Hum:10 Mir:20 Hero:3 Id:-7\r\n"
            "\r\n\r\n\r\na\r\nb\r\n\r\n\r\nc\r\n\r\n\r\nd");
}

TEST_F(ResultWindowTest, NoEntriesGiveAnEmptyListAndNineLineEnds) {
  // Starts at -1, so a callback that did not run cannot pass for an empty list.
  int rows = -1;
  WithResultWindow([&] { rows = ui::ListRowCount(DbChangesList); });
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(ReportText, kNineBreaks);
}

TEST_F(ResultWindowTest, SaveWritesTheWholeReportOfEveryOpeningNotTheEditedBoxes) {
  CurrentMergeResult->mainZone = "A";
  CurrentMergeResult->zones = {{"B", 10, 20, 3, 7}};
  CurrentMergeResult->dupGuilds = "g";
  WithResultWindow([] {});
  // 18 characters are nine CR LF pairs: three before each text, with the first two texts empty.
  const std::string firstSection = "A  →  B  →  Hum:10 Mir:20 Hero:3 Id:7\r\n" + kNineBreaks.substr(0, 18) + "g";
  ASSERT_EQ(ReportText, firstSection);

  CurrentMergeResult->mainZone = "读取失败";
  testing_support::PromptRecorder prompts;
  WithResultWindow([] {
    ui::SetText(DupIdsEdit, "typed");
    PressSave();
    // The second press has to replace the file, as the expected text holds each section once.
    PressSave();
  });
  std::string expected =
      firstSection + "读取失败  →  B  →  Hum:10 Mir:20 Hero:3 Id:7\r\n" + kNineBreaks.substr(0, 18) + "g";
  EXPECT_EQ(ReportText, expected);
  EXPECT_EQ(ReportFile("读取失败合区结果.txt"), expected);
  EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(ResultWindowTest, HostileMainZoneNamesStayInsideTheResultFolder) {
  struct Case {
    const char* zone;
    const char* fileName;
  } cases[] = {
      {"", "合区结果.txt"},
      {"..\\..\\x", ".._.._x合区结果.txt"},
      {"a/b:c*d", "a_b_c_d合区结果.txt"},
      {"CON.x", "_CON.x合区结果.txt"},
      {"z\x01\x81", "z__合区结果.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    CurrentMergeResult->mainZone = c.zone;
    WithResultWindow(PressSave);
    // ReportText is not cleared between cases, so each file also holds the sections of the cases
    // before it.
    EXPECT_EQ(ReportFile(c.fileName), ReportText);
  }
  // One file per case: a name that left the folder or met another one would change the count.
  EXPECT_EQ(sys::ListFolder(ConfigDir + "结果\\*.*", false).size(), std::size(cases));
}

}  // namespace
}  // namespace kvt
