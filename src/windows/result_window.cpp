// ResultWindow: its controls and the handlers that show and save the merge result.
#include <array>

#include "app/globals.h"
#include "platform/controls.h"
#include "platform/file_names.h"
#include "platform/gbk_text.h"
#include "platform/system.h"
#include "windows/handlers.h"
#include "windows/ids.h"

namespace kvt {
namespace {

using ui::Kind;

// clang-format off
const std::array kChangeColumns{
    ui::ListColumn{"主区", 140, false}, ui::ListColumn{"副区", 140, false}, ui::ListColumn{"Hum", 40, true},
    ui::ListColumn{"Mir", 40, true},    ui::ListColumn{"Hero", 40, true},   ui::ListColumn{"Id", 40, true},
};
// clang-format on

// clang-format off
const std::array kResultControls{
    ui::ControlSpec{.id = DbChangesGroup.id, .kind = Kind::GroupBox, .x = 0, .y = 0, .w = 472, .h = 152,
                    .text = "数据库变化"},
    ui::ControlSpec{.id = DbChangesList.id, .kind = Kind::ListView, .parent = DbChangesGroup.id, .x = 1, .y = 14,
                    .w = 464, .h = 135, .listColumns = kChangeColumns, .fullRowSelect = true},
    ui::ControlSpec{.id = DupIdsGroup.id, .kind = Kind::GroupBox, .x = 0, .y = 152, .w = 150, .h = 230,
                    .text = "重名ID"},
    ui::ControlSpec{.id = DupCharsGroup.id, .kind = Kind::GroupBox, .x = 158, .y = 152, .w = 150, .h = 230,
                    .text = "重名人物"},
    ui::ControlSpec{.id = DupGuildsGroup.id, .kind = Kind::GroupBox, .x = 320, .y = 152, .w = 150, .h = 230,
                    .text = "重名行会"},
    ui::ControlSpec{.id = DupIdsEdit.id, .kind = Kind::Edit, .parent = DupIdsGroup.id, .x = 6, .y = 15, .w = 136,
                    .h = 208, .multiline = true},
    ui::ControlSpec{.id = DupCharsEdit.id, .kind = Kind::Edit, .parent = DupCharsGroup.id, .x = 6, .y = 15,
                    .w = 136, .h = 208, .multiline = true},
    ui::ControlSpec{.id = DupGuildsEdit.id, .kind = Kind::Edit, .parent = DupGuildsGroup.id, .x = 6, .y = 15,
                    .w = 136, .h = 208, .multiline = true},
    ui::ControlSpec{.id = SaveResultButton.id, .kind = Kind::Button, .x = 132, .y = 392, .w = 208, .h = 25,
                    .text = "保存合区结果"},
};
// clang-format on

const char kArrow[] = "  →  ";
// A zone line already ends its own line, so these three line ends leave three blank lines after
// the last zone.
const char kLogBreak[] = "\r\n\r\n\r\n";

// For main zone A and a zone B with hum 5, mir 4, hero 1 and id 3 the line reads "A  →  B  →
// Hum:5 Mir:4 Hero:1 Id:3", with its line end included.
std::string ZoneLine(const std::string& mainZone, const ZoneResult& zone) {
  return mainZone + kArrow + zone.name + kArrow + "Hum:" + gbk::FromInteger(zone.hum) +
         " Mir:" + gbk::FromInteger(zone.mir) + " Hero:" + gbk::FromInteger(zone.hero) +
         " Id:" + gbk::FromInteger(zone.id) + "\r\n";
}

}  // namespace

const ui::WindowSpec kResultWindowSpec{ResultWindow, "合区结果", 478, 455, kResultControls};

// The report is built here, from the result itself, so that what the operator types into
// the boxes afterwards never reaches it.
void ShowMergeResult() {
  // The pointer is followed unchecked, here and in SaveMergeReport, so a merge result must be in
  // place before this window is opened.
  const MergeResult& result = *CurrentMergeResult;
  for (const ZoneResult& zone : result.zones) {
    // The cells are addressed through the returned row, so a zone's figures land in the row just
    // made for it, whatever the list held before.
    int row = ui::ListAppend(DbChangesList, result.mainZone);
    ui::ListSetCell(DbChangesList, row, 0, result.mainZone);
    ui::ListSetCell(DbChangesList, row, 1, zone.name);
    ui::ListSetCell(DbChangesList, row, 2, gbk::FromInteger(zone.hum));
    ui::ListSetCell(DbChangesList, row, 3, gbk::FromInteger(zone.mir));
    ui::ListSetCell(DbChangesList, row, 4, gbk::FromInteger(zone.hero));
    ui::ListSetCell(DbChangesList, row, 5, gbk::FromInteger(zone.id));
    // One line for each row of the list, in the same order.
    ReportText += ZoneLine(result.mainZone, zone);
  }
  ui::SetText(DupIdsEdit, result.dupIds);
  ui::SetText(DupCharsEdit, result.dupChars);
  ui::SetText(DupGuildsEdit, result.dupGuilds);
  // The order is ids, characters, guilds. The breaks are written for an empty list as well, so a
  // section without entries still leaves its gap.
  ReportText += kLogBreak + result.dupIds + kLogBreak + result.dupChars + kLogBreak + result.dupGuilds;
}

// The zone name is outside text: made into one name component, the report stays in "结果\".
// A failed write is not reported; the operator may press the button again.
void SaveMergeReport() {
  std::string path = ConfigDir + "结果\\" + sys::ArchiveNamePart(CurrentMergeResult->mainZone) + "合区结果.txt";
  sys::WriteWholeFile(path, ReportText);
}

}  // namespace kvt
