// The template editor, in this process with the real main window: real choosers, the real
// list view driven by the keyboard, real template files in ConfigDir.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/globals.h"
#include "platform/controls.h"
#include "platform/runtime.h"
#include "support/win_test_support.h"
#include "templates/templates.h"
#include "windows/ids.h"

namespace kvt {

// Runs the template editor in this process and compares, after each action, the places that hold
// the same templates: the two choosers, the shown rows, the templates in memory and the .mm files.
// Start writes files and starts the main window, and InEditor opens the editor and performs a
// test's steps inside its message loop. Choose and FocusRow use posted keys, so selections go
// through the controls' own events. Choosers and rows count from 0, while SelectedTemplate,
// TemplateAt and TemplateLinesAt count from 1.
extern int32_t SelectedTemplate;

namespace {

using testing_support::PromptRecorder;
using testing_support::PumpFor;
using testing_support::PumpUntil;
using testing_support::ReadBytes;
using testing_support::WriteBytes;
using Lines = std::vector<std::string>;

struct Message {
  std::string text;
  unsigned style;
  std::string caption;
  bool operator==(const Message&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Message& m) {
  return o << '[' << m.text << '|' << m.style << '|' << m.caption << ']';
}

// Style 64 is MB_ICONINFORMATION with a plain OK button; the 16 in Error() is MB_ICONERROR.
const Message kAdded{"添加成功", 64, "成功"};
const Message kDeleted{"删除成功", 64, "成功"};
Message Error(const char* text) { return {text, 16, "错误"}; }

// The three buttons that start disabled, in the order delete template, add line, delete line.
struct Buttons {
  bool deleteTemplate, addLine, deleteLine;
  bool operator==(const Buttons&) const = default;
};
// Prints one digit per button, so [110] is a shown template with the delete line button off.
std::ostream& operator<<(std::ostream& o, const Buttons& b) {
  return o << '[' << b.deleteTemplate << b.addLine << b.deleteLine << ']';
}
Buttons ButtonStates() {
  return {ui::Enabled(DeleteTemplateButton), ui::Enabled(AddLineButton), ui::Enabled(DeleteLineButton)};
}
constexpr Buttons kNothingShown{false, false, false};
// Showing a template enables the first two buttons; the third waits until a row takes the focus.
constexpr Buttons kShown{true, true, false};
constexpr Buttons kShownWithLineButton{true, true, true};

Lines Items(ui::Control combo) {
  Lines items;
  for (int i = 0; i < ui::ComboCount(combo); ++i) items.push_back(ui::ComboItem(combo, i));
  return items;
}

// Reads what the list displays, which can differ from the template in memory; LinesOf reads the
// latter.
Lines Rows() {
  Lines rows;
  for (int r = 0; r < ui::ListRowCount(TemplateLinesList); ++r) rows.push_back(ui::ListCell(TemplateLinesList, r, 0));
  return rows;
}

// Positions run from 1 up to and including TemplateCount().
Lines TemplateNames() {
  Lines names;
  for (int pos = 1; pos <= TemplateCount(); ++pos) names.push_back(TemplateAt(pos)->name);
  return names;
}

// The placeholder keeps a position without a template apart from a template without lines.
Lines LinesOf(int pos) { return TemplateLinesAt(pos).value_or(Lines{"<no template>"}); }

// The key is posted rather than sent, so it passes through the running message loop as typed input
// does. Bit 30 and bit 31 are set in the second message, as Windows does for a key being released.
// The pump lets the notifications caused by the key be handled before the test reads anything.
void Key(ui::Control c, WPARAM vk) {
  HWND h = ui::ControlWindow(c);
  SetFocus(h);
  PostMessageA(h, WM_KEYDOWN, vk, 0x00010001);
  PostMessageA(h, WM_KEYUP, vk, 0xC0010001);
  PumpFor(50);
}

// The operator picks item `pos` of EditorTemplateCombo with the keyboard, stepping onto it
// from a neighbour so that the key makes a choice.
void Choose(int pos) {
  int count = ui::ComboCount(EditorTemplateCombo);
  // With three items, position 0 is reached from 1 with the up key, and position 2 from 1 with the
  // down key. With a single item, position 0 is reached from no selection.
  if (pos + 1 < count) {
    ui::ComboSelect(EditorTemplateCombo, pos + 1);
    Key(EditorTemplateCombo, VK_UP);
  } else {
    ui::ComboSelect(EditorTemplateCombo, pos - 1);  // -1: nothing selected, the key takes the first
    Key(EditorTemplateCombo, VK_DOWN);
  }
  // A failed ASSERT leaves only this helper, not the test that called it; the same goes for
  // FocusRow and Press.
  ASSERT_EQ(ui::ComboSelected(EditorTemplateCombo), pos);
}

// Gives -1 when no row has the focus.
int FocusedRow() {
  return static_cast<int>(SendMessageA(ui::ControlWindow(TemplateLinesList), LVM_GETNEXTITEM, -1, LVNI_FOCUSED));
}

// Moves the list's focused row onto `row` with the arrow keys; a row that has the focus
// already is left and entered again, as only a change of focus is an event.
void FocusRow(int row) {
  // Steps off the row so that the loop below can come back to it. In a list of one row there is
  // nowhere to step, so a row that has the focus already gets no new event.
  if (FocusedRow() == row) Key(TemplateLinesList, row > 0 ? VK_UP : VK_DOWN);
  // With no focused row the value is -1, which is below any row, so the first key is the down key.
  // The limit of 50 ends the loop if the focus cannot reach the row.
  for (int steps = 0; FocusedRow() != row && steps < 50; ++steps) {
    Key(TemplateLinesList, FocusedRow() < row ? VK_DOWN : VK_UP);
  }
  ASSERT_EQ(FocusedRow(), row);
}

void Press(ui::Control button) {
  // A message sent straight to a window is not held back by its disabled state, so the state an
  // operator would meet is checked first.
  ASSERT_TRUE(ui::Enabled(button)) << "button " << button.id;
  SendMessageA(ui::ControlWindow(button), BM_CLICK, 0, 0);
  PumpFor(20);
}

// Tests call Start themselves, because the template files have to be written before the main
// window starts. The flag keeps TearDown from stopping a window that was not started.
class EditorTest : public testing::Test {
 protected:
  void SetUp() override { config = testing_support::FreshConfigDir(); }
  void TearDown() override {
    if (started) testing_support::StopMainWindow();
  }

  // Template files written before the program starts, then the main window.
  void Start(const std::vector<std::pair<std::string, std::string>>& files = {}) {
    for (const auto& [name, bytes] : files) WriteBytes(config + name + ".mm", bytes);
    ASSERT_TRUE(testing_support::StartMainWindow());
    started = true;
  }
  // Keeps ConfigDir as it is, so the new start shows what the previous run left on disk.
  void Restart() {
    testing_support::StopMainWindow();
    ASSERT_TRUE(testing_support::StartMainWindow());
  }

  // Runs `inside` while the editor is open, then closes it.
  void InEditor(const std::function<void()>& inside) {
    // Posted before OpenDialog, which returns only after the editor has closed. The steps may
    // therefore capture the test's locals by reference: they are finished before this method
    // returns.
    ui::PostToThisThread([=] {
      PumpUntil([] { return ui::IsOpen(TemplateEditorWindow); });
      inside();
      ui::CloseFromCode(TemplateEditorWindow);
    });
    ui::OpenDialog(TemplateEditorWindow);
    ASSERT_FALSE(ui::IsOpen(TemplateEditorWindow));
  }

  void AddTemplateNamed(const std::string& name) {
    ui::SetText(TemplateNameEdit, name);
    Press(AddTemplateButton);
  }
  // The answer is queued first because the file dialog is asked for while the press is being
  // handled. No value means the dialog was cancelled, and an empty string that it was confirmed
  // without a path.
  void AddLineFrom(const std::optional<std::string>& chosen) {
    prompts.fileAnswers.push_back(chosen);
    Press(AddLineButton);
  }

  // A missing file gives no value, so it cannot be mistaken for an empty one.
  std::optional<std::string> FileOf(const std::string& name) const { return ReadBytes(config + name + ".mm"); }
  // Every entry of ConfigDir but the settings file and the report folder.
  Lines ConfigEntries() const {
    Lines names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((config + "*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      std::string n = found.cFileName;
      if (n != "." && n != ".." && n != "配置.ini" && n != "结果") names.push_back(n);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    // FindNextFileA promises no order, so the names are sorted to make them comparable.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<Message> Messages() const {
    std::vector<Message> out;
    for (const auto& m : prompts.messages) out.push_back({m.text, m.style, m.caption});
    return out;
  }

  std::string config;
  bool started = false;
  PromptRecorder prompts;
};

TEST_F(EditorTest, OpensWithTheTemplatesListedAndNothingShown) {
  Start({{"甲", "a\r\nb"}, {"乙", ""}, {"丙", "c"}});
  // The load order is not assumed; the editor's chooser is compared with the one in the main
  // window.
  Lines loaded = Items(TemplateCombo);
  ASSERT_EQ(loaded.size(), 3u);
  InEditor([&] {
    EXPECT_EQ(Items(EditorTemplateCombo), loaded);
    EXPECT_EQ(ui::ComboSelected(EditorTemplateCombo), -1);
    EXPECT_EQ(ButtonStates(), kNothingShown);
    EXPECT_EQ(Rows(), Lines{});
  });
}

TEST_F(EditorTest, AddingATemplateMakesItsEmptyFileAndShowsItLastInBothChoosers) {
  Start({{"A", "\\Mir200\\a.txt"}, {"B", ""}, {"C", "c"}});
  Lines before = Items(TemplateCombo);
  InEditor([&] {
    Choose(0);
    ASSERT_FALSE(Rows().empty());  // a shown template's rows are replaced by the new one's
    AddTemplateNamed("X");
    // The file exists at once, with no bytes in it.
    EXPECT_EQ(FileOf("X"), "");
    Lines expected = before;
    expected.push_back("X");
    EXPECT_EQ(Items(EditorTemplateCombo), expected);
    EXPECT_EQ(Items(TemplateCombo), expected);
    EXPECT_EQ(TemplateNames(), expected);
    // Index 3 in the chooser is the same template as position 4 in SelectedTemplate below.
    EXPECT_EQ(ui::ComboSelected(EditorTemplateCombo), 3);
    EXPECT_EQ(ui::Text(EditorTemplateCombo), "X");
    // The main window's chooser gains the item but is left with nothing selected.
    EXPECT_EQ(ui::ComboSelected(TemplateCombo), -1);
    EXPECT_EQ(Rows(), Lines{});
    EXPECT_EQ(SelectedTemplate, 4);
    EXPECT_EQ(ButtonStates(), kShown);
    EXPECT_EQ(ui::Text(TemplateNameEdit), "X");
    EXPECT_EQ(Messages(), std::vector<Message>{kAdded});
    EXPECT_EQ(FileOf("A"), "\\Mir200\\a.txt");

    // Blanks are part of the name, and of the file's name.
    AddTemplateNamed(" X ");
    EXPECT_EQ(FileOf(" X "), "");
    EXPECT_EQ(ui::ComboItem(TemplateCombo, 4), " X ");
    EXPECT_EQ(SelectedTemplate, 5);
  });
}

// Two refusals are told apart: a name that is already taken, and one that cannot be a plain file
// name in ConfigDir. Device names count with any case, with an extension and with a trailing
// blank. After each refusal the choosers, the templates, the buttons and the folder have to be as
// before.
TEST_F(EditorTest, NamesThatAreTakenOrCannotBeAFileInConfigDirAreRefused) {
  Start({{"A", "keep"}});
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"", "请输入模板名字"},         {"A", "模板名已经存在"},
      {"a", "模板名已经存在"},     // Windows would give it A.mm
      {"Left", "模板名已经存在"},  // a file of that name is there already
      {"..\\up", "请输入模板名字"},   {"sub\\x", "请输入模板名字"},
      {"sub/x", "请输入模板名字"},    {"C:x", "请输入模板名字"},
      {"A:stream", "请输入模板名字"}, {"a*", "请输入模板名字"},
      {"a?", "请输入模板名字"},       {"a|b", "请输入模板名字"},
      {"<a>", "请输入模板名字"},      {"\"a\"", "请输入模板名字"},
      {"a\tb", "请输入模板名字"},     {"CON", "请输入模板名字"},
      {"nul", "请输入模板名字"},      {"Com1", "请输入模板名字"},
      {"LPT9", "请输入模板名字"},     {"aux.x", "请输入模板名字"},
      {"PRN ", "请输入模板名字"},
  };
  // Written after the start, so no loaded template has this name and only the file on disk can
  // cause the refusal.
  WriteBytes(config + "Left.mm", "left");
  InEditor([&] {
    // Taken after Left.mm was written, so any further entry comes from a refused name.
    Lines entries = ConfigEntries();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      prompts.messages.clear();
      AddTemplateNamed(c.name);
      EXPECT_EQ(Messages(), std::vector<Message>{Error(c.message)});
      EXPECT_EQ(Items(EditorTemplateCombo), Lines{"A"});
      EXPECT_EQ(Items(TemplateCombo), Lines{"A"});
      EXPECT_EQ(TemplateNames(), Lines{"A"});
      EXPECT_EQ(ui::ComboSelected(EditorTemplateCombo), -1);
      EXPECT_EQ(ButtonStates(), kNothingShown);
      EXPECT_EQ(ConfigEntries(), entries);
    }
    EXPECT_EQ(FileOf("A"), "keep");
    EXPECT_EQ(FileOf("Left"), "left");
    // This name would have put its file beside ConfigDir instead of inside it.
    EXPECT_FALSE(ReadBytes(config + "..\\up.mm"));
  });
}

TEST_F(EditorTest, NamesTooLongForATemplateFileAreRefusedAndTheLongestThatFitsIsKept) {
  Start();
  // The whole path within MAX_PATH characters, the name within the listing's MAX_PATH bytes.
  const std::string fits(MAX_PATH - 1 - config.size() - 3, 'b');
  const std::string pathTooLong(MAX_PATH - config.size() - 3, 'a');
  std::string nameTooLong;
  for (int i = 0; i < 130; ++i) nameTooLong += "汉";  // 260 bytes, a short path
  InEditor([&] {
    for (const std::string& name : {pathTooLong, nameTooLong}) {
      prompts.messages.clear();
      AddTemplateNamed(name);
      EXPECT_EQ(Messages(), std::vector<Message>{Error("请输入模板名字")}) << name.size();
    }
    EXPECT_EQ(ConfigEntries(), Lines{});
    prompts.messages.clear();
    AddTemplateNamed(fits);
    EXPECT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(ConfigEntries(), Lines{fits + ".mm"});
  });
  // The start finds its templates by listing the folder, so this shows that the longest accepted
  // name also comes back from the listing.
  Restart();
  EXPECT_EQ(TemplateNames(), Lines{fits});
}

TEST_F(EditorTest, NamesThatOnlyLookLikeSeparatorsOrDevicesAreAccepted) {
  Start();
  // The second byte of 淺 is the byte of a backslash; CONSOLE and COM10 are no devices, and
  // dots stay inside the one file name.
  const Lines names{"淺灘", "CONSOLE", "COM10", "..", "a.b"};
  InEditor([&] {
    for (const std::string& name : names) AddTemplateNamed(name);
    EXPECT_EQ(Items(TemplateCombo), names);
    EXPECT_EQ(Items(EditorTemplateCombo), names);
    // Sorted by byte value, not in the order of adding: dots, capitals, small letters, then the
    // two-byte characters.
    EXPECT_EQ(ConfigEntries(), (Lines{"...mm", "COM10.mm", "CONSOLE.mm", "a.b.mm", "淺灘.mm"}));
    EXPECT_EQ(prompts.messages.size(), names.size());
  });
}

TEST_F(EditorTest, ChoosingATemplateShowsItsLinesAndTheButtonsFollowTheShownTemplate) {
  Start({{"T1", "A\r\n\r\nB\r\n"}, {"T2", "C"}});
  // The order of the loaded templates is not fixed here, so the index of T1 is looked up and T2
  // takes the other one.
  int t1 = Items(TemplateCombo)[0] == "T1" ? 0 : 1;
  int t2 = 1 - t1;
  InEditor([&] {
    Choose(t1);
    EXPECT_EQ(SelectedTemplate, t1 + 1);
    // An empty line in the middle is a row of its own, while the final line break does not start
    // another row.
    EXPECT_EQ(Rows(), (Lines{"A", "", "B"}));
    EXPECT_EQ(ButtonStates(), kShown);
    FocusRow(0);
    EXPECT_EQ(ButtonStates(), kShownWithLineButton);
    Choose(t2);  // the line button stays enabled across the change
    EXPECT_EQ(SelectedTemplate, t2 + 1);
    EXPECT_EQ(Rows(), Lines{"C"});
    EXPECT_EQ(ButtonStates(), kShownWithLineButton);
    FocusRow(0);
    Press(DeleteLineButton);
    // The deletion turns the line button off again, although the template stays shown.
    EXPECT_EQ(ButtonStates(), kShown);
    Press(DeleteTemplateButton);
    EXPECT_EQ(ButtonStates(), kNothingShown);
  });
  // Reopened: nothing is shown, whatever was chosen before.
  InEditor([&] {
    EXPECT_EQ(ui::ComboSelected(EditorTemplateCombo), -1);
    // T2 was deleted while the editor was open, so only T1 is left to list.
    EXPECT_EQ(Items(EditorTemplateCombo), Lines{"T1"});
    EXPECT_EQ(ButtonStates(), kNothingShown);
    EXPECT_EQ(Rows(), Lines{});
  });
}

// The cases build on each other: they run in order on one template, and the rows and file text of
// each include the lines added before it. A line starts at the first Mir200 folder, found without
// regard to case but kept as written, so D:\A\Mir200\B\Mir200\x.txt becomes
// \Mir200\B\Mir200\x.txt. The duplicate test does respect case.
TEST_F(EditorTest, AddedLinesAreThePathFromItsFirstMir200Folder) {
  Start({{"T", ""}});
  struct Case {
    const char* what;
    std::optional<std::string> chosen;
    std::optional<Message> message;
    Lines rows;        // afterwards
    const char* file;  // afterwards
  } cases[] = {
      {"cancelled", std::nullopt, std::nullopt, {}, ""},
      {"confirmed with no path", "", std::nullopt, {}, ""},
      {"no Mir200 folder", "D:\\S1\\Envir\\a.txt", Error("合区目录必须包含【Mir200】文件夹"), {}, ""},
      {"Mir200 only as a file name's start",
       "D:\\S1\\Mir200x\\a.txt",
       Error("合区目录必须包含【Mir200】文件夹"),
       {},
       ""},
      {"the backslash is the second byte of 淺",
       "D:\\淺Mir200\\a.txt",
       Error("合区目录必须包含【Mir200】文件夹"),
       {},
       ""},
      {"the first line",
       "D:\\S1\\Mir200\\Envir\\Admin.txt",
       std::nullopt,
       {"\\Mir200\\Envir\\Admin.txt"},
       "\\Mir200\\Envir\\Admin.txt"},
      {"capitals are another line",
       "E:\\区\\MIR200\\Envir\\Admin.txt",
       std::nullopt,
       {"\\Mir200\\Envir\\Admin.txt", "\\MIR200\\Envir\\Admin.txt"},
       "\\Mir200\\Envir\\Admin.txt\r\n\\MIR200\\Envir\\Admin.txt"},
      {"the same line again",
       "F:\\S3\\Mir200\\Envir\\Admin.txt",
       Error("合区文本已存在"),
       {"\\Mir200\\Envir\\Admin.txt", "\\MIR200\\Envir\\Admin.txt"},
       "\\Mir200\\Envir\\Admin.txt\r\n\\MIR200\\Envir\\Admin.txt"},
      {"a server inside a Mir200 folder",
       "D:\\A\\Mir200\\B\\Mir200\\x.txt",
       std::nullopt,
       {"\\Mir200\\Envir\\Admin.txt", "\\MIR200\\Envir\\Admin.txt", "\\Mir200\\B\\Mir200\\x.txt"},
       "\\Mir200\\Envir\\Admin.txt\r\n\\MIR200\\Envir\\Admin.txt\r\n\\Mir200\\B\\Mir200\\x.txt"},
  };
  InEditor([&] {
    Choose(0);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      prompts.messages.clear();
      AddLineFrom(c.chosen);
      EXPECT_EQ(Messages(), c.message ? std::vector<Message>{*c.message} : std::vector<Message>{});
      EXPECT_EQ(Rows(), c.rows);
      EXPECT_EQ(LinesOf(1), c.rows);
      // An added line is preceded by a line break if the file has content already, and is not
      // followed by one.
      EXPECT_EQ(FileOf("T"), c.file);
    }
    EXPECT_EQ(prompts.fileDialogTitles.back(), "选择合区文本");
    EXPECT_EQ(prompts.fileDialogFilters.back(), "文本文件（*.txt）|*.txt");
    // Adding lines leaves the delete line button off, as no row took the focus.
    EXPECT_EQ(ButtonStates(), kShown);
  });
  // The next start reads back what was written.
  Restart();
  // The last case lists every line added so far, so it is what the file has to give back.
  EXPECT_EQ(LinesOf(1), cases[std::size(cases) - 1].rows);
}

TEST_F(EditorTest, DeletingTheFocusedLineRewritesTheFileWithEveryLineEnded) {
  Start({{"T", "A\r\nB\r\nC"}});
  InEditor([&] {
    Choose(0);
    FocusRow(1);  // B
    Press(DeleteLineButton);
    EXPECT_EQ(Rows(), (Lines{"A", "C"}));
    EXPECT_EQ(LinesOf(1), (Lines{"A", "C"}));
    // A deletion writes the file anew with a break after each line, so C gains one it did not have
    // before.
    EXPECT_EQ(FileOf("T"), "A\r\nC\r\n");
    EXPECT_EQ(ButtonStates(), kShown);
    FocusRow(0);
    Press(DeleteLineButton);
    EXPECT_EQ(FileOf("T"), "C\r\n");
    Choose(0);  // shown anew, so that the last row can take the focus
    FocusRow(0);
    Press(DeleteLineButton);
    EXPECT_EQ(Rows(), Lines{});
    EXPECT_EQ(LinesOf(1), Lines{});
    // Deleting the last line empties the file but does not remove it; the template still exists.
    EXPECT_EQ(FileOf("T"), "");
    EXPECT_EQ(ConfigEntries(), Lines{"T.mm"});
    EXPECT_TRUE(prompts.messages.empty());
  });
}

TEST_F(EditorTest, ALineLongerThanAnyFixedBufferIsDeletedLikeAnyOther) {
  // 8 + 20000 + 4 characters, 20012 in all.
  const std::string longLine = "\\Mir200\\" + std::string(20000, 'x') + ".txt";
  Start({{"T", longLine + "\r\nshort"}});
  InEditor([&] {
    Choose(0);
    EXPECT_EQ(Rows(), (Lines{longLine, "short"}));
    FocusRow(0);
    Press(DeleteLineButton);
    EXPECT_EQ(Rows(), Lines{"short"});
    EXPECT_EQ(LinesOf(1), Lines{"short"});
    EXPECT_EQ(FileOf("T"), "short\r\n");
  });
}

// A press with no row selected acts like a deletion of the empty text: the template loses its
// lines that are empty, and the rows on display stay.
TEST_F(EditorTest, DeletingWithNoRowSelectedRemovesTheTemplatesEmptyLines) {
  Start({{"T1", "\r\nx\r\n\r\n"}, {"T2", "y"}});
  int t1 = Items(TemplateCombo)[0] == "T1" ? 0 : 1;
  InEditor([&] {
    // Focusing a row of the other template is what enables the button; it then stays enabled when
    // T1 is chosen.
    Choose(1 - t1);
    FocusRow(0);
    Choose(t1);  // the line button is still enabled, no row is selected
    EXPECT_EQ(Rows(), (Lines{"", "x", ""}));
    Press(DeleteLineButton);
    EXPECT_EQ(Rows(), (Lines{"", "x", ""}));
    // Both empty lines are gone from the template, although the list still shows them until the
    // template is chosen again.
    EXPECT_EQ(LinesOf(t1 + 1), Lines{"x"});
    EXPECT_EQ(FileOf("T1"), "x\r\n");
    EXPECT_EQ(FileOf("T2"), "y");
  });
}

// A deletion works by the line's text, so every equal line leaves the template and the file, while
// only the focused row leaves the list. The list can therefore show a row that the template no
// longer has, and the later steps check which of the two each action follows.
TEST_F(EditorTest, EqualLinesGoTogetherAndTheFileFollowsTheTemplateNotTheStaleRow) {
  const std::string a = "\\Mir200\\A";
  Start({{"T", a + "\r\nB\r\n" + a}});
  InEditor([&] {
    Choose(0);
    EXPECT_EQ(Rows(), (Lines{a, "B", a}));
    FocusRow(0);  // A
    Press(DeleteLineButton);
    EXPECT_EQ(Rows(), (Lines{"B", a}));  // the other A stays shown
    EXPECT_EQ(LinesOf(1), Lines{"B"});
    EXPECT_EQ(FileOf("T"), "B\r\n");

    // The shown row still counts as a duplicate...
    AddLineFrom("D:\\S\\Mir200\\A");
    EXPECT_EQ(Messages(), std::vector<Message>{Error("合区文本已存在")});
    // ...but a new line does not bring the deleted A back into the file.
    AddLineFrom("D:\\S\\Mir200\\C");
    EXPECT_EQ(Rows(), (Lines{"B", a, "\\Mir200\\C"}));
    EXPECT_EQ(LinesOf(1), (Lines{"B", "\\Mir200\\C"}));
    // The file already ended with a line break after the deletion, so the new line follows without
    // an extra one.
    EXPECT_EQ(FileOf("T"), "B\r\n\\Mir200\\C");
    // Choosing the template fills the list from memory again, which removes the stale row.
    Choose(0);
    EXPECT_EQ(Rows(), (Lines{"B", "\\Mir200\\C"}));
  });
}

TEST_F(EditorTest, DeletingTheShownTemplateMovesTheLaterOnesForward) {
  Start({{"Old", "o"}});
  InEditor([&] {
    for (const char* name : {"X", "Y", "Z"}) AddTemplateNamed(name);
    // Gives Z a line of its own, so that it can be recognised after it has moved.
    AddLineFrom("D:\\S\\Mir200\\z.txt");  // Z is shown
    ASSERT_EQ(Items(TemplateCombo), (Lines{"Old", "X", "Y", "Z"}));
    Choose(2);  // Y
    // Drops the messages of the three additions, leaving only the one for the deletion.
    prompts.messages.clear();
    Press(DeleteTemplateButton);
    EXPECT_EQ(Messages(), std::vector<Message>{kDeleted});
    EXPECT_EQ(Items(EditorTemplateCombo), (Lines{"Old", "X", "Z"}));
    EXPECT_EQ(Items(TemplateCombo), (Lines{"Old", "X", "Z"}));
    EXPECT_EQ(TemplateNames(), (Lines{"Old", "X", "Z"}));
    EXPECT_EQ(ConfigEntries(), (Lines{"Old.mm", "X.mm", "Z.mm"}));
    EXPECT_EQ(Rows(), Lines{});
    EXPECT_EQ(ButtonStates(), kNothingShown);
    // Position 3 was Y and now belongs to Z. The number stays, though the editor shows no
    // template.
    EXPECT_EQ(SelectedTemplate, 3);
    EXPECT_EQ(LinesOf(3), Lines{"\\Mir200\\z.txt"});  // Z moved forward with its lines

    Choose(2);  // Z, now third
    EXPECT_EQ(SelectedTemplate, 3);
    EXPECT_EQ(Rows(), Lines{"\\Mir200\\z.txt"});
    Press(DeleteTemplateButton);
    Choose(0);  // a loaded template goes the same way
    Press(DeleteTemplateButton);
    // X is left from the four: Y, Z and the loaded Old were deleted in turn.
    EXPECT_EQ(Items(EditorTemplateCombo), Lines{"X"});
    EXPECT_EQ(Items(TemplateCombo), Lines{"X"});
    EXPECT_EQ(ConfigEntries(), Lines{"X.mm"});
  });
  Restart();
  // The deleted templates do not return at the next start, because their files are gone too.
  EXPECT_EQ(TemplateNames(), Lines{"X"});
  EXPECT_EQ(Items(TemplateCombo), Lines{"X"});
}

}  // namespace
}  // namespace kvt
