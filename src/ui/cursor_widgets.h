#pragma once
// Small widgets shared by several screens, each a CMenuBaseUi with its own
// motion table taken from the occurrences of its name in the cat: the
// up/down and left/right cursors, the new icon, the sound icon of the
// adventure screens and the select cursor of the result screens.
#include <cstdint>

#include "ui/layout_widget.h"

// A widget whose table of N entries comes from occurrences 0..N-1.
template <int N>
class TableWidget : public CMenuBaseUi {
 public:
  static constexpr int kEntries = N;

  void Load(const CatSlot* cat, const char* name) override {
    if (!cat || !name) return;
    CMenuBaseUi::Load(cat, name);
    FillMotionTableByOccurrence(table_, N, cat, name, Loops(), FollowUps());
  }
  const LayoutMotionEntry* GetMotionEntry(int id) const override { return id >= 0 && id < N ? &table_[id] : nullptr; }

 protected:
  virtual const bool* Loops() const = 0;
  virtual const std::int32_t* FollowUps() const = 0;

  LayoutMotionEntry table_[N];
};

// Ten motions: 0 once then 1; 1 loops; 2 once; 3 loops; 4 once then 1;
// 5 once then 6; 6 loops; 7 once; 8 loops; 9 once then 6. Owners play them.
class CCursorUDUi : public TableWidget<10> {
 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;
};
class CCursorLRUi : public CCursorUDUi {};

// IN (then LOOP) and LOOP; Out leaves the marker until its owner hides it.
class CNewIconUi : public TableWidget<2> {
 public:
  bool In() override { return StartIn(); }
  bool Out() override { return IsInOrLoop(); }

 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;
};

class CSoundIconUi : public TableWidget<3> {
 public:
  bool In() override { return PlayOpen(); }
  bool Out() override { return PlayClose(); }
  bool IsPlaying() const override { return IsInOrLoop(); }
  bool PlayOpen() { return PlayMotion(0, kUiMotionIn, 1.0f, -1); }
  bool PlayClose() { return PlayMotion(0, kUiMotionOut, 1.0f, -1); }
  // Meshes 0-3 are drawn, mesh 4 is not.
  void DrawPartial(const Mat44& view, const Mat44& proj);

 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;
};

// 0 IN (then LOOP), 1 LOOP, 2 a press (then LOOP), 3 OUT.
class CSelectCur : public TableWidget<4> {
 public:
  bool In() override { return StartIn(); }
  bool Out() override;
  // The select cursor of the common asset group's cat.
  void LoadDefault(const CatSlot* commonCat) { Load(commonCat, "SELECT_CUR"); }

 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;
};
class CResultNext : public CSelectCur {};
