#pragma once
// Tutorial pages: full-screen pictures of the tutorial group shown over the
// game with a fade. One page record type serves three owners, each holding
// its own record: the first-time pop-up (a fixed sequence once per save), the
// viewer (leafing through a set of pages) and the gallery's tutorial list
// (one chosen page). The alpha moves by 0.1 a frame, so a fade takes ten.
#include <cstdint>

struct DeviceTexture;

inline constexpr int kTutorialPageCount = 17;

// The two pulsing page arrows.
struct TutorialArrows {
  std::uint8_t enabled = 0;
  float pulse = 0.0f;
  const DeviceTexture* texture = nullptr;
  // The pulse advances by pi / 80 and starts again once it reaches pi.
  void Advance();
  float Alpha() const;  // sin(pulse) x 0.6
};

class TutorialPages {
 public:
  void Init();
  // The 17 page pictures and the arrow picture of the tutorial group.
  void Load();
  void Release();

  // The gallery's use: one page, faded in and out by StepFade.
  bool Open(int page);
  bool Close();
  bool IsClosed() const { return shown_ == 0; }
  void StepFade();
  void Draw() const;

  int Page() const { return page_; }
  float Alpha() const { return alpha_; }
  bool IsClosing() const { return closing_ != 0; }
  bool ArrowsEnabled() const { return arrows_.enabled != 0; }
  const TutorialArrows& Arrows() const { return arrows_; }

 protected:
  // The page at the current alpha, the arrows when enabled, then the given
  // occurrences (0-3) of "TUTORIAL_UI".
  void DrawPage(const int* textOccurrences, int textCount) const;
  void ClearList();

  std::int32_t page_ = 0;
  std::uint8_t shown_ = 0;
  std::uint8_t popupActive_ = 0;
  std::uint8_t closing_ = 1;
  float alpha_ = 0.0f;
  const DeviceTexture* pages_[kTutorialPageCount] = {};
  TutorialArrows arrows_;
  std::int32_t list_[kTutorialPageCount] = {};
  std::uint8_t viewerOpen_ = 0;
  std::int32_t viewerStep_ = 0;
  std::int32_t listPosition_ = 0;
  std::int32_t listSize_ = 0;
};

// Shown when a story quest (kind 0, "tuto_story") or the online mode (kind 1,
// "tuto_multi") is first entered in a save; each page waits for confirm.
class TutorialPopup : public TutorialPages {
 public:
  // False when the kind is unknown or its variable is set already.
  bool Start(int kind);
  bool IsIdle();
  void Update();
  void Draw() const;
  // The queue: entry 0 is the page shown, -1 an empty entry.
  int QueuedPage(int i) const { return i >= 0 && i < kTutorialPageCount ? list_[i] : -1; }
  bool IsActive() const { return popupActive_ != 0; }
};

// Leafs through a ring of six pages: kind 0 the story pages, kind 1 the
// command pages.
class TutorialViewer : public TutorialPages {
 public:
  enum Step : int { kStepNone = 0, kStepBack = 1, kStepForward = 2 };
  bool Open(int kind);
  bool IsClosed() const { return viewerOpen_ == 0; }
  void Update();
  void Draw() const;
  int ListPosition() const { return listPosition_; }
  int ListSize() const { return listSize_; }
  int StepWord() const { return viewerStep_; }
};

// The story menu's tutorial list: the program-wide viewer it opens, drawn
// and released by the screens that show it. A quest's help phase opens the
// same viewer.
TutorialViewer* GetTutorialViewer();
// The first-time pop-up a quest's START banner starts.
TutorialPopup* GetTutorialPopup();
void DrawTutorialList();
void ReleaseTutorialList();
