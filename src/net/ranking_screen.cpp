/*
 * Takes the player through the online ranking: it asks whether to post points, waits for the
 * upload, then shows the leaderboard ten rows at a time. Three state machines are nested: the
 * screen steps the page, and the page steps the list widget and turns its page changes into
 * downloads. The ranking flow does the network work; the code here starts it, polls IsIdle or
 * Result, and hands its rows to the list. The hooks at the end connect all this to the scene, with
 * input taken in the step hook and widget animation done on the draw side.
 */
#include "net/ranking_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/timer.h"
#include "flow/ranking_scene.h"
#include "gamedata/pad_layer.h"
#include "gamedata/text_tables.h"
#include "graphics/bitmap_font.h"
#include "graphics/cwindowsfont.h"
#include "graphics/screen_fade.h"
#include "net/lobby_background.h"
#include "net/net_members.h"
#include "net/net_play.h"
#include "net/net_signin.h"
#include "sound/sound_layer.h"
#include "ui/common_ui.h"
#include "ui/notify_window.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"

namespace net {

namespace {

constexpr MemoryRegionId kRankingRegion = 2;
constexpr std::uint32_t kButtonUp = 0x4, kButtonRight = 0x8, kButtonDown = 0x10, kButtonLeft = 0x20;
constexpr std::uint32_t kButtonBack = 0x200;
// Bitmap texts: centred and right-aligned, both vertically centred.
constexpr std::uint32_t kAlignRank = 0x80000000u | 2u | 8u;
constexpr std::uint32_t kAlignScore = 0x80000000u | 1u | 8u;
// System-font names: centred both ways.
constexpr std::uint32_t kAlignName = 5;
constexpr int kNameFont = 0;
constexpr int kWideNameChars = 256;

// The virtual-screen point of a UI-space point.
void ToScreen(const Vec4& ui, float* x, float* y) {
  *x = ui.x + 480.0f;
  *y = 272.0f - ui.y;
}

// The length of an axis row of a world matrix is the scale along that axis, however the part is
// rotated. Layout sizes the texts with it.
float RowLength(const Vec4& r) { return std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z); }

}  // namespace

// ---------------------------------------------------------------- list widget

void RankingListWidget::Init() {
  // The widget belongs to a function-static screen and outlasts a scene visit, so whatever the
  // last visit left is reset here. This has to run before LoadParts, whose part indexes and
  // loaded_ it would wipe.
  CEasyUIBase3D::Init();
  cursor_widget_.Init();
  for (CEasyUIBase3D& icon : icons_) icon.Init();
  std::fill(std::begin(shown_), std::end(shown_), 0);
  for (int r = 0; r < kRankingPageRows; ++r) {
    // -1 stands for a part not found; Layout tests for a negative index before it asks for a
    // matrix.
    part_icon_[r] = part_rank_[r] = part_num_[r] = part_id_[r] = part_point_[r] = -1;
    num_[r] = id_[r] = point_[r] = TextPlace{};
    entries_[r] = RankingRowEntry{};
  }
  part_scroll_ = -1;
  source_ = nullptr;
  total_ = rows_ = page_start_ = cursor_ = 0;
  state_ = kIdle;
  result_ = 0;
  focus_rank_ = 1;
  scroll_ = kKeep;
  scroll_shown_ = false;
  loaded_ = false;
}

void RankingListWidget::Release() {
  cursor_widget_.Release();
  for (CEasyUIBase3D& icon : icons_) icon.Release();
  CEasyUIBase3D::Release();
  // With loaded_ false, Layout and DrawRows return at once, and kIdle makes Browse ignore the pad,
  // so the released layouts are not used until the next load.
  loaded_ = false;
  state_ = kIdle;
}

void RankingListWidget::LoadParts(const CatSlot* cat) {
  // Without a cat, or with one that yields no layout, loaded_ stays false after Init and the list
  // draws nothing.
  if (!cat) return;
  SetMemRegion(kRankingRegion);
  Load(cat, "RANK_LIST");
  cursor_widget_.SetMemRegion(kRankingRegion);
  cursor_widget_.Load(cat, "RANK_CUR");
  for (CEasyUIBase3D& icon : icons_) {
    icon.SetMemRegion(kRankingRegion);
    icon.Load(cat, "RANK_ICON");
  }
  char name[32];
  // Parts are numbered from 00 with two digits, so row 3 looks up j_icon_03, j_rank_03, num_03,
  // id_03 and point_03. Keeping the indexes spares Layout a search by name each frame.
  for (int r = 0; r < kRankingPageRows; ++r) {
    std::snprintf(name, sizeof name, "j_icon_%02d", r);
    part_icon_[r] = FindPartByName(0, name);
    std::snprintf(name, sizeof name, "j_rank_%02d", r);
    part_rank_[r] = FindPartByName(0, name);
    std::snprintf(name, sizeof name, "num_%02d", r);
    part_num_[r] = FindPartByName(0, name);
    std::snprintf(name, sizeof name, "id_%02d", r);
    part_id_[r] = FindPartByName(0, name);
    std::snprintf(name, sizeof name, "point_%02d", r);
    part_point_[r] = FindPartByName(0, name);
  }
  part_scroll_ = FindPartByName(0, "j_scroll");
  loaded_ = GetLayoutCount() > 0;
}

// Scales the rank part of a row without an entry to zero. It reads shown_, which SetCounts fills,
// and runs both when entries arrive and after the base class has adjusted the parts, so this scale
// is the last one set.
void RankingListWidget::HideEmptyRows() {
  char name[32];
  // A row shown again on a later page takes its size back.
  for (int r = 0; r < kRankingPageRows; ++r) {
    std::snprintf(name, sizeof name, "j_rank_%02d", r);
    SetPartScale(name, shown_[r] ? 1.0f : 0.0f);
  }
}

void RankingListWidget::AdjustParts(float t) {
  CEasyUIBase3D::AdjustParts(t);
  HideEmptyRows();
}

// Starts the list in kFocus, so that the first Browse jumps to the focus rank before any input
// counts. result_ is what GetResult hands out once the list has closed; the page takes that 1 as
// the sign to leave.
void RankingListWidget::Open(int total, int rows) {
  SetCounts(total, rows);
  Loop();
  cursor_widget_.In();
  for (CEasyUIBase3D& icon : icons_) icon.In();
  state_ = kFocus;
  result_ = 1;
  // The bar is for more than one page: 10 entries show none, 11 do.
  scroll_shown_ = total > kRankingPageRows;
  if (scroll_shown_) {
    CSlideBUi* bar = GetSlideBUi();
    bar->PlayLoop();
    bar->SetLength(kScrollLength);
  }
}

// Must come before SetEntries, which copies just rows_ rows. Whatever the download reports, rows_
// ends between 0 and 10 and never above the total, so the row arrays can be indexed with it.
void RankingListWidget::SetCounts(int total, int rows) {
  total_ = std::max(total, 0);
  rows_ = std::clamp(std::min(rows, total_), 0, kRankingPageRows);
  CSlideBUi* bar = GetSlideBUi();
  bar->SetRange(total_, rows_);
  bar->SetRow(page_start_);
  for (int r = 0; r < kRankingPageRows; ++r) shown_[r] = r < rows_ ? 1 : 0;
  // The cursor is settled here rather than at the key press, because the new page's row count is
  // known only now. Moving up into a page lands on its last row, moving down on its first.
  // Sideways paging keeps the row, clamped below: from row 7 to a last page of 3 rows gives row 2.
  switch (scroll_) {
    case kUpInList:
    case kUpPastFirst: cursor_ = std::max(rows_ - 1, 0); break;
    case kDownToNext:
    case kDownPastLast: cursor_ = 0; break;
    default: break;
  }
  scroll_ = kKeep;
  cursor_ = std::clamp(cursor_, 0, std::max(rows_ - 1, 0));
}

// The array must hold at least rows_ entries. Rows beyond them are cleared, so their rank is 0; a
// null pointer leaves the old entries in place.
void RankingListWidget::SetEntries(const RankingRowEntry* rows) {
  source_ = rows;
  if (!rows) return;
  for (int r = 0; r < rows_; ++r) entries_[r] = rows[r];
  for (int r = rows_; r < kRankingPageRows; ++r) entries_[r] = RankingRowEntry{};
  HideEmptyRows();
}

void RankingListWidget::Browse(std::uint32_t trigger, std::uint32_t repeat) {
  switch (state_) {
    case kFocus: {
      const int r = focus_rank_;
      // Rank 37 gives row 6 of the page starting at offset 30. A rank outside 1 to the total falls
      // back to the first row of the first page.
      if (r >= 1 && r <= total_) {
        cursor_ = (r - 1) % kRankingPageRows;
        const int start = (r - 1) / kRankingPageRows * kRankingPageRows;
        if (start != page_start_) {
          page_start_ = start;
          GetSlideBUi()->SetRow(page_start_);
          // The rows for this offset have to be requested first. The page sees result 2, starts
          // the download and calls ResumeBrowse, which goes straight to kBrowse without passing
          // kShowing.
          state_ = kPageChanged;
          break;
        }
      } else {
        page_start_ = 0;
        cursor_ = 0;
      }
      state_ = kShowing;
      [[fallthrough]];
    }
    case kShowing:
      if ((IsLoopMotion() || IsMotionDone()) && cursor_widget_.IsMotionDone()) state_ = kBrowse;
      break;
    case kBrowse: BrowseInput(trigger, repeat); break;
    case kClosing:
      // Both the list and its cursor must have finished their closing motion before kClosed is
      // reported; the page keeps the list in use until then.
      if ((IsLoopMotion() || IsMotionDone()) && cursor_widget_.IsMotionDone()) {
        GetSlideBUi()->PlayMotion(0, -1, 1.0f, -1);
        scroll_shown_ = false;
        state_ = kClosed;
      }
      break;
    default: break;
  }
}

// Moves the cursor, or the page offset when the cursor runs off either end. Up and down follow the
// repeating buttons, while sideways paging and back need a fresh press. One direction is handled
// per frame, with down tested first.
void RankingListWidget::BrowseInput(std::uint32_t trigger, std::uint32_t repeat) {
  const int before = page_start_;
  const int last_page = LastPageStart();
  if (repeat & kButtonDown) {
    if (++cursor_ >= rows_) {
      // The cursor is held on a valid row, since the old page stays on screen until the download
      // ends; scroll_ remembers where it goes then.
      cursor_ = std::max(rows_ - 1, 0);
      page_start_ += kRankingPageRows;
      scroll_ = kDownToNext;
      // Offsets wrap at the ends. With 23 entries the last page starts at 22 / 10 * 10 = 20, so
      // going down from there gives 30, which is past it, and returns to 0.
      if (page_start_ > last_page) {
        page_start_ = 0;
        scroll_ = kDownPastLast;
      }
    }
    PlaySeCursor();
  } else if (repeat & kButtonUp) {
    if (--cursor_ < 0) {
      cursor_ = 0;
      page_start_ -= kRankingPageRows;
      scroll_ = kUpInList;
      if (page_start_ < 0) {
        page_start_ = last_page;
        scroll_ = kUpPastFirst;
      }
    }
    PlaySeCursor();
  } else if (trigger & kButtonRight) {
    // Paging sideways keeps the row (clamped to the new page's rows).
    page_start_ += kRankingPageRows;
    if (page_start_ > last_page) page_start_ = 0;
    PlaySeCursor();
  } else if (trigger & kButtonLeft) {
    page_start_ -= kRankingPageRows;
    if (page_start_ < 0) page_start_ = last_page;
    PlaySeCursor();
  } else if (trigger & kButtonBack) {
    Out();
    cursor_widget_.Out();
    for (int r = 0; r < rows_; ++r) icons_[r].Out();
    state_ = kClosing;
    PlaySeDecide();
    return;
  }
  // Comparing offsets rather than key presses means that a wrap onto the same single page asks for
  // no download.
  if (page_start_ != before) state_ = kPageChanged;
}

int RankingListWidget::GetResult() const {
  if (state_ == kClosed) return result_;
  if (state_ == kPageChanged) return 2;
  return 0;
}

// Ticks the widgets first, so that the matrices read below belong to this frame's pose. Each call
// advances the animations by one step, so it should run once per frame.
void RankingListWidget::Layout() {
  if (!loaded_) return;
  Tick(1.0f);
  cursor_widget_.Tick(1.0f);
  for (CEasyUIBase3D& icon : icons_) icon.Tick(1.0f);
  Mat44 m;
  const auto place = [&](int part, TextPlace* out) {
    if (part < 0) {
      *out = TextPlace{};
      return;
    }
    GetPartWorldMatrix(m, part);
    ToScreen(m.r[3], &out->x, &out->y);
    out->scale_x = RowLength(m.r[0]);
    out->scale_y = RowLength(m.r[1]);
  };
  for (int r = 0; r < kRankingPageRows; ++r) {
    place(part_num_[r], &num_[r]);
    place(part_id_[r], &id_[r]);
    place(part_point_[r], &point_[r]);
    if (part_icon_[r] >= 0) {
      GetPartWorldMatrix(m, part_icon_[r]);
      icons_[r].SetPosition(m.r[3]);
      icons_[r].RebuildWorldMatrix();
    }
    icons_[r].SetTexture(0, GetRankIconSet(entries_[r].rank));
  }
  // The cursor takes the position of its row's rank part. cursor_ stays within 0 to 9 even for an
  // empty page, so the index holds.
  if (part_rank_[cursor_] >= 0) {
    GetPartWorldMatrix(m, part_rank_[cursor_]);
    cursor_widget_.SetPosition(m.r[3]);
    cursor_widget_.RebuildWorldMatrix();
  }
  if (part_scroll_ >= 0) {
    GetPartWorldMatrix(m, part_scroll_);
    GetSlideBUi()->SetPosition(m.r[3]);
    GetSlideBUi()->RebuildWorldMatrix();
  }
}

void RankingListWidget::DrawRows() {
  if (!loaded_) return;
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  Draw(view, proj);
  cursor_widget_.Draw(view, proj);
  BeginFontText(0);
  // Room for the longest 32-bit value, -2147483648, which takes 11 characters and a terminator.
  char text[16];
  for (int r = 0; r < rows_; ++r) {
    const RankingRowEntry& e = entries_[r];
    std::snprintf(text, sizeof text, "%d", e.rank);
    DrawUiText(text, num_[r].x, num_[r].y, 1.0f, 1.0f, 1.0f, 1.0f, num_[r].scale_x, num_[r].scale_y, kAlignRank, 0.0f,
               kKeepSpacing, kKeepSpacing);
    std::snprintf(text, sizeof text, "%d", e.score);
    DrawUiText(text, point_[r].x, point_[r].y, 1.0f, 1.0f, 1.0f, 1.0f, point_[r].scale_x, point_[r].scale_y,
               kAlignScore, 0.0f, kKeepSpacing, kKeepSpacing);
  }
  SelectWindowsFont(kNameFont);
  char16_t wide[kWideNameChars + 1];
  for (int r = 0; r < rows_; ++r) {
    WidenUtf8(entries_[r].name, wide, kWideNameChars + 1);
    DrawWindowsFontTextWide(wide, kAlignName, id_[r].x, id_[r].y, 1.0f, 1.0f, 1.0f, 1.0f);
  }
  // Ranks 1 to 3 wear their own mark.
  for (int r = 0; r < rows_; ++r)
    if (entries_[r].rank >= 1 && entries_[r].rank <= 3) icons_[r].Draw(view, proj);
  CSlideBUi* bar = GetSlideBUi();
  if (scroll_shown_ && (bar->IsMotion(kUiMotionLoop) || bar->IsMotion(kUiMotionOut))) bar->Draw(view, proj);
}

// ---------------------------------------------------------------- page

void RankingPage::Open() {
  first_rank_ = 1;
  state_ = kFirstDownload;
  flow_.StartDownload();
}

// Each download state waits for the flow to go idle before reading its result. Success shows the
// rows and passes through kFocus to browsing; cancel or failure leaves the page. The list gets no
// input while a download runs, because Browse is called only in kBrowsing.
void RankingPage::Update(std::uint32_t trigger, std::uint32_t repeat) {
  switch (state_) {
    case kFirstDownload:
      if (!flow_.IsIdle()) break;
      if (flow_.Result() == kRankingResultSuccess) {
        GameNetIcon().Hide();
        // Open sets the row count that SetEntries copies by, so the order matters.
        list_.Open(flow_.Total(), flow_.RowCount());
        list_.SetEntries(flow_.Rows());
        state_ = kFocus;
      } else {
        state_ = kLeaving;
      }
      break;
    case kPageDownload:
      if (!flow_.IsIdle()) break;
      GameNetIcon().Hide();
      if (flow_.Result() == kRankingResultSuccess) {
        list_.SetCounts(flow_.Total(), flow_.RowCount());
        list_.SetEntries(flow_.Rows());
        state_ = kFocus;
      } else {
        state_ = kLeaving;
      }
      break;
    case kFocus:
      // The list reads this rank only in its own kFocus state, right after Open. Later pages pass
      // here too without moving the cursor back to the player.
      list_.SetFocusRank(flow_.OwnRank());
      state_ = kBrowsing;
      break;
    case kBrowsing:
      list_.Browse(trigger, repeat);
      switch (list_.GetResult()) {
        case 1: state_ = kLeaving; break;
        case 2:
          // The list counts offsets from 0 and the flow counts ranks from 1, so offset 30 requests
          // rank 31.
          first_rank_ = list_.FirstRankOfPage();
          flow_.RequestPage(first_rank_);
          state_ = kPageDownload;
          // Clears the list's page-changed state; otherwise the next Browse after the download
          // would report 2 again and request the same page.
          list_.ResumeBrowse();
          break;
        default: break;
      }
      break;
    case kLeaving: state_ = kDone; break;
    default: break;
  }
}

// ---------------------------------------------------------------- scene flow

int RankingScreen::Update(std::uint32_t trigger, std::uint32_t repeat) {
  switch (state_) {
    case kSignIn:
      sign_in_.StartRankingSignIn();
      state_ = kSignInWait;
      break;
    case kSignInWait: {
      const int result = sign_in_.GetRankingSignInResult();
      if (result == kSignInSignedIn) {
        flow_.ResetUpload();
        const char* question = GetMenuText("RANKINGUP", 0);
        NotifyWinSetText(question ? question : "");
        // The cursor starts on "yes" whatever question came before.
        NotifyWinSetDefault(true);
        NotifyWinOpen(kNotifyYesNo);
        state_ = kQuestion;
      } else if (result != kSignInNone) {
        state_ = kFinished;
      }
      break;
    }
    case kQuestion:
      if (!NotifyWinIsIdle()) break;
      if (NotifyWinGetAnswer() == 1) {
        flow_.StartUpload();
        state_ = kUploading;
      } else {
        page_.Open();
        state_ = kBrowsing;
      }
      break;
    case kUploading:
      // Any outcome moves on, so a cancelled or failed upload still leads to the leaderboard.
      if (flow_.Result() != kRankingResultNone) {
        page_.Open();
        state_ = kBrowsing;
      }
      break;
    case kBrowsing:
      page_.Update(trigger, repeat);
      if (page_.IsDone()) state_ = kFinished;
      break;
    default: break;
  }
  return state_;
}

RankingScreen& GameRankingScreen() {
  static RankingScreen screen(GameRankingFlow(), GameNetSignIn());
  return screen;
}

// ---------------------------------------------------------------- scene hooks

namespace {

NetLobbyBackground g_background;

// Resets the list before InitPages loads its parts, and readies the net windows and the flow that
// the screens rely on.
void PreparePages() {
  g_background.Init();
  RankingListWidget& list = GameRankingScreen().page().list();
  list.Init();
  SetInputMenuMode(1);
  NetWindowsEnsureLoaded();
  GameRankingFlow().Init();
}

void InitPages() {
  g_background.Load(GetNetUiAsset());
  g_background.Start();
  GameRankingScreen().page().list().LoadParts(GetNetRankAsset());
  GameRankingScreen().Restart();
  // The title left the screen covered.
  StartFadeInDefault();
}

void UpdatePages() {
  g_background.Animate(GetFrameStep());
  GameRankingFlow().Update(GetPadTrigger());
}

// Meant to run after UpdatePages, so that a download finished in this frame's flow step is seen at
// once.
int32_t StepScreens() { return GameRankingScreen().Update(GetPadTrigger(), GetPadRepeat()); }

void DrawPages() { g_background.Draw(); }

void DrawList() {
  RankingListWidget& list = GameRankingScreen().page().list();
  list.Layout();
  list.DrawRows();
}

void ReleasePages() {
  GameRankingScreen().page().list().Release();
  SetInputMenuMode(0);
  g_background.Release();
  // A first download that fails leaves the page without hiding the icon, so it is hidden here on
  // the way out.
  GameNetIcon().Hide();
  GameRankingFlow().Release();
}

const RankingSceneHooks kHooks{PreparePages, InitPages, UpdatePages, StepScreens, DrawPages, DrawList, ReleasePages};

}  // namespace

const RankingSceneHooks* RankingScreenHooks() { return &kHooks; }

}  // namespace net
