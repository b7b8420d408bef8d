/*
 * Runs the gallery window's menu and its three pages, using the motion now playing as the gate for
 * input and drawing. Open builds the sound and album lists from the current unlock state; the
 * input methods then move a GalleryListPos per page and start the motions that lead into and out
 * of it. The draw methods turn list positions into text at named layout parts. All three pages
 * share one cursor widget and one scroll bar, so each draw places them again for its own list.
 * Input methods return a result code and leave scene changes to the caller.
 */
#include "sysmenu/gallery_ui.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "adv/adv_player.h"
#include "gamedata/game_vars.h"
#include "gamedata/pad_layer.h"
#include "gamedata/story_unlocks.h"
#include "gamedata/text_tables.h"
#include "graphics/bitmap_font.h"
#include "sound/sound_layer.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"
#include "ui/notify_window.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"

namespace {

constexpr int kSystemSeBank = 1;
constexpr int kSeConfirm = 36;
constexpr int kSeCancel = 29;
constexpr int kSeCursor = 32;
constexpr float kUpperHelpWidth = 760.0f;
constexpr float kLowerHelpWidth = 940.0f;
constexpr int kMenuTitlePicture = 20;
constexpr const char* kMenuMusic = "bgm001";
constexpr int kMusicFadeIn = 30;
constexpr int kMusicFadeOut = 60;
constexpr float kSoundListLength = 168.0f;
constexpr float kItemListLength = 276.0f;
// Added to the drag position before truncation, so a position slightly short of a step still
// reaches it.
constexpr float kAlbumNudge = 0.005f;
constexpr float kListNudge = 0.009f;
// Equals the 17 tutorial pages minus the 9 visible rows, so a drag to the bottom puts the last
// page within reach of the bottom row.
constexpr int kTutorialDragSpan = 8;
constexpr float kListTextScale = 0.8f;
constexpr std::uint32_t kListTextAlign = 0x8000000a;
constexpr std::uint32_t kNoteAlign = 0x80000000;
constexpr float kNoteWidth = 640.0f;
constexpr float kNoteShiftY = 4.0f;
constexpr const char* kUnseenTitle = "???";
constexpr const char* kBackstagePrefix = "adv_g";
constexpr int kBackstageReplayKind = 9;

// Listed in Entry order, because the hit index is compared with menuCursor_ and assigned to it
// directly.
constexpr const char* kMenuRects[CGalleryUI::kEntryCount] = {"gal_menu_00", "gal_menu_01", "gal_menu_02"};
constexpr const char* kSoundRects[CGalleryUI::kSoundRows] = {"gal_sound_00", "gal_sound_01", "gal_sound_02",
                                                             "gal_sound_03", "gal_sound_04", "gal_sound_05"};
constexpr const char* kListRects[CGalleryUI::kListRows] = {"gal_list_00", "gal_list_01", "gal_list_02",
                                                           "gal_list_03", "gal_list_04", "gal_list_05",
                                                           "gal_list_06", "gal_list_07", "gal_list_08"};
constexpr const char* kSoundScrollRect = "gal_sound_scroll";
constexpr const char* kListScrollRect = "gal_list_scroll";

// Loops and follow-ups of the window's seventeen motions.
constexpr bool kLoops[CGalleryUI::kMotionCount] = {false, true,  true,  true, false, false, false, false, true,
                                                   true,  false, false, true, false, false, true,  false};
// Indexed by motion, giving the motion that plays next; the looping ones have -1. For example, the
// sound page's In (7) leads to its idle loop (8), and its Out (10) leads back to the menu's sound
// loop (1).
constexpr std::int32_t kFollowUps[CGalleryUI::kMotionCount] = {1,  -1, -1, -1, 7, 11, 14, 8, -1,
                                                               -1, 1,  12, -1, 2, 15, -1, 3};

void PlaySe(int cue) { PlaySystemSe(kSystemSeBank, cue); }

// Replaces a missing text with an empty string so callers can pass the result straight on.
const char* Text(const char* key, int occurrence) {
  const char* t = GetMenuText(key, occurrence);
  return t ? t : "";
}

}  // namespace

// ---- list movement ----

bool GalleryListPos::Hover(int k) {
  // Cursor and row shift by the same amount, so the top entry stays put: cursor 5 on row 2
  // hovering row 4 becomes cursor 7, and the top remains 3.
  if (k < 0 || k >= visible || Top() + k >= count || k == row) return false;
  cursor += k - row;
  row = k;
  return true;
}

bool GalleryListPos::Up() {
  if (count <= 0) return false;
  // Wraps to the last entry on the lowest used row. With 17 entries and 9 rows, cursor 0 goes to
  // cursor 16, row 8, top 8.
  if (cursor == 0) {
    cursor = count - 1;
    row = std::min(visible, count) - 1;
  } else {
    --cursor;
    // At row 0 the row stays while the cursor drops, which scrolls the list by one entry.
    if (row > 0) --row;
  }
  return true;
}

bool GalleryListPos::Down() {
  if (count <= 0) return false;
  if (cursor + 1 >= count) {
    cursor = 0;
    row = 0;
  } else {
    ++cursor;
    // On the bottom row the row stays and the top advances instead. The smaller of visible and
    // count keeps the row on a real entry in short lists.
    if (row < std::min(visible, count) - 1) ++row;
  }
  return true;
}

bool GalleryListPos::PageBack() {
  if (cursor == 0 && row == 0) return false;
  // Less than a full page remains above, so the top goes to 0 with the row kept; a further press
  // then selects the first entry. With 9 rows, cursor 14 on row 2 (top 12) goes to 5 (top 3), then
  // 2 (top 0), then 0.
  if (Top() < visible) {
    // The first page: to its first entry.
    if (Top() == 0) {
      cursor = 0;
      row = 0;
    } else {
      cursor = row;
    }
  } else {
    cursor -= visible;
  }
  return true;
}

bool GalleryListPos::PageOn() {
  if (count <= 0) return false;
  const int lastTop = std::max(0, count - visible);
  // In a list shorter than one page lastTop is 0, so this branch applies at once and jumps to the
  // last entry.
  if (Top() >= lastTop) {
    // The last page: to its last entry.
    if (cursor == count - 1) return false;
    cursor = count - 1;
    row = std::min(visible, count) - 1;
    return true;
  }
  // The step is cut short so that the last page stays full. With 30 entries and 9 rows, cursor 14
  // on row 2 (top 12) moves to top 21, cursor 23; the next press selects entry 29 on row 8.
  const int top = std::min(Top() + visible, lastTop);
  cursor = std::min(top + row, count - 1);
  row = cursor - top;
  return true;
}

bool GalleryListPos::DragTop(float position, float nudge) {
  // A list that fits has nothing to scroll, and the early return also keeps the clamp's upper
  // bound above zero.
  if (count <= visible) return false;
  // With 30 entries, 9 rows, position 0.5 and nudge 0.005, 21 x 0.505 is 10.6, so the top becomes
  // 10 and a cursor on row 2 lands on entry 12.
  const int top = std::clamp(static_cast<int>(static_cast<float>(count - visible) * (position + nudge)), 0,
                             count - visible);
  const int next = std::min(top + row, count - 1);
  if (next == cursor && top == Top()) return false;
  const bool moved = next != cursor;
  cursor = next;
  row = cursor - top;
  return moved;
}

bool GalleryListPos::DragCursor(float position, float nudge, int span) {
  if (count <= visible) return false;
  // With span 8, position 0.5, nudge 0.009 and row 3, 8 x 0.509 truncates to 4, giving cursor 7
  // and top 4. The clamp covers positions outside the rectangle.
  const int next = std::clamp(static_cast<int>((position + nudge) * static_cast<float>(span)) + row, 0, count - 1);
  if (next == cursor) return false;
  cursor = next;
  // The row may not exceed the cursor, or the top entry would become negative.
  row = std::min(row, cursor);
  return true;
}

float FitTextWidthScale(const char* text, float scale, float width) {
  if (!text) return 1.0f;
  float widths[kMaxTextLines] = {};
  float height = 0.0f;
  const int lines = MeasureText(text, widths, kMaxTextLines, scale, &height, 1.0f);
  float widest = 0.0f;
  for (int i = 0; i < lines; ++i) widest = std::max(widest, widths[i]);
  // The result is a factor to multiply into the horizontal scale, not a final scale: a widest line
  // of 800 into 640 gives 0.8. Comparing first also avoids dividing by zero when no line was
  // measured.
  return widest > width ? width / widest : 1.0f;
}

// ---- cursor ----

void CGalleryCur::Load(const CatSlot* cat) {
  static constexpr bool kCurLoops[kMotionCount] = {false, true, false, false};
  // In and On both hand over to the loop, so a confirmation flash returns to the loop without
  // further calls.
  static constexpr std::int32_t kCurFollow[kMotionCount] = {kLoop, -1, kLoop, -1};
  CMenuBaseUi::Load(cat, "GALLERY_CUR");
  FillMotionTableByOccurrence(table_, kMotionCount, cat, "GALLERY_CUR", kCurLoops, kCurFollow);
}

const LayoutMotionEntry* CGalleryCur::GetMotionEntry(int id) const {
  // A slot whose motion was not found in the layout answers null, the same as an id out of range.
  return id >= 0 && id < kMotionCount && table_[id].motion ? &table_[id] : nullptr;
}

void CGalleryCur::PlayOn() {
  if (IsMotion(kLoop)) PlayMotion(0, kOn, 1.0f, -1);
}

// ---- window ----

void CGalleryUI::Init() {
  // The window object outlives the scene, so cursors, lists and motion entries from an earlier
  // visit have to be cleared here, before Load fills the table again.
  CMenuBaseUi::Init();
  cursor_.Init();
  shown_ = 0;
  cursorShown_ = 0;
  menuCursor_ = 0;
  soundCount_ = unlockedCount_ = albumCount_ = 0;
  soundList_ = GalleryListPos{};
  albumList_ = GalleryListPos{};
  tutorialList_ = GalleryListPos{};
  for (LayoutMotionEntry& e : table_) e = LayoutMotionEntry{};
  pages_.Init();
}

void CGalleryUI::Load(const CatSlot* cat) {
  CMenuBaseUi::Load(cat, "GALLERY_MENU");
  FillMotionTableByOccurrence(table_, kMotionCount, cat, "GALLERY_MENU", kLoops, kFollowUps);
  cursor_.Load(cat);
  pages_.Load();
  char name[32];
  for (int i = 0; i < kSoundRows; ++i) {
    std::snprintf(name, sizeof name, "sound_%02d", i);
    // Part indices are looked up once here and reused by each draw. The base Load has to come
    // first, since the search runs on the layout it loads.
    soundParts_[i] = FindPartByName(0, name);
    std::snprintf(name, sizeof name, "sound_%02d_cur", i);
    soundCursorParts_[i] = FindPartByName(0, name);
  }
  fontPart_ = FindPartByName(0, "font_00");
  for (int i = 0; i < kListRows; ++i) {
    std::snprintf(name, sizeof name, "ivent_%02d", i);
    listParts_[i] = FindPartByName(0, name);
    std::snprintf(name, sizeof name, "ivent_%02d_cur", i);
    listCursorParts_[i] = FindPartByName(0, name);
  }
}

void CGalleryUI::Release() {
  CMenuBaseUi::Release();
  cursor_.Release();
  pages_.Release();
  // The help and title windows are separate objects that the gallery opened, so it must send them
  // out itself.
  GetHelpWinUi()->Out();
  GetMenuTitleUi()->Out();
  shown_ = 0;
}

const LayoutMotionEntry* CGalleryUI::GetMotionEntry(int id) const {
  return id >= 0 && id < kMotionCount && table_[id].motion ? &table_[id] : nullptr;
}

void CGalleryUI::SetUpperHelp(const char* key) { GetHelpWinUi()->SetUpperText(Text(key, 0), kUpperHelpWidth); }

void CGalleryUI::SetLowerHelp(const char* key, int occurrence) {
  GetHelpWinUi()->SetLowerText(Text(key, occurrence), kLowerHelpWidth);
}

void CGalleryUI::SetHelp(const char* upperKey, const char* lowerKey, int lowerOccurrence) {
  SetUpperHelp(upperKey);
  SetLowerHelp(lowerKey, lowerOccurrence);
}

void CGalleryUI::Open() {
  shown_ = 1;
  PlayMotion(0, kMotionIn, 1.0f, -1);
  // Old entries are wiped first because the builder fills just the first soundCount_ slots.
  for (SoundEntry& e : sounds_) e = SoundEntry{};
  BuildSoundList();
  BuildAlbum();
  CHelpWinUi* help = GetHelpWinUi();
  help->Open(Text("GALLERYMENU_TOP", 0), Text("GALLERYMENU_BOT", menuCursor_), kUpperHelpWidth, kLowerHelpWidth);
  help->ShowUpperLine();
  help->ShowLowerLine();
  GetMenuTitleUi()->Open(kMenuTitlePicture);
  PlayBgm(kMenuMusic, kMusicFadeIn);
}

// Leaves the motion, the list position and cursorShown_ alone, so the album resumes on the
// replayed row. The music needs restarting because StartReplay stopped it.
void CGalleryUI::ReturnToAlbum() {
  CHelpWinUi* help = GetHelpWinUi();
  help->Open(Text("GALLERYMENU_TOP", 0), Text("GALLERY_ALBUM_BOT", 0), kUpperHelpWidth, kLowerHelpWidth);
  GetMenuTitleUi()->Open(kMenuTitlePicture);
  PlayBgm(kMenuMusic, kMusicFadeIn);
}

void CGalleryUI::BuildSoundList() {
  // Cues beyond the fixed array's 128 slots are left out.
  soundCount_ = std::min(GetSoundCueCount(), kMaxSounds);
  unlockedCount_ = 0;
  for (int i = 0; i < soundCount_; ++i) {
    SoundEntry& e = sounds_[i];
    e.cue = GetTextTableCell(kTextSoundCue, FindTableTextIndex(kTextSoundCue, NameHash("SOUND_CUE"), i));
    // Keeps the cue's place in the text table. Locked cues drop out of the visible list, so a row
    // number alone could not find the matching title and note.
    e.index = i;
    e.unlocked = e.cue && IsSoundCueUnlocked(e.cue) ? 1 : 0;
    unlockedCount_ += e.unlocked;
  }
  soundList_.count = unlockedCount_;
  soundList_.visible = std::min(unlockedCount_, kSoundRows);
  // The unlocked count may be smaller than the stored cursor expects. With no unlocked cue, both
  // the cursor and the row settle at 0.
  soundList_.cursor = std::clamp(soundList_.cursor, 0, std::max(0, unlockedCount_ - 1));
  // The row is held below the visible count and at or below the cursor, which keeps the top entry
  // from going negative.
  soundList_.row = std::clamp(soundList_.row, 0, std::max(0, std::min(soundList_.visible - 1, soundList_.cursor)));
}

const CGalleryUI::SoundEntry* CGalleryUI::UnlockedSound(int i) const {
  // The short-circuit means i counts down on unlocked entries alone. If cue 1 of 0, 1, 2 is
  // locked, i = 1 skips it and returns cue 2. A negative i never reaches zero and ends in null.
  for (int k = 0; k < soundCount_; ++k)
    if (sounds_[k].unlocked && i-- == 0) return &sounds_[k];
  return nullptr;
}

void CGalleryUI::BuildAlbum() {
  const EventRecord* events[kMaxAlbum] = {};
  int count = 0;
  ListAlbumEvents(&count, events, kMaxAlbum);
  albumCount_ = std::clamp(count, 0, kMaxAlbum);
  for (int i = 0; i < albumCount_; ++i) {
    AlbumEntry& e = album_[i];
    e.event = events[i];
    // Copies the record's whole name field, which must fit in the 25 bytes of e.name; the last
    // byte is then zeroed so the string is terminated even if the field was full.
    std::memcpy(e.name, events[i]->name, sizeof events[i]->name);
    e.name[sizeof e.name - 1] = '\0';
    // The backstage scenes replay as their own kind; the shared event table
    // keeps the kind the story selects them by.
    e.replayKind = std::strncmp(e.name, kBackstagePrefix, std::strlen(kBackstagePrefix)) == 0 ? kBackstageReplayKind
                                                                                              : events[i]->triggerKind;
  }
  albumList_.count = albumCount_;
  // Stays at nine even when there are fewer events; Hover refuses the surplus rows and DrawAlbum
  // fills them with the placeholder title.
  albumList_.visible = kListRows;
  albumList_.cursor = std::clamp(albumList_.cursor, 0, std::max(0, albumCount_ - 1));
  albumList_.row = std::min(albumList_.row, albumList_.cursor);
  tutorialList_.count = kTutorialPageCount;
  tutorialList_.visible = kListRows;
}

void CGalleryUI::PlaceScrollBar(const char* part, float length, int count, int visible, int position) {
  CSlideBUi* slide = GetSlideBUi();
  Vec4 at(0.0f, 0.0f, 0.0f, 1.0f);
  GetPartPosition(at, part);
  slide->SetPosition(at);
  slide->SetLength(length);
  slide->SetRange(count, visible);
  slide->SetRow(position);
}

bool CGalleryUI::ConfirmPressed(const char* const* rowNames, int rows, int row) const {
  if (GetPadState()->pressed & kButtonCross) return true;
  // A click confirms just the row the cursor is already on. A click on another row does nothing
  // here; hovering has to bring the cursor there first. The cross button confirms even in an empty
  // list, so callers must cope with having no selected entry.
  return rows > 0 && GetNamedRectTable()->HitOnClick(kRectScreen, rowNames, rows) == row;
}

int CGalleryUI::MenuInput() {
  // Ignores input while the window opens or a page is still moving out, since neither plays one of
  // the three menu loops.
  if (!IsMotion(kMotionMenuSound) && !IsMotion(kMotionMenuAlbum) && !IsMotion(kMotionMenuTutorial)) return kMenuNone;
  const PadState* pad = GetPadState();
  NamedRectTable* rects = GetNamedRectTable();
  if ((pad->pressed & kButtonCross) || rects->HitOnClick(kRectScreen, kMenuRects, kEntryCount) == menuCursor_) {
    PlaySe(kSeConfirm);
    switch (menuCursor_) {
      case kEntrySound:
        PlaceScrollBar("j_scroll_s", kSoundListLength, unlockedCount_, kSoundRows, soundList_.Top());
        PlayMotion(0, kMotionSoundIn, 1.0f, -1);
        SetHelp("GALLERY_SOUND_STOP", "GALLERY_SOUND_BOT", 0);
        // The menu music fades out so that the sound page starts without it; SoundTestInput brings
        // it back on leaving.
        StopCurrentBgm(kMusicFadeOut);
        return kMenuSound;
      case kEntryAlbum:
        PlaceScrollBar("j_scroll_i", kItemListLength, albumCount_, kListRows, albumList_.Top());
        PlayMotion(0, kMotionAlbumIn, 1.0f, -1);
        SetLowerHelp("GALLERY_ALBUM_BOT", 0);
        return kMenuAlbum;
      default:
        PlaceScrollBar("j_scroll_i", kItemListLength, kTutorialPageCount, kListRows, tutorialList_.Top());
        PlayMotion(0, kMotionTutorialIn, 1.0f, -1);
        SetLowerHelp("GALLERY_TUTO_BOT", 0);
        return kMenuTutorial;
    }
  }
  if (pad->pressed & kButtonCircle) {
    PlaySe(kSeCancel);
    return kMenuLeave;
  }
  int next = menuCursor_;
  const int hovered = rects->HitOnMove(kRectScreen, kMenuRects, kEntryCount);
  // The pointer wins over the directions when it is on a different entry. Resting on the current
  // entry, it leaves the buttons free to move the cursor.
  if (hovered >= 0 && hovered != menuCursor_)
    next = hovered;
  else if (pad->repeat & kButtonUp)
    next = (menuCursor_ + kEntryCount - 1) % kEntryCount;
  else if (pad->repeat & kButtonDown)
    next = (menuCursor_ + 1) % kEntryCount;
  if (next != menuCursor_) {
    menuCursor_ = next;
    PlaySe(kSeCursor);
    SetLowerHelp("GALLERYMENU_BOT", menuCursor_);
  }
  // Depends on the three menu motions being consecutive and in Entry order: entry 2 plays motion
  // 3. It also corrects the opening motion's follow-up, which leads to the sound entry's loop
  // whatever the cursor is.
  if (!IsMotion(kMotionMenuSound + menuCursor_)) PlayMotion(0, kMotionMenuSound + menuCursor_, 1.0f, -1);
  return kMenuNone;
}

void CGalleryUI::MoveInList(GalleryListPos& list, const char* const* rowNames, const char* scrollName, float nudge,
                            bool cursorDrag, bool paging) {
  const PadState* pad = GetPadState();
  NamedRectTable* rects = GetNamedRectTable();
  // Only one kind of movement applies per call, in the order hover, drag, up, down, page. A
  // pointer hit blocks the rest even when it is on the current row and moves nothing.
  const int hovered = rects->HitOnMove(kRectScreen, rowNames, list.visible);
  MenuRectHit scroll{};
  // The scroll rectangle counts only when the list overflows its rows. Index 0 is the one name
  // passed, and its vertical fraction is then used as the drag position.
  const bool dragging = list.count > list.visible && rects->HitOnHold(kRectScreen, &scrollName, 1, &scroll) == 0;
  bool moved = false;
  if (hovered >= 0) {
    moved = list.Hover(hovered);
  } else if (dragging) {
    moved = cursorDrag ? list.DragCursor(scroll.fractionY[0], nudge, kTutorialDragSpan)
                       : list.DragTop(scroll.fractionY[0], nudge);
  } else if (pad->repeat & kButtonUp) {
    moved = list.Up();
  } else if (pad->repeat & kButtonDown) {
    moved = list.Down();
  } else if (paging && (pad->repeat & kButtonLeft)) {
    moved = list.PageBack();
  } else if (paging && (pad->repeat & kButtonRight)) {
    moved = list.PageOn();
  }
  if (moved) PlaySe(kSeCursor);
  GetSlideBUi()->SetRow(list.Top());
}

void CGalleryUI::LeavePage(int outMotion) {
  // The Out motion's follow-up returns to the menu loop, so no later call is needed to get there.
  PlayMotion(0, outMotion, 1.0f, -1);
  // Cleared so that the next page's first idle frame brings the cursor in again.
  cursorShown_ = 0;
  GetSlideBUi()->Out();
  cursor_.Out();
  SetHelp("GALLERYMENU_TOP", "GALLERYMENU_BOT", menuCursor_);
}

int CGalleryUI::SoundTestInput() {
  const bool idle = IsMotion(kMotionSoundIdle);
  const bool playing = IsMotion(kMotionSoundPlaying);
  if (!idle && !playing) return 0;
  // Runs once per visit, on the first frame after the In motion has ended. The scroll bar comes in
  // only when more than six cues are unlocked.
  if (idle && !cursorShown_) {
    cursor_.In();
    if (unlockedCount_ > kSoundRows) GetSlideBUi()->In();
    cursorShown_ = 1;
  }
  const PadState* pad = GetPadState();
  if (ConfirmPressed(kSoundRects, soundList_.visible, soundList_.row)) {
    if (idle) {
      // The playing motion and help text are set before PlaySelectedCue, because that call puts
      // both back to the stopped look if the cue is already the current music. The reverse order
      // would overwrite that result.
      PlayMotion(0, kMotionSoundPlaying, 1.0f, -1);
      cursor_.PlayOn();
      SetUpperHelp("GALLERY_SOUND_PLAY");
      PlaySelectedCue();
    } else {
      // Confirming while something plays either switches to another cue, keeping the playing
      // motion, or stops the same one.
      PlaySelectedCue();
      cursor_.PlayOn();
    }
    return 0;
  }
  if (pad->pressed & kButtonCircle) {
    LeavePage(kMotionSoundOut);
    // Uses the flag read at the top, because LeavePage has already changed the motion. From the
    // idle loop the menu music just starts; from the playing loop the running cue is faded out
    // first.
    if (idle)
      PlayBgm(kMenuMusic, kMusicFadeIn);
    else
      SwitchBgm(kMenuMusic, kMusicFadeOut, kMusicFadeIn);
    PlaySe(kSeCancel);
    return 1;
  }
  if (unlockedCount_ > 1) MoveInList(soundList_, kSoundRects, kSoundScrollRect, kListNudge, false, false);
  return 0;
}

void CGalleryUI::PlaySelectedCue() {
  const SoundEntry* entry = UnlockedSound(soundList_.cursor);
  // Reached when no cue is unlocked, as the confirm button still works on an empty list.
  if (!entry) return;
  const char* current = GetCurrentBgmName();
  // Compares by cue name, so confirming the playing cue acts as a stop button.
  if (!current || std::strcmp(current, entry->cue) != 0) {
    SwitchBgm(entry->cue, kMusicFadeOut, kMusicFadeIn);
    return;
  }
  StopCurrentBgm(kMusicFadeOut);
  PlayMotion(0, kMotionSoundIdle, 1.0f, -1);
  SetUpperHelp("GALLERY_SOUND_STOP");
}

bool CGalleryUI::StartReplay() {
  // An empty album fails this test, since cursor 0 is not below a count of 0.
  if (albumList_.cursor < 0 || albumList_.cursor >= albumCount_) return false;
  const AlbumEntry& e = album_[albumList_.cursor];
  // The event's name doubles as the name of the game variable that tells whether it was seen.
  if (GetGameVarBool(e.name)) {
    RequestAdvScene(e.replayKind, e.name);
    StopCurrentBgm(kMusicFadeOut);
    return true;
  }
  // Occurrence 1 of the event's text is the notice for an unseen event; occurrence 0 is the title
  // that DrawAlbum shows.
  const char* notice = SystemTextByKey(e.name, 1);
  NotifyWinSetText(notice ? notice : kUnseenTitle);
  NotifyWinOpen(kNotifyMessage);
  return false;
}

int CGalleryUI::AlbumInput() {
  // An open notice window blocks the page, so the press that dismisses it is not meant for the
  // list behind it.
  if (!IsMotion(kMotionAlbumIdle) || !NotifyWinIsIdle()) return kAlbumStay;
  if (!cursorShown_) {
    cursor_.In();
    if (albumCount_ > kListRows) GetSlideBUi()->In();
    cursorShown_ = 1;
  }
  if (ConfirmPressed(kListRects, std::min(kListRows, albumCount_), albumList_.row)) {
    PlaySe(kSeConfirm);
    return StartReplay() ? kAlbumReplay : kAlbumStay;
  }
  if (GetPadState()->pressed & kButtonCircle) {
    LeavePage(kMotionAlbumOut);
    PlaySe(kSeCancel);
    return kAlbumLeft;
  }
  MoveInList(albumList_, kListRects, kListScrollRect, kAlbumNudge, false, true);
  return kAlbumStay;
}

int CGalleryUI::TutorialListInput() {
  // Comes before the motion test so that the page fade advances on every call, even while the list
  // is moving in or out.
  pages_.StepFade();
  if (!IsMotion(kMotionTutorialIdle)) return 0;
  if (!cursorShown_) {
    // No overflow test is needed, as the fixed 17 pages exceed the nine rows.
    cursor_.In();
    GetSlideBUi()->In();
    cursorShown_ = 1;
  }
  const PadState* pad = GetPadState();
  // While a page is open the list takes no input, and circle closes that page instead of leaving
  // the list. The help and title windows, hidden when the page opened, come back at the same time.
  if (!pages_.IsClosed()) {
    if (pad->pressed & kButtonCircle) {
      CHelpWinUi* help = GetHelpWinUi();
      help->Open(Text("GALLERYMENU_TOP", 0), Text("GALLERY_TUTO_BOT", 0), kUpperHelpWidth, kLowerHelpWidth);
      GetMenuTitleUi()->Open(kMenuTitlePicture);
      PlaySe(kSeCancel);
      pages_.Close();
    }
    return 0;
  }
  if (ConfirmPressed(kListRects, kListRows, tutorialList_.row)) {
    PlaySe(kSeConfirm);
    GetHelpWinUi()->Out();
    GetMenuTitleUi()->Out();
    pages_.Open(tutorialList_.cursor);
    return 0;
  }
  if (pad->pressed & kButtonCircle) {
    LeavePage(kMotionTutorialOut);
    PlaySe(kSeCancel);
    return 1;
  }
  MoveInList(tutorialList_, kListRects, kListScrollRect, kListNudge, true, false);
  return 0;
}

void CGalleryUI::Update(float dt) {
  C2DModelkeeper::Update(dt);
  // The cursor is a separate widget that the window's own update does not reach, so it has to be
  // stepped here too.
  cursor_.Update(dt);
}

void CGalleryUI::Animate() {
  CMenuBaseUi::Animate();
  cursor_.Animate();
}

bool CGalleryUI::PartToScreen(int part, float addY, float* x, float* y) const {
  if (part < 0) return false;
  Mat44 m, view, proj;
  GetPartWorldMatrix(m, part);
  // Row 3 of the world matrix holds the part's position. The vertical shift is added in that
  // space, before projection, and x and y are written only on success.
  Vec4 at = m.r[3];
  at.y += addY;
  at.w = 1.0f;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  Vec4 screen(0.0f, 0.0f, 0.0f, 1.0f);
  if (!ProjectToScreen(screen, at, view, proj)) return false;
  *x = screen.x;
  *y = screen.y;
  return true;
}

void CGalleryUI::PlaceCursorAt(const char* partFormat, int row) {
  char name[32];
  std::snprintf(name, sizeof name, partFormat, row);
  Vec4 at(0.0f, 0.0f, 0.0f, 1.0f);
  // If the part is not found, the cursor keeps its previous position.
  if (GetPartPosition(at, name)) cursor_.SetPosition(at);
}

namespace {
void DrawListText(const char* text, float x, float y) {
  DrawUiText(text, x, y, 1.0f, 1.0f, 1.0f, 1.0f, kListTextScale, kListTextScale, kListTextAlign, 0.0f, -64.0f, -64.0f);
}
}  // namespace

void CGalleryUI::DrawSoundTest() {
  // The rows are still moving during these motions, so text, cursor and bar are held back.
  if (IsMotion(kMotionSoundIn) || IsMotion(kMotionSoundOut)) return;
  BeginFontText(0);
  const int top = soundList_.Top();
  float x = 0.0f, y = 0.0f;
  for (int row = 0; row < soundList_.visible; ++row) {
    const SoundEntry* e = UnlockedSound(top + row);
    if (!e || !PartToScreen(soundParts_[row], 0.0f, &x, &y)) continue;
    DrawListText(GameTextFind(kTextSoundText, "SOUND_TITLE", e->index), x, y);
  }
  if (const SoundEntry* e = UnlockedSound(soundList_.cursor)) {
    const char* note = GameTextFind(kTextSoundInfo, "SOUND_INFO", e->index);
    // A long note is squeezed horizontally to fit 640 units, while its vertical scale stays the
    // same.
    if (note && PartToScreen(fontPart_, kNoteShiftY, &x, &y))
      DrawUiText(note, x, y, 1.0f, 1.0f, 1.0f, 1.0f,
                 kListTextScale * FitTextWidthScale(note, kListTextScale, kNoteWidth), kListTextScale, kNoteAlign, 0.0f,
                 -64.0f, -64.0f);
  }
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  // With nothing unlocked there is no row to point at, so the cursor is not drawn.
  if (unlockedCount_ > 0) {
    PlaceCursorAt("sound_%02d_cur", soundList_.row);
    cursor_.Draw(view, proj);
  }
  if (unlockedCount_ > kSoundRows && cursorShown_) {
    PlaceScrollBar("j_scroll_s", kSoundListLength, unlockedCount_, kSoundRows, top);
    GetSlideBUi()->Draw(view, proj);
  }
}

void CGalleryUI::DrawAlbum() {
  if (IsMotion(kMotionAlbumIn) || IsMotion(kMotionAlbumOut)) return;
  BeginFontText(0);
  const int top = albumList_.Top();
  float x = 0.0f, y = 0.0f;
  for (int row = 0; row < kListRows; ++row) {
    if (!PartToScreen(listParts_[row], 0.0f, &x, &y)) continue;
    const int i = top + row;
    const char* title = nullptr;
    // An unseen event, an event without a title and a row past the end all leave title null and
    // show the placeholder.
    if (i < albumCount_ && GetGameVarBool(album_[i].name)) title = SystemTextByKey(album_[i].name, 0);
    DrawListText(title ? title : kUnseenTitle, x, y);
  }
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  PlaceCursorAt("ivent_%02d_cur", albumList_.row);
  cursor_.Draw(view, proj);
  PlaceScrollBar("j_scroll_i", kItemListLength, albumCount_, kListRows, top);
  GetSlideBUi()->Draw(view, proj);
}

void CGalleryUI::DrawTutorialList() {
  if (!IsMotion(kMotionTutorialIn) && !IsMotion(kMotionTutorialOut)) {
    BeginFontText(0);
    const int top = tutorialList_.Top();
    float x = 0.0f, y = 0.0f;
    for (int row = 0; row < kListRows; ++row)
      if (PartToScreen(listParts_[row], 0.0f, &x, &y)) DrawListText(GetMenuText("GALLERY_TUTO_LIST", top + row), x, y);
    Mat44 view, proj;
    GetUiViewMatrix(view);
    GetUiProjMatrix(proj);
    PlaceCursorAt("ivent_%02d_cur", tutorialList_.row);
    cursor_.Draw(view, proj);
    PlaceScrollBar("j_scroll_i", kItemListLength, kTutorialPageCount, kListRows, top);
    GetSlideBUi()->Draw(view, proj);
  }
  // Stands outside the motion test, so the page is given its draw even while the list is hidden.
  pages_.Draw();
}

CGalleryUI* GetGalleryUi() {
  // Created on first use and kept until the program ends, so scene and callbacks share one window.
  static CGalleryUI gallery;
  return &gallery;
}
