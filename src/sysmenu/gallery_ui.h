#pragma once
// The gallery window: a three-entry menu (sound test, event album, tutorial
// list), the sound test that plays the music cues heard so far, the album that
// lists the adventure scenes and replays a seen one, and the tutorial list
// that shows any of the 17 tutorial pages. The gallery scene drives it:
//
//   CGalleryUI* g = GetGalleryUi();
//   g->Init(); g->Load(cat);          // once the gallery group is in
//   g->Open();                        // after the fade-in
//   each frame: MenuInput(), then the chosen list's input until it returns;
//   early update: Update(dt); draw: DrawWithUiCamera() and the list's draw.
//
// The window's motions carry its pages: each page has an In, an idle loop and
// an Out that hands back to the menu's idle loop of its entry.
#include <cstdint>

#include "sysmenu/tutorial_pages.h"
#include "ui/layout_widget.h"

struct CatSlot;
struct EventRecord;

// The gallery cursor: In, loop, On (a confirmation) and Out of "GALLERY_CUR".
class CGalleryCur : public CMenuBaseUi {
 public:
  enum Motion : int { kIn = 0, kLoop = 1, kOn = 2, kOut = 3, kMotionCount = 4 };
  using CMenuBaseUi::Load;
  void Load(const CatSlot* cat);
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  bool In() override { return PlayMotion(0, kIn, 1.0f, -1); }
  bool Out() override { return PlayMotion(0, kOut, 1.0f, -1); }
  // The On motion, only while the loop plays.
  void PlayOn();

 private:
  LayoutMotionEntry table_[kMotionCount];
};

// A list's cursor and visible row: `cursor` indexes the entries, `row` the
// visible rows, so the top entry is cursor - row.
struct GalleryListPos {
  std::int32_t count = 0;    // entries
  std::int32_t visible = 0;  // rows shown
  std::int32_t cursor = 0;
  std::int32_t row = 0;

  int Top() const { return cursor - row; }
  // Each answers whether the cursor moved. Rows past the last entry are not
  // reachable.
  bool Hover(int k);
  bool Up();
  bool Down();
  // Nine entries back or on (the album's paging).
  bool PageBack();
  bool PageOn();
  // Dragging the scroll rectangle: the new top is (count - visible) x
  // (position + nudge), truncated; the row stays.
  bool DragTop(float position, float nudge);
  // The tutorial list's drag: the cursor is (position + nudge) x span,
  // truncated, plus the row.
  bool DragCursor(float position, float nudge, int span);
};

// Scale that fits the widest line of `text` at `scale` into `width` (1 when it fits).
float FitTextWidthScale(const char* text, float scale, float width);

class CGalleryUI : public CMenuBaseUi {
 public:
  enum Motion : int {
    kMotionIn = 0,
    kMotionMenuSound = 1,
    kMotionMenuAlbum = 2,
    kMotionMenuTutorial = 3,
    kMotionSoundIn = 7,
    kMotionSoundIdle = 8,
    kMotionSoundPlaying = 9,
    kMotionSoundOut = 10,
    kMotionAlbumIn = 11,
    kMotionAlbumIdle = 12,
    kMotionAlbumOut = 13,
    kMotionTutorialIn = 14,
    kMotionTutorialIdle = 15,
    kMotionTutorialOut = 16,
    kMotionCount = 17,
  };
  enum Entry : int { kEntrySound = 0, kEntryAlbum = 1, kEntryTutorial = 2, kEntryCount = 3 };
  enum MenuResult : int { kMenuNone = 0, kMenuSound = 1, kMenuAlbum = 2, kMenuTutorial = 3, kMenuLeave = 4 };
  enum AlbumResult : int { kAlbumStay = 0, kAlbumLeft = 1, kAlbumReplay = 2 };
  static constexpr int kMaxSounds = 128;
  static constexpr int kMaxAlbum = 128;
  static constexpr int kSoundRows = 6;
  static constexpr int kListRows = 9;
  static constexpr int kRectScreen = 5;

  struct SoundEntry {
    const char* cue = nullptr;  // "SOUND_CUE" text: the cue's name in the music bank
    std::int32_t index = 0;     // occurrence of the cue's texts
    std::uint8_t unlocked = 0;
  };
  struct AlbumEntry {
    const EventRecord* event = nullptr;
    char name[25] = {};
    std::int32_t replayKind = 0;  // 9 for backstage scenes ("adv_g"), else the event's kind
  };

  void Init() override;
  using CMenuBaseUi::Load;
  void Load(const CatSlot* cat);
  void Release() override;
  void Open();
  int MenuInput();
  int SoundTestInput();
  int AlbumInput();
  int TutorialListInput();
  void ReturnToAlbum();
  void Update(float dt) override;
  void Animate() override;
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  void DrawSoundTest();
  void DrawAlbum();
  void DrawTutorialList();
  void BuildSoundList();
  void BuildAlbum();
  void PlaySelectedCue();
  // Requests the replay of the album's cursor event when it was seen (true),
  // else shows its notice.
  bool StartReplay();

  // What the window shows, for the scene and the tests.
  bool IsShown() const { return shown_ != 0; }
  bool IsCursorShown() const { return cursorShown_ != 0; }
  int MenuCursor() const { return menuCursor_; }
  int SoundCount() const { return soundCount_; }
  int UnlockedSoundCount() const { return unlockedCount_; }
  const SoundEntry& Sound(int i) const { return sounds_[i < 0 || i >= kMaxSounds ? 0 : i]; }
  // The i-th unlocked entry (null past the end).
  const SoundEntry* UnlockedSound(int i) const;
  int AlbumCount() const { return albumCount_; }
  const AlbumEntry& Album(int i) const { return album_[i < 0 || i >= kMaxAlbum ? 0 : i]; }
  GalleryListPos& SoundList() { return soundList_; }
  GalleryListPos& AlbumList() { return albumList_; }
  GalleryListPos& TutorialList() { return tutorialList_; }
  TutorialPages& Pages() { return pages_; }
  CGalleryCur& Cursor() { return cursor_; }

 private:
  void SetHelp(const char* upperKey, const char* lowerKey, int lowerOccurrence);
  void SetUpperHelp(const char* key);
  void SetLowerHelp(const char* key, int occurrence);
  void PlaceScrollBar(const char* part, float length, int count, int visible, int position);
  void LeavePage(int outMotion);
  bool ConfirmPressed(const char* const* rowNames, int rows, int row) const;
  // Hover, drag and the directions over one list; the cursor sound on a move.
  void MoveInList(GalleryListPos& list, const char* const* rowNames, const char* scrollName, float nudge,
                  bool cursorDrag, bool paging);
  void PlaceCursorAt(const char* partFormat, int row);
  bool PartToScreen(int part, float addY, float* x, float* y) const;

  LayoutMotionEntry table_[kMotionCount];
  CGalleryCur cursor_;
  TutorialPages pages_;
  std::uint8_t shown_ = 0;
  std::uint8_t cursorShown_ = 0;
  std::int32_t menuCursor_ = 0;
  SoundEntry sounds_[kMaxSounds];
  std::int32_t soundCount_ = 0;
  std::int32_t unlockedCount_ = 0;
  GalleryListPos soundList_;
  AlbumEntry album_[kMaxAlbum];
  std::int32_t albumCount_ = 0;
  GalleryListPos albumList_;
  GalleryListPos tutorialList_;
  std::int32_t soundParts_[kSoundRows] = {};
  std::int32_t soundCursorParts_[kSoundRows] = {};
  std::int32_t fontPart_ = -1;
  std::int32_t listParts_[kListRows] = {};
  std::int32_t listCursorParts_[kListRows] = {};
};

CGalleryUI* GetGalleryUi();
