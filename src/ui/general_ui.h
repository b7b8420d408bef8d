/*
 * Holds M models and N motions in fixed arrays and runs them through load, play, update and draw.
 * Sources and the region are set first, then Load fills slots from a cat, or CreateModel,
 * SetMotion and ShareFrom fill those marked external. The first of these calls sets loaded_, which
 * locks sources and region until Release. After that PlayMotion picks a motion per model, Update
 * advances and poses, and Draw places each model by the attach matrices it points to.
 */
#pragma once
// A small fixed-size widget: M layout models sharing N motions, each model able
// to follow a node of another model, with operations to play and chain
// motions, move, scale and re-texture parts by name and draw everything with
// the layout camera. GeneralUIBase is the interface; GeneralUI<M,N> the one
// implementation, whose arrays are sized by its arguments and which allocates
// nothing but one node buffer per model.
//
// Model indexes are checked against M and motion indexes against N (an index
// outside does nothing, or answers null, -1 or false); a part name the model
// does not have makes a part operation do nothing; a motion missing from the
// cat leaves its slot empty and nothing reads through it.
#include <climits>
#include <cstddef>
#include <cstdint>

#include "core/math.h"
#include "core/region.h"
#include "graphics/model_object.h"

class CKmo;
class CKmdIns;
class CTexture;
struct CatSlot;
struct DeviceTexture;

// Row 3 of `matrix` becomes `v`; one element (column, row) is stored.
void SetMatrixTranslation(Mat44& matrix, const Vec4& v);
// Arguments are column then row, while the matrix itself is indexed (row, column); an index
// outside 0 to 3 stores nothing.
void SetMatrixElement(Mat44& matrix, int column, int row, float value);

class GeneralUIBase {
 public:
  // Load skips a slot with this source, and CreateModel and SetMotion accept no other kind of
  // slot.
  static constexpr std::int32_t kExternal = INT_MAX;  // model or motion supplied from outside
  // Equals 0x7FFFFFFF, which is also what SetFollowMotion stores for next -1 without loop:
  // 0xFFFFFFFF masked to 31 bits. That call therefore removes a follow-up.
  static constexpr std::uint32_t kNoFollow = INT_MAX;
  // Kept in the same word as the motion index, which has the 31 bits below it.
  static constexpr std::uint32_t kFollowLoops = 0x80000000u;

  virtual ~GeneralUIBase() = default;
  virtual int ModelCount() const = 0;
  virtual int MotionCount() const = 0;
  virtual void SetRegion(MemoryRegionId region) = 0;
  virtual void Update(float step) = 0;
  virtual void Draw() = 0;
  virtual void Animate(float step) = 0;
  virtual void ApplyPose() = 0;
  virtual void UpdateModel(int i, float step) = 0;
  virtual void DrawModel(int i) = 0;
  virtual void Load(const CatSlot* cat, const char* name, bool visible) = 0;
  virtual void CreateModel(int i, CKmdIns* model, const CTexture* textures, int nodeCount, bool visible) = 0;
  virtual void SetMotion(int k, CKmo* motion, const void* material, std::size_t materialSize) = 0;
  virtual void ShareFrom(int firstModel, int firstMotion, GeneralUIBase* source, int sourceFirstModel,
                         int sourceFirstMotion, int modelCount, int motionCount, bool visible) = 0;
  virtual void SetModelSource(int i, int occurrence) = 0;
  virtual void SetMotionSource(int k, int occurrence) = 0;
  virtual void SetFollowMotion(int k, int next, bool loop) = 0;
  virtual ModelObject* GetModel(int i) = 0;
  virtual CKmo* GetMotion(int k) const = 0;
  virtual const void* GetMotionData(int k, std::size_t* size = nullptr) const = 0;
  virtual void Release() = 0;
  virtual void PlayMotion(int i, int k, bool loop, bool applyNow) = 0;
  virtual bool IsMotionEnd(int i) const = 0;
  virtual int GetCurrentMotion(int i) const = 0;
  virtual void MovePart(int i, const char* name, float dx, float dy, float dz) = 0;
  virtual void MoveAttach(int i, float dx, float dy, float dz) = 0;
  virtual void SetPartAnimScale(int i, const char* name, float sx, float sy, float sz) = 0;
  virtual void SetPartScale(int i, const char* name, float sx, float sy, float sz) = 0;
  virtual Vec4 GetPartPosition(int i, const char* name, bool withAttach) const = 0;
  virtual Vec4 GetPartLocalPosition(int i, const char* name) const = 0;
  virtual Vec4 GetPartScale(int i, const char* name) const = 0;
  virtual void SwapTextures(int i, int a, int b) = 0;
  virtual DeviceTexture* SetTexture(int i, int a, DeviceTexture* texture) = 0;
  virtual DeviceTexture* CopyTexture(int i, int a, const CTexture* source, int b) = 0;
  virtual void SetVisible(int i, bool on) = 0;
  virtual bool IsVisible(int i) const = 0;
  virtual void AttachTo(GeneralUIBase* source, int a, const char* b, int i) = 0;
  virtual void AttachToPart(int j, const char* name, int i) = 0;
  virtual void AttachToNode(int j, int node, int i) = 0;
  virtual void Detach(int i) = 0;
  virtual void SetAttachMatrix(int i, Mat44* matrix) = 0;
  virtual Mat44* GetPartWorldMatrix(int i, const char* name) = 0;
  virtual Mat44* GetPartWorkMatrix(int i, const char* name) = 0;
  virtual Mat44* GetAttachMatrix(int i) = 0;
};

// The parts of GeneralUI<M,N> that do not depend on M and N.
namespace general_ui {

// Per-model bookkeeping beside the ModelObject. The node buffer is owned and freed by
// ReleaseModel; attach and attach2 are borrowed pointers to matrices that must outlive their use
// here.
struct ModelState {
  void* nodeBuffer = nullptr;
  std::size_t nodeBufferSize = 0;
  Mat44* attach = nullptr;
  Mat44* attach2 = nullptr;
  // -1 takes the occurrence equal to the slot's own index, kExternal leaves the slot to
  // CreateModel, and another value is the occurrence to look up in the cat.
  std::int32_t source = -1;
  // The last motion index given to Play, valid or not; -1 after a build or release, which also
  // keeps StartFollowUp from acting.
  std::int32_t current = -1;
};

// One motion with its optional material track. The pointers are borrowed: releasing the widget
// clears them and frees nothing.
struct MotionState {
  CKmo* motion = nullptr;
  const void* material = nullptr;
  std::size_t materialSize = 0;
  std::int32_t source = -1;
  // Motion to start when this one ends, packed with the loop flag by SetFollowMotion.
  std::uint32_t followUp = GeneralUIBase::kNoFollow;
};

// Builds a model in place from model data and textures with a node buffer for
// at least `nodeCount` nodes (and never fewer than the model has).
void BuildModel(ModelObject& model, ModelState& state, MemoryRegionId region, CKmdIns* data, const CTexture* textures,
                int nodeCount, bool visible);
void ReleaseModel(ModelObject& model, ModelState& state, MemoryRegionId region);
void Play(ModelObject& model, ModelState& state, const MotionState* motions, int motionCount, int k, bool loop,
          bool applyNow);
// Starts the follow-up of the model's ended motion; true when one started.
bool StartFollowUp(ModelObject& model, ModelState& state, const MotionState* motions, int motionCount, bool applyNow);
void DrawWithAttach(ModelObject& model, const ModelState& state, bool withSecond);
int FindPart(const ModelObject& model, const char* name);
void LoadMotion(MotionState& motion, const CatSlot* cat, const char* name, int occurrence);

}  // namespace general_ui

template <int M, int N>
class GeneralUI : public GeneralUIBase {
  static_assert(M > 0 && N > 0);

 public:
  GeneralUI() = default;
  // The model objects are destroyed, not released: owners call Release first.
  ~GeneralUI() override = default;

  int ModelCount() const override { return M; }
  int MotionCount() const override { return N; }
  // Node buffers are freed with region_, so it must not change while they exist; a call after
  // loading is ignored.
  void SetRegion(MemoryRegionId region) override {
    if (!loaded_) region_ = region;
  }

  // Advances and poses first, then checks for an ended motion. A follow-up is started with
  // applyNow, so its frame 0 replaces the ended pose before the draw. ResetLocalMatrices comes
  // last, once the pose has been applied.
  void Update(float step) override {
    for (int i = 0; i < M; ++i) {
      ModelObject& m = models_[i];
      m.EvaluateMotion(step);
      m.AdvanceMatAnim(step);
      m.ApplyPose();
      general_ui::StartFollowUp(m, state_[i], motions_, N, true);
      m.StorePreviousFrame();
      m.ResetLocalMatrices();
    }
  }
  // Uses both attach matrices, whereas DrawModel places the model by the first one alone.
  void Draw() override {
    for (int i = 0; i < M; ++i) general_ui::DrawWithAttach(models_[i], state_[i], true);
  }
  // The first half of an update, for owners that change parts between animation and pose;
  // ApplyPose is the second half. Unlike Update, neither half resets the local matrices.
  void Animate(float step) override {
    for (int i = 0; i < M; ++i) {
      models_[i].EvaluateMotion(step);
      models_[i].AdvanceMatAnim(step);
      general_ui::StartFollowUp(models_[i], state_[i], motions_, N, true);
    }
  }
  void ApplyPose() override {
    for (int i = 0; i < M; ++i) {
      models_[i].ApplyPose();
      models_[i].StorePreviousFrame();
    }
  }
  void UpdateModel(int i, float step) override {
    if (!ValidModel(i)) return;
    ModelObject& m = models_[i];
    // Here the follow-up starts before the evaluation, so it needs no immediate pose: the lines
    // below advance it by step and pose it in the same call.
    general_ui::StartFollowUp(m, state_[i], motions_, N, false);
    m.EvaluateMotion(step);
    m.AdvanceMatAnim(step);
    m.ApplyPose();
    m.StorePreviousFrame();
  }
  void DrawModel(int i) override {
    if (ValidModel(i)) general_ui::DrawWithAttach(models_[i], state_[i], false);
  }

  // Motions load before models because the node buffers must have room for the longest track list.
  // Motions of 5 and 9 tracks ask for 9 nodes, and BuildModel raises that for a larger model.
  // Loading again rebuilds the models, which clears their attachments and current motions.
  void Load(const CatSlot* cat, const char* name, bool visible) override {
    int nodes = -1;
    for (int k = 0; k < N; ++k) {
      if (motions_[k].source == kExternal) continue;
      // A negative source means the slot's own index, so by default motion 2 is the third one
      // stored under the name.
      general_ui::LoadMotion(motions_[k], cat, name, motions_[k].source < 0 ? k : motions_[k].source);
      if (motions_[k].motion && NodeCountOf(motions_[k].motion) > nodes) nodes = NodeCountOf(motions_[k].motion);
    }
    if (nodes < 1) nodes = 1;
    for (int i = 0; i < M; ++i) {
      if (state_[i].source == kExternal) continue;
      const int o = state_[i].source < 0 ? i : state_[i].source;
      general_ui::BuildModel(models_[i], state_[i], region_, ModelAt(cat, name, o), TexturesAt(cat, name, o), nodes,
                             visible);
    }
    loaded_ = true;
  }
  // Fills one external slot; a slot meant for Load is refused. The node count should cover the
  // tracks of the motions to be played, since BuildModel otherwise sees only the model's own
  // nodes.
  void CreateModel(int i, CKmdIns* model, const CTexture* textures, int nodeCount, bool visible) override {
    if (!ValidModel(i) || state_[i].source != kExternal) return;
    general_ui::BuildModel(models_[i], state_[i], region_, model, textures, nodeCount < 1 ? 1 : nodeCount, visible);
    loaded_ = true;
  }
  // Keeps pointers and copies nothing, so the motion and material data must stay alive while the
  // slot is in use. The follow-up is left as it was.
  void SetMotion(int k, CKmo* motion, const void* material, std::size_t materialSize) override {
    if (!ValidMotion(k) || motions_[k].source != kExternal) return;
    motions_[k].motion = motion;
    motions_[k].material = material;
    motions_[k].materialSize = material ? materialSize : 0;
    loaded_ = true;
  }
  // Borrows a run of motions and models from another widget into slots here that must be marked
  // external. Motions go first so that the node count covers the longest of them when the models
  // are built. The shared motion data must outlive this widget's use of it.
  void ShareFrom(int firstModel, int firstMotion, GeneralUIBase* source, int sourceFirstModel, int sourceFirstMotion,
                 int modelCount, int motionCount, bool visible) override {
    if (!source) return;
    int nodes = 1;
    for (int k = 0; k < motionCount; ++k) {
      std::size_t size = 0;
      // An index outside the source yields null and size 0, which empties the matching slot here.
      CKmo* motion = source->GetMotion(sourceFirstMotion + k);
      const void* data = source->GetMotionData(sourceFirstMotion + k, &size);
      SetMotion(firstMotion + k, motion, data, size);
      if (motion && NodeCountOf(motion) > nodes) nodes = NodeCountOf(motion);
    }
    for (int i = 0; i < modelCount; ++i) {
      ModelObject* from = source->GetModel(sourceFirstModel + i);
      if (!from) continue;
      CreateModel(firstModel + i, from->Model(), from->TextureSet(), nodes, visible);
    }
  }
  // Must come before the first Load, CreateModel or SetMotion, since each of them sets loaded_ and
  // later calls are ignored.
  void SetModelSource(int i, int occurrence) override {
    if (!loaded_ && ValidModel(i)) state_[i].source = occurrence;
  }
  void SetMotionSource(int k, int occurrence) override {
    if (!loaded_ && ValidMotion(k)) motions_[k].source = occurrence;
  }
  // Can be called before or after loading, because Load keeps the value; Release puts it back to
  // none. With next 1 and loop on, the stored word is 0x80000001.
  void SetFollowMotion(int k, int next, bool loop) override {
    if (!ValidMotion(k)) return;
    motions_[k].followUp = (static_cast<std::uint32_t>(next) & 0x7FFFFFFFu) | (loop ? kFollowLoops : 0u);
  }
  ModelObject* GetModel(int i) override { return ValidModel(i) ? &models_[i] : nullptr; }
  CKmo* GetMotion(int k) const override { return ValidMotion(k) ? motions_[k].motion : nullptr; }
  const void* GetMotionData(int k, std::size_t* size = nullptr) const override {
    if (size) *size = ValidMotion(k) ? motions_[k].materialSize : 0;
    return ValidMotion(k) ? motions_[k].material : nullptr;
  }
  // Sources go back to -1 as well, so external slots must be marked again before the widget is
  // reused. Afterwards SetRegion works again.
  void Release() override {
    for (int i = 0; i < M; ++i) general_ui::ReleaseModel(models_[i], state_[i], region_);
    for (int k = 0; k < N; ++k) motions_[k] = general_ui::MotionState{};
    loaded_ = false;
  }
  void PlayMotion(int i, int k, bool loop, bool applyNow) override {
    if (ValidModel(i)) general_ui::Play(models_[i], state_[i], motions_, N, k, loop, applyNow);
  }
  // False for a bad index, so a wait on a model that does not exist would not finish.
  bool IsMotionEnd(int i) const override { return ValidModel(i) && models_[i].IsMotionEnding(0, 0.0f); }
  int GetCurrentMotion(int i) const override { return ValidModel(i) ? state_[i].current : -1; }

  // Adds to the working matrix, so repeated calls add up while that matrix is not reset: two moves
  // of 5 give 10.
  void MovePart(int i, const char* name, float dx, float dy, float dz) override {
    if (Mat44* w = GetPartWorkMatrix(i, name)) {
      w->r[3].x += dx;
      w->r[3].y += dy;
      w->r[3].z += dz;
    }
  }
  // Writes through the borrowed pointer. When it is another model's part, that part's matrix
  // itself moves, and so does whatever else is attached to it.
  void MoveAttach(int i, float dx, float dy, float dz) override {
    if (!ValidModel(i) || !state_[i].attach) return;
    state_[i].attach->r[3].x += dx;
    state_[i].attach->r[3].y += dy;
    state_[i].attach->r[3].z += dz;
  }
  // Replaces the diagonal of the animated matrix and keeps translation and the other elements, so
  // the factors are absolute and not multiplied with the current scale.
  void SetPartAnimScale(int i, const char* name, float sx, float sy, float sz) override {
    const int node = ValidModel(i) ? general_ui::FindPart(models_[i], name) : -1;
    Mat44* a = node >= 0 ? models_[i].GetNodeAnimMatrix(node) : nullptr;
    if (!a) return;
    Mat44 scaled = *a;
    scaled(0, 0) = sx;
    scaled(1, 1) = sy;
    scaled(2, 2) = sz;
    scaled(3, 3) = 1.0f;
    models_[i].SetNodeAnimMatrix(node, scaled);
  }
  // Sets the diagonal of the working matrix, where SetPartAnimScale sets that of the animated one.
  void SetPartScale(int i, const char* name, float sx, float sy, float sz) override {
    if (Mat44* w = GetPartWorkMatrix(i, name)) {
      (*w)(0, 0) = sx;
      (*w)(1, 1) = sy;
      (*w)(2, 2) = sz;
      (*w)(3, 3) = 1.0f;
    }
  }
  // The origin stands for a part that was not found. With withAttach the point goes through
  // attach2 and then attach, the same order as the product used by Draw.
  Vec4 GetPartPosition(int i, const char* name, bool withAttach) const override {
    const Mat44* w = PartWorld(i, name);
    if (!w) return Vec4(0, 0, 0, 1);
    Vec4 p(w->r[3].x, w->r[3].y, w->r[3].z, 1.0f);
    if (withAttach && state_[i].attach) {
      if (state_[i].attach2) Mat44TransformPoint3(p, *state_[i].attach2, Vec4(p));
      Mat44TransformPoint3(p, *state_[i].attach, Vec4(p));
      p.w = 1.0f;
    }
    return p;
  }
  // Reads the working matrix, the one MovePart changes, and not the world position.
  Vec4 GetPartLocalPosition(int i, const char* name) const override {
    const Mat44* w = const_cast<GeneralUI*>(this)->GetPartWorkMatrix(i, name);
    return w ? Vec4(w->r[3].x, w->r[3].y, w->r[3].z, w->r[3].w) : Vec4(0, 0, 0, 1);
  }
  // An unknown part reports scale 1, so a caller may multiply by the result without a check.
  Vec4 GetPartScale(int i, const char* name) const override {
    const Mat44* w = PartWorld(i, name);
    if (!w) return Vec4(1, 1, 1, 1);
    Vec4 s;
    MatrixExtractScale(s, *w);
    s.w = 1.0f;
    return s;
  }

  // Both textures are read before either is written, and if one is missing neither entry changes.
  void SwapTextures(int i, int a, int b) override {
    CTexture* set = Textures(i);
    DeviceTexture* ta = TextureOf(set, a);
    DeviceTexture* tb = TextureOf(set, b);
    if (!ta || !tb) return;
    SetEntry(set, ta, b);
    SetEntry(set, tb, a);
  }
  // Returns the entry's earlier texture, which lets the caller put it back later; null for a bad
  // model or an empty entry.
  DeviceTexture* SetTexture(int i, int a, DeviceTexture* texture) override {
    CTexture* set = Textures(i);
    DeviceTexture* previous = TextureOf(set, a);
    SetEntry(set, texture, a);
    return previous;
  }
  DeviceTexture* CopyTexture(int i, int a, const CTexture* source, int b) override {
    return SetTexture(i, a, TextureOf(const_cast<CTexture*>(source), b));
  }
  void SetVisible(int i, bool on) override {
    if (ValidModel(i)) models_[i].SetVisible(on);
  }
  bool IsVisible(int i) const override { return ValidModel(i) && models_[i].IsVisible(); }

  // Takes the pointers once: if the source model is attached elsewhere later, attach2 here still
  // points to the old matrix. An unknown part name leaves attach null, and the model is then drawn
  // unattached.
  void AttachTo(GeneralUIBase* source, int a, const char* b, int i) override {
    if (!ValidModel(i) || !source) return;
    state_[i].attach = source->GetPartWorldMatrix(a, b);
    state_[i].attach2 = source->GetAttachMatrix(a);
  }
  // A null name means node 0. An unknown name keeps the attachment model i already had, unlike
  // AttachTo.
  void AttachToPart(int j, const char* name, int i) override {
    if (!ValidModel(j)) return;
    const int node = name ? general_ui::FindPart(models_[j], name) : 0;
    if (node >= 0) AttachToNode(j, node, i);
  }
  // The pointers lead to model j's live matrices, so model i follows its movement without further
  // calls. They belong to model j: attach again after it is rebuilt or released.
  void AttachToNode(int j, int node, int i) override {
    if (!ValidModel(i) || !ValidModel(j) || node < 0 || node >= models_[j].GetNodeCount()) return;
    state_[i].attach = models_[j].GetNodeWorldMatrix(node);
    Mat44* work = models_[j].GetWorkingMatrices();
    state_[i].attach2 = work ? &work[node] : nullptr;
  }
  void Detach(int i) override {
    if (ValidModel(i)) state_[i].attach = state_[i].attach2 = nullptr;
  }
  // Replaces the first matrix only. A second one from an earlier attach still counts in Draw until
  // Detach clears both. The matrix stays the caller's and must outlive the attachment.
  void SetAttachMatrix(int i, Mat44* matrix) override {
    if (ValidModel(i)) state_[i].attach = matrix;
  }
  Mat44* GetPartWorldMatrix(int i, const char* name) override { return const_cast<Mat44*>(PartWorld(i, name)); }
  Mat44* GetPartWorkMatrix(int i, const char* name) override {
    const int node = ValidModel(i) ? general_ui::FindPart(models_[i], name) : -1;
    Mat44* work = node >= 0 ? models_[i].GetWorkingMatrices() : nullptr;
    return work ? &work[node] : nullptr;
  }
  Mat44* GetAttachMatrix(int i) override { return ValidModel(i) ? state_[i].attach : nullptr; }

  bool IsLoaded() const { return loaded_; }
  MemoryRegionId GetRegion() const { return region_; }

 private:
  static bool ValidModel(int i) { return i >= 0 && i < M; }
  static bool ValidMotion(int k) { return k >= 0 && k < N; }
  static int NodeCountOf(const CKmo* motion);
  static CKmdIns* ModelAt(const CatSlot* cat, const char* name, int occurrence);
  static const CTexture* TexturesAt(const CatSlot* cat, const char* name, int occurrence);
  static DeviceTexture* TextureOf(CTexture* set, int index);
  static void SetEntry(CTexture* set, DeviceTexture* texture, int index);
  // The model hands out its texture set as const; the cast lets the texture operations change
  // entries in that set.
  CTexture* Textures(int i) const { return ValidModel(i) ? const_cast<CTexture*>(models_[i].TextureSet()) : nullptr; }
  const Mat44* PartWorld(int i, const char* name) const {
    const int node = ValidModel(i) ? general_ui::FindPart(models_[i], name) : -1;
    return node >= 0 ? models_[i].GetNodeWorldMatrix(node) : nullptr;
  }

  ModelObject models_[M];
  general_ui::ModelState state_[M];
  general_ui::MotionState motions_[N];
  MemoryRegionId region_ = 2;
  bool loaded_ = false;
};

namespace general_ui {
// These wrappers keep the calls into CKmo, CTexture and the cat archive in the source file, so the
// template needs no more than forward declarations of those types.
int MotionNodeCount(const CKmo* motion);
CKmdIns* CatModel(const CatSlot* cat, const char* name, int occurrence);
const CTexture* CatTextures(const CatSlot* cat, const char* name, int occurrence);
DeviceTexture* EntryTexture(CTexture* set, int index);
void SetEntryTexture(CTexture* set, DeviceTexture* texture, int index);
}  // namespace general_ui

// Defined after the wrappers because a qualified name must already be declared where the template
// body stands.
template <int M, int N>
int GeneralUI<M, N>::NodeCountOf(const CKmo* motion) {
  return general_ui::MotionNodeCount(motion);
}
template <int M, int N>
CKmdIns* GeneralUI<M, N>::ModelAt(const CatSlot* cat, const char* name, int occurrence) {
  return general_ui::CatModel(cat, name, occurrence);
}
template <int M, int N>
const CTexture* GeneralUI<M, N>::TexturesAt(const CatSlot* cat, const char* name, int occurrence) {
  return general_ui::CatTextures(cat, name, occurrence);
}
template <int M, int N>
DeviceTexture* GeneralUI<M, N>::TextureOf(CTexture* set, int index) {
  return general_ui::EntryTexture(set, index);
}
template <int M, int N>
void GeneralUI<M, N>::SetEntry(CTexture* set, DeviceTexture* texture, int index) {
  general_ui::SetEntryTexture(set, texture, index);
}
