/*
 * Runs the room's 3D stage: four background layers and, for each stand, a marker, a loading sign,
 * an appear effect and the member's character. CreateLayouts fills the layouts from the archive,
 * and Refresh passes the party setups on to the members once LoadStep has opened the scene. Update
 * lets the stage decide where everyone stands and places the layouts from its answer, and Draw
 * shows the result. The active_ and camera_on_ flags both gate drawing, while updating needs only
 * active_.
 */
#include "net/room_scene.h"

#include "asset/cat_archive.h"
#include "base/log.h"
#include "core/timer.h"
#include "graphics/field_effects.h"
#include "graphics/immediate_draw.h"
#include "graphics/render_state_cache.h"
#include "graphics/scene_shader_constants.h"
#include "ui/ui_asset_groups.h"

namespace net {

namespace {

const Vec4 kCameraEye(0.0f, 128.0f, 550.0f, 1.0f);
const Vec4 kCameraTarget(0.0f, 68.0f, 0.0f, 1.0f);
constexpr float kCameraFov = 0.6108653f;

// Entries of the room-scene archive.
constexpr int kEntryBg0 = 0, kEntryPos = 4, kEntryLoad = 5, kEntryMarker1 = 6, kEntryEffect = 14;
// The layers that carry a material animation, and those that turn with the stage.
constexpr bool kBackgroundAnimated[4] = {false, true, false, true};
constexpr bool kBackgroundTurns[4] = {false, false, true, true};

}  // namespace

void RoomSceneLayout::Place(const Vec4& position, const Vec4& angles, const Vec4& scale) {
  position_ = position;
  rotation_ = angles;
  scale_ = scale;
  // The matrix is rebuilt once, after all three values are in, so it never mixes old and new ones.
  RebuildWorldMatrix();
}

// The stands put characters on through the members and start their appear
// effect here.
class RoomScene::Placer final : public RoomStandCharas {
 public:
  explicit Placer(RoomScene* scene) : scene_(scene) {}
  bool Present(int slot) const override { return scene_->members_->Present(slot); }
  bool Busy(int slot) const override { return scene_->members_->Busy(slot); }
  void PutOn(int slot, float yaw, const Vec4& position, float appear_frames) override {
    scene_->members_->PutOn(slot, yaw, position, appear_frames);
    RoomSceneLayout& effect = scene_->stands_[slot][kStandEffect];
    // Starts the effect's motion again from the archive; without an archive or the motion, the
    // layout keeps what it had, but the start is still noted and counted.
    if (CatMotionObject* motion = scene_->cat_ ? CatFindMotion(scene_->cat_, Room3dPartName(kEntryEffect), 0) : nullptr)
      effect.SetLayoutMotion(0, motion, false, 0.0f, -1.0f, 1.0f);
    scene_->effect_started_[slot] = true;
    ++scene_->appear_effects_[slot];
  }

 private:
  RoomScene* scene_;
};

void RoomScene::Init() {
  for (RoomSceneLayout& l : backgrounds_) l.Init();
  for (auto& stand : stands_)
    for (RoomSceneLayout& l : stand) l.Init();
  stage_.ResetTurntable();
  state_ = 2;
  camera_.SetDefaults(CCamera::kViewLookAt, CCamera::kPerspective);
  camera_.SetEye(kCameraEye);
  camera_.SetTarget(kCameraTarget);
  camera_.SetFov(kCameraFov);
  camera_.Update();
  members_->Reset();
  ResetStands();
}

void RoomScene::CreateLayouts(const CatSlot* cat) {
  cat_ = cat;
  if (!cat) return;
  // A missing layout is logged and left unloaded, and the drawing code skips it, so one missing
  // part does not stop the rest. A missing material block only leaves the layout without that
  // animation.
  auto load = [cat](RoomSceneLayout& layout, int entry, bool material) {
    const char* name = Room3dPartName(entry);
    layout.Load(cat, name);
    if (!layout.loaded()) {
      LOG_ERROR("net", "the room scene has no layout \"%s\"", name);
      return;
    }
    layout.SetLayoutVisible(0, true);
    if (!material) return;
    std::int32_t size = 0;
    if (const void* block = CatFindRawData(cat, name, 0, &size); block && size > 0)
      layout.SetLayoutMaterialMotion(0, block, static_cast<std::size_t>(size), 0.0f, -1.0f, 1.0f);
  };
  for (int i = 0; i < 4; ++i) load(backgrounds_[i], kEntryBg0 + i, kBackgroundAnimated[i]);
  for (int slot = 0; slot < kStandSlots; ++slot) {
    load(stands_[slot][kStandLoading], kEntryLoad, true);
    // Marker entries come in pairs, the still one first: slot 0 uses 6 and 7, slot 1 uses 8 and 9.
    load(stands_[slot][kStandMarker], kEntryMarker1 + slot * 2, false);
    load(stands_[slot][kStandMarkerAnim], kEntryMarker1 + slot * 2 + 1, true);
    load(stands_[slot][kStandEffect], kEntryEffect, false);
  }
  if (!stage_.ReadPlaces(CatFindModel(cat, Room3dPartName(kEntryPos), 0)))
    LOG_ERROR("net", "the room scene's \"%s\" model lacks the stand places", Room3dPartName(kEntryPos));
}

void RoomScene::ResetStands() {
  stage_.ResetStands();
  for (int i = 0; i < kStandSlots; ++i) {
    members_->ForgetSetup(i);
    // Keeps EffectRunning false for the slot until a character is put on the stand again.
    effect_started_[i] = false;
  }
}

void RoomScene::Enter() {
  // Holds back PreFrame and CameraOn from refreshing members until LoadStep sets it again.
  opened_ = false;
  active_ = true;
  ResetStands();
  stage_.ResetTurntable();
  camera_on_ = true;
}

void RoomScene::LoadStep() {
  opened_ = true;
  active_ = true;
  state_ = 2;
  camera_on_ = true;
  stage_.ResetTurntable();
}

void RoomScene::Refresh() {
  for (int i = 0; i < kStandSlots; ++i) {
    // Fresh, zeroed records for each slot, so nothing of the previous slot's setup can carry over.
    CharaBuildRecord build{};
    FormHalf form{};
    charas_->PartySetup(i, &build, &form);
    members_->Sync(i, build, form);
  }
}

void RoomScene::PreFrame() {
  if (opened_ && (state_ == 0 || state_ == 2)) Refresh();
}

void RoomScene::CameraOn() {
  camera_on_ = true;
  // Refreshes at once whatever state_ is, unlike PreFrame, which does so only in states 0 and 2.
  if (opened_) Refresh();
}

void RoomScene::Leave() {
  // Only the members are cleared; the layouts stay loaded until Release.
  members_->Reset();
  state_ = 0;
}

void RoomScene::Release() {
  members_->Reset();
  for (RoomSceneLayout& l : backgrounds_) l.Release();
  for (auto& stand : stands_)
    for (RoomSceneLayout& l : stand) l.Release();
  // The archive is not freed here, only forgotten, so a later PutOn does not search it.
  cat_ = nullptr;
  active_ = false;
}

bool RoomScene::EffectRunning(int slot) const {
  return effect_started_[slot] && !stands_[slot][kStandEffect].IsLayoutMotionEnd();
}

void RoomScene::PlaceStandLayouts(int slot) {
  const RoomStand& s = stage_.stand(slot);
  // The markers and the loading sign open sideways: at fade 0.25 they have a quarter of their
  // width and depth but full height. The effect keeps its full size and does not turn.
  const Vec4 opening(s.fade, 1.0f, s.fade, 1.0f), whole(1.0f, 1.0f, 1.0f, 1.0f);
  const Vec4 turned(0.0f, s.yaw, 0.0f, 0.0f), spun(0.0f, s.loading_spin, 0.0f, 0.0f), none(0, 0, 0, 0);
  stands_[slot][kStandMarker].Place(s.position, turned, opening);
  stands_[slot][kStandMarkerAnim].Place(s.position, turned, opening);
  stands_[slot][kStandLoading].Place(s.position, spun, opening);
  stands_[slot][kStandEffect].Place(s.position, none, whole);
}

void RoomScene::Update(float stick_x, float step) {
  if (!active_) return;
  if (state_ == 2 && camera_on_) {
    camera_.SetEye(kCameraEye);
    camera_.SetTarget(kCameraTarget);
    camera_.Update();
  }
  // A member whose resources are in is built before the stands look at it.
  for (int i = 0; i < kStandSlots; ++i)
    if (members_->Loading(i) && charas_->LoadDone(i)) members_->LoadFinished(i);
  // Needed only for this one call; it passes the stage's requests on to the members and starts the
  // appear effects.
  Placer placer(this);
  stage_.Update(*members_, placer, stick_x, step);
  // Read after the stage's update, so the turning backgrounds use the same frame's angle as the
  // stands.
  const float yaw = stage_.yaw();
  for (int i = 0; i < 4; ++i) {
    backgrounds_[i].Place(Vec4(0, 0, 0, 1), Vec4(0.0f, kBackgroundTurns[i] ? yaw : 0.0f, 0.0f, 0.0f), Vec4(1, 1, 1, 1));
    backgrounds_[i].Update(step);
  }
  for (int i = 0; i < kStandSlots; ++i) {
    const RoomStand& s = stage_.stand(i);
    // Layouts of an empty stand are neither moved nor advanced.
    if (!s.present) continue;
    if (s.placed) members_->Follow(i, s.yaw, s.position);
    PlaceStandLayouts(i);
    for (RoomSceneLayout& l : stands_[i]) l.Update(step);
  }
  // Comes last so that the members are updated with the places Follow has just given them.
  members_->Update(step);
}

void RoomScene::Record(int slot, int item, int layer) {
  // When the list is full, further entries are dropped; the drawing itself goes on.
  if (drawn_count_ < kRoomDrawEntries) drawn_[drawn_count_++] = RoomDrawEntry{slot, item, layer};
}

// Pass 0 draws the marker and the character, pass 1 the animated marker, the loading sign and the
// effect. At fade 0.5 the half-open marker shows but no character does, even one that is ready.
void RoomScene::DrawStand(int slot, int pass, const Mat44& view, const Mat44& proj) {
  const RoomStand& s = stage_.stand(slot);
  auto draw = [&](int which, int item) {
    RoomSceneLayout& l = stands_[slot][which];
    if (!l.loaded()) return;
    l.DrawDepthTested(view, proj);
    Record(slot, item);
  };
  if (pass == 0) {
    draw(kStandMarker, kDrawMarker);
    // Only once put on its stand: a character never shows a frame where it stood before.
    if (s.fade >= 1.0f && s.placed && members_->ReadyToDraw(slot)) {
      charas_->Draw(slot, view, proj);
      Record(slot, kDrawCharacter);
    }
    return;
  }
  draw(kStandMarkerAnim, kDrawMarkerAnim);
  // The sign also covers the time between a finished load and the character being put on its
  // stand.
  if (members_->Busy(slot) || !s.placed) draw(kStandLoading, kDrawLoading);
  if (EffectRunning(slot) && (s.present || !members_->Busy(slot))) draw(kStandEffect, kDrawEffect);
}

void RoomScene::Draw() {
  // Cleared before the checks, so a hidden scene leaves an empty list instead of the last frame's.
  drawn_count_ = 0;
  if (!active_ || !camera_on_) return;
  Mat44 view, proj;
  camera_.GetViewMatrix(view);
  camera_.GetProjectionMatrix(proj);
  StoreSceneCameraMatrices(&camera_);
  SetUiViewMatrix(view);
  SetUiProjMatrix(proj);
  SetFogColor(Vec4(0, 0, 0, 1));
  SetFogParams(Vec4(0, 10000, 2000, 4000));
  Mat44 identity;
  Mat44SetIdentity(identity);
  SetCurrentWorldMatrix(identity);
  for (int i = 0; i < 4; ++i) {
    if (!backgrounds_[i].loaded()) continue;
    backgrounds_[i].DrawDepthTested(view, proj);
    Record(-1, kDrawBackground, i);
  }
  // The stands' light.
  SetSceneEyeConstants(kCameraEye, Vec4(0, 0, -1, 0));
  SetLightDirection(Vec4(0, -1, 0, 1), 0);
  SetLightPositions(Vec4(0, 100, 0, 1), Vec4(0, 100, 0, 1), Vec4(0, 100, 0, 1));
  SetLightColor(Vec4(1, 1, 1, 1), 0);
  int order[kStandSlots];
  const int n = stage_.DrawOrder(order);
  // The pass is the outer loop: every stand's marker and character are drawn before any stand's
  // loading sign or effect, so these go over neighbouring characters too, subject to the depth
  // test.
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 0; k < n; ++k) DrawStand(order[k], pass, view, proj);
}

}  // namespace net
