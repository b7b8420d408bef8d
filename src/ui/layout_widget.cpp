/*
 * Keeps a widget's layouts in one zeroed block, animates them and draws them, with a menu layer on
 * top that plays motions by id. AllocLayouts builds the block, the Create functions put a model in
 * a slot, and GetLayoutModel is the checked way to reach it. A step evaluates motions, lets
 * ChangeParts adjust layout 0, then applies the poses, in that order. The menu layer starts
 * follow-up motions in Animate and shows a restarted layout after a draw. Blocks are freed with
 * the region they came from, after the models that use them are released.
 */
#include "ui/layout_widget.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "asset/cat_archive.h"
#include "base/log.h"
#include "core/timer.h"
#include "graphics/ccamera.h"
#include "graphics/immediate_draw.h"
#include "graphics/render_state_cache.h"
#include "ui/ui_camera.h"

namespace {

constexpr const char* kTag = "ui";

// Rounds up to a multiple of 16: 20 becomes 32, and 32 stays 32.
std::size_t Align16(std::size_t n) { return (n + 15) & ~std::size_t(15); }

bool ValidRegion(MemoryRegionId r) { return r >= 0 && r < kMemoryRegionCount; }

// Returns zeroed memory aligned to 16, or null for size 0. The upper limit keeps the size within
// the signed 32-bit value RegionAlloc takes.
void* TakeBlock(MemoryRegionId region, std::size_t size) {
  if (size == 0 || size > 0x7FFFFFF0u) return nullptr;
  void* p = RegionAlloc(region, static_cast<std::int32_t>(size), 16);
  if (p) std::memset(p, 0, size);
  return p;
}

void FreeBlock(MemoryRegionId region, void* p) {
  if (p) RegionFree(region, p);
}

}  // namespace

// Entry i gets the i-th motion and the i-th raw data stored under the same name. Each entry is
// cleared first, so a missing cat or name leaves one without motion but with its loop and
// follow-up set.
void FillMotionTableByOccurrence(LayoutMotionEntry* table, int count, const CatSlot* cat, const char* name,
                                 const bool* loops, const std::int32_t* followUps) {
  for (int i = 0; i < count; ++i) {
    LayoutMotionEntry& e = table[i];
    e = LayoutMotionEntry{};
    e.loop = loops ? loops[i] : false;
    e.followUp = followUps ? followUps[i] : -1;
    if (!cat || !name) continue;
    e.motion = CatFindMotion(cat, name, i);
    std::int32_t size = 0;
    e.material = CatFindRawData(cat, name, i, &size);
    e.materialSize = e.material && size > 0 ? static_cast<std::size_t>(size) : 0;
    // Keeps pointer and size in agreement: no size means no material.
    if (!e.materialSize) e.material = nullptr;
  }
}

// Entry 0 plays once and hands over to kUiMotionLoop, entry 1 loops, and entry 2 plays once with
// nothing after it.
void FillStandardMotionTable(LayoutMotionEntry table[3], const CatSlot* cat, const char* name) {
  static const bool kLoops[3] = {false, true, false};
  static const std::int32_t kFollow[3] = {kUiMotionLoop, -1, -1};
  FillMotionTableByOccurrence(table, 3, cat, name, kLoops, kFollow);
}

// ---- C2DModelkeeper ----

C2DModelkeeper::C2DModelkeeper() {
  std::memset(&world_, 0, sizeof world_);
  position_ = rotation_ = scale_ = Vec4(0, 0, 0, 0);
}

C2DModelkeeper::~C2DModelkeeper() { ReleaseLayouts(); }

// Forgets the layout pointer without freeing it, so its callers run ReleaseLayouts first. The
// world matrix is left all zero until RebuildWorldMatrix or SetFromMatrix fills it.
void C2DModelkeeper::ResetFields() {
  std::memset(&world_, 0, sizeof world_);
  position_ = Vec4(0, 0, 0, 1);
  rotation_ = Vec4(0, 0, 0, 1);
  scale_ = Vec4(1, 1, 1, 1);
  layouts_ = nullptr;
  layoutCount_ = 0;
  blockOwned_ = false;
  materialFollowsMotion_ = false;
  partOffsetCount_ = 0;
  partOffsetNames_ = nullptr;
  partOffsetVectors_ = nullptr;
}

void C2DModelkeeper::Init() {
  ReleaseLayouts();
  ResetFields();
}

// The layouts were made with placement new inside one raw block, so their destructors are called
// by hand before the block goes back. ReleaseLayout comes first because it still needs the
// layout's tables and models.
void C2DModelkeeper::ReleaseLayouts() {
  if (!layouts_) return;
  for (int i = 0; i < layoutCount_; ++i) {
    ReleaseLayout(i);
    UiLayout& l = layouts_[i];
    for (int s = 0; s < l.slotCount; ++s) l.models[s].~ModelObject();
    l.~UiLayout();
  }
  if (blockOwned_) FreeBlock(region_, layouts_);
  layouts_ = nullptr;
}

void C2DModelkeeper::Release() {
  ReleaseLayouts();
  ResetFields();
}

// Animation moves by half of dt: a dt of 2 steps the motions by 1.
void C2DModelkeeper::Update(float dt) {
  if (GetLayoutCount() > 0) Step(dt * 0.5f);
}

// Changes nothing here. ChangeParts calls it between evaluation and pose, the point where a change
// to an animated part still reaches the pose.
void C2DModelkeeper::AdjustParts(float) {}

// Adds up the layout array, then per layout its models and five pointer tables, each rounded up to
// 16. AllocLayouts carves the block by the same sums, so the two must change together. A null
// slots array means one slot per layout.
std::size_t C2DModelkeeper::GetWorkSize(int count, const int* slots) const {
  if (count <= 0) return 0;
  std::size_t size = Align16(std::size_t(count) * sizeof(UiLayout));
  for (int i = 0; i < count; ++i) {
    const int n = slots ? slots[i] : 1;
    if (n <= 0) continue;
    size += Align16(std::size_t(n) * sizeof(ModelObject)) + 5 * Align16(sizeof(void*) * std::size_t(n));
  }
  return size;
}

void C2DModelkeeper::Step(float t) {
  const int count = GetLayoutCount();
  if (count <= 0) return;
  for (int i = 0; i < count; ++i) {
    ModelObject* m = GetLayoutModel(i);
    if (!m) continue;
    m->EvaluateMotion(t);
    if (materialFollowsMotion_) {
      const float end = m->GetEndFrame();
      const float f = m->GetMotionFrame();
      // The material takes the motion's frame and does not run on its own clock; past the end it
      // holds, so frame 34 of a motion ending at 30 gives 30.
      m->SetMatFrame(f > end ? end : f);
    } else {
      m->AdvanceMatAnim(t);
    }
  }
  // Has to stand between the two loops: evaluation produces the animated matrices that it changes,
  // and ApplyPose uses them.
  ChangeParts(t);
  for (int i = 0; i < count; ++i)
    if (ModelObject* m = GetLayoutModel(i)) m->ApplyPose();
}

// Runs the same sequence as Step with no time passing, so changed part offsets show without moving
// the motions on.
void C2DModelkeeper::RePose() {
  const int count = GetLayoutCount();
  for (int i = 0; i < count; ++i)
    if (ModelObject* m = GetLayoutModel(i)) m->EvaluateMotion(0.0f);
  ChangeParts(0.0f);
  for (int i = 0; i < count; ++i)
    if (ModelObject* m = GetLayoutModel(i)) m->ApplyPose();
}

void C2DModelkeeper::ChangeParts(float t) {
  AdjustParts(t);
  ModelObject* m0 = GetLayoutModel(0);
  if (!m0) return;
  // Offsets are added to the animated translation of layout 0's parts: a part at x 10 with offset
  // 5 is posed at 15. Names the model lacks are skipped.
  for (int k = 0; k < partOffsetCount_ && partOffsetNames_ && partOffsetVectors_; ++k) {
    const int node = m0->FindNode(partOffsetNames_[k]);
    Mat44* local = node >= 0 && node < m0->GetNodeCount() ? m0->GetNodeAnimMatrix(node) : nullptr;
    if (!local) continue;
    Mat44 moved = *local;
    moved.r[3].x += partOffsetVectors_[k].x;
    moved.r[3].y += partOffsetVectors_[k].y;
    moved.r[3].z += partOffsetVectors_[k].z;
    m0->SetNodeAnimMatrix(node, moved);
  }
}

// Drops the old layouts, then builds count layouts of one slot in a single block from region_.
// False means there are no layouts to use, either because count is not positive or because the
// region is full.
bool C2DModelkeeper::AllocLayouts(int count) {
  ReleaseLayouts();
  layoutCount_ = count;
  blockOwned_ = false;
  if (count <= 0) return false;
  const std::size_t size = GetWorkSize(count, nullptr);
  auto* block = static_cast<std::uint8_t*>(TakeBlock(region_, size));
  if (!block) {
    LOG_ERROR(kTag, "no memory in region %d for %d layouts (%zu bytes)", region_, count, size);
    return false;
  }
  layouts_ = reinterpret_cast<UiLayout*>(block);
  blockOwned_ = true;
  // The cursor starts behind the layout array and moves on by rounded sizes, which keeps each
  // model and table aligned to 16.
  std::uint8_t* at = block + Align16(std::size_t(count) * sizeof(UiLayout));
  for (int i = 0; i < count; ++i) {
    UiLayout* l = new (&layouts_[i]) UiLayout();
    l->slotCount = 1;
    l->activeSlot = 0;
    l->models = reinterpret_cast<ModelObject*>(at);
    new (l->models) ModelObject();
    l->models[0].SetMotionOption(true);
    at += Align16(sizeof(ModelObject));
    // Hands out a table for one pointer, five times per layout, matching the five counted in
    // GetWorkSize. The block is zeroed, so the pointers in them start null.
    auto table = [&at]() {
      void* p = at;
      at += Align16(sizeof(void*));
      return p;
    };
    l->nodeIndex = static_cast<std::int32_t**>(table());
    l->nodeFlagsA = static_cast<std::uint8_t**>(table());
    l->nodeFlagsB = static_cast<std::uint8_t**>(table());
    l->meshGroups = static_cast<std::uint8_t**>(table());
    l->groupEnables = static_cast<std::uint8_t**>(table());
  }
  return true;
}

// The caller's block and size are not used; the layouts come from region_.
bool C2DModelkeeper::PrepareLayouts(int count, void*, std::size_t) { return AllocLayouts(count); }

// Puts a model into a slot that AllocLayouts has already made, then gives it node tables. A null
// model or a slot out of range does nothing.
void C2DModelkeeper::CreateLayout(const ModelSetup& setup) {
  if (!setup.model || setup.slot < 0 || setup.slot >= GetLayoutCount()) return;
  UiLayout& l = layouts_[setup.slot];
  ModelObject* m = GetLayoutModel(setup.slot);
  if (!m) return;
  // Tables from an earlier model in this slot are freed here if they had their own block; tables
  // inside a work buffer go with that buffer.
  if (l.nodeBlockOwned) FreeBlock(kDefaultRegion, l.nodeTableBlock);
  l.nodeTableBlock = nullptr;
  l.nodeBlockOwned = false;
  const int nodes = setup.model->GetNodeCount();
  const std::size_t used = m->Create(setup.model, setup.textures, nodes, false, nullptr, setup.workBuffer);
  m->SetMotionOption(true);
  m->BindMatAnim();
  if (setup.materialMotion) m->PlayMatAnim(setup.materialMotion, setup.materialMotionSize, 1.0f, 0.0f, -1.0f);
  if (nodes <= 0) return;
  const std::size_t n = static_cast<std::size_t>(nodes);
  // One 32-bit index and two flag bytes per node: 10 nodes take 48 + 2 * 16 = 80 bytes.
  const std::size_t bytes = Align16(4 * n) + 2 * Align16(n);
  std::uint8_t* tables = nullptr;
  // The tables go after what the model took of the work buffer when they fit
  // there; otherwise they get a block of their own.
  const std::size_t start = Align16(used);
  if (setup.workBuffer && start + bytes <= setup.workSize) {
    tables = static_cast<std::uint8_t*>(setup.workBuffer) + start;
  } else {
    tables = static_cast<std::uint8_t*>(TakeBlock(kDefaultRegion, bytes));
    if (!tables) return;
    l.nodeTableBlock = tables;
    // Ownership is recorded for the separate block alone, so ReleaseLayout does not try to free a
    // pointer into the middle of a work buffer.
    l.nodeBlockOwned = true;
  }
  auto* index = reinterpret_cast<std::int32_t*>(tables);
  std::uint8_t* flagsA = tables + Align16(4 * n);
  std::uint8_t* flagsB = flagsA + Align16(n);
  for (std::size_t k = 0; k < n; ++k) {
    // The starting tables map each node to itself and set both of its flags.
    index[k] = static_cast<std::int32_t>(k);
    flagsA[k] = flagsB[k] = 1;
  }
  l.nodeIndex[0] = index;
  l.nodeFlagsA[0] = flagsA;
  l.nodeFlagsB[0] = flagsB;
}

// Leaves the model's visibility alone and takes no work buffer from region_, both of which
// LoadSingleModel does.
void C2DModelkeeper::CreateSingleLayout(CKmdIns* model, const CTexture* textures) {
  if (!AllocLayouts(1)) return;
  ModelSetup setup;
  InitModelSetup(&setup);
  setup.model = model;
  setup.textures = textures;
  CreateLayout(setup);
}

// Gives the model a node buffer from region_ and writes it into the caller's setup. The new buffer
// is taken before the old one is freed, so when memory runs out the slot keeps its present model.
void C2DModelkeeper::CreateLayoutWithWork(ModelSetup& setup) {
  if (!setup.model || setup.slot < 0 || setup.slot >= GetLayoutCount()) return;
  UiLayout& l = layouts_[setup.slot];
  const std::size_t size = ModelObject::NodeBufferSize(setup.model->GetNodeCount());
  void* work = TakeBlock(region_, size);
  if (!work) return;
  // The old model is released before its buffer is freed, because its nodes live there.
  if (l.workBuffer) {
    GetLayoutModel(setup.slot)->Release();
    FreeBlock(l.workRegion, l.workBuffer);
  }
  l.workBuffer = work;
  // Remembered per layout, so the buffer goes back to the right region even if region_ is
  // different by then.
  l.workRegion = region_;
  setup.workBuffer = work;
  setup.workSize = size;
  CreateLayout(setup);
}

// Leaves the layout hidden, so it stays unseen until something makes it visible, such as a played
// motion followed by a menu draw.
void C2DModelkeeper::LoadSingleModel(CKmdIns* model, const CTexture* textures) {
  if (!AllocLayouts(1)) return;
  ModelSetup setup;
  InitModelSetup(&setup);
  setup.model = model;
  setup.textures = textures;
  CreateLayoutWithWork(setup);
  SetLayoutVisible(0, false);
}

// The other methods reach models through this check and treat null as nothing to do, so a missing
// layout or slot is harmless to them.
ModelObject* C2DModelkeeper::GetLayoutModel(int i) const {
  if (!layouts_ || i < 0 || i >= layoutCount_) return nullptr;
  const UiLayout& l = layouts_[i];
  // The active slot indexes the slots: one equal to the count is past them.
  if (!l.models || l.slotCount <= 0 || l.activeSlot < 0 || l.activeSlot >= l.slotCount) return nullptr;
  return &l.models[l.activeSlot];
}

bool C2DModelkeeper::SetLayoutVisible(int i, bool on) {
  ModelObject* m = GetLayoutModel(i);
  if (!m) return false;
  m->SetVisible(on);
  return true;
}

bool C2DModelkeeper::IsLayoutVisible(int i) const {
  const ModelObject* m = GetLayoutModel(i);
  return m && m->IsVisible();
}

void C2DModelkeeper::SetMotion(CKmo* motion, bool loop, float start, float end, float speed, float blend,
                               float startFrame, int flag) {
  SetLayoutMotion(0, motion, loop, start, end, speed, blend, startFrame, flag);
}

// With flag 0 the motion is started; another flag keeps the one already playing and just refreshes
// the pose. A null motion is passed on to the model as it is.
void C2DModelkeeper::SetLayoutMotion(int i, CKmo* motion, bool loop, float start, float end, float speed, float blend,
                                     float startFrame, int flag) {
  ModelObject* m = GetLayoutModel(i);
  if (!m) return;
  if (flag == 0) {
    MotionPlayParams p;
    p.speed = speed;
    // A negative startFrame begins at start: start 10 with startFrame -1 begins at 10, while
    // startFrame 25 begins at 25 and still uses the range from 10.
    p.initialFrame = startFrame >= 0 ? startFrame : start;
    p.startFrame = start;
    p.endFrame = end;
    p.blendFrames = blend;
    p.loop = loop;
    m->PlayMotionEx(motion, p);
  }
  // The first frame is in place before the next draw, with the widget's own
  // changes to layout 0's parts (a hidden line, a moved knob): a motion
  // started between the early update and the draw would otherwise show its
  // bare pose for a frame.
  m->EvaluateMotion(0.0f);
  if (i == 0) ChangeParts(0.0f);
  m->ApplyPose();
  m->StorePreviousFrame();
}

void C2DModelkeeper::SetMaterialMotion(const void* track, std::size_t size, float start, float end, float speed) {
  SetLayoutMaterialMotion(0, track, size, start, end, speed);
}

void C2DModelkeeper::SetLayoutMaterialMotion(int i, const void* track, std::size_t size, float start, float end,
                                             float speed) {
  if (ModelObject* m = GetLayoutModel(i)) m->PlayMatAnim(track, size, speed, start, end);
}

// A missing model counts as ended, so code that waits for the end does not wait forever.
bool C2DModelkeeper::IsLayoutMotionEnd() const {
  const ModelObject* m = GetLayoutModel(0);
  return !m || m->IsMotionEnding(0, 0.0f);
}

// A motion at speed 0 would not reach its end, so it counts as finished too.
bool C2DModelkeeper::IsLayoutMotionEndOrPaused() const {
  const ModelObject* m = GetLayoutModel(0);
  return !m || m->IsMotionEnding(0, 0.0f) || m->GetMotionSpeed() == 0.0f;
}

float C2DModelkeeper::GetMaterialValue() const {
  const ModelObject* m = GetLayoutModel(0);
  return m ? m->GetMaterialValue() : 0.0f;
}

int C2DModelkeeper::FindPartByHash(int i, NameKey key) const {
  const ModelObject* m = GetLayoutModel(i);
  return m ? m->FindNodeByHash(key) : -1;
}

// Combines layout 0's node matrix with the widget's world matrix. A part that is not found, -1
// included, gives the world matrix alone.
void C2DModelkeeper::GetPartWorldMatrix(Mat44& out, int part) const {
  const ModelObject* m = GetLayoutModel(0);
  const Mat44* node = m && part >= 0 && part < m->GetNodeCount() ? m->GetNodeWorldMatrix(part) : nullptr;
  if (node)
    Mat44Multiply(out, *node, world_);
  else
    out = world_;
}

// Fills out in either case: when the name is unknown it gets the widget's own position and the
// result is false.
bool C2DModelkeeper::GetPartPosition(Vec4& out, const char* name) const {
  const int part = FindPartByName(0, name);
  Mat44 m;
  GetPartWorldMatrix(m, part);
  out = m.r[3];
  return part >= 0;
}

void C2DModelkeeper::SetPartScaleXY(const char* name, float sx, float sy, float sz) {
  ModelObject* m = GetLayoutModel(0);
  const int node = m ? m->FindNode(name) : -1;
  if (node < 0 || node >= m->GetNodeCount()) return;
  Mat44 s;
  Mat44SetScaling(s, Vec4(sx, sy, sz, 1.0f));
  m->SetNodeOverrideMatrix(node, s);
}

void C2DModelkeeper::SetFromMatrix(const Mat44& m) {
  position_ = m.r[3];
  MatrixExtractScale(scale_, m);
  world_ = m;
}

// Overwrites world_ from scale, rotation and position. Animate and UpdateByFrameTime call it, so a
// value written straight into world_ lasts until the next of those.
void C2DModelkeeper::RebuildWorldMatrix() { BuildTransformMatrix(world_, scale_, rotation_, position_); }

// Poses are applied first, then stored as the previous frame, and only then are the local matrices
// reset for the next frame.
void C2DModelkeeper::UpdateByFrameTime() {
  Update(GetFrameStep());
  for (int i = 0; i < GetLayoutCount(); ++i)
    if (ModelObject* m = GetLayoutModel(i)) {
      m->StorePreviousFrame();
      m->ResetLocalMatrices();
    }
  RebuildWorldMatrix();
}

// Keeps the caller's arrays without copying them, so they must live as long as the offsets are in
// use. A null array or a count below 1 turns offsets off.
void C2DModelkeeper::SetPartOffsets(int count, const char* const* names, const Vec4* vectors) {
  partOffsetCount_ = count > 0 && names && vectors ? count : 0;
  partOffsetNames_ = names;
  partOffsetVectors_ = vectors;
}

// Places both tables in the caller's block from offset *used and moves that offset on. From 0 with
// sizes 20 and 5, groups start at 0, enables at 32, and *used ends at 48. Tables already present
// are kept and take no space. The block remains the caller's and must have the room; without a
// block the tables are allocated.
bool C2DModelkeeper::AssignLayoutBuffers(int i, int sizeA, int sizeB, void* block, std::size_t* used) {
  if (!block) return AllocLayoutBuffers(i, sizeA, sizeB, kDefaultRegion);
  if (i < 0 || i >= GetLayoutCount() || sizeA < 0 || sizeB < 0 || !used) return false;
  UiLayout& l = layouts_[i];
  auto* base = static_cast<std::uint8_t*>(block);
  if (!l.meshGroups[0]) {
    l.meshGroups[0] = base + *used;
    l.meshGroupSize = sizeA;
    l.meshGroupOwned = false;
    *used += Align16(std::size_t(sizeA));
  }
  if (!l.groupEnables[0]) {
    l.groupEnables[0] = base + *used;
    l.groupEnableSize = sizeB;
    l.groupEnableOwned = false;
    *used += Align16(std::size_t(sizeB));
  }
  return true;
}

// A size of 0 still takes 16 bytes, so the pointer is set and the table counts as present while
// its recorded size stays 0. If the second allocation fails, the first table stays with the layout
// and FreeLayoutBuffers frees it.
bool C2DModelkeeper::AllocLayoutBuffers(int i, int sizeA, int sizeB, MemoryRegionId region) {
  if (!ValidRegion(region) || i < 0 || i >= GetLayoutCount() || sizeA < 0 || sizeB < 0) return false;
  UiLayout& l = layouts_[i];
  if (!l.meshGroups[0]) {
    void* p = TakeBlock(region, Align16(std::size_t(sizeA > 0 ? sizeA : 1)));
    if (!p) return false;
    l.meshGroups[0] = static_cast<std::uint8_t*>(p);
    l.meshGroupSize = sizeA;
    l.meshGroupRegion = region;
    l.meshGroupOwned = true;
  }
  if (!l.groupEnables[0]) {
    void* p = TakeBlock(region, Align16(std::size_t(sizeB > 0 ? sizeB : 1)));
    if (!p) return false;
    l.groupEnables[0] = static_cast<std::uint8_t*>(p);
    l.groupEnableSize = sizeB;
    l.groupEnableRegion = region;
    l.groupEnableOwned = true;
  }
  return true;
}

void C2DModelkeeper::SetLayoutMeshMask(int i, const std::uint8_t* groups, const std::uint8_t* enable, int n, int m) {
  if (i < 0 || i >= GetLayoutCount()) return;
  UiLayout& l = layouts_[i];
  if (!l.meshGroups[0]) return;
  // Never more than the tables hold, whatever the caller asks for.
  const int groupCount = std::min(n, l.meshGroupSize);
  if (groups && groupCount > 0) std::memcpy(l.meshGroups[0], groups, std::size_t(groupCount));
  const int enableCount = std::min(m, l.groupEnableSize);
  if (enable && l.groupEnables[0] && enableCount > 0) std::memcpy(l.groupEnables[0], enable, std::size_t(enableCount));
}

std::uint8_t* C2DModelkeeper::GetMeshGroupTable(int i) const {
  return i >= 0 && i < GetLayoutCount() ? layouts_[i].meshGroups[0] : nullptr;
}

std::uint8_t* C2DModelkeeper::GetGroupEnableTable(int i) const {
  return i >= 0 && i < GetLayoutCount() ? layouts_[i].groupEnables[0] : nullptr;
}

// Empties a layout but keeps its place in the block, which ReleaseLayouts frees later.
void C2DModelkeeper::ReleaseLayout(int i) {
  if (i < 0 || i >= GetLayoutCount()) return;
  UiLayout& l = layouts_[i];
  if (l.nodeBlockOwned) FreeBlock(kDefaultRegion, l.nodeTableBlock);
  l.nodeTableBlock = nullptr;
  l.nodeBlockOwned = false;
  for (int s = 0; s < l.slotCount; ++s) {
    // Cleared in both cases, since the node tables may have been in their own block or in the work
    // buffer freed below.
    l.nodeIndex[s] = nullptr;
    l.nodeFlagsA[s] = l.nodeFlagsB[s] = nullptr;
  }
  FreeLayoutBuffers(i);
  // Must come before the work buffer is freed, as the models' nodes are in it.
  for (int s = 0; s < l.slotCount; ++s) l.models[s].Release();
  if (l.workBuffer) FreeBlock(l.workRegion, l.workBuffer);
  l.workBuffer = nullptr;
}

// Frees just the tables taken by AllocLayoutBuffers. Those placed in a caller's block are
// forgotten, and that block is left to the caller.
bool C2DModelkeeper::FreeLayoutBuffers(int i) {
  if (i < 0 || i >= GetLayoutCount()) return false;
  UiLayout& l = layouts_[i];
  if (l.meshGroupOwned) FreeBlock(l.meshGroupRegion, l.meshGroups[0]);
  if (l.groupEnableOwned) FreeBlock(l.groupEnableRegion, l.groupEnables[0]);
  l.meshGroups[0] = l.groupEnables[0] = nullptr;
  l.meshGroupOwned = l.groupEnableOwned = false;
  l.meshGroupSize = l.groupEnableSize = 0;
  return true;
}

// Draws one layout with the widget's world matrix. A null camera leaves the model's cull camera as
// it was.
void C2DModelkeeper::DrawLayout(int i, const Mat44& view, const Mat44& proj, const std::uint8_t* groups, int groupsSize,
                                const std::uint8_t* enable, int enableSize, const CCamera* camera) {
  ModelObject* m = GetLayoutModel(i);
  if (!m) return;
  if (camera) m->SetCullCamera(camera);
  ModelObject::DrawArgs args;
  args.view = &view;
  args.projection = &proj;
  args.world = &world_;
  // The draw reads a group for every mesh and an enable byte for every group:
  // tables shorter than that are read through full-sized copies, in which
  // meshes past the group table are group 0 and groups past the enable table off.
  std::uint8_t localGroups[256];
  std::uint8_t localEnable[256];
  const int meshes = m->Model() ? m->Model()->GetMeshCount() : 0;
  // The mask needs both tables and at most 256 meshes; otherwise the layout is drawn without one.
  // With a group table of 3 bytes and 5 meshes, meshes 3 and 4 fall into group 0. A group is one
  // byte, so 256 enable bytes cover every value.
  if (groups && enable && meshes <= 256) {
    for (int k = 0; k < meshes; ++k) localGroups[k] = k < groupsSize ? groups[k] : 0;
    std::memset(localEnable, 0, sizeof localEnable);
    std::memcpy(localEnable, enable, std::size_t(std::clamp(enableSize, 0, 256)));
    args.groups = localGroups;
    args.mask = localEnable;
  }
  m->DrawUi(args);
}

// Draws with the matrices of the given camera and also culls with it. It does not handle restart
// flags, so a hidden layout stays hidden here.
void C2DModelkeeper::DrawWithCamera(const CCamera* camera) {
  if (!camera) return;
  Mat44 view, proj;
  camera->GetViewMatrix(view);
  camera->GetProjectionMatrix(proj);
  for (int i = 0; i < GetLayoutCount(); ++i) {
    const UiLayout& l = layouts_[i];
    DrawLayout(i, view, proj, l.meshGroups[0], l.meshGroupSize, l.groupEnables[0], l.groupEnableSize, camera);
  }
}

// ---- CMenuBaseUi ----

CMenuBaseUi::CMenuBaseUi() { ClearMotionState(); }
CMenuBaseUi::~CMenuBaseUi() = default;

// -1 means no motion is current and none follows, which stops Animate from starting one.
void CMenuBaseUi::ClearMotionState() {
  current_ = -1;
  followUp_ = -1;
  std::memset(restart_, 0, sizeof restart_);
}

// Drops borrowed arrays that are about to go away. The count may stay, because ChangeParts tests
// the pointers before it uses them.
void CMenuBaseUi::ClearPtrs() {
  partOffsetNames_ = nullptr;
  partOffsetVectors_ = nullptr;
}

void CMenuBaseUi::Init() {
  C2DModelkeeper::Init();
  ClearMotionState();
}

void CMenuBaseUi::Release() {
  C2DModelkeeper::Release();
  ClearMotionState();
}

// Stops the bookkeeping and hides the layouts but keeps the models loaded, so a later PlayMotion
// can bring the widget back.
void CMenuBaseUi::ResetMotions() {
  ClearMotionState();
  for (int i = 0; i < GetLayoutCount(); ++i) SetLayoutVisible(i, false);
}

// Makes as many layouts as the cat has models under the name. They start hidden, and if nothing is
// found the present layouts are kept.
void CMenuBaseUi::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  const int count = CatCountModels(cat, name);
  if (count <= 0) return;
  if (!AllocLayouts(count)) return;
  ModelSetup setup;
  InitModelSetup(&setup);
  setup.slot = 0;
  setup.model = CatFindModel(cat, name, 0);
  setup.textures = CatFindTexture(cat, name, 0);
  CreateLayoutWithWork(setup);
  for (int i = 0; i < count; ++i) SetLayoutVisible(i, false);
}

// Knows no motions, so without an override PlayMotion hides the layout and returns false.
const LayoutMotionEntry* CMenuBaseUi::GetMotionEntry(int) const { return nullptr; }

// Looks up the entry and starts its motion, its material track or both: mode 0 is the motion, 1
// the material and -1 both. A missing entry hides the layout and cancels a pending restart. The
// current id and follow-up belong to the whole widget, whichever layout is played.
bool CMenuBaseUi::PlayMotion(int i, int id, float speed, int mode) {
  const LayoutMotionEntry* entry = GetMotionEntry(id);
  current_ = id;
  followUp_ = -1;
  if (!entry) {
    SetLayoutVisible(i, false);
    SetRestartFlag(i, false);
    return false;
  }
  followUp_ = entry->followUp;
  if (mode == -1 || mode == 0)
    SetLayoutMotion(i, entry->motion, entry->loop, entry->start, entry->end, speed, 0.0f, -1.0f, 0);
  if (mode == -1 || mode == 1) SetLayoutMaterialMotion(i, entry->material, entry->materialSize, 0.0f, -1.0f, speed);
  // Does not show the layout yet; HandleRestartFlag does that after the next draw.
  SetRestartFlag(i, true);
  return true;
}

void CMenuBaseUi::Animate() {
  if (GetLayoutCount() <= 0) return;
  ModelObject* m0 = GetLayoutModel(0);
  // Waits until both motion and material have ended. A follow-up of -1 is played too: when it has
  // no entry the layout is hidden and current_ becomes -1, so this test does not succeed again.
  if (m0 && current_ >= 0 && m0->IsMotionEnding(0, 0.0f) && m0->IsMatAnimFinished()) PlayMotion(0, followUp_, 1.0f, -1);
  for (int i = 0; i < GetLayoutCount(); ++i)
    if (ModelObject* m = GetLayoutModel(i)) {
      m->StorePreviousFrame();
      m->ResetLocalMatrices();
    }
  RebuildWorldMatrix();
}

// An idle widget counts as done. Unlike IsMotionStopped, this also waits for the material track.
bool CMenuBaseUi::IsMotionDone() const {
  const ModelObject* m0 = GetLayoutModel(0);
  return current_ < 0 || !m0 || (m0->IsMotionEnding(0, 0.0f) && m0->IsMatAnimFinished());
}

bool CMenuBaseUi::IsMotionStopped() const {
  const ModelObject* m0 = GetLayoutModel(0);
  return current_ < 0 || !m0 || m0->IsMotionFinished();
}

void CMenuBaseUi::SetRestartFlag(int i, bool on) {
  if (i >= 0 && i < kRestartFlags) restart_[i] = on ? 1 : 0;
}

// Works once per restart. The draw methods call it after drawing the layout, so a hidden layout
// becomes visible from the following draw.
void CMenuBaseUi::HandleRestartFlag(int i) {
  if (i < 0 || i >= kRestartFlags || !restart_[i]) return;
  SetLayoutVisible(i, true);
  restart_[i] = 0;
}

// Animate goes first, so a follow-up it starts is advanced and posed in the same tick, and the
// local matrices are reset before the new pose is made.
void CMenuBaseUi::Tick(float dt) {
  Animate();
  C2DModelkeeper::Update(dt);
}

void CMenuBaseUi::Draw(const Mat44& view, const Mat44& proj) {
  for (int i = 0; i < GetLayoutCount(); ++i) {
    const UiLayout& l = layouts_[i];
    DrawLayout(i, view, proj, l.meshGroups[0], l.meshGroupSize, l.groupEnables[0], l.groupEnableSize, nullptr);
    HandleRestartFlag(i);
  }
}

void CMenuBaseUi::DrawEx(const Mat44& view, const Mat44& proj) { Draw(view, proj); }

// Uses the one pair of tables given here for every layout, in place of the layouts' own, and
// handles restart flags as Draw does.
void CMenuBaseUi::DrawAs(const Mat44& view, const Mat44& proj, const std::uint8_t* groups, int groupsSize,
                         const std::uint8_t* enable, int enableSize) {
  for (int i = 0; i < GetLayoutCount(); ++i) {
    DrawLayout(i, view, proj, groups, groupsSize, enable, enableSize, nullptr);
    HandleRestartFlag(i);
  }
}

void CMenuBaseUi::DrawWithUiCamera() {
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  Draw(view, proj);
}

// Depth state is set before the layouts are drawn and is not put back afterwards, so later drawing
// must set what it needs. Restart flags are left for Draw or DrawAs.
void CMenuBaseUi::DrawDepthTested(const Mat44& view, const Mat44& proj) {
  SetUiCurrentWorldMatrix(world_);
  SetZEnable(1);
  SetZFunc(3);
  SetZWrite(1);
  for (int i = 0; i < GetLayoutCount(); ++i) {
    const UiLayout& l = layouts_[i];
    DrawLayout(i, view, proj, l.meshGroups[0], l.meshGroupSize, l.groupEnables[0], l.groupEnableSize, nullptr);
  }
}

// Differs from DrawDepthTested in the depth comparison and in leaving depth writes off, so what it
// draws does not change the depth buffer.
void CMenuBaseUi::DrawOverlay(const Mat44& view, const Mat44& proj) {
  SetUiCurrentWorldMatrix(world_);
  SetZEnable(1);
  SetZFunc(7);
  SetZWrite(0);
  for (int i = 0; i < GetLayoutCount(); ++i) {
    const UiLayout& l = layouts_[i];
    DrawLayout(i, view, proj, l.meshGroups[0], l.meshGroupSize, l.groupEnables[0], l.groupEnableSize, nullptr);
  }
}

// Refused while the widget is opening or looping, so repeated calls do not restart the motion;
// during the out motion it is allowed and opens the widget again.
bool CMenuBaseUi::StartIn() {
  if (IsMotion(kUiMotionIn) || IsMotion(kUiMotionLoop)) return false;
  return PlayMotion(0, kUiMotionIn, 1.0f, -1);
}

// Accepted from the in or loop motion alone. A second call finds kUiMotionOut current and returns
// false, so closing is not restarted.
bool CMenuBaseUi::StartOut() {
  if (!IsMotion(kUiMotionIn) && !IsMotion(kUiMotionLoop)) return false;
  return PlayMotion(0, kUiMotionOut, 1.0f, -1);
}

// Has no check on the current motion, so a call during the loop starts it again.
bool CMenuBaseUi::PlayLoop() { return PlayMotion(0, kUiMotionLoop, 1.0f, -1); }

// The sub motions follow the same rule as StartIn, tested against their own in and loop. They
// share current_ with the main ones, so starting one ends the main state.
bool CMenuBaseUi::StartSubIn() {
  if (IsMotion(kUiMotionSubIn) || IsMotion(kUiMotionSubLoop)) return false;
  return PlayMotion(0, kUiMotionSubIn, 1.0f, -1);
}

// Needs the sub in or sub loop motion to be current; from a main motion it does nothing and
// returns false.
bool CMenuBaseUi::StartSubOut() {
  if (!IsMotion(kUiMotionSubIn) && !IsMotion(kUiMotionSubLoop)) return false;
  return PlayMotion(0, kUiMotionSubOut, 1.0f, -1);
}

bool CMenuBaseUi::PlaySubLoop() { return PlayMotion(0, kUiMotionSubLoop, 1.0f, -1); }
