#pragma once
// The stage's two cast lists: list 0, the live list every active cast joins
// anew during update pass 1 (with the live attack objects), and list 1, the
// draw copy the display thread reads while the next pass 1 refills list 0.
// Once a frame the stage runs the contact, post and attack passes over list 0.
#include <cstdint>
#include <vector>

#include "stage/cast.h"
#include "stage/hit_test.h"

class CAtkObj;

class CCastCtrl : public CCasts {
 public:
  ~CCastCtrl() override;
  bool Init(int capacity, CCast** buffer = nullptr, int ignored = 0) override;
  void Release() override;
  // Sorts by depth, then animates every entry.
  virtual void SortAndAnimate();
  // Draws every drawable entry, first to last, with the scene camera.
  virtual void DrawCasts();
  void SetCamera(const CCamera* camera) override;
  virtual void SortByDepth();
  // Sorts by depth, then tells every entry the frozen list was refreshed.
  virtual void SortAndRefresh();
  virtual void DrawPass2();
  virtual void DrawPass3();
  virtual void DrawPass4();
  virtual void CountdownPass();

  bool InitWithAttacks(int capacity, int attackCapacity);
  void Clear();
  // Registers a cast for this frame; a full list drops it. The cast's id is
  // left as it is (a cast keeps the id of the manager that owns it).
  void AddCast(CCast* cast);
  int FindFreeAttackSlot() const;
  void AddAttack(CAtkObj* attack);
  int GetListCount() const { return entryCount_; }
  // Null outside 0..count-1.
  CCast* GetEntry(int i) const { return i >= 0 && i < entryCount_ ? items_[i] : nullptr; }
  int GetAttackCount() const { return attackCount_; }
  const CCamera* GetCamera() const { return camera_; }

  // Every ordered pair of active contact casts, list order, each pair's
  // shapes tested and pushed apart. Pairs whose bounding spheres are apart
  // are skipped; the pairs left run in the same order, so the pushes are the
  // ones ContactPassAllPairs makes.
  void ContactPass();
  // The same pass without the bounding-sphere skip: the reference the skip
  // is measured and checked against.
  void ContactPassAllPairs();
  void PostPass();
  void AttackPass();

 private:
  void RunContactPass(bool broadPhase);
  void RefreshContactBounds(int entry, const CCast* cast);

  std::vector<ContactBound> contactBounds_;
  bool listedTwice_ = false;
  std::int32_t entryCount_ = 0;
  std::int32_t attackCapacity_ = 0;
  std::int32_t attackCount_ = 0;
  const CCamera* camera_ = nullptr;
  CAtkObj** attacks_ = nullptr;
};

// List i (0 live, 1 draw copy); null for any other number.
CCastCtrl* GetCastList(int i);
void RegisterLiveCast(CCast* cast);
void RegisterAttackObject(CAtkObj* attack);
bool InitCastLists(int capacity, int attackCapacity);
void ReleaseCastLists();
void SetCastListsCamera(const CCamera* camera);
void AnimateLiveList();
// List 1 becomes a copy of list 0 in index order; list 0 is emptied.
void MakeDrawCopy();
// The cast is on the draw copy, so the draw may read it while the update pass
// runs: its owner must not start it again until it is off.
bool IsOnDrawList(const CCast* cast);
void RefreshFrozenLists(const CCamera* camera);
void DrawCastList();
void DrawCastListPass2();
void DrawCastListPass3();
void CountdownCastList();
void CommitCast(int i);

// The cast the auto-target search looks out from.
void SetConeSearchOrigin(CCast* cast);
CCast* GetConeSearchOrigin();
// The nearest enemy in the draw copy inside a cone of `angle` degrees ahead
// of the origin within `range` (a defeated one keys at range^2 - 0.1); with
// the flag, only those the auto-target filter does not exclude.
CCast* FindTargetInCone(float range, float angle, bool flag);
