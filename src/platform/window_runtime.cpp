// Windows built from templates, their events, dialog mode and the program's end.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <uxtheme.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/grid_control.h"
#include "platform/png_picture.h"
#include "platform/runtime.h"
#include "platform/runtime_internal.h"
#include "platform/system.h"
#include "platform/threads.h"

namespace ui {
namespace {

constexpr char kWindowClass[] = "KvtWindow";
constexpr UINT kInvokeMessage = WM_APP + 1;  // lParam: const std::function<void()>*
constexpr UINT kCloseMessage = WM_APP + 2;   // close from code
constexpr UINT kPostedMessage = WM_APP + 3;  // lParam: std::function<void()>* to delete
constexpr UINT_PTR kRepeatTimer = 1;         // RepeatOnWindowThread

HINSTANCE g_instance = nullptr;
HFONT g_font = nullptr;
std::vector<const WindowSpec*> g_templates;
std::vector<Binding> g_bindings;
std::vector<void (*)()> g_exitRoutines;
// Atomic because workers read it while the ending thread sets it.
std::atomic<bool> g_ending{false};
bool g_loopRunning = false;
// The handle of this window becomes the owner of each dialog that is opened later.
WindowId g_startWindow = 0;
HWND g_postWindow = nullptr;  // message-only window of the GUI thread for PostToThisThread

// Open windows. The list is shared by every thread that owns or addresses a window; a
// record is only ever destroyed by the thread that owns its window.
std::mutex g_openLock;
// Held by pointer, so that a record keeps its address when the vector grows or shrinks. The window
// stores that raw address in its user data, and handlers up the call stack may hold it too.
std::vector<std::unique_ptr<OpenWindow>> g_open;

const WindowSpec* FindTemplate(WindowId id) {
  for (const WindowSpec* spec : g_templates)
    if (spec->id == id) return spec;
  return nullptr;
}

const Binding* FindBinding(WindowId window, int source, Event event) {
  for (const Binding& b : g_bindings)
    if (b.window == window && b.source == source && b.event == event) return &b;
  return nullptr;
}

// Removing the record deletes it, so w must not be used afterwards. Only addresses are compared,
// which makes a second call for the same record harmless.
void Forget(OpenWindow* w) {
  std::lock_guard<std::mutex> lock(g_openLock);
  std::erase_if(g_open, [w](const std::unique_ptr<OpenWindow>& p) { return p.get() == w; });
}

bool AnyWindowOpen() {
  std::lock_guard<std::mutex> lock(g_openLock);
  return !g_open.empty();
}

// Runs a handler; nothing that it throws may cross the window procedure.
template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

// Turns something that happened in a window into a call of its bound handler; source 0 stands for
// the window itself. Nothing is raised while the window is being built, while the program changes
// it quietly or once the program is ending. The handler may close the window and so delete the
// record, which is why w is not touched after the call.
void Raise(OpenWindow* w, int source, Event event, const std::string* text = nullptr) {
  if (w->building || w->quiet > 0 || g_ending) return;
  const Binding* b = FindBinding(w->spec->id, source, event);
  if (!b) return;
  Guarded([&] {
    if (b->handler.action) b->handler.action();
    if (b->handler.dropped && text) b->handler.dropped(*text);
  });
}

bool AskMayClose(OpenWindow* w) {
  // The program's end is under way: no handler runs again, and the end closes everything.
  if (g_ending) return false;
  const Binding* b = FindBinding(w->spec->id, 0, Event::MayClose);
  if (!b || !b->handler.mayClose) return true;
  bool allowed = true;
  Guarded([&] { allowed = b->handler.mayClose(); });
  return allowed;
}

void ReenableOthers(OpenWindow* w) {
  // A window disabled by this dialog may have been destroyed in the meantime, hence the test.
  // Clearing the list makes the second call, from WM_DESTROY, do nothing.
  for (HWND h : w->disabledByThis)
    if (IsWindow(h)) EnableWindow(h, TRUE);
  w->disabledByThis.clear();
}

// Destroys the window; the owner gets the activation back because it is enabled first.
void CloseNow(OpenWindow* w) {
  ReenableOthers(w);
  // WM_DESTROY and WM_NCDESTROY are handled before this returns, and the second deletes the
  // record, so w is gone afterwards. Windows lets only the thread that created a window destroy
  // it, so this must run there.
  DestroyWindow(w->hwnd);
}

bool StillOpen(const OpenWindow* w);

void RequestClose(OpenWindow* w) {
  // A handler that waits with messages handled may see its window closed from code meanwhile.
  if (AskMayClose(w) && StillOpen(w)) CloseNow(w);
}

const ControlSpec* SpecOf(OpenWindow* w, int id) {
  for (const ControlSpec& c : w->spec->controls)
    if (c.id == id) return &c;
  return nullptr;
}

// A drop target has no window. The grid under it receives the files, and the event is raised for
// each drop target that names this grid as its target.
void RaiseDrop(OpenWindow* w, int gridId, const std::string& text) {
  for (const ControlSpec& c : w->spec->controls)
    if (c.kind == Kind::DropTarget && c.target == gridId) Raise(w, c.id, Event::FilesDropped, &text);
}

LRESULT OnNotify(OpenWindow* w, const NMHDR* hdr) {
  const ControlSpec* spec = SpecOf(w, static_cast<int>(hdr->idFrom));
  if (!spec) return 0;
  if (spec->kind == Kind::Grid) {
    if (hdr->code == gridctl::kGridClicked) Raise(w, spec->id, Event::Clicked);
    if (hdr->code == gridctl::kGridDoubleClicked) Raise(w, spec->id, Event::DoubleClicked);
    if (hdr->code == gridctl::kGridFilesDropped)
      RaiseDrop(w, spec->id, *reinterpret_cast<const gridctl::GridDropNotify*>(hdr)->text);
  } else if (spec->kind == Kind::ListView && hdr->code == LVN_ITEMCHANGED) {
    auto* change = reinterpret_cast<const NMLISTVIEW*>(hdr);
    bool gainedFocus =
        (change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_FOCUSED) && !(change->uOldState & LVIS_FOCUSED);
    if (gainedFocus) Raise(w, spec->id, Event::ItemFocused);
  }
  return 0;
}

void OnCommand(OpenWindow* w, WPARAM wp, LPARAM lp) {
  int id = LOWORD(wp);
  int code = HIWORD(wp);
  // A command from a control carries its window handle in lp; zero means that no control sent it.
  if (lp == 0) {
    // IsDialogMessage turns Esc into IDCANCEL; Enter (IDOK) does nothing.
    if (id == IDCANCEL) RequestClose(w);
    return;
  }
  const ControlSpec* spec = SpecOf(w, id);
  if (!spec) return;
  switch (spec->kind) {
    case Kind::Button:
    case Kind::PictureButton:
    case Kind::Check:
      // Messages sent by other programs can click a disabled button; the operator cannot.
      if (code == BN_CLICKED && IsWindowEnabled(reinterpret_cast<HWND>(lp))) Raise(w, id, Event::Clicked);
      break;
    case Kind::ListCombo:
    case Kind::EditableCombo:
      // CBN_SELENDOK marks a complete choice, by the mouse in the dropped list or by the keys
      // on the closed box; CBN_SELCHANGE also comes while the operator is still browsing.
      if (code == CBN_SELENDOK) Raise(w, id, Event::ItemSelected);
      break;
    default:
      break;
  }
}

// The control of the template that a child window belongs to: the text field of an
// editable combo is a child of the combo, with an id of its own.
const ControlSpec* SpecOfChild(OpenWindow* w, HWND child) {
  if (const ControlSpec* spec = SpecOf(w, GetDlgCtrlID(child)); spec && w->ControlHandle(spec->id) == child)
    return spec;
  HWND parent = GetParent(child);
  const ControlSpec* spec = parent ? SpecOf(w, GetDlgCtrlID(parent)) : nullptr;
  return spec && w->ControlHandle(spec->id) == parent ? spec : nullptr;
}

LRESULT OnControlColour(OpenWindow* w, HDC dc, HWND control) {
  const ControlSpec* spec = SpecOfChild(w, control);
  bool isEdit = spec && (spec->kind == Kind::Edit || spec->kind == Kind::EditableCombo);
  if (spec && spec->textColour != kSystemColour) SetTextColor(dc, spec->textColour);
  if (isEdit) {
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
  }
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* w = reinterpret_cast<OpenWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!w) return DefWindowProcA(hwnd, msg, wp, lp);
  try {
    switch (msg) {
      case WM_COMMAND:
        OnCommand(w, wp, lp);
        return 0;
      case WM_NOTIFY:
        return OnNotify(w, reinterpret_cast<NMHDR*>(lp));
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORSTATIC:
        return OnControlColour(w, reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
      case WM_CLOSE:
        RequestClose(w);
        return 0;
      case WM_QUERYENDSESSION:
        // A window that may close does close, as with its close box.
        if (!AskMayClose(w)) return FALSE;
        if (StillOpen(w)) CloseNow(w);
        return TRUE;
      case WM_HELP:
        return TRUE;
      case kInvokeMessage:
        if (!g_ending) Guarded([&] { (*reinterpret_cast<const std::function<void()>*>(lp))(); });
        return 1;
      case kCloseMessage:
        CloseNow(w);
        return 0;
      case WM_TIMER:
        if (wp != kRepeatTimer) break;
        // A copy: the routine may replace or stop itself.
        if (!g_ending && w->repeating) Guarded(std::function<void()>(w->repeating));
        return 0;
      case WM_DESTROY:
        ReenableOthers(w);
        return 0;
      case WM_NCDESTROY: {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        Forget(w);
        if (g_loopRunning && !AnyWindowOpen()) PostQuitMessage(0);
        return DefWindowProcA(hwnd, msg, wp, lp);
      }
      default:
        break;
    }
  } catch (...) {
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT CALLBACK PostWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kPostedMessage) {
    // Takes ownership first, so that the function is deleted even when the program is ending and
    // it is not run.
    std::unique_ptr<std::function<void()>> f(reinterpret_cast<std::function<void()>*>(lp));
    if (!g_ending) Guarded(*f);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// Group boxes hold controls of their own, so what those controls tell their parent goes on
// to the top-level window, where the events are raised.
LRESULT CALLBACK GroupBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  switch (msg) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
      return SendMessageA(GetAncestor(hwnd, GA_ROOT), msg, wp, lp);
    case WM_CLOSE:
      // A multi-line edit asks its parent to close on Esc; the parent is the window, not
      // the group box that holds the edit.
      return SendMessageA(GetAncestor(hwnd, GA_ROOT), msg, wp, lp);
    case WM_ERASEBKGND: {
      // A group box draws only its frame; with the window clipping its children, nothing
      // else would paint the space between the controls it holds.
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    default:
      return DefSubclassProc(hwnd, msg, wp, lp);
  }
}

// A multi-line edit asks for every key, Esc and Tab too; in this program's windows those two
// close the window and move to the next control, as in every other control.
LRESULT CALLBACK MultiLineEditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  if (msg == WM_GETDLGCODE) {
    LRESULT code = DefSubclassProc(hwnd, msg, wp, lp);
    const auto* key = reinterpret_cast<const MSG*>(lp);
    if (key && key->message == WM_KEYDOWN && (key->wParam == VK_ESCAPE || key->wParam == VK_TAB))
      code &= ~(DLGC_WANTALLKEYS | DLGC_WANTMESSAGE | DLGC_WANTTAB);
    return code;
  }
  return DefSubclassProc(hwnd, msg, wp, lp);
}

// The group is looked up among the controls made so far, so a group box must come before its
// members in the template. Otherwise the control lands on the top-level window, and its x and y
// count from there.
HWND ParentOf(OpenWindow* w, const ControlSpec& c) {
  if (c.parent == 0) return w->hwnd;
  HWND group = w->ControlHandle(c.parent);
  return group ? group : w->hwnd;
}

HWND Make(OpenWindow* w, const ControlSpec& c, DWORD exStyle, const char* cls, DWORD style, int height) {
  // Siblings clip each other, so that a control lying over another stays drawn above it.
  HWND h = CreateWindowExA(exStyle, cls, c.text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, c.x, c.y, c.w, height,
                           ParentOf(w, c), reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), g_instance, nullptr);
  if (h) SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(g_font), FALSE);
  return h;
}

HWND MakeEdit(OpenWindow* w, const ControlSpec& c) {
  DWORD style = WS_TABSTOP | (c.centred ? ES_CENTER : ES_LEFT);
  style |= c.multiline ? (ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL) : ES_AUTOHSCROLL;
  HWND edit = Make(w, c, WS_EX_CLIENTEDGE, "EDIT", style, c.h);
  if (edit && c.multiline) SetWindowSubclass(edit, MultiLineEditProc, 1, 0);
  if (edit && c.spinner) {
    HWND spin =
        CreateWindowExA(0, UPDOWN_CLASSA, "",
                        WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0,
                        0, 0, 0, ParentOf(w, c), nullptr, g_instance, nullptr);
    SendMessageA(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    SendMessageA(spin, UDM_SETRANGE32, c.spinMin, c.spinMax);
    w->spinners.push_back({c.id, spin});
  }
  return edit;
}

HWND MakeListView(OpenWindow* w, const ControlSpec& c) {
  HWND h = Make(w, c, WS_EX_CLIENTEDGE, WC_LISTVIEWA, WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER, c.h);
  if (!h) return h;
  DWORD ex = LVS_EX_GRIDLINES | (c.fullRowSelect ? LVS_EX_FULLROWSELECT : 0);
  SendMessageA(h, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
  int index = 0;
  for (const ListColumn& col : c.listColumns) {
    LVCOLUMNA lvc{};
    lvc.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    lvc.fmt = col.centred ? LVCFMT_CENTER : LVCFMT_LEFT;
    lvc.cx = col.width;
    lvc.pszText = const_cast<char*>(col.title);
    SendMessageA(h, LVM_INSERTCOLUMNA, index++, reinterpret_cast<LPARAM>(&lvc));
  }
  return h;
}

HWND MakePictureButton(OpenWindow* w, const ControlSpec& c) {
  HWND h = Make(w, c, 0, "BUTTON", WS_TABSTOP | BS_PUSHBUTTON | BS_BITMAP | BS_CENTER | BS_VCENTER, c.h);
  // The picture is blended onto the button face colour, as the 24-bit bitmap has no transparency
  // of its own.
  HBITMAP picture = LoadPngPicture(c.pictureResource, GetSysColor(COLOR_BTNFACE));
  if (h && picture) {
    SendMessageA(h, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
    // A button does not own its image, so the record keeps the bitmap. The record is deleted in
    // WM_NCDESTROY, when the child windows have already been destroyed.
    w->bitmaps.emplace_back(picture);
  }
  return h;
}

HWND MakeControl(OpenWindow* w, const ControlSpec& c) {
  switch (c.kind) {
    case Kind::GroupBox: {
      HWND h = Make(w, c, WS_EX_CONTROLPARENT, "BUTTON", BS_GROUPBOX | WS_CLIPCHILDREN, c.h);
      if (h) SetWindowSubclass(h, GroupBoxProc, 1, 0);
      return h;
    }
    case Kind::Grid: {
      HWND h = CreateWindowExA(WS_EX_CLIENTEDGE, gridctl::kGridClass, "",
                               WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VSCROLL, c.x, c.y, c.w, c.h,
                               ParentOf(w, c), reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), g_instance,
                               const_cast<grid::Layout*>(c.grid));
      if (h) SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(g_font), FALSE);
      return h;
    }
    case Kind::Button:
      return Make(w, c, 0, "BUTTON", WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER, c.h);
    case Kind::PictureButton:
      return MakePictureButton(w, c);
    case Kind::Check: {
      HWND h = Make(w, c, 0, "BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX | BS_VCENTER, c.h);
      // A themed check box draws its text in the theme's colour, whatever WM_CTLCOLORSTATIC says.
      if (h && c.textColour != kSystemColour) SetWindowTheme(h, L"", L"");
      return h;
    }
    case Kind::Label:
      return Make(w, c, 0, "STATIC", SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, c.h);
    case Kind::Edit:
      return MakeEdit(w, c);
    case Kind::EditableCombo:
      return Make(w, c, 0, "COMBOBOX", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                  c.dropHeight ? c.dropHeight : c.h);
    case Kind::ListCombo:
      return Make(w, c, 0, "COMBOBOX", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, c.dropHeight ? c.dropHeight : c.h);
    case Kind::ListView:
      return MakeListView(w, c);
    case Kind::Progress: {
      HWND h = Make(w, c, WS_EX_STATICEDGE, PROGRESS_CLASSA, 0, c.h);
      // A visual style draws every bar smooth; without one it is drawn in segments.
      if (h) SetWindowTheme(h, L"", L"");
      if (h) SendMessageA(h, PBM_SETRANGE32, 0, 100);
      return h;
    }
    case Kind::DropTarget:
    case Kind::FileDialog:
    case Kind::Zipper:
      return nullptr;  // invisible: no window of their own
  }
  return nullptr;
}

// Controls that lie over an earlier one are moved just above it, so that they are drawn
// above it and take the mouse there.
void RaiseOverlappingControls(OpenWindow* w) {
  for (const ControlSpec& c : w->spec->controls) {
    if (!c.above) continue;
    HWND h = w->ControlHandle(c.id);
    HWND below = w->ControlHandle(c.above);
    if (!h || !below) continue;
    // SetWindowPos puts a window directly below the one it names, so the neighbour above the lower
    // control is named. With the order A, B and h to go over B, h is placed after A, which gives
    // A, h, B. When nothing lies above B, h goes to the top.
    HWND prev = GetWindow(below, GW_HWNDPREV);
    SetWindowPos(h, prev ? prev : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The arrows are a sibling window of their own and would stay behind, so they are placed right
    // below their edit.
    for (const auto& [editId, spin] : w->spinners)
      if (editId == c.id) SetWindowPos(spin, h, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

// Runs while the window still counts as being built, so setting a check mark or disabling a
// control raises no event.
void ApplyStartingState(OpenWindow* w) {
  for (const ControlSpec& c : w->spec->controls) {
    HWND h = w->ControlHandle(c.id);
    if (!h) continue;
    if (c.checked) SendMessageA(h, BM_SETCHECK, BST_CHECKED, 0);
    if (c.disabled) EnableWindow(h, FALSE);
  }
}

// Builds the window and its controls and raises its created event; the window is not shown.
OpenWindow* Build(const WindowSpec& spec, HWND owner) {
  auto record = std::make_unique<OpenWindow>();
  OpenWindow* w = record.get();
  w->spec = &spec;
  w->thread = GetCurrentThreadId();
  {
    std::lock_guard<std::mutex> lock(g_openLock);
    g_open.push_back(std::move(record));
  }
  int x = (GetSystemMetrics(SM_CXSCREEN) - spec.width) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - spec.height) / 2;
  HWND hwnd = CreateWindowExA(WS_EX_CONTROLPARENT, kWindowClass, spec.caption,
                              WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, x, y, spec.width, spec.height,
                              owner, nullptr, g_instance, w);
  if (!hwnd) {
    Forget(w);
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(g_openLock);
    w->hwnd = hwnd;
  }
  for (const ControlSpec& c : spec.controls) {
    HWND h = MakeControl(w, c);
    std::lock_guard<std::mutex> lock(g_openLock);
    w->controls.push_back({c.id, h});
  }
  RaiseOverlappingControls(w);
  ApplyStartingState(w);
  w->building = false;
  Raise(w, 0, Event::Created);
  return w;
}

void Show(OpenWindow* w) {
  ShowWindow(w->hwnd, SW_SHOW);
  SetForegroundWindow(w->hwnd);
  // The focus goes to the first control that takes it, as in a dialog.
  HWND first = GetNextDlgTabItem(w->hwnd, nullptr, FALSE);
  if (first) SetFocus(first);
}

// One message of an event loop: keyboard navigation and Esc as in a dialog.
void Dispatch(MSG& msg) {
  // Messages for the thread itself have no window and therefore no root; they go straight to the
  // normal dispatch.
  HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  char cls[32] = {};
  if (root) GetClassNameA(root, cls, sizeof cls);
  // IsDialogMessageA dispatches what it accepts, so going on would handle the message twice. It is
  // asked only for windows of this class, so that others keep their own keys.
  if (root && lstrcmpA(cls, kWindowClass) == 0 && IsDialogMessageA(root, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
}

// Windows of the program that other threads own are closed from code: once the program is
// ending their may-close handlers no longer run, so a plain close request would do nothing.
void CloseWindowsOfOtherThreads() {
  std::lock_guard<std::mutex> lock(g_openLock);
  for (const auto& w : g_open)
    if (w->hwnd && w->thread != GetCurrentThreadId()) PostMessageA(w->hwnd, kCloseMessage, 0, 0);
}

// Only compares addresses and never reads through w, so it may be asked about a record that has
// been deleted.
bool StillOpen(const OpenWindow* w) {
  std::lock_guard<std::mutex> lock(g_openLock);
  return std::any_of(g_open.begin(), g_open.end(), [w](const auto& p) { return p.get() == w; });
}

}  // namespace

HWND OpenWindow::ControlHandle(int id) const {
  for (const auto& [cid, h] : controls)
    if (cid == id) return h;
  return nullptr;
}

HWND PromptOwner() {
  const DWORD thread = GetCurrentThreadId();
  HWND active = GetActiveWindow();
  HWND topEnabled = nullptr;
  std::lock_guard<std::mutex> lock(g_openLock);
  for (const auto& w : g_open) {
    if (w->thread != thread || !w->hwnd || !IsWindowEnabled(w->hwnd)) continue;
    if (w->hwnd == active) return active;
    topEnabled = w->hwnd;  // the latest opened: a dialog disables the ones before it
  }
  return topEnabled;
}

OpenWindow* FindOpenWindow(WindowId id) {
  std::lock_guard<std::mutex> lock(g_openLock);
  // A record without a handle is still being created and does not count as open.
  for (const auto& w : g_open)
    if (w->spec->id == id && w->hwnd) return w.get();
  return nullptr;
}

void WithQuietWindow(WindowId id, const std::function<void()>& f) {
  OpenWindow* w = FindOpenWindow(id);
  // A counter and not a flag, so that quiet calls can nest: the inner one takes 2 back to 1 and
  // the events stay held back.
  if (w) w->quiet++;
  f();
  // The function may have closed the window and deleted the record, so this is tested before the
  // count goes down. With no window open, f has still run.
  if (w && StillOpen(w)) w->quiet--;
}

const ControlSpec* ControlSpecOf(Control c) {
  // Searches the templates and not the open windows, so it also answers for a closed window and
  // for kinds without a window, such as a file dialog.
  const WindowSpec* spec = FindTemplate(c.window);
  if (!spec) return nullptr;
  for (const ControlSpec& cs : spec->controls)
    if (cs.id == c.id) return &cs;
  return nullptr;
}

void PlatformStartup() {
  g_instance = GetModuleHandleA(nullptr);
  // The shell's folder browser needs COM in a single-threaded apartment on its thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  SetCurrentDirectoryA(sys::AsCurrentFolder(sys::ProgramFolder()).c_str());
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&icc);
  g_font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));

  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = g_instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hIcon = LoadIconA(g_instance, MAKEINTRESOURCEA(1));
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = kWindowClass;
  RegisterClassExA(&wc);
  gridctl::RegisterGridClass(g_instance);

  if (!g_postWindow) {
    WNDCLASSEXA pc{};
    pc.cbSize = sizeof pc;
    pc.lpfnWndProc = PostWindowProc;
    pc.hInstance = g_instance;
    pc.lpszClassName = "KvtPostWindow";
    RegisterClassExA(&pc);
    g_postWindow = CreateWindowExA(0, pc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, g_instance, nullptr);
  }
}

void RegisterTemplates(std::span<const WindowSpec* const> windows) {
  // Copies only the pointers. Open windows refer to the templates throughout, so the templates
  // must outlive them.
  g_templates.assign(windows.begin(), windows.end());
}

void RegisterBindings(std::span<const Binding> bindings) { g_bindings.assign(bindings.begin(), bindings.end()); }

bool LoadStartWindow(WindowId id) {
  const WindowSpec* spec = FindTemplate(id);
  if (!spec) return false;
  // Set before building, so that a dialog opened from the created event already finds its owner.
  g_startWindow = id;
  OpenWindow* w = Build(*spec, nullptr);
  if (!w) return false;
  Show(w);
  return true;
}

void RunEventLoop() {
  // Allows WM_NCDESTROY to post the quit message when the last window goes. Before the loop runs
  // no quit is posted; the loop then sees the empty list and does not wait at all.
  g_loopRunning = true;
  MSG msg;
  while (AnyWindowOpen() && GetMessageA(&msg, nullptr, 0, 0) > 0) Dispatch(msg);
  g_loopRunning = false;
}

void OpenDialog(WindowId id) {
  if (HWND open = WindowHandle(id)) {
    if (IsIconic(open)) ShowWindow(open, SW_RESTORE);
    SetForegroundWindow(open);
    return;
  }
  const WindowSpec* spec = FindTemplate(id);
  if (!spec) return;
  std::vector<HWND> others;
  {
    std::lock_guard<std::mutex> lock(g_openLock);
    for (const auto& w : g_open)
      if (w->hwnd) others.push_back(w->hwnd);
  }
  // A dialog of a worker thread has no owner: an owner on another thread would tie the two
  // threads' input together.
  HWND start = WindowHandle(g_startWindow);
  HWND owner = start && GetWindowThreadProcessId(start, nullptr) == GetCurrentThreadId() ? start : nullptr;
  OpenWindow* w = Build(*spec, owner);
  if (!w) return;
  for (HWND h : others)
    if (IsWindow(h) && IsWindowEnabled(h)) {
      EnableWindow(h, FALSE);
      w->disabledByThis.push_back(h);
    }
  Show(w);
  MSG msg;
  while (StillOpen(w)) {
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0) break;
    Dispatch(msg);
  }
}

void CloseFromCode(WindowId id) {
  // Posting makes the close happen on the window's own thread, outside any handler running there
  // until that handler returns or handles messages.
  if (HWND h = WindowHandle(id)) PostMessageA(h, kCloseMessage, 0, 0);
}

bool IsOpen(WindowId id) { return FindOpenWindow(id) != nullptr; }

HWND WindowHandle(WindowId id) {
  OpenWindow* w = FindOpenWindow(id);
  return w ? w->hwnd : nullptr;
}

void ProcessPendingEvents() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Posted again for the loop further up the stack, which would otherwise never learn of the
      // quit.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    Dispatch(msg);
  }
}

bool RunOnWindowThread(WindowId id, const std::function<void()>& f) {
  HWND hwnd = nullptr;
  DWORD thread = 0;
  {
    // The handle and the thread are copied and the lock is released before the send. The function
    // may need the lock on the other thread, and holding it here would block both.
    std::lock_guard<std::mutex> lock(g_openLock);
    for (const auto& w : g_open)
      if (w->spec->id == id && w->hwnd) {
        hwnd = w->hwnd;
        thread = w->thread;
      }
  }
  if (!hwnd) return false;
  // On the window's own thread the call is direct, so what f throws reaches the caller; across
  // threads Guarded swallows it.
  if (thread == GetCurrentThreadId()) {
    f();
    return true;
  }
  if (g_ending) return false;
  // A window destroyed meanwhile makes SendMessage fail at once; the owner thread answers
  // sent messages in every wait of its own, so the caller cannot hang on it.
  return SendMessageA(hwnd, kInvokeMessage, 0, reinterpret_cast<LPARAM>(&f)) == 1;
}

void PostToThisThread(std::function<void()> f) {
  // The caller goes on at once, so the function needs a copy on the heap. PostWindowProc deletes
  // it, or this function does when the post fails.
  auto* heap = new std::function<void()>(std::move(f));
  if (!PostMessageA(g_postWindow, kPostedMessage, 0, reinterpret_cast<LPARAM>(heap))) delete heap;
}

bool RepeatOnWindowThread(WindowId id, UINT milliseconds, std::function<void()> tick) {
  OpenWindow* w = FindOpenWindow(id);
  if (!w || w->thread != GetCurrentThreadId() || !SetTimer(w->hwnd, kRepeatTimer, milliseconds, nullptr)) return false;
  w->repeating = std::move(tick);
  return true;
}

void StopRepeating(WindowId id) {
  OpenWindow* w = FindOpenWindow(id);
  if (!w || w->thread != GetCurrentThreadId()) return;
  KillTimer(w->hwnd, kRepeatTimer);
  w->repeating = nullptr;
}

void RegisterExitRoutine(void (*routine)()) { g_exitRoutines.push_back(routine); }

bool ProgramEnding() { return g_ending; }

void EndProgram(int code) {
  g_ending = true;
  // A worker may be waiting in a dialog of its own or in a message box.
  CloseWindowsOfOtherThreads();
  CloseWorkerWindows();
  // Shared records are released only when no worker can still reach them; a worker that
  // does not stop in time ends with the process, and the records with it.
  if (WaitForAllWorkers(5000))
    for (auto routine : g_exitRoutines) Guarded(routine);
  ExitProcess(static_cast<UINT>(code));
}

HWND ControlWindow(Control c) {
  // ControlHandle takes no lock itself, so it is called under this one, while Build may still be
  // adding controls on another thread.
  std::lock_guard<std::mutex> lock(g_openLock);
  for (const auto& w : g_open)
    if (w->spec->id == c.window && w->hwnd) return w->ControlHandle(c.id);
  return nullptr;
}

}  // namespace ui
