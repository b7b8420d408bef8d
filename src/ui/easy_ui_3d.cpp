/*
 * Runs a widget whose motions are found in a cat by name, and hangs a text on one node of its
 * first model. Load fills the motion table; In, Out, Loop, Select and On start a motion and note
 * the stage in phase_. Animate reads phase_ to choose what comes after an ended motion, and
 * DrawText reads it to hold the text back while the widget comes in or goes out. The text's anchor
 * and scale are taken in Animate, which therefore has to run before Draw.
 */
#include "ui/easy_ui_3d.h"

#include <cstdio>
#include <cstring>

#include "ui/ui_text.h"
#include "asset/cat_archive.h"
#include "graphics/bitmap_font.h"
#include "graphics/ctexture.h"
#include "graphics/kmd/ckmd_base.h"
#include "ui/ui_camera.h"

namespace {
constexpr const char* kMotionNames[kUi3dMotionCount] = {"IN",  "LOOP",    "SEL_LOOP", "ON",
                                                        "OUT", "SEL_OUT", "MENU_IN",  "MENU_OUT"};
}  // namespace

void InitUiColorScale(UiColorScale* style) {
  if (style) *style = UiColorScale{};
}

// Prefix "A" with key "IN" looks up "A_IN_MOT" and "A_IN_MAT". The entry is emptied first, so a
// failed lookup keeps nothing of an earlier load. A material is stored even when its motion is
// missing, but the loop flag is not.
void LoadWindowMotion(LayoutMotionEntry* entry, const CatSlot* cat, const char* prefix, const char* key, bool loop) {
  if (!entry) return;
  *entry = LayoutMotionEntry{};
  if (!cat || !prefix || !key) return;
  char name[256];
  std::snprintf(name, sizeof name, "%s_%s_MOT", prefix, key);
  entry->motion = CatFindMotionByHash(cat, NameHash(name), 0);
  std::snprintf(name, sizeof name, "%s_%s_MAT", prefix, key);
  std::int32_t size = 0;
  const void* material = CatFindRawData(cat, name, 0, &size);
  if (material && size > 0) {
    entry->material = material;
    entry->materialSize = static_cast<std::size_t>(size);
  }
  if (entry->motion) entry->loop = loop;
}

// ---- CEasyUIBase3D ----

void CEasyUIBase3D::Init() {
  CMenuBaseUi::Init();
  phase_ = 0;
  selected_ = false;
  for (LayoutMotionEntry& e : table_) e = LayoutMotionEntry{};
}

void CEasyUIBase3D::ClearPtrs(int) {
  CMenuBaseUi::ClearPtrs();
  // extraCount_ keeps its value; GetMotionEntry also tests extra_, so the old count reaches
  // nothing.
  extra_ = nullptr;
}

void CEasyUIBase3D::Load(const CatSlot* cat, const char* name) {
  CMenuBaseUi::Load(cat, name);
  SetMaterialFollowsMotion(true);
  LoadMotions(cat, name);
}

void CEasyUIBase3D::LoadMotions(const CatSlot* cat, const char* prefix) {
  for (int id = 0; id < kUi3dMotionCount; ++id)
    LoadWindowMotion(&table_[id], cat, prefix, kMotionNames[id], id == kUi3dLoop || id == kUi3dSelLoop);
  selected_ = false;
  // Below 0, Animate skips its end-of-motion test and DrawText draws no text until a motion is
  // started.
  phase_ = -1;
}

const LayoutMotionEntry* CEasyUIBase3D::GetMotionEntry(int id) const {
  if (id >= 0 && id < kUi3dMotionCount) return Present(id) ? &table_[id] : nullptr;
  // Extra ids continue after the widget's own: kUi3dMotionCount is extra_[0], the next id
  // extra_[1].
  if (id >= kUi3dMotionCount && id - kUi3dMotionCount < extraCount_ && extra_) return &extra_[id - kUi3dMotionCount];
  return nullptr;
}

bool CEasyUIBase3D::PlayMotion(int i, int id, float speed, int mode) {
  return CMenuBaseUi::PlayMotion(i, id, speed, mode);
}

void CEasyUIBase3D::Animate() {
  if (GetLayoutCount() <= 0) return;
  ModelObject* m0 = GetLayoutModel(0);
  // Both the motion and the material animation must be over, so the longer of the two decides when
  // the next stage begins.
  if (m0 && phase_ >= 0 && m0->IsMotionEnding(0, 0.0f) && m0->IsMatAnimFinished()) {
    // A follow-up takes precedence over the stage and leaves phase_ unchanged. Without one, stages
    // 0 (in) and 3 (selection change) pass to the loop, and 2 (out) hides layout 0; 1 and 4 stay
    // as they are.
    if (followUp_ >= 0) {
      PlayMotion(0, followUp_, 1.0f, -1);
    } else if (phase_ == 0 || phase_ == 3) {
      Loop();
    } else if (phase_ == 2) {
      phase_ = -1;
      SetLayoutVisible(0, false);
    }
  }
  for (int i = 0; i < GetLayoutCount(); ++i)
    if (ModelObject* m = GetLayoutModel(i)) {
      m->StorePreviousFrame();
      m->ResetLocalMatrices();
    }
  RebuildWorldMatrix();
}

bool CEasyUIBase3D::In() {
  if (!Present(kUi3dIn)) return false;
  phase_ = 0;
  SetLayoutVisible(0, true);
  return PlayMotion(0, kUi3dIn, 1.0f, -1);
}

bool CEasyUIBase3D::Out() {
  // SEL_OUT is used only when OUT exists too; a selected widget without SEL_OUT leaves with plain
  // OUT below.
  if (Present(kUi3dOut) && Present(kUi3dSelOut) && IsActive()) {
    phase_ = 2;
    return PlayMotion(0, selected_ ? kUi3dSelOut : kUi3dOut, 1.0f, -1);
  }
  if (!Present(kUi3dOut) || !IsActive()) return false;
  phase_ = 2;
  return PlayMotion(0, kUi3dOut, 1.0f, -1);
}

bool CEasyUIBase3D::Loop() {
  if (!Present(kUi3dLoop)) return false;
  phase_ = 1;
  if (Present(kUi3dSelLoop)) return PlayMotion(0, selected_ ? kUi3dSelLoop : kUi3dLoop, 1.0f, -1);
  return PlayMotion(0, kUi3dLoop, 1.0f, -1);
}

bool CEasyUIBase3D::Select(bool on) {
  // Stored even when no menu motion exists and the result is false, because Loop and Out pick
  // their SEL variants from it later.
  selected_ = on;
  if (on && Present(kUi3dMenuIn)) {
    phase_ = 3;
    return PlayMotion(0, kUi3dMenuIn, 1.0f, -1);
  }
  if (!on && Present(kUi3dMenuOut)) {
    phase_ = 3;
    return PlayMotion(0, kUi3dMenuOut, 1.0f, -1);
  }
  return false;
}

bool CEasyUIBase3D::On() {
  if (!Present(kUi3dOn)) return false;
  phase_ = 4;
  return PlayMotion(0, kUi3dOn, 1.0f, -1);
}

void CEasyUIBase3D::SetTexture(int i, const CTexture* textures) {
  if (ModelObject* m = GetLayoutModel(i)) m->BindTextureSet(textures);
}

void CEasyUIBase3D::SetPartTexture(int i, int entry, const CTexture* textures, int index) {
  if (entry < 0 || index < 0) return;
  ModelObject* m = GetLayoutModel(i);
  // The set bound to the layout is the cat's: its entries are what the
  // operation re-points.
  auto* bound = m ? const_cast<CTexture*>(m->TextureSet()) : nullptr;
  if (bound && entry < bound->GetCount()) bound->CopyEntry(textures, index, entry);
}

// The search does not stop at a match: if layouts 0 and 2 both have the material, the outputs
// describe layout 2. With no match they are not written, so the caller must preset them.
void CEasyUIBase3D::FindMaterialTexture(const char* name, std::int16_t* outLayout, std::int16_t* outTexture) const {
  if (!name) return;
  const NameKey key = NameHash(name);
  for (int i = 0; i < GetLayoutCount(); ++i) {
    const ModelObject* m = GetLayoutModel(i);
    const CKmdIns* model = m ? m->Model() : nullptr;
    if (!model) continue;
    const int material = model->FindMaterialByKey(key);
    if (material < 0) continue;
    const int texture = model->GetMaterialTextureSlot(material, 0);
    if (texture < 0) continue;
    if (outLayout) *outLayout = static_cast<std::int16_t>(i);
    if (outTexture) *outTexture = static_cast<std::int16_t>(texture);
  }
}

void CEasyUIBase3D::SetScreenPosition(const Vec4& pixel) { ScreenToUiPos(position_, pixel); }

// ---- CEasyUIBase3DInText ----

void CEasyUIBase3DInText::ClearTextState() {
  anchorPart_ = 0;
  hasText_ = false;
  std::memset(text_, 0, sizeof text_);
  anchorX_ = anchorY_ = anchorScaleX_ = anchorScaleY_ = 0.0f;
  style_ = UiColorScale{0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

void CEasyUIBase3DInText::Init() {
  CEasyUIBase3D::Init();
  ClearTextState();
}

void CEasyUIBase3DInText::Release() {
  CMenuBaseUi::Release();
  ClearTextState();
}

void CEasyUIBase3DInText::ResetMotions() { ClearTextState(); }

bool CEasyUIBase3DInText::AnchorTranslation(Vec4& out) const {
  const ModelObject* m = GetLayoutModel(0);
  const Mat44* node = m && anchorPart_ >= 0 && anchorPart_ < m->GetNodeCount() ? m->GetNodeWorldMatrix(anchorPart_)
                                                                               : nullptr;
  if (!node) return false;
  // Row 3 of the node's world matrix holds its translation.
  out = node->r[3];
  return true;
}

void CEasyUIBase3DInText::Animate() {
  // The base step comes first because it rebuilds the matrices the anchor is read from.
  CEasyUIBase3D::Animate();
  if (!hasText_ || anchorPart_ < 0) return;
  Vec4 t;
  if (!AnchorTranslation(t)) return;
  // A node at x 120 in a widget placed at x 30 gives an anchor of 150.
  anchorX_ = t.x + position_.x;
  anchorY_ = t.y + position_.y;
  if (style_.fixedScale) {
    anchorScaleX_ = anchorScaleY_ = 1.0f;
  } else {
    Vec4 s;
    MatrixExtractScale(s, *GetLayoutModel(0)->GetNodeWorldMatrix(anchorPart_));
    anchorScaleX_ = s.x;
    anchorScaleY_ = s.y;
  }
}

void CEasyUIBase3DInText::Draw(const Mat44& view, const Mat44& proj) {
  CMenuBaseUi::Draw(view, proj);
  DrawText(view, proj);
}

int CEasyUIBase3DInText::SetText(int part, const char* text, const UiColorScale* style) {
  // anchorPart_ has 16 bits, so a part with bit 15 set would turn negative there. A refused call
  // leaves the previous text and style in place.
  if ((part & 0x8000) || part < 0 || !text || !style) return -1;
  style_ = *style;
  std::snprintf(text_, sizeof text_, "%s", text);
  anchorPart_ = static_cast<std::int16_t>(part);
  hasText_ = true;
  // The position is taken at once below, but the scales stay 0 until the next Animate.
  anchorX_ = anchorY_ = anchorScaleX_ = anchorScaleY_ = 0.0f;
  Vec4 t;
  if (AnchorTranslation(t)) {
    anchorX_ = t.x + position_.x;
    anchorY_ = t.y + position_.y;
  }
  return 0;
}

// Swaps only the string, cut to the buffer; hasText_ is not set, so SetText must have come first
// for it to show.
void CEasyUIBase3DInText::SetTextString(const char* text) {
  std::snprintf(text_, sizeof text_, "%s", text ? text : "");
}

int CEasyUIBase3DInText::ClearText() {
  hasText_ = false;
  anchorX_ = anchorY_ = 0.0f;
  return -1;
}

void CEasyUIBase3DInText::DrawText(const Mat44& view, const Mat44& proj) {
  // Text is thus drawn only in stages 1, 3 and 4, once SetText has supplied one.
  if (phase_ == 0 || phase_ == 2) return;
  BeginFontText(0);
  if (phase_ == -1 || !hasText_) return;
  // The style's offsets are added before projection, so they are in layout units, not pixels.
  const Vec4 point(anchorX_ + style_.xOffset, anchorY_ + style_.yOffset, 0.0f, 1.0f);
  Vec4 pixel(0, 0, 0, 0);
  // A point the projection cannot place (clip w of 0) is not drawn.
  if (!ProjectToScreen(pixel, point, view, proj)) return;
  // Node and style scales multiply: 2 on the node with 0.5 in the style draws at 1.
  DrawUiText(text_, pixel.x, pixel.y, style_.red, style_.green, style_.blue, style_.alpha,
             anchorScaleX_ * style_.xScale, anchorScaleY_ * style_.yScale, style_.alignFlags, 0.0f, kKeepSpacing,
             kKeepSpacing);
}
