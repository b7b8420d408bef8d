/*
 * Plays one motion and material pair at a time on a single layout and chains a one-shot pair into
 * its successor. SetState starts a pair and notes the follow-up, which Tick starts once the motion
 * has ended. The pairs and the parent are borrowed pointers, so their owners must outlive their
 * use here.
 */
#include "ui/state_icon.h"

#include "asset/cat_archive.h"

void StateIconUi::ResetStateFields() {
  state_ = followUp_ = kNone;
  parent_ = nullptr;
  parentPart_ = -1;
}

void StateIconUi::Init() {
  C2DModelkeeper::Init();
  ResetStateFields();
}

void StateIconUi::Release() {
  C2DModelkeeper::Release();
  ResetStateFields();
}

void StateIconUi::Create(CKmdIns* model, const CTexture* textures) {
  CreateSingleLayout(model, textures);
  state_ = followUp_ = kNone;
}

void StateIconUi::Load(const CatSlot* cat, const char* name) {
  Create(CatFindModel(cat, name, 0), CatFindTexture(cat, name, 0));
  LoadPairs(cat, name);
}

void StateIconUi::LoadPairs(const CatSlot* cat, const char* name) {
  for (int i = 0; i < kPairs; ++i) {
    std::int32_t size = 0;
    const void* material = CatFindRawData(cat, name, i, &size);
    SetPair(i, CatFindMotion(cat, name, i), material, material && size > 0 ? static_cast<std::size_t>(size) : 0);
  }
}

// Copies the layout and the pairs, but neither the running state nor the attachment to a parent.
void StateIconUi::CopyFrom(const StateIconUi& other) {
  const ModelObject* m = other.GetLayoutModel(0);
  Create(m ? m->Model() : nullptr, m ? m->TextureSet() : nullptr);
  for (int i = 0; i < kPairs; ++i) pairs_[i] = other.pairs_[i];
}

void StateIconUi::SetPair(int i, CKmo* motion, const void* material, std::size_t materialSize) {
  if (i < 0 || i >= kPairs) return;
  pairs_[i] = MotionPair{motion, material ? material : nullptr, material ? materialSize : 0};
}

void StateIconUi::Play(int pair, bool loop) {
  if (pair < 0 || pair >= kPairs) return;
  const MotionPair& p = pairs_[pair];
  SetMotion(p.motion, loop, 0.0f, -1.0f, 1.0f, 0.0f);
  SetMaterialMotion(p.material, p.materialSize, loop ? 1.0f : 0.0f, -1.0f, 1.0f);
}

// The state number is also the pair number, so kNone plays nothing, because Play rejects it.
// States 1, 2 and 6 get no follow-up, so Tick leaves a loop or a held frame alone.
void StateIconUi::SetState(int s) {
  followUp_ = s == 0 ? 2 : s == 3 ? 1 : s == 4 ? kHold : kNone;
  state_ = s;
  if (s == kHold) return;  // the last frame stays
  Play(s, s == 1 || s == 2);
}

void StateIconUi::ResetState() { state_ = followUp_ = kNone; }

void StateIconUi::PlayPair(int pair, bool loop) {
  // Without this, Tick could replace the pair with the follow-up of an earlier state.
  state_ = followUp_ = kNone;
  Play(pair, loop);
}

void StateIconUi::AttachTo(const C2DModelkeeper* parent, const char* partName) {
  parent_ = parent;
  parentPart_ = parent ? parent->FindPartByName(0, partName) : -1;
}

void StateIconUi::Tick() {
  if (parent_) {
    Mat44 m;
    parent_->GetPartWorldMatrix(m, parentPart_);
    SetFromMatrix(m);
  }
  UpdateByFrameTime();
  if (state_ != kNone && followUp_ != kNone && IsLayoutMotionEnd()) SetState(followUp_);
}
