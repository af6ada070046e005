// Templates loaded at start-up from the template files in the data folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <random>

#include "app/globals.h"
#include "app/startup.h"
#include "platform/controls.h"
#include "platform/runtime.h"
#include "support/win_test_support.h"
#include "templates/templates.h"
#include "windows/ids.h"

namespace kvt {
namespace {

using testing_support::PumpFor;
using testing_support::PumpUntil;
using testing_support::WriteBytes;
using Lines = std::vector<std::string>;

// Each test writes its files into the emptied data folder first and calls Start after that,
// because templates are read while the program starts. TearDown closes the windows and frees the
// globals, so the next test loads afresh.
class LoadTemplatesTest : public testing::Test {
 protected:
  void SetUp() override { config = testing_support::FreshConfigDir(); }
  void Start() { ASSERT_TRUE(testing_support::StartMainWindow()); }
  void TearDown() override { testing_support::StopMainWindow(); }
  // The template files as the file system lists them, found here independently.
  std::vector<std::string> ListedTemplateFiles() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAA f;
    // The order of a listing is up to the file system, so the tests take it from the same kind of
    // search instead of assuming an alphabetical one.
    HANDLE h = FindFirstFileA((config + "*.mm").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE) return names;
    do
      if (!(f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(f.cFileName);
    while (FindNextFileA(h, &f));
    FindClose(h);
    return names;
  }
  std::vector<std::string> ComboItems() const {
    std::vector<std::string> items;
    for (int i = 0; i < ui::ComboCount(TemplateCombo); ++i) items.push_back(ui::ComboItem(TemplateCombo, i));
    return items;
  }
  std::string config;
};

TEST_F(LoadTemplatesTest, EveryTemplateFileBecomesATemplateInListingOrder) {
  WriteBytes(config + "B.mm", "\\Mir200\\Envir\\公告.txt\r\n\\Mir200\\b.txt\r\n");
  WriteBytes(config + "A.mm", "\\Mir200\\a.txt");
  WriteBytes(config + "C.MM", "");                       // letter case of the pattern is ignored
  WriteBytes(config + ".mm", "x\r\n\r\n");               // a template with an empty name
  CreateDirectoryA((config + "D.mm").c_str(), nullptr);  // a folder is no template
  WriteBytes(config + "E.mmx", "not a template");
  WriteBytes(config + "notes.txt", "not a template");
  Start();

  std::vector<std::string> expectedNames;
  for (const std::string& f : ListedTemplateFiles()) expectedNames.push_back(f.substr(0, f.size() - 3));
  ASSERT_EQ(expectedNames.size(), 4u);
  EXPECT_EQ(ComboItems(), expectedNames);
  EXPECT_EQ(ui::ComboSelected(TemplateCombo), -1);
  ASSERT_EQ(TemplateCount(), 4);
  for (int pos = 1; pos <= 4; ++pos) {
    auto t = TemplateAt(pos);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name, expectedNames[pos - 1]);
    Lines expected = t->name == "B"   ? Lines{"\\Mir200\\Envir\\公告.txt", "\\Mir200\\b.txt"}
                     : t->name == "A" ? Lines{"\\Mir200\\a.txt"}
                     : t->name == "C" ? Lines{}
                                      : Lines{"x", ""};
    EXPECT_EQ(t->lines, expected) << t->name;
  }
}

TEST_F(LoadTemplatesTest, BadTemplateFilesStillGiveTemplatesAndNothingBreaks) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string noise(4096, '\0');
  for (char& b : noise) b = static_cast<char>(random());
  WriteBytes(config + "noise.mm", noise);
  WriteBytes(config + "locked.mm", "\\Mir200\\a.txt\r\n");
  // Held open without sharing, so that the program cannot read it.
  HANDLE lock = CreateFileA((config + "locked.mm").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  Start();
  // Released only after Start, since the file has to be unreadable while the templates load.
  CloseHandle(lock);
  ASSERT_EQ(TemplateCount(), 2);
  // Templates are told apart by name, as their order follows the listing. The unreadable file
  // still gives a template, with no lines; the noise must match what ParseTemplateFile makes of
  // the same bytes.
  for (int pos = 1; pos <= 2; ++pos) {
    auto t = TemplateAt(pos);
    if (t->name == "locked") {
      EXPECT_TRUE(t->lines.empty());
    } else {
      EXPECT_EQ(t->name, "noise");
      EXPECT_EQ(t->lines, ParseTemplateFile(noise));
    }
  }
}

// With no files in the folder the main window must still start, as Start asserts.
TEST_F(LoadTemplatesTest, NoTemplateFilesLeaveTheChooserEmpty) {
  Start();
  EXPECT_EQ(TemplateCount(), 0);
  EXPECT_EQ(ui::ComboCount(TemplateCombo), 0);
}

}  // namespace
}  // namespace kvt
