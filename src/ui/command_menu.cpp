/*
 * Runs the command list screen as a small state machine that Control advances. Open and SetChara
 * choose a character; a new one starts a picture load, in which PictureStep fills the texture set
 * not in use and then goes to input, or to closed if the menu was closed meanwhile. InputStep
 * turns pad buttons and pointer clicks into page, character and exit changes. The list widget,
 * setup screen and quest are reached through a hook table, and each of them may be absent.
 */
#include "ui/command_menu.h"

#include <cstdio>
#include <cstring>

#include "asset/asset_directory.h"
#include "asset/load_queue.h"
#include "graphics/bitmap_font.h"
#include "input/input.h"
#include "sound/sound_layer.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"
#include "ui/page_widgets.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"
#include "ui/ui_text_utils.h"

namespace {

const CommandMenuHooks kNoHooks{};
const CommandMenuHooks* g_hooks = &kNoHooks;
CommandMenu g_menu;

constexpr int kRectScreen = 6;
// The pointer's clicks on these rectangles count as the buttons beside them.
const char* const kClickRects[] = {"cmd_arrow_u",   "cmd_arrow_d", "chara_arrow_l",
                                   "chara_arrow_r", "base_btn_l",  "base_btn_r"};
constexpr std::uint32_t kClickButtons[] = {CommandMenu::kUp,    CommandMenu::kDown, CommandMenu::kLeft,
                                           CommandMenu::kRight, CommandMenu::kL1,   CommandMenu::kR1};
// The index HitOnClick gives is used directly in kClickButtons, so both tables must keep the same
// length and order.
static_assert(sizeof kClickRects / sizeof kClickRects[0] == sizeof kClickButtons / sizeof kClickButtons[0]);

CommandListUi* List() { return g_hooks->commandList ? g_hooks->commandList() : nullptr; }
int SetupChara() { return g_hooks->currentChara ? g_hooks->currentChara() : -1; }

template <typename F>
void Call(F f) {
  if (f) f();
}

// Copies at most size - 1 bytes, never splitting a double-byte character.
void CopyWhole(char* out, std::size_t size, const char* a, const char* b) {
  // size must be at least 1. With size 64 and 62 bytes written, a double-byte character would need
  // 64 where 63 are allowed, so copying ends there and the rest, b included, is dropped.
  std::size_t n = 0;
  for (const char* s : {a, b}) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s ? s : ""); *p;) {
      const std::size_t len = IsLeadByte(*p) && p[1] ? 2 : 1;
      if (n + len > size - 1) {
        out[n] = '\0';
        return;
      }
      std::memcpy(out + n, p, len);
      n += len;
      p += len;
    }
  }
  out[n] = '\0';
}

}  // namespace

const CommandMenuHooks* SetCommandMenuHooks(const CommandMenuHooks* hooks) {
  // The internal empty table is reported as null, so a caller can pass the result back later to
  // restore it.
  const CommandMenuHooks* previous = g_hooks == &kNoHooks ? nullptr : g_hooks;
  g_hooks = hooks ? hooks : &kNoHooks;
  return previous;
}

void CommandMenu::Init() {
  if (CommandListUi* list = List()) {
    list->Init();
    list->SetPageArrows(nullptr);
  }
  for (CCursorUDUi& c : cursors_) c.Init();
  open_ = false;
  state_ = kClosed;
  page_ = 0;
  exitFlag_ = false;
  inQuest_ = false;
  chara_ = -1;
  picturePath_[0] = '\0';
  helpText_[0] = '\0';
  pictureStep_ = 0;
  currentSet_ = previousSet_ = 0;
  waitFrames_ = 0;
  savedLock_ = -1;
}

void CommandMenu::Release() {
  // A picture load still queued or running must not fill a released set.
  for (CTexture& s : sets_) CancelLoadRequestsFor(&s);
  if (CommandListUi* list = List()) {
    // The list must let go of the pictures before the sets it points at are released below.
    list->SetCommandTex(chara_, nullptr);
    list->Release();
  }
  for (CCursorUDUi& c : cursors_) c.Release();
  for (CTexture& s : sets_) s.Release();
  currentSet_ = 0;
  if (state_ == kLoadingPictures) {
    state_ = kClosed;
    pictureStep_ = 0;
  }
}

void CommandMenu::Load() {
  if (CommandListUi* list = List()) list->Build();
  const CatSlot* common = GetCommonUiAsset();
  for (CCursorUDUi& c : cursors_) c.Load(common, "CUR_LENGTH");
}

bool CommandMenu::Open(int chara, bool inQuest) {
  inQuest_ = inQuest;
  // Pictures still loading from before a close keep their step: the load
  // ends in the set it was given and the menu takes input after it.
  if (state_ != kLoadingPictures) state_ = inQuest ? kInput : kOpening;
  SetChara(chara);
  if (CommandListUi* list = List()) list->PlayLoop();
  open_ = true;
  cursors_[0].PlayMotion(0, 1, 1.0f, -1);
  cursors_[1].PlayMotion(0, 6, 1.0f, -1);
  // Close puts this lock state back. -1 means none is saved, so a second Close leaves the lock
  // alone.
  savedLock_ = IsInputLocked() ? 1 : 0;
  SetInputLock(false);
  return true;
}

void CommandMenu::Close() {
  // Pictures still loading finish on later Control calls (the menu then ends
  // closed): leaving them would let the load fill a set nobody waits for.
  if (state_ == kLoadingPictures)
    open_ = false;
  else
    state_ = kClosing;
  if (CommandListUi* list = List()) {
    list->SetPageArrows(nullptr);
    list->SetCommandTex(chara_, nullptr);
  }
  for (CCursorUDUi& c : cursors_) c.SetLayoutVisible(0, false);
  if (savedLock_ >= 0) {
    SetInputLock(savedLock_ != 0);
    savedLock_ = -1;
  }
}

void CommandMenu::SetChara(int chara) {
  CommandListUi* list = List();
  if (list) list->SetCharaNameTex(chara);
  // A different character is not taken during a load: chara_ and the path stay with the load under
  // way. The same character only gets the current set handed to the list again.
  if (chara != chara_ && state_ != kLoadingPictures) {
    chara_ = chara;
    state_ = kLoadingPictures;
    pictureStep_ = 0;
    RequestPictures(chara);
  } else if (chara == chara_ && list) {
    list->SetCommandTex(chara, &sets_[currentSet_]);
  }
}

bool CommandMenu::RequestPictures(int chara) {
  char name[16];
  // Characters from 14 on use a second name series that counts from 0 again: 13 gives COMMAND_n13,
  // 14 gives COMMAND_g00.
  if (chara > 13)
    SprintfBuf16(name, sizeof name, "COMMAND_g%02d", chara - 14);
  else
    SprintfBuf16(name, sizeof name, "COMMAND_n%02d", chara);
  const AssetDirEntry* entry = FindAssetEntryStr("UI_TEX", "TEXTURE", name, nullptr, 0);
  // Without an entry nothing loads: an earlier character's file would show
  // the wrong pictures.
  std::snprintf(picturePath_, sizeof picturePath_, "%s", entry ? entry->fullPath : "");
  return entry != nullptr;
}

void CommandMenu::PictureStep() {
  // The first call clears the list's pictures, switches to the other set and queues the file into
  // it. Later calls only wait, then release the old set.
  if (pictureStep_ == 0) {
    if (CommandListUi* list = List()) list->SetCommandTex(chara_, nullptr);
    previousSet_ = currentSet_;
    CTexture& next = sets_[1 - currentSet_];
    next.Release();
    next.Init();
    waitFrames_ = 0;
    currentSet_ = 1 - currentSet_;
    if (picturePath_[0]) QueueLoadTexture(picturePath_, &next);
    pictureStep_ = 1;
    return;
  }
  ++waitFrames_;
  // Both conditions must hold. The first waiting call counts 1, so with kPictureWaitFrames at 5
  // the wait ends on the fifth at the earliest, even when no file was queued.
  if (!LoaderIdle() || waitFrames_ < kPictureWaitFrames) return;
  pictureStep_ = 0;
  sets_[previousSet_].Release();
  state_ = open_ ? kInput : kClosed;
  if (CommandListUi* list = List()) list->SetCommandTex(chara_, &sets_[currentSet_]);
}

void CommandMenu::InputStep() {
  if (!IsListOpen()) return;
  if (!inQuest_ && g_hooks->isPreviewCharaReady && !g_hooks->isPreviewCharaReady()) return;
  std::uint32_t buttons = g_hooks->padTrigger ? g_hooks->padTrigger() : 0;
  const int click = GetNamedRectTable()->HitOnClick(kRectScreen, kClickRects, sizeof kClickRects / sizeof *kClickRects);
  if (click >= 0) buttons |= kClickButtons[click];
  CommandListUi* list = List();
  CPageYazirusi* arrows = list ? list->GetPageArrows() : nullptr;

  // One button a frame, cancel first.
  if (buttons & kCircle) {
    if (inQuest_) {
      Close();
    } else {
      // open_ stays set, so the menu is still drawn until Close is called and the next Control has
      // run.
      state_ = kClosed;
      exitFlag_ = true;
    }
    PlaySeDecide();
  } else if (!inQuest_ && (buttons & (kR1 | kL1))) {
    const bool right = (buttons & kR1) != 0;
    state_ = kClosed;
    if (arrows) {
      arrows->Flash(!right);
      PlaySeCursor();
    }
    // Both directions end in kClosed and differ only in this flag; R1 wins if both are pressed.
    exitFlag_ = right;
  } else if (!inQuest_ && (buttons & (kRight | kLeft | kTriangle))) {
    if (buttons & kRight)
      Call(g_hooks->nextChara);
    else if (buttons & kLeft)
      Call(g_hooks->prevChara);
    else
      Call(g_hooks->toggleTransform);
    SetChara(SetupChara());
    // A transform can leave the character number unchanged, and SetChara then starts no load, so
    // one is started here in any case.
    pictureStep_ = 0;
    RequestPictures(chara_);
    state_ = kLoadingPictures;
    PlaySeCursor();
  } else if (buttons & (kUp | kDown)) {
    const int old = page_;
    // Adding kPages - 1 steps back without a negative remainder: up from page 0 gives 2 % 3 = 2,
    // down from page 2 gives 3 % 3 = 0.
    page_ = (buttons & kUp) ? (page_ + kPages - 1) % kPages : (page_ + 1) % kPages;
    if (list) list->SetPage(old, page_);
    PlaySeCursor();
  }
}

void CommandMenu::Control() {
  if (!open_) {
    // A load begun before Close is carried to its end here, without input or animation.
    if (state_ == kLoadingPictures) PictureStep();
    return;
  }
  // The local player's character can change while the menu is open; a negative index keeps the
  // current one.
  if (inQuest_ && state_ == kInput && g_hooks->localPlayerChara) {
    const int chara = g_hooks->localPlayerChara();
    if (chara >= 0 && chara != chara_) SetChara(chara);
  }
  CommandListUi* list = List();
  if (list) {
    list->Animate();
    for (int i = 0; i < 2; ++i) {
      Vec4 at;
      if (list->ArrowPos(at, i)) cursors_[i].SetPositionXYZ(at.x, at.y, at.z);
    }
  }
  for (CCursorUDUi& c : cursors_) c.Animate();
  if (state_ == kInput) {
    const int setup = SetupChara();
    const char* name = g_hooks->charaNameText && setup >= 0 ? g_hooks->charaNameText(setup) : nullptr;
    CopyWhole(helpText_, sizeof helpText_, name, HelpTextByName("COMMAND_TEXT_D0", 0));
    GetHelpWinUi()->SetLowerText(helpText_, 940.0f);
  }
  switch (state_) {
    case kOpening: state_ = kInput; break;
    case kInput: InputStep(); break;
    case kLoadingPictures: PictureStep(); break;
    // Close only asks for the end; open_ falls on the next Control call.
    case kClosing:
      open_ = false;
      state_ = kClosed;
      break;
    default: break;
  }
}

void CommandMenu::Update(float dt) {
  if (!open_) return;
  for (CCursorUDUi& c : cursors_) c.Update(dt);
  if (state_ != kLoadingPictures)
    if (CommandListUi* list = List()) list->Update(dt);
}

void CommandMenu::Draw() {
  // The list's pictures are cleared during a load, so nothing is drawn until the new set is in
  // place.
  if (!open_ || state_ == kLoadingPictures) return;
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  if (CommandListUi* list = List()) list->Draw(view, proj);
  for (CCursorUDUi& c : cursors_) c.Draw(view, proj);
}

void CommandMenu::SetX(float x) {
  CommandListUi* list = List();
  if (!list) return;
  Vec4 p = list->GetPosition();
  p.x = x;
  list->SetPosition(p);
  for (CCursorUDUi& c : cursors_) c.SetPosition(p);
}

bool CommandMenu::CursorPos(Vec4& out, int side) const {
  const CommandListUi* list = List();
  return list && list->CursorPos(out, side);
}

bool CommandMenu::IsListOpen() const {
  const CommandListUi* list = List();
  return list && list->GetListState() == CommandListUi::kOpen;
}

CommandMenu* GetCommandMenu() { return &g_menu; }
