/*
 * Does the model work of the GeneralUI template that depends on neither M nor N: filling motion
 * slots from a cat, building and releasing models, starting motions and their follow-ups, and
 * drawing with the layout camera. The template passes in its ModelObject, ModelState and
 * MotionState entries, and these functions keep the state in step with the model. A model is built
 * before it is played or drawn, and is released with the region its node buffer came from.
 */
#include "ui/general_ui.h"

#include <cstring>

#include "asset/cat_archive.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/ccamera.h"
#include "graphics/ctexture.h"

void SetMatrixTranslation(Mat44& matrix, const Vec4& v) { matrix.r[3] = v; }

void SetMatrixElement(Mat44& matrix, int column, int row, float value) {
  if (column >= 0 && column < 4 && row >= 0 && row < 4) matrix(row, column) = value;
}

namespace general_ui {

int MotionNodeCount(const CKmo* motion) { return motion ? motion->GetTrackCount() : 0; }

CKmdIns* CatModel(const CatSlot* cat, const char* name, int occurrence) { return CatFindModel(cat, name, occurrence); }

const CTexture* CatTextures(const CatSlot* cat, const char* name, int occurrence) {
  return CatFindTexture(cat, name, occurrence);
}

DeviceTexture* EntryTexture(CTexture* set, int index) { return set ? set->GetTexture(index) : nullptr; }

void SetEntryTexture(CTexture* set, DeviceTexture* texture, int index) {
  if (set) set->SetEntrySource(texture, index);
}

// Writes only the loaded fields, so the slot's source and follow-up survive a load. Material data
// and size agree: a size of 0 or less leaves a null pointer and size 0.
void LoadMotion(MotionState& motion, const CatSlot* cat, const char* name, int occurrence) {
  std::int32_t size = 0;
  const void* data = CatFindRawData(cat, name, occurrence, &size);
  motion.material = data && size > 0 ? data : nullptr;
  motion.materialSize = motion.material ? static_cast<std::size_t>(size) : 0;
  motion.motion = CatFindMotion(cat, name, occurrence);
}

// The model lets go of its nodes before their buffer is freed. Resetting the state also drops the
// attach matrices and the current motion.
void ReleaseModel(ModelObject& model, ModelState& state, MemoryRegionId region) {
  model.Release();
  if (state.nodeBuffer) RegionFree(region, state.nodeBuffer);
  state = ModelState{};
}

void BuildModel(ModelObject& model, ModelState& state, MemoryRegionId region, CKmdIns* data, const CTexture* textures,
                int nodeCount, bool visible) {
  // ReleaseModel resets the whole state, so the source is carried across by hand; attachments are
  // not and must be made again after a build.
  const std::int32_t source = state.source;
  ReleaseModel(model, state, region);
  state.source = source;
  // The model object lays out nodes for the larger of the count asked for and
  // the model's own: the buffer is sized for that.
  int nodes = nodeCount < 1 ? 1 : nodeCount;
  // With 9 nodes asked for and a model of 12, the buffer is sized for 12.
  if (data && data->GetNodeCount() > nodes) nodes = data->GetNodeCount();
  const std::size_t size = ModelObject::NodeBufferSize(nodes);
  void* buffer = RegionAlloc(region, static_cast<std::int32_t>(size), 16);
  if (buffer) std::memset(buffer, 0, size);
  state.nodeBuffer = buffer;
  state.nodeBufferSize = buffer ? size : 0;
  model.Create(data, textures, nodes, false, nullptr, buffer);
  model.SetMotionOption(true);
  model.BindMatAnim();
  model.StopMotion();
  model.SetVisible(visible);
}

void Play(ModelObject& model, ModelState& state, const MotionState* motions, int motionCount, int k, bool loop,
          bool applyNow) {
  // The index is stored even when it is out of range; then a null motion is played and no material
  // track starts.
  state.current = k;
  const MotionState* m = k >= 0 && k < motionCount ? &motions[k] : nullptr;
  model.PlayMotion(m ? m->motion : nullptr, loop);
  if (m && m->material) model.PlayMatAnim(m->material, m->materialSize, 1.0f, 0.0f, -1.0f);
  // Without applyNow the first pose waits for the caller's next evaluation, as in UpdateModel.
  if (!applyNow) return;
  model.SetMotionFrame(0.0f);
  if (m && m->material) model.PlayMatAnim(m->material, m->materialSize, 1.0f, 0.0f, -1.0f);
  model.EvaluateMotion(0.0f);
  model.AdvanceMatAnim(1.0f);
  model.ApplyPose();
  model.StorePreviousFrame();
}

bool StartFollowUp(ModelObject& model, ModelState& state, const MotionState* motions, int motionCount, bool applyNow) {
  if (state.current < 0 || state.current >= motionCount || !model.IsMotionEnding(0, 0.0f)) return false;
  const std::uint32_t follow = motions[state.current].followUp;
  if (follow == GeneralUIBase::kNoFollow) return false;
  // The low 31 bits are the motion and the top bit is the loop flag: 0x80000002 plays motion 2
  // looping.
  Play(model, state, motions, motionCount, static_cast<int>(follow & 0x7FFFFFFFu), (follow & 0x80000000u) != 0,
       applyNow);
  return true;
}

void DrawWithAttach(ModelObject& model, const ModelState& state, bool withSecond) {
  const CCamera* camera = GetLayoutCamera();
  if (!camera) return;
  Mat44 view, proj, world;
  camera->GetViewMatrix(view);
  camera->GetProjectionMatrix(proj);
  Mat44SetIdentity(world);
  if (withSecond && state.attach && state.attach2) {
    // A collapsed or mirrored scale on either matrix places the model at the
    // attach point without the scale.
    if ((*state.attach2)(0, 0) <= 0.0f || (*state.attach)(0, 0) <= 0.0f)
      world.r[3] = state.attach->r[3];
    else
      Mat44Multiply(world, *state.attach2, *state.attach);
  } else if (state.attach) {
    world = *state.attach;
  }
  ModelObject::DrawArgs args;
  args.view = &view;
  args.projection = &proj;
  args.world = &world;
  model.DrawUi(args);
}

// Answers -1 for a null name, an unknown name or a node past the model's count.
int FindPart(const ModelObject& model, const char* name) {
  if (!name) return -1;
  const int node = model.FindNode(name);
  return node >= 0 && node < model.GetNodeCount() ? node : -1;
}

}  // namespace general_ui
