/*
 * Runs the back-log window: In rereads the store, fills the three rows and sets the arrows and
 * bar, and Animate then drives everything until the closing motions end. Once the window loops,
 * Animate calls HandleInput, which moves cursor_ (the selected entry) and top_ (the entry in the
 * first row) and passes changes on to rows, arrows and bar. A confirmed entry only leaves its
 * voice in pending_; the end of Animate starts it and looks after the sound icon. Load has to come
 * before LoadCommonParts, because the bar and icon joints are looked up in this window's own
 * layout.
 */
#include "adv/adv_backlog.h"

#include <algorithm>
#include <cstdio>

#include "asset/cat_archive.h"
#include "base/log.h"
#include "graphics/bitmap_font.h"
#include "graphics/bitmap_text.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/ccamera.h"
#include "gamedata/pad_layer.h"
#include "gamedata/runtime_area.h"
#include "ui/named_rect_table.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"
#include "ui/ui_text_utils.h"

namespace {

// Confirm and cancel are tested on the trigger mask, up and down on the repeat mask, so a held
// direction can keep moving the selection.
constexpr ButtonMask kConfirm = 0x400;
constexpr ButtonMask kCancel = 0x200;
constexpr ButtonMask kUp = 0x4;
constexpr ButtonMask kDown = 0x10;
// The cue the system bank plays for going back, and for a page without a voice.
constexpr int kSystemBank = 1;
constexpr int kBackCue = 29;
// The menu title picture of the back-log.
constexpr int kTitlePicture = 11;

const char* const kRowRects[CAdvBackLogUi::kRows] = {"list_01", "list_02", "list_03"};
const char* const kUpRect[1] = {"btn_up"};
const char* const kDownRect[1] = {"btn_dw"};
const char* const kBarRect[1] = {"list_bar"};

// Fills `table` with "<name>_<suffix>" motions, none following another.
void FillNamedMotions(LayoutMotionEntry* table, const CatSlot* cat, const char* name, const char* const* suffixes,
                      const bool* loops, int count) {
  // The index in `suffixes` becomes the motion id, since GetMotionEntry indexes the same table;
  // reordering a suffix list changes what PlayMotion's numbers mean.
  for (int i = 0; i < count; ++i) {
    LayoutMotionEntry& e = table[i];
    e = LayoutMotionEntry{};
    e.loop = loops[i];
    char entry[32];
    std::snprintf(entry, sizeof entry, "%s_%s", name, suffixes[i]);
    e.motion = CatFindMotion(cat, entry, 0);
    std::int32_t size = 0;
    e.material = CatFindRawData(cat, entry, 0, &size);
    // Pointer and size stay in step: either both describe an entry or the pointer is null and the
    // size 0.
    e.materialSize = e.material && size > 0 ? static_cast<std::size_t>(size) : 0;
    if (!e.materialSize) e.material = nullptr;
  }
}

// A joint of layout 0, logged once per name when the layout lacks it; the
// element it places then stays unplaced and undrawn.
std::int32_t FindJoint(const CMenuBaseUi& w, const char* layout, const char* joint) {
  // Without any layout the result is -1 too, but silently, so a window that was not loaded does
  // not fill the log.
  const std::int32_t part = w.GetLayoutModel(0) ? w.FindPartByName(0, joint) : -1;
  if (part < 0 && w.GetLayoutModel(0)) LOG_ERROR("adv", "layout %s has no joint %s", layout, joint);
  return part;
}

bool Draws(const CMenuBaseUi& w, std::int32_t joint) { return joint >= 0 && w.GetLayoutModel(0); }

}  // namespace

// ---- CBkLogSelWinUi ----

void CBkLogSelWinUi::Init() {
  CMenuBaseUi::Init();
  state_ = 0;
  name_ = AdvTextAnchor{};
  text_ = AdvTextAnchor{};
  name_text_ = text_text_ = nullptr;
}

void CBkLogSelWinUi::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  CMenuBaseUi::Load(cat, name);
  static const char* const kSuffixes[6] = {"IN00", "IN01", "LOOP00", "LOOP01", "OUT00", "OUT01"};
  static const bool kLoops[6] = {false, false, true, true, false, false};
  FillNamedMotions(table_, cat, name, kSuffixes, kLoops, 6);
  // The anchors are looked up in layout 0, so this has to follow the base class's Load.
  name_.joint = FindJoint(*this, name, "font_00");
  text_.joint = FindJoint(*this, name, "font_01");
}

const LayoutMotionEntry* CBkLogSelWinUi::GetMotionEntry(int id) const {
  return id >= 0 && id < 6 ? &table_[id] : nullptr;
}

// Keeps the store's pointers, not copies, so the rows have to be set again when the store's
// entries change. An empty speaker becomes null, which makes Draw leave out the name line.
void CBkLogSelWinUi::SetEntry(int e) {
  text_text_ = GetBackLogText(e);
  const char* name = GetBackLogName(e);
  name_text_ = name && name[0] ? name : nullptr;
}

void CBkLogSelWinUi::Animate() {
  // When an IN motion ends, state_ itself is the next motion id: kSelected is 2 (LOOP00) and
  // kNotSelected is 3 (LOOP01).
  if ((IsMotion(0) || IsMotion(1)) && IsMotionDone()) PlayStateMotion();
  CMenuBaseUi::Animate();
}

void FormatBackLogNameLine(char* out, int size, const char* open, const char* name, const char* close) {
  if (!out || size <= 0) return;
  char joined[3 * 64];
  std::snprintf(joined, sizeof joined, "%s%s%s", open ? open : "", name ? name : "", close ? close : "");
  // One byte is kept for the terminator: a 32-byte buffer allows 31 bytes of text, a 16-byte one
  // only 15.
  CopyBoundedText(out, std::min(size - 1, CBkLogSelWinUi::kNameLineMax), joined);
}

void CBkLogSelWinUi::Draw(const Mat44& view, const Mat44& proj) {
  CMenuBaseUi::Draw(view, proj);
  if (!GetLayoutModel(0)) return;
  // Both anchors are placed even while the row moves in or out; the text itself is drawn only
  // during a loop motion.
  const bool nameAt = name_.Place(*this), textAt = text_.Place(*this);
  if (!IsLooping()) return;
  BeginFontText(0);
  const bool selected = state_ == kSelected;
  // The selected row's text is tinted light blue, the others stay white.
  const float r = selected ? 0.42f : 1.0f, g = selected ? 0.78f : 1.0f, b = 1.0f;
  Vec4 pixel(0, 0, 0, 0);
  if (name_text_ && nameAt && ProjectToScreen(pixel, name_.position, view, proj)) {
    char line[kNameLineMax + 1];
    FormatBackLogNameLine(line, sizeof line, TextByKey("BACKLOG_NAME_ST", 0), name_text_,
                          TextByKey("BACKLOG_NAME_ED", 0));
    DrawUiText(line, pixel.x, pixel.y, r, g, b, 1.0f, name_.scale.x, name_.scale.y, kTextNoShadow | kTextAlignMiddle,
               0.0f, kKeepSpacing, kKeepSpacing);
  }
  if (text_text_ && textAt && ProjectToScreen(pixel, text_.position, view, proj))
    DrawMessageTextMono(text_text_, pixel.x, pixel.y, r, g, b, 1.0f, text_.scale.x, text_.scale.y, -1.0f, 0.0f);
}

// ---- CBkLogCurUpUi ----

void CBkLogCurUpUi::Init() {
  CMenuBaseUi::Init();
  next_ = 0;
}

void CBkLogCurUpUi::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  CMenuBaseUi::Load(cat, name);
  static const char* const kSuffixes[5] = {"IN", "LOOP00", "LOOP01", "ON", "OUT"};
  static const bool kLoops[5] = {false, true, true, false, false};
  FillNamedMotions(table_, cat, name, kSuffixes, kLoops, 5);
}

const LayoutMotionEntry* CBkLogCurUpUi::GetMotionEntry(int id) const {
  return id >= 0 && id < 5 ? &table_[id] : nullptr;
}

void CBkLogCurUpUi::Animate() {
  // IN and ON lead into next_, so SetNext has to be called before either of them ends.
  if ((IsMotion(0) || IsMotion(3)) && IsMotionDone()) PlayNext();
  CMenuBaseUi::Animate();
}

// ---- CAdvBackLogUi ----

void CAdvBackLogUi::Init() {
  AdvInOutWindow::Init();
  for (CBkLogSelWinUi& r : rows_) r.Init();
  up_.Init();
  down_.Init();
  bar_.Init();
  icon_.Init();
  std::fill(std::begin(rowJoint_), std::end(rowJoint_), -1);
  upJoint_ = downJoint_ = barJoint_ = iconJoint_ = -1;
  state_ = kClosed;
  replayDelay_ = cursor_ = top_ = count_ = 0;
  savedMenuMode_ = 0;
  pending_ = nullptr;
  handleIndex_ = 0;
  ResetSoundHandle(&handles_[0]);
  ResetSoundHandle(&handles_[1]);
  // current_ has to match handleIndex_, since SelectEntry derives the next handle from the index
  // alone.
  current_ = &handles_[0];
}

void CAdvBackLogUi::Release() {
  AdvInOutWindow::Release();
  savedMenuMode_ = 0;
  for (CBkLogSelWinUi& r : rows_) r.Release();
  up_.Release();
  down_.Release();
  bar_.Release();
  icon_.Release();
  ResetSoundHandle(&handles_[0]);
  ResetSoundHandle(&handles_[1]);
}

void CAdvBackLogUi::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  AdvInOutWindow::Load(cat, name);
  char layout[32];
  std::snprintf(layout, sizeof layout, "%s_SL", name);
  for (int i = 0; i < kRows; ++i) {
    rows_[i].Load(cat, layout);
    char joint[32];
    // With the name "LOG" the rows load "LOG_SL" and hang on the joints "j_sl_win_00" to
    // "j_sl_win_02" of the main layout.
    std::snprintf(joint, sizeof joint, "j_sl_win_%02d", i);
    rowJoint_[i] = FindJoint(*this, name, joint);
  }
  std::snprintf(layout, sizeof layout, "%s_UP", name);
  up_.Load(cat, layout);
  upJoint_ = FindJoint(*this, name, "j_cur_up_joint");
  std::snprintf(layout, sizeof layout, "%s_DOWN", name);
  down_.Load(cat, layout);
  downJoint_ = FindJoint(*this, name, "j_cur_down_joint");
}

void CAdvBackLogUi::LoadCommonParts(const CatSlot* cat) {
  bar_.LoadScroll(cat);
  icon_.Load(cat, "SOUND_ICON");
  barJoint_ = FindJoint(*this, "LOG", "j_sc_joint");
  iconJoint_ = FindJoint(*this, "LOG", "j_sound");
}

// Selects the newest entry and shows it as low as possible: 10 entries give cursor 9 and top 7, 2
// give cursor 1 and top 0, and an empty store gives 0 and 0. Rows past the count keep their old
// pointers, which Draw never reaches.
void CAdvBackLogUi::RefreshFromStore() {
  count_ = GetBackLogCount();
  cursor_ = std::max(count_ - 1, 0);
  top_ = std::max(cursor_ - 2, 0);
  for (int i = 0; i < kRows && i < count_; ++i) rows_[i].SetEntry(top_ + i);
}

bool CAdvBackLogUi::In() {
  state_ = kOpen;
  if (CMenuTitleUi* title = GetMenuTitleUi()) title->Open(kTitlePicture);
  if (CHelpWinUi* help = GetHelpWinUi())
    help->Open(TextByKey("BACKLOG_TOP_HELP", 0), TextByKey("BACKLOG_MENU_HELP", 0), 760.0f, 940.0f);
  RefreshFromStore();
  for (int i = 0; i < kRows; ++i) {
    rows_[i].SetState(i == cursor_ - top_ ? CBkLogSelWinUi::kSelected : CBkLogSelWinUi::kNotSelected);
    rows_[i].In();
  }
  // The loop motion is stored before In so that the arrow's IN can run on into it. A single entry
  // puts both arrows in the end loop.
  up_.SetNext(cursor_ == 0 ? CBkLogCurUpUi::kLoopEnd : CBkLogCurUpUi::kLoopMore);
  up_.In();
  down_.SetNext(cursor_ == count_ - 1 ? CBkLogCurUpUi::kLoopEnd : CBkLogCurUpUi::kLoopMore);
  down_.In();
  bar_.SetRange(count_, kRows);
  bar_.SetRow(top_);
  bar_.In();
  // Out puts this mode back, so each In needs its Out; a second In would save the 1 set here as
  // the mode to restore.
  savedMenuMode_ = GetInputMenuMode();
  SetInputMenuMode(1);
  return PlayOpen();
}

bool CAdvBackLogUi::Out() {
  if (CMenuTitleUi* title = GetMenuTitleUi()) title->Out();
  if (CHelpWinUi* help = GetHelpWinUi()) help->Out();
  for (CBkLogSelWinUi& r : rows_) r.Out();
  up_.Out();
  down_.Out();
  bar_.Out();
  if (icon_.IsPlaying()) icon_.Out();
  SetInputMenuMode(savedMenuMode_);
  return PlayClose();
}

void CAdvBackLogUi::Update(float dt) {
  if (state_ == kClosed) return;
  AdvInOutWindow::Update(dt);
  for (CBkLogSelWinUi& r : rows_) r.Update(dt);
  up_.Update(dt);
  down_.Update(dt);
  bar_.Update(dt);
  icon_.Update(dt);
}

void CAdvBackLogUi::StopCurrentVoice() {
  if (!HasSoundHandleVoice(current_)) return;
  StopSoundHandle(current_);
  ResetSoundHandle(current_);
}

// Only notes the choice. Animate plays it once the newly chosen handle is empty, and callers stop
// the old voice first because current_ changes here.
void CAdvBackLogUi::SelectEntry(int e) {
  handleIndex_ = 1 - handleIndex_;
  current_ = &handles_[handleIndex_];
  pending_ = GetBackLogVoice(e);
}

// Confirm and cancel return early; otherwise at most one of bar, hover, up and down acts per call.
// The old cursor and top are compared at the end, so sound, row texts and highlight follow from
// the result, whichever input caused it.
void CAdvBackLogUi::HandleInput() {
  ButtonMask trigger = GetPadTrigger(), repeat = GetPadRepeat();
  const int rows = std::min(count_, kRows);
  MenuRectTable* rects = GetNamedRectTable();
  // Only a click on the row already selected confirms; other rows are selected by hovering first.
  if (rects && rows > 0 && rects->HitOnClick(kMenuRectScreen, kRowRects, rows) == cursor_ - top_) trigger |= kConfirm;
  if ((trigger & kConfirm) && count_ > 0) {
    StopCurrentVoice();
    SelectEntry(cursor_);
    return;
  }
  if (trigger & kCancel) {
    PlaySystemSe(kSystemBank, kBackCue);
    StopCurrentVoice();
    Out();
    // The state changes only to kClosing, so the window goes on animating and drawing until its
    // OUT motions are done.
    state_ = kClosing;
    return;
  }
  if (count_ <= 1) return;
  const int oldCursor = cursor_, oldTop = top_;
  // A click on an arrow is turned into the pad's repeat bit and so takes the same branch as the
  // pad.
  if (rects && rects->HitOnClick(kMenuRectScreen, kUpRect, 1) == 0) repeat |= kUp;
  if (rects && rects->HitOnClick(kMenuRectScreen, kDownRect, 1) == 0) repeat |= kDown;
  MenuRectHit bar{};
  const int hovered = rects && rows > 0 ? rects->HitOnMove(kMenuRectScreen, kRowRects, rows) : -1;
  if (count_ > kRows && rects && rects->HitOnHold(kMenuRectScreen, kBarRect, 1, &bar) == 0) {
    // 0 at the bar's top, 1 at its bottom; the pointer space's y grows downwards.
    // The hit lies strictly inside the bar, so the top stays within 0 to count - 3.
    const int newTop = static_cast<int>(static_cast<float>(count_ - kRows) * (bar.fractionY[0] + 0.009f));
    // With 10 entries and a hit at 0.5, 7 * 0.509 is 3.56, which gives top 3. Moving the cursor by
    // the same distance keeps the selection on the same screen row.
    if (newTop != top_) {
      cursor_ += newTop - top_;
      top_ = newTop;
    }
  } else if (hovered >= 0 && hovered != cursor_ - top_) {
    cursor_ = top_ + hovered;
  } else if ((repeat & kUp) && cursor_ > 0) {
    // The list scrolls only when the cursor leaves the first row: top 4 and cursor 4 become 3 and
    // 3. Having moved up, there is an entry below, so the down arrow goes straight to its "more"
    // loop.
    --cursor_;
    if (cursor_ == 0) up_.SetNext(CBkLogCurUpUi::kLoopEnd);
    up_.PlayMotion3();
    down_.SetNext(CBkLogCurUpUi::kLoopMore);
    down_.PlayNext();
    if (top_ > cursor_) top_ = cursor_;
  } else if ((repeat & kDown) && cursor_ < count_ - 1) {
    ++cursor_;
    if (cursor_ == count_ - 1) down_.SetNext(CBkLogCurUpUi::kLoopEnd);
    down_.PlayMotion3();
    up_.SetNext(CBkLogCurUpUi::kLoopMore);
    up_.PlayNext();
    // Keeps the cursor in the last row at the lowest: top 4 with the cursor going from 6 to 7
    // gives top 5.
    if (top_ < cursor_ - 2) top_ = cursor_ - 2;
  }
  if (cursor_ != oldCursor) PlaySeCursor();
  if (top_ != oldTop) {
    // top_ can change only with more than three entries, so all three rows have an entry here.
    for (int i = 0; i < kRows; ++i) rows_[i].SetEntry(top_ + i);
    bar_.SetRow(top_);
  }
  // Compares screen rows, not entries: scrolling at an edge changes the texts but leaves the
  // highlight where it is and does not restart the row motions.
  if (cursor_ - top_ != oldCursor - oldTop) {
    CBkLogSelWinUi& was = rows_[oldCursor - oldTop];
    was.SetState(CBkLogSelWinUi::kNotSelected);
    was.PlayStateMotion();
    CBkLogSelWinUi& now = rows_[cursor_ - top_];
    now.SetState(CBkLogSelWinUi::kSelected);
    now.PlayStateMotion();
  }
}

void CAdvBackLogUi::Place(CMenuBaseUi& w, std::int32_t joint) {
  // The member window animates even without a joint, so its motions still end and closing cannot
  // hang on it.
  w.Animate();
  if (joint < 0) return;
  Mat44 m;
  GetPartWorldMatrix(m, joint);
  w.SetFromMatrix(m);
}

void CAdvBackLogUi::Animate() {
  if (state_ == kClosed) return;
  if (state_ == kOpen && IsLoopMotion()) HandleInput();
  if (state_ == kClosing) {
    // The sound icon is not waited for; it may still be playing its OUT when the window becomes
    // closed.
    bool done = IsMotionDone() && up_.IsMotionDone() && down_.IsMotionDone() && bar_.IsMotionDone();
    for (const CBkLogSelWinUi& r : rows_) done = done && r.IsMotionDone();
    if (done) state_ = kClosed;
  }
  // The main layout has to advance before Place reads its joints, or the member windows would
  // trail it by a frame.
  AdvInOutWindow::Animate();
  if (GetLayoutModel(0)) {
    for (int i = 0; i < kRows; ++i) Place(rows_[i], rowJoint_[i]);
    Place(up_, upJoint_);
    Place(down_, downJoint_);
    Place(bar_, barJoint_);
    Place(icon_, iconJoint_);
  }
  if (pending_ && IsSoundHandleEmpty(current_)) {
    if (pending_[0]) {
      PlayAdvVoice(pending_, current_);
      if (HasSoundHandleVoice(current_)) {
        icon_.In();
        // Skips the playing check on the next call, so the icon is not closed again before the new
        // voice has had a frame to start.
        replayDelay_ = 1;
      }
    } else {
      PlaySystemSe(kSystemBank, kBackCue);
    }
    // Cleared even if no voice started, so a failed replay is not tried again every frame.
    pending_ = nullptr;
  } else if (!pending_) {
    if (replayDelay_ > 0) {
      --replayDelay_;
    } else if (!HasSoundHandleVoice(current_) || !IsSoundHandlePlaying(current_)) {
      if (icon_.IsPlaying()) icon_.Out();
    }
  }
}

void CAdvBackLogUi::Draw(const Mat44& view, const Mat44& proj) {
  if (state_ == kClosed) return;
  AdvInOutWindow::Draw(view, proj);
  // Rows beyond the count may hold entries from an earlier opening and are skipped.
  for (int i = 0; i < kRows && i < count_; ++i)
    if (Draws(*this, rowJoint_[i])) rows_[i].Draw(view, proj);
  if (Draws(*this, upJoint_)) up_.Draw(view, proj);
  if (Draws(*this, downJoint_)) down_.Draw(view, proj);
  if (count_ > kRows && Draws(*this, barJoint_)) bar_.Draw(view, proj);
  if (Draws(*this, iconJoint_)) icon_.Draw(view, proj);
  if (CHelpWinUi* help = GetHelpWinUi()) help->Draw(view, proj);
  if (CMenuTitleUi* title = GetMenuTitleUi()) title->Draw(view, proj);
}

void CAdvBackLogUi::DrawWithLayoutCamera() {
  const CCamera* camera = GetLayoutCamera();
  if (!camera) return;
  Mat44 view, proj;
  camera->GetViewMatrix(view);
  camera->GetProjectionMatrix(proj);
  Draw(view, proj);
}
