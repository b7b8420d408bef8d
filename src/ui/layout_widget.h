#pragma once
// The two bases of every menu, window, cursor and icon. C2DModelkeeper owns a
// widget's layouts (model instances of UI pictures from a cat), places them in
// UI space and advances their model and material motions at half the frame
// step. CMenuBaseUi adds numbered motions (LayoutMotionEntry), the current
// motion, a follow-up chain that advances on layout 0 and per-layout restart
// flags that switch a started layout on at its next draw.
//
// A widget's layouts, model objects and tables live in one 16-byte aligned
// block taken from the widget's memory region and sized by GetWorkSize; nothing
// is allocated per frame. Part and motion names are compared as NameHash keys.
#include <cstddef>
#include <cstdint>

#include "core/math.h"
#include "core/name_hash.h"
#include "core/region.h"
#include "graphics/model_object.h"
#include "graphics/model_setup.h"

class CCamera;
class CKmo;
class CTexture;
struct CatSlot;

// One numbered motion of a widget. An entry without model motion is absent.
struct LayoutMotionEntry {
  float start = 0.0f;
  float end = -1.0f;  // negative: the motion's last frame
  bool loop = false;
  CKmo* motion = nullptr;
  const void* material = nullptr;  // material-animation block
  std::size_t materialSize = 0;
  std::int32_t followUp = -1;
};

// Motion numbers of the standard table and of its second set.
enum UiStandardMotion : int {
  kUiMotionIn = 0,
  kUiMotionLoop = 1,
  kUiMotionOut = 2,
  kUiMotionSubIn = 5,
  kUiMotionSubLoop = 6,
  kUiMotionSubOut = 7,
};

// Fills `table` (count entries, i from 0) from occurrence i of `name` in the
// cat: its motion and its raw data as the material motion; frames 0 to last.
// `loops` and `followUps` give each entry's loop flag and follow-up.
void FillMotionTableByOccurrence(LayoutMotionEntry* table, int count, const CatSlot* cat, const char* name,
                                 const bool* loops, const std::int32_t* followUps);
// The standard three: IN (then LOOP), LOOP (looping), OUT.
void FillStandardMotionTable(LayoutMotionEntry table[3], const CatSlot* cat, const char* name);

struct UiLayout {
  std::int16_t activeSlot = 0;
  std::int16_t slotCount = 0;
  ModelObject* models = nullptr;
  // Per slot: the group number of each mesh, and 1 for each group drawn.
  std::uint8_t** meshGroups = nullptr;
  std::uint8_t** groupEnables = nullptr;
  // Per slot: per node its index and two flag bytes.
  std::int32_t** nodeIndex = nullptr;
  std::uint8_t** nodeFlagsA = nullptr;
  std::uint8_t** nodeFlagsB = nullptr;
  void* nodeTableBlock = nullptr;
  // The node work buffer the layout was created with (freed with the layout).
  void* workBuffer = nullptr;
  MemoryRegionId workRegion = 4;
  MemoryRegionId meshGroupRegion = 4;
  MemoryRegionId groupEnableRegion = 4;
  bool meshGroupOwned = false;
  bool groupEnableOwned = false;
  bool nodeBlockOwned = false;
  // Bytes slot 0's two mask tables hold: copies and draws never go past them.
  std::int32_t meshGroupSize = 0;
  std::int32_t groupEnableSize = 0;
};

class C2DModelkeeper {
 public:
  static constexpr MemoryRegionId kDefaultRegion = 4;

  C2DModelkeeper();
  virtual ~C2DModelkeeper();
  C2DModelkeeper(const C2DModelkeeper&) = delete;
  C2DModelkeeper& operator=(const C2DModelkeeper&) = delete;

  virtual void Init();
  virtual void Release();
  // Steps model and material motions by dt x 0.5 when there is a layout.
  virtual void Update(float dt);
  // Changes to layout 0's parts, called by Step after the motions are
  // evaluated and when a motion of layout 0 starts, before the pose is applied.
  virtual void AdjustParts(float t);
  // Bytes of the layout block for `count` layouts of slots[i] model objects
  // (1 each when slots is null).
  virtual std::size_t GetWorkSize(int count, const int* slots) const;

  void Step(float t);
  // Poses the layouts again at their current frames, with the widget's part
  // changes, for a change that must reach the next frame drawn.
  void RePose();

  // ---- layouts ----
  void SetMemRegion(MemoryRegionId region) { region_ = region; }
  MemoryRegionId GetMemRegion() const { return region_; }
  // Takes the block from the region and makes `count` layouts of one model
  // object each; without a block the count stays and no layout exists.
  bool AllocLayouts(int count);
  bool PrepareLayouts(int count, void* block = nullptr, std::size_t size = 0);
  void CreateLayout(const ModelSetup& setup);
  void CreateSingleLayout(CKmdIns* model, const CTexture* textures);
  // Takes a node work buffer from the region first (the extra resource).
  void CreateLayoutWithWork(ModelSetup& setup);
  void LoadSingleModel(CKmdIns* model, const CTexture* textures);
  int GetLayoutCount() const { return layouts_ ? layoutCount_ : 0; }
  ModelObject* GetLayoutModel(int i) const;
  bool SetLayoutVisible(int i, bool on);
  bool IsLayoutVisible(int i) const;
  void SetMotion(CKmo* motion, bool loop, float start, float end, float speed, float blend = 0.0f,
                 float startFrame = -1.0f, int flag = 0);
  void SetLayoutMotion(int i, CKmo* motion, bool loop, float start, float end, float speed, float blend = 0.0f,
                       float startFrame = -1.0f, int flag = 0);
  void SetMaterialMotion(const void* track, std::size_t size, float start, float end, float speed);
  void SetLayoutMaterialMotion(int i, const void* track, std::size_t size, float start, float end, float speed);
  bool IsLayoutMotionEnd() const;
  bool IsLayoutMotionEndOrPaused() const;
  float GetMaterialValue() const;
  int FindPartByHash(int i, NameKey key) const;
  int FindPartByName(int i, const char* name) const { return FindPartByHash(i, NameHash(name)); }
  void GetPartWorldMatrix(Mat44& out, int part) const;
  bool GetPartPosition(Vec4& out, const char* name) const;
  void SetPartScale(const char* name, float s) { SetPartScaleXY(name, s, s, s); }
  void SetPartScaleXY(const char* name, float sx, float sy) { SetPartScaleXY(name, sx, sy, 1.0f); }
  const Vec4& GetPosition() const { return position_; }
  void SetPosition(const Vec4& v) { position_ = v; }
  void SetPositionXYZ(float x, float y, float z) { position_ = Vec4(x, y, z, 1.0f); }
  void SetFromMatrix(const Mat44& m);
  void GetWorldMatrix(Mat44& out) const { out = world_; }
  void RebuildWorldMatrix();
  void UpdateByFrameTime();
  void SetPartOffsets(int count, const char* const* names, const Vec4* vectors);
  bool AssignLayoutBuffers(int i, int sizeA, int sizeB, void* block, std::size_t* used);
  bool AllocLayoutBuffers(int i, int sizeA, int sizeB, MemoryRegionId region);
  void SetLayoutMeshMask(int i, const std::uint8_t* groups, const std::uint8_t* enable, int n, int m);
  std::uint8_t* GetMeshGroupTable(int i) const;
  std::uint8_t* GetGroupEnableTable(int i) const;
  void ReleaseLayout(int i);
  bool FreeLayoutBuffers(int i);
  const UiLayout* GetLayout(int i) const { return i >= 0 && i < GetLayoutCount() ? &layouts_[i] : nullptr; }

  // Draws every layout with the camera's matrices and its own mask tables.
  void DrawWithCamera(const CCamera* camera);
  void SetMaterialFollowsMotion(bool on) { materialFollowsMotion_ = on; }

 protected:
  void ResetFields();
  void ReleaseLayouts();
  void SetPartScaleXY(const char* name, float sx, float sy, float sz);
  // Draws layout i with mask tables of known sizes (null: every mesh).
  void DrawLayout(int i, const Mat44& view, const Mat44& proj, const std::uint8_t* groups, int groupsSize,
                  const std::uint8_t* enable, int enableSize, const CCamera* camera);

  Mat44 world_;
  Vec4 position_;
  Vec4 rotation_;
  Vec4 scale_;
  UiLayout* layouts_ = nullptr;
  std::int32_t layoutCount_ = 0;
  bool blockOwned_ = false;
  bool materialFollowsMotion_ = false;
  MemoryRegionId region_ = kDefaultRegion;
  // AdjustParts, then the part offsets.
  void ChangeParts(float t);

  std::int32_t partOffsetCount_ = 0;
  const char* const* partOffsetNames_ = nullptr;
  const Vec4* partOffsetVectors_ = nullptr;
};

class CMenuBaseUi : public C2DModelkeeper {
 public:
  static constexpr int kRestartFlags = 16;

  CMenuBaseUi();
  ~CMenuBaseUi() override;

  void Init() override;
  void Release() override;
  virtual void ResetMotions();
  // One layout per model entry of `name`; layout 0 from occurrence 0 with a work buffer.
  virtual void Load(const CatSlot* cat, const char* name);
  virtual void Animate();
  virtual void Draw(const Mat44& view, const Mat44& proj);
  virtual bool In() { return true; }
  virtual bool Out() { return IsPlaying(); }
  virtual const LayoutMotionEntry* GetMotionEntry(int id) const;
  virtual bool IsPlaying() const { return current_ >= 0; }
  virtual bool IsMotion(int id) const { return current_ == id; }

  // mode -1: model and material motion, 0: model only, 1: material only.
  virtual bool PlayMotion(int i, int id, float speed, int mode);
  bool IsMotionDone() const;
  bool IsMotionStopped() const;
  void SetRestartFlag(int i, bool on);
  bool GetRestartFlag(int i) const { return i >= 0 && i < kRestartFlags && restart_[i] != 0; }
  bool IsLoopMotion() const { return IsMotion(kUiMotionLoop); }
  void Tick(float dt);
  void DrawEx(const Mat44& view, const Mat44& proj);
  // Draw with the caller's mask tables (sizes in bytes) for every layout.
  void DrawAs(const Mat44& view, const Mat44& proj, const std::uint8_t* groups, int groupsSize,
              const std::uint8_t* enable, int enableSize);
  void DrawWithUiCamera();
  // The renderer's current world matrix becomes the widget's; layouts drawn
  // with depth test less-or-equal and depth write on, or (overlay) with the
  // depth test always passing and no depth write.
  void DrawDepthTested(const Mat44& view, const Mat44& proj);
  void DrawOverlay(const Mat44& view, const Mat44& proj);
  int GetCurrentMotion() const { return current_; }
  int GetFollowUpMotion() const { return followUp_; }
  void ClearPtrs();

  // The standard motion operations of derived widgets (layout 0, speed 1.0).
  bool StartIn();
  bool StartOut();
  bool PlayLoop();
  bool StartSubIn();
  bool StartSubOut();
  bool PlaySubLoop();
  // Motion 3 ("ON" of the arrow widgets), started even when it is current.
  bool PlayMotion3() { return PlayMotion(0, 3, 1.0f, -1); }
  bool IsInOrLoop() const { return IsMotion(kUiMotionIn) || IsMotion(kUiMotionLoop); }

 protected:
  void ClearMotionState();
  void HandleRestartFlag(int i);

  std::int32_t current_ = -1;
  std::uint8_t restart_[kRestartFlags] = {};
  std::int32_t followUp_ = -1;
};
