#pragma once
// What the setup screen reaches of its further pages until they are built:
// the accessory pages hand control back to the top page at once, the item list is never active, and
// the affinity page ends as soon as it opens, toward the status panel. The
// screen calls them where the finished pages will plug in.
#include "core/math.h"

class CPageYazirusi;
class SetupScreen;

// One frame of a page the screen does not run itself (accessory slots and
// placement, pages 5, 9 to 12 and 24 to 27): back to the top page.
void RunSetupSubPage(SetupScreen& screen, int page);
// The per-page filler of the main and sub windows for such a page: nothing.
void FillSetupSubPage(SetupScreen& screen, int page);

class ItemList {
 public:
  void Init() { active_ = false; }
  void Release() { active_ = false; }
  void LoadAssets() {}
  void Open() {}
  void Logic() {}
  void Update(float) {}
  void Draw(const Mat44&, const Mat44&) {}
  bool IsActive() const { return active_; }

 private:
  bool active_ = false;
};

class AffinityPage {
 public:
  void Init() { open_ = false; }
  void Release() { open_ = false; }
  void LoadAssets() {}
  void Open() { open_ = true; }
  void Close() { open_ = false; }
  void SetCharacter(int chara) { chara_ = chara; }
  void SetPageArrows(CPageYazirusi* arrows) { arrows_ = arrows; }
  void Update(float) {}
  void Step() {}
  void Draw(const Mat44&, const Mat44&) {}
  void SetSlideX(float x) { slideX_ = x; }
  // The page has ended, and whether the player left it toward the right.
  bool IsDone() const { return open_; }
  bool EndedRight() const { return false; }
  bool IsOpen() const { return open_; }
  int GetCharacter() const { return chara_; }

 private:
  bool open_ = false;
  int chara_ = -1;
  CPageYazirusi* arrows_ = nullptr;
  float slideX_ = 0.0f;
};
