#pragma once
// What the setup screen reaches of its further pages until they are built:
// the accessory placement editor hands control back to the accessory slots
// at once and the item list is never active. The screen calls them where the finished pages
// will plug in.
#include "core/math.h"

class CPageYazirusi;
class SetupScreen;

// One frame of a page the screen does not run itself (the placement editor,
// pages 10 to 12 and 24 to 27): back to the accessory slots.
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
