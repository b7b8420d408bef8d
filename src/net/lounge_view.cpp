/*
 * Shows a single previewed character in front of its own camera. LoungeCharaApplySetup records
 * what to build and LoungeCharaStartLoad asks for it; LoungeCharaStep, called repeatedly, then
 * requests the resources, waits for the loader, builds and poses the character, and reaches the
 * loaded state in which DrawLoungeChara draws. All functions share one preview record and one
 * story player. The setup has to be recorded before the step that handles the request, because
 * that step reads it.
 */
#include "net/lounge_view.h"

#include <cstring>

#include "asset/load_queue.h"
#include "base/log.h"
#include "chara/chara_data.h"
#include "chara/chara_resources.h"
#include "chara/party/story_playable.h"
#include "core/math.h"
#include "gamedata/chara_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/play_state.h"
#include "graphics/ccamera.h"
#include "graphics/model_object.h"
#include "graphics/render_state_cache.h"
#include "graphics/scene_shader_constants.h"
#include "net/lounge_chara.h"

namespace {

constexpr const char* kTag = "net";
constexpr float kFov = 0.43633232f;  // 25 degrees
constexpr float kBaseDistance = 500.0f;
constexpr float kInitHeight = 50.0f, kResetHeight = 75.0f;
// Model slots of a playable: hair (the second motion), body (the main one)
// and the two weapons the room pose puts away.
constexpr int kHairModel = 1, kWeaponModel = 4, kSecondWeaponModel = 5;
// The characters that carry their weapon in both hands.
constexpr int kTwoWeaponCharas[] = {11, 25};

struct Preview {
  LoungePreviewState state = kLoungePreviewIdle;
  bool started = false;
  bool visible = false;
  bool second_pass = false;
  float yaw = 0.0f, height = kInitHeight, distance = 0.0f, target_x = 0.0f;
  CCamera camera;
  // What the next load builds, and the set it was loaded into.
  int chara = -1;
  CharaBuildRecord build{};
  FormHalf form{};
  FormLevel level{};
  int set = -1;
  // Separate from the state: a preview can be loaded without a body, when there was no character
  // to show or its build failed, and then draws no one.
  bool has_body = false;
};
Preview g_preview;
CStoryPlayable g_chara;

// Eye and target share one height, so the view stays level. The eye stays at x 0, so a side offset
// turns the view instead of sliding it. The distance is added to the base: -100 puts the eye at z
// 400.
void PlaceCamera() {
  g_preview.camera.SetEye(Vec4(0.0f, g_preview.height, kBaseDistance + g_preview.distance, 1.0f));
  g_preview.camera.SetTarget(Vec4(g_preview.target_x, g_preview.height, 0.0f, 1.0f));
  g_preview.camera.SetFov(kFov);
  g_preview.camera.Update();
}

void ReleaseSet() {
  if (g_preview.set >= 0) ReleaseCharaSet(g_preview.set);
  g_preview.set = -1;
}

void ReleaseCharacter() {
  if (g_preview.has_body) {
    g_chara.Release();
    g_chara.SetCharaData(nullptr);
  }
  g_preview.has_body = false;
}

void PlaceCharacter() {
  g_chara.SetRotation(Vec4(0.0f, g_preview.yaw, 0.0f, 0.0f));
  g_chara.SetPosition(Vec4(0.0f, 0.0f, 0.0f, 1.0f));
  // Outside a stage nothing else builds its world matrix.
  g_chara.UpdateWorldMatrix();
}

void StepCharacter(float step) {
  if (!g_preview.has_body) return;
  g_chara.UpdateModels(step);
  g_chara.ApplyPoses();
  g_chara.Slot7();
  // The head, the weapons and the accessories ride on the posed bones, as in
  // a quest.
  g_chara.Slot11();
}

ModelObject* Model(int slot) { return g_preview.has_body ? g_chara.LoadedModel(slot) : nullptr; }

}  // namespace

void StartLoungeView() {
  // A repeated start changes nothing, so the turn and camera offsets chosen since the first one
  // survive.
  if (g_preview.started) return;
  g_preview.camera.SetDefaults(CCamera::kViewLookAt, CCamera::kPerspective);
  g_preview.yaw = g_preview.target_x = g_preview.distance = 0.0f;
  g_preview.height = kInitHeight;
  g_preview.state = kLoungePreviewIdle;
  g_preview.visible = false;
  PlaceCamera();
  g_preview.started = true;
}

void StopLoungeView() {
  if (!g_preview.started) return;
  LoungeCharaRelease();
  g_preview.chara = -1;
  g_preview.started = false;
}

bool IsLoungeViewStarted() { return g_preview.started; }
LoungePreviewState GetLoungePreviewState() { return g_preview.state; }

void LoungeCharaRelease() {
  ReleaseCharacter();
  ReleaseSet();
  g_preview.state = kLoungePreviewIdle;
}

// Records the setup without loading anything. A character without a key leaves chara at -1, and a
// load started after that ends as loaded with no one shown.
void LoungeCharaApplySetup(int chara, const FormHalf& form, int level, int experience, int pointWord, bool) {
  const NameKey key = GetCharaKey(chara);
  if (key == 0) {
    LOG_ERROR(kTag, "preview: character %d has no key; nothing to show", chara);
    g_preview.chara = -1;
    return;
  }
  g_preview.chara = chara;
  g_preview.form = form;
  g_preview.level.level = level;
  g_preview.level.experience = experience;
  // Copies the word's bytes in memory order, as many as the array holds, so the array must not
  // grow larger than an int.
  std::memcpy(g_preview.level.bytes, &pointWord, sizeof g_preview.level.bytes);
  // Cleared as a whole first, so that no field of the previous character's build is left over in
  // the new request.
  std::memset(&g_preview.build, 0, sizeof g_preview.build);
  g_preview.build.key = static_cast<std::int32_t>(key);
  ResolveLoadout(form, &g_preview.build);
  // A shared set: the party's own sets stay with the room's members.
  g_preview.build.last = kCharaSetNonPlayer;
  // A character already on show takes its new equipment at once.
  if (g_preview.has_body) g_chara.BuildForm(form, g_preview.level);
}

// Works from any state: the next step releases whatever is loaded or still loading and requests
// the recorded setup.
void LoungeCharaStartLoad(bool secondPass, int) {
  g_preview.second_pass = secondPass;
  g_preview.visible = true;
  g_preview.state = kLoungePreviewRequested;
}

// Stays true after loading has finished, until LoungeCharaRelease returns the state to idle.
bool IsLoungeCharaActive() { return g_preview.state != kLoungePreviewIdle; }
bool IsLoungeCharaReady() { return g_preview.state == kLoungePreviewLoaded; }

// Moves on by at most one state per call. A character needs at least three calls after the start:
// one to request, one to build once the loader is idle, one to place and pose it. With no
// character a single call is enough.
void LoungeCharaStep(float dt) {
  switch (g_preview.state) {
    case kLoungePreviewIdle: return;
    case kLoungePreviewRequested:
      // The character goes before its set, because its models and motions come from there.
      ReleaseCharacter();
      ReleaseSet();
      if (g_preview.chara < 0) {
        // Nothing to load: the preview shows no one and counts as loaded.
        g_preview.state = kLoungePreviewLoaded;
        return;
      }
      g_preview.set = RequestCharaResources(g_preview.build);
      // A failed request does not stop the sequence: the build gets a null set, gives no body, and
      // the preview still reaches the loaded state instead of waiting for good.
      if (g_preview.set < 0) LOG_ERROR(kTag, "preview: no resource set for character %d", g_preview.chara);
      g_preview.state = kLoungePreviewWaiting;
      return;
    case kLoungePreviewWaiting:
      if (!LoaderIdle()) return;
      g_preview.has_body = net::BuildLoungeCharacter(g_chara,
                                                     g_preview.set >= 0 ? GetCharaSet(g_preview.set) : nullptr);
      if (g_preview.has_body)
        g_chara.BuildForm(g_preview.form, g_preview.level);
      else
        LOG_ERROR(kTag, "preview: character %d has no body", g_preview.chara);
      if (g_preview.second_pass)
        g_chara.SetStateBit(5);
      else
        g_chara.ClearStateBit(5);
      g_preview.state = kLoungePreviewBuilding;
      return;
    case kLoungePreviewBuilding:
      PlaceCharacter();
      // A fixed step poses the model before the state turns to loaded, so the first draw does not
      // show it unposed.
      StepCharacter(1.0f);
      g_preview.state = kLoungePreviewLoaded;
      return;
    case kLoungePreviewLoaded:
      PlaceCharacter();
      StepCharacter(dt);
      PlaceCamera();
      return;
  }
}

// Slot 4 is switched for every character, slot 5 only for those in the list: character 11 changes
// both, character 12 only the first.
void LoungeCharaShowParts(bool on) {
  if (ModelObject* m = Model(kWeaponModel)) m->SetVisible(on);
  for (const int chara : kTwoWeaponCharas)
    if (g_preview.chara == chara)
      if (ModelObject* m = Model(kSecondWeaponModel)) m->SetVisible(on);
}

// Once loaded, the view, fog and light are set even when no character is drawn; withChara false
// leaves it at that.
void DrawLoungeChara(bool withChara) {
  if (g_preview.state != kLoungePreviewLoaded) return;
  PlaceCamera();
  Mat44 view, proj;
  g_preview.camera.GetViewMatrix(view);
  g_preview.camera.GetProjectionMatrix(proj);
  SetUiViewMatrix(view);
  SetUiProjMatrix(proj);
  SetFogParams(Vec4(0, 10000, 2000, 4000));
  SetFogColor(Vec4(0, 0, 0, 1));
  SetZWrite(1);
  // The eye is worked out as in PlaceCamera and PreviewCamEye; a change to the formula has to be
  // made in all three.
  SetSceneEyeConstants(Vec4(0.0f, g_preview.height, kBaseDistance + g_preview.distance, 1.0f), Vec4(0, 0, -1, 0));
  SetLightDirection(Vec4(0, -1, 0, 1), 0);
  SetLightPositions(Vec4(0, 100, 0, 1), Vec4(0, 100, 0, 1), Vec4(0, 100, 0, 1));
  SetLightColor(Vec4(1, 1, 1, 1), 0);
  if (!withChara || !g_preview.visible || !g_preview.has_body) return;
  g_chara.Draw(view, proj);
  // The transformed forms carry a glow drawn over the body a second time.
  if (g_preview.second_pass) g_chara.Draw(view, proj);
}

// The yaw adds up without wrapping and is kept while there is no body, so the next character
// appears already turned.
void LoungeCharaTurn(float delta) {
  g_preview.yaw += delta;
  if (g_preview.has_body) PlaceCharacter();
}

// Only stores the values; the camera itself moves when PlaceCamera next runs, in a loaded step, a
// draw or GetLoungeCameraMatrices.
void SetLoungePreviewCamera(float height, float extraDistance) {
  g_preview.height = height;
  g_preview.distance = extraDistance;
}

void GetLoungeCameraMatrices(Mat44& view, Mat44& proj) {
  // Placed anew first, so the matrices include offsets set since the last step or draw.
  PlaceCamera();
  g_preview.camera.GetViewMatrix(view);
  g_preview.camera.GetProjectionMatrix(proj);
}

// Answers whether the body motion was started. A missing second motion or hair model is no
// failure: the hair then keeps what it was playing.
bool LoungeCharaPlayPose(const char* mainMotion, const char* secondMotion) {
  if (!g_preview.has_body || g_preview.set < 0) return false;
  CKmo* main = FindCharaMotion(g_preview.set, mainMotion);
  ModelObject* body = Model(g_chara.GetMainModelSlot());
  if (!main || !body) return false;
  body->PlayMotion(main, true);
  if (CKmo* second = FindCharaMotion(g_preview.set, secondMotion))
    if (ModelObject* hair = Model(kHairModel)) hair->PlayMotion(second, true);
  return true;
}

CCatAsset* PreviewModelCat() {
  // A body is built only from a valid set and is released before it, so has_body also vouches for
  // the set index. The returned pool belongs to that set, so the pointer must not be kept across a
  // release or a new load.
  CharaResourceSet* set = g_preview.has_body ? GetCharaSet(g_preview.set) : nullptr;
  return set ? &set->pool : nullptr;
}

Vec4 PreviewModelPosition() { return g_preview.has_body ? *g_chara.GetPosition() : Vec4(0.0f, 0.0f, 0.0f, 1.0f); }

bool PreviewJointMatrix(int joint, Mat44* out) {
  if (!out || !g_preview.has_body || joint < 0 || joint >= kPosInfoBones) return false;
  // The joint number indexes the list of bone names, not the model's nodes, so it is looked up by
  // name in the current model. When the model lacks that bone the answer is false and the matrix
  // is left untouched.
  const int node = g_chara.FindJoint(PosInfoBoneName(joint));
  if (node < 0) return false;
  g_chara.GetJointMatrix(*out, node);
  return true;
}

bool PreviewHeadMatrix(Mat44* out) {
  if (!out || !g_preview.has_body) return false;
  g_chara.GetHeadMatrix(out);
  return true;
}

void PreviewCamSetSide(float side) { g_preview.target_x = side; }
void PreviewCamSetHeight(float height) { g_preview.height = height; }
void PreviewCamSetDistance(float distance) { g_preview.distance = distance; }
float PreviewCamGetSide() { return g_preview.target_x; }
float PreviewCamGetHeight() { return g_preview.height; }
float PreviewCamGetDistance() { return g_preview.distance; }

void PreviewCamReset() {
  g_preview.yaw = g_preview.target_x = g_preview.distance = 0.0f;
  // The reset height is 75, not the 50 that StartLoungeView begins with.
  g_preview.height = kResetHeight;
  if (g_preview.has_body) PlaceCharacter();
}

// Computed from the stored offsets rather than read from the camera, so it is current even before
// the camera is placed again.
Vec4 PreviewCamEye() { return Vec4(0.0f, g_preview.height, kBaseDistance + g_preview.distance, 1.0f); }
