#pragma once
// The treasure screen as the story menu drives it, until it is built: nothing
// is loaded or drawn, and an opened screen reports itself closed at once, so
// the menu returns to its main bar.
#include "core/math.h"
#include "storymenu/shop_screen.h"

class TreasureScreen {
 public:
  void Init() {}
  void Release() {}
  void LoadAssets() {}
  void Open() {}
  void Close() {}
  void Animate() {}
  void Update(float) {}
  void Draw(const Mat44&, const Mat44&) {}
  bool IsClosed() const { return true; }
};
