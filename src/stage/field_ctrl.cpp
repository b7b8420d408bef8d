#include "stage/field_ctrl.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "asset/cat_archive.h"
#include "base/log.h"
#include "core/region.h"
#include "core/timer.h"
#include "gamedata/runtime_area.h"
#include "gamedata/view_mode.h"
#include "graphics/cvo3_ctrl.h"
#include "graphics/kmd/ckmd_base.h"
#include "graphics/model_object.h"
#include "graphics/model_setup.h"
#include "graphics/render_state_cache.h"
#include "graphics/scene_shader_constants.h"
#include "graphics/screen_blur.h"
#include "graphics/shader_selection.h"
#include "stage/collision_data.h"
#include "stage/field_environment.h"
#include "stage/field_object_ctrl.h"

namespace {

constexpr MemoryRegionId kFieldRegion = 4;
// Model names are at most 31 characters (a 32-byte buffer with its terminator).
constexpr std::size_t kFieldNameBuffer = 32;
const ColorRGBA kWhite{1, 1, 1, 1};

}  // namespace

int FieldPassKindOfName(const char* name) {
  if (!name) return kFieldPassBackground;
  if (std::strstr(name, "_B")) return kFieldPassBackground;
  if (std::strstr(name, "_N")) return kFieldPassNormal;
  if (std::strstr(name, "_A")) return kFieldPassTranslucent;
  return kFieldPassBackground;
}

// ---- one part -------------------------------------------------------------------

void CField::Init() {
  passKind_ = kFieldPassBackground;
  scrollPhase_ = 0.0f;
  drawCamera_ = nullptr;
  CCast::Init();
  SetKind(kCastField);
  ClearStateBit(kCastBuildsMatrix);
  for (int& m : meshes_) m = -1;
}

void CField::Release() {
  CCast::Release();
  passKind_ = kFieldPassBackground;
  scrollPhase_ = 0.0f;
  drawCamera_ = nullptr;
  for (int& m : meshes_) m = -1;
}

bool CField::Setup(const CatSlot* pack, const char* name) {
  CatModelObject* model = CatFindModel(pack, name, 0);
  if (!model) return false;
  KmdDataSetShadeKind(model, 2);
  ModelSetup setup;
  InitModelSetup(&setup);
  setup.slot = 0;
  setup.model = model;
  setup.textures = CatFindTexture(pack, name, 0);
  setup.motion = CatFindMotion(pack, name, 0);
  std::int32_t matSize = 0;
  setup.materialMotion = CatFindRawData(pack, name, 0, &matSize);
  setup.materialMotionSize = setup.materialMotion && matSize > 0 ? static_cast<std::size_t>(matSize) : 0;
  if (!CreateModel(setup)) return false;
  passKind_ = FieldPassKindOfName(name);
  ModelObject* m = GetModel(0, -1);
  if (!m) return false;
  // Field parts are never culled mesh by mesh.
  m->SetPerMeshCulling(false);
  if (setup.motion) m->PlayMotion(setup.motion, true);
  if (setup.materialMotion && setup.materialMotionSize)
    m->PlayMatAnim(setup.materialMotion, setup.materialMotionSize, 1.0f, 0.0f, -1.0f);
  return true;
}

void CField::Update(float step) {
  for (int i = 0; i < slotCount_; ++i)
    if (ModelObject* m = GetModel(i, -1)) m->AdvanceMatAnim(step * 0.5f);
  EvaluateMotions(1);
  ApplyPoses();
}

void CField::Animate() {
  for (int i = 0; i < slotCount_; ++i)
    if (ModelObject* m = GetModel(i, -1)) m->StorePreviousFrame();
  UpdateWorldMatrix();
  UpdateColorFade(GetFrameStep());
}

float CField::AdvanceScroll(float frameStep) {
  // The free viewing camera stands the water still, as a pause does.
  const float rate = GetViewModeFlag() ? 0.0f : GetFieldScrollRate();
  scrollPhase_ += rate * frameStep;
  if (scrollPhase_ > 1.0f) scrollPhase_ -= 1.0f;
  return scrollPhase_;
}

void CField::BeginTint() const {
  if (TestStateBit(kCastFadingTo) || TestStateBit(kCastFadingBack)) SetCurrentTint(colour_);
}

void CField::DrawOpaquePart(const Mat44& view, const Mat44& projection, bool scrolls) {
  BeginTint();
  if (scrolls) SetFieldScrollValue(AdvanceScroll(GetFrameStep()));
  const int saved = GetShaderVariant();
  SetShaderVariant(3);
  if (ModelObject* m = GetModel(0, -1)) {
    m->SetCullCamera(drawCamera_);
    ModelObject::DrawArgs a;
    a.view = &view;
    a.projection = &projection;
    a.world = &world_;
    a.cull = true;
    m->Draw(a);
  }
  SetShaderVariant(saved);
  SetCurrentTint(kWhite);
  if (scrolls) SetFieldScrollValue(0.0f);
}

void CField::Draw(const Mat44& view, const Mat44& projection) {
  if (passKind_ == kFieldPassNormal) DrawOpaquePart(view, projection, true);
}

void CField::DrawBackground(const Mat44& view, const Mat44& projection) {
  if (passKind_ == kFieldPassBackground) DrawOpaquePart(view, projection, false);
}

void CField::DrawPass2(const Mat44& view, const Mat44& projection) {
  if (passKind_ != kFieldPassTranslucent) return;
  const Mat44 identity = Mat44Identity();
  BeginTint();
  SetZWrite(0);
  if (ModelObject* m = GetModel(0, -1)) {
    ModelObject::DrawArgs a;
    a.view = &view;
    a.projection = &projection;
    a.world = &identity;
    m->DrawIgnoringFade(a);
  }
  SetZWrite(1);
  SetCurrentTint(kWhite);
}

// ---- the manager ----------------------------------------------------------------

CFieldCtrl::~CFieldCtrl() { Release(); }

bool CFieldCtrl::Init(int capacity, CCast** buffer, int ignored) {
  Release();
  return CCasts::Init(capacity, buffer, ignored);
}

void CFieldCtrl::Release() {
  if (backdropEffect_ >= 0) GetVo3Ctrl()->Kill(backdropEffect_, false);
  CCasts::Release();
  if (parts_) {
    for (int i = 0; i < partCapacity_; ++i) {
      parts_[i].Release();
      parts_[i].~CField();
    }
    RegionFree(kFieldRegion, parts_);
  }
  parts_ = nullptr;
  partCapacity_ = 0;
  ClearCollision();
  backdropState_ = 0;
  backdropCast_ = nullptr;
  hidden_ = false;
  backdropEffect_ = -1;
  drawCamera_ = nullptr;
}

bool CFieldCtrl::Build(const CatSlot* pack) {
  Release();
  const int n = CatCountModels(pack, nullptr);
  if (n <= 0) return true;
  if (!CCasts::Init(n)) return false;
  parts_ = static_cast<CField*>(RegionAlloc(kFieldRegion, static_cast<std::int32_t>(sizeof(CField) * n), 16));
  if (!parts_) {
    CCasts::Release();
    return false;
  }
  partCapacity_ = n;
  for (int i = 0; i < n; ++i) new (&parts_[i]) CField();
  for (int i = 0; i < n; ++i) parts_[i].Init();
  // The grid binding record exists from here on, bound or not.
  hasGridRecord_ = true;
  int k = 0;
  for (int i = 0; i < n; ++i) {
    const char* entry = CatEntryInSection(pack, kCatModels, i);
    if (!entry) continue;
    const std::size_t length = strnlen(entry, kFieldNameBuffer);
    if (length >= kFieldNameBuffer) {
      LOG_ERROR("field", "field model name \"%.31s...\" is longer than %zu characters; the part is skipped", entry,
                kFieldNameBuffer - 1);
      continue;
    }
    char name[kFieldNameBuffer];
    std::memcpy(name, entry, length + 1);
    CField& part = parts_[k];
    if (!part.CreateModelSlots(1, nullptr, 0, nullptr)) continue;
    part.SetPosition(Vec4{0, 0, 0, 0});
    part.SetRotation(Vec4{0, 0, 0, 0});
    part.SetScale(Vec4{1, 1, 1, 1});
    if (!part.Setup(pack, name)) {
      part.ReleaseModels();
      part.Init();
      continue;
    }
    part.SetDrawCamera(drawCamera_);
    AddAt(&part, k);
    // Static scenery: the world matrix is built once here.
    part.SetStateBit(kCastActive);
    part.SetStateBit(kCastBuildsMatrix);
    part.UpdateWorldMatrix();
    part.ClearStateBit(kCastBuildsMatrix);
    char base[kFieldNameBuffer];
    std::memcpy(base, name, length + 1);
    if (char* underscore = std::strchr(base, '_')) *underscore = '\0';
    static const char* const kMeshLetters[3] = {"W", "R", "G"};
    for (int j = 0; j < 3; ++j) {
      char key[kFieldNameBuffer + 4];
      std::snprintf(key, sizeof key, "%s_%s", base, kMeshLetters[j]);
      std::int32_t size = 0;
      const void* data = CatFindParamData(pack, key, 0, &size);
      if (data && size > 0) RegisterStageMesh(j, data, static_cast<std::size_t>(size), key);
    }
    char gridKey[kFieldNameBuffer + 4];
    std::snprintf(gridKey, sizeof gridKey, "%s_I", base);
    std::int32_t size = 0;
    const void* grid = CatFindParamData(pack, gridKey, 0, &size);
    if (grid && size > 0) BindStageGrid(grid, static_cast<std::size_t>(size), gridKey);
    ++k;
  }
  return true;
}

void CFieldCtrl::Animate() {
  CCasts::Animate();
  StepBackdrop();
}

void CFieldCtrl::DrawOpaque(const Mat44& view, const Mat44& projection) {
  if (hidden_) return;
  for (int i = 0; i < liveCount_; ++i)
    if (CField* p = GetPart(i)) p->DrawBackground(view, projection);
  for (int i = 0; i < liveCount_; ++i)
    if (CField* p = GetPart(i)) p->Draw(view, projection);
}

void CFieldCtrl::DrawTranslucent(const Mat44& view, const Mat44& projection) {
  if (hidden_) return;
  SetShaderVariant(1);
  for (int i = 0; i < liveCount_; ++i)
    if (CField* p = GetPart(i)) p->DrawPass2(view, projection);
}

void CFieldCtrl::SetDrawCamera(const CCamera* camera) {
  drawCamera_ = camera;
  for (int i = 0; i < liveCount_; ++i)
    if (CField* p = GetPart(i)) p->SetDrawCamera(camera);
}

void CFieldCtrl::FadeColor(const ColorRGBA& colour, float frames) {
  for (int i = 0; i < liveCount_; ++i)
    if (CField* p = GetPart(i)) p->StartColorFade(colour, frames);
}

void CFieldCtrl::FadeBack(const ColorRGBA& colour, float frames) {
  for (int i = 0; i < liveCount_; ++i)
    if (CField* p = GetPart(i)) p->StartColorFadeBack(colour, frames);
}

void CFieldCtrl::BeginBackdrop(CCast* cast) {
  backdropState_ = 1;
  backdropCast_ = cast;
  CBlur& blur = GetBlur();
  blur.Start(15.0f, 0.2f, 0.45f, 1.0f, 3, 0);
  const ColorRGBA white = kWhite;
  blur.SetColor(&white);
}

void CFieldCtrl::EndBackdrop() {
  backdropState_ = 0;
  hidden_ = false;
  if (backdropEffect_ >= 0) GetVo3Ctrl()->Kill(backdropEffect_, false);
  backdropEffect_ = -1;
}

void CFieldCtrl::StepBackdrop() {
  switch (backdropState_) {
    case 1:
      backdropState_ = 2;
      hidden_ = true;
      break;
    case 2: backdropState_ = 3; break;
    case 3: {
      // The effect plays on the cast's main model (slot 0 of a character).
      EffectSpawnRequest request;
      request.owner = backdropCast_;
      request.effect = kBackdropEffect;
      request.model = 0;
      if (backdropCast_) request.position = *backdropCast_->GetPosition();
      backdropEffect_ = GetVo3Ctrl()->Spawn(request);
      backdropState_ = 4;
      break;
    }
    default: break;
  }
}

// ---- the stage's field ----------------------------------------------------------

CFieldCtrl& GetStageFieldCtrl() {
  static CFieldCtrl field;
  return field;
}

void FieldFadeColor(const ColorRGBA& colour, float frames) {
  if (CFieldCtrl* f = GetFieldCtrl()) f->FadeColor(colour, frames);
}

void FieldFadeBack() {
  if (CFieldCtrl* f = GetFieldCtrl()) f->FadeToWhite(10.0f);
}

void FieldBeginBackdrop(CCast* cast) {
  if (CFieldCtrl* f = GetFieldCtrl()) f->BeginBackdrop(cast);
}

void FieldEndBackdrop() {
  if (CFieldCtrl* f = GetFieldCtrl()) f->EndBackdrop();
}

void StageStartField(CFieldCtrl* field, CFieldObjectCtrl* objects) {
  GetCollisionMeshSet().Init(32);
  if (field) field->Init(0);
  if (objects) objects->Init(0);
}

void StageEndField(CFieldCtrl* field, CFieldObjectCtrl* objects) {
  GetCollisionMeshSet().ForgetAll();
  if (field) field->Release();
  if (objects) objects->Release();
}

void StageResetField(CFieldCtrl* field, CFieldObjectCtrl* objects) {
  if (objects) {
    objects->Release();
    objects->Init(0);
  }
  if (field) {
    field->Release();
    field->Init(0);
  }
}

void StageExitField() {
  GetCollisionMeshSet().Shutdown();
  StageEnvReset();
}

void SetFieldDrawCamera(CFieldCtrl* field, CFieldObjectCtrl* objects, const CCamera* camera) {
  if (field) field->SetDrawCamera(camera);
  if (objects) objects->SetCamera(camera);
}
