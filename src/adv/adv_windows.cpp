/*
 * Gives the small windows one shared pattern of opening, looping and closing, with pictures and
 * text added where needed. AdvInOutWindow::Load fills a table of three motions that GetMotionEntry
 * hands out by id. Picture windows keep the cat's texture set as a source and rewrite entries of
 * their own set through AdvPictureSets::Show. Text windows look up a joint at load and read its
 * matrix at each draw. The picture setters need the layout model, so Load has to come first.
 */
#include "adv/adv_windows.h"

#include <cstdio>
#include <limits>

#include "asset/cat_archive.h"
#include "graphics/bitmap_font.h"
#include "graphics/bitmap_text.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"

namespace {

// The three tables share the motion id as index, so their order has to stay IN, LOOP, OUT.
constexpr const char* kMotionNames[3] = {"IN", "LOOP", "OUT"};
constexpr bool kLoops[3] = {false, true, false};
constexpr std::int32_t kFollowUps[3] = {kUiMotionLoop, -1, -1};
constexpr std::uint32_t kConfirm = 0x400;

}  // namespace

// ---- AdvInOutWindow ----

void AdvInOutWindow::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  CMenuBaseUi::Load(cat, name);
  for (int i = 0; i < 3; ++i) {
    LayoutMotionEntry& e = table_[i];
    e = LayoutMotionEntry{};
    e.loop = kLoops[i];
    e.followUp = kFollowUps[i];
    char entry[32];
    // "TALK" gives "TALK_LOOP". In 32 bytes a name of up to 26 characters fits with any of the
    // suffixes; a longer one may be cut before the lookup.
    std::snprintf(entry, sizeof entry, "%s_%s", name, kMotionNames[i]);
    e.motion = CatFindMotion(cat, entry, 0);
    std::int32_t size = 0;
    e.material = CatFindRawData(cat, entry, 0, &size);
    // The sign is tested before the cast, which would turn a negative size into a huge one. A
    // missing entry or a size of 0 or less ends as null and 0.
    e.materialSize = e.material && size > 0 ? static_cast<std::size_t>(size) : 0;
    if (!e.materialSize) e.material = nullptr;
  }
}

const LayoutMotionEntry* AdvInOutWindow::GetMotionEntry(int id) const {
  return id >= 0 && id < 3 ? &table_[id] : nullptr;
}

// ---- AdvPictureSets ----

void AdvPictureSets::Init() {
  loaded_ = nullptr;
  own_.Init();
}

void AdvPictureSets::Release() {
  own_.Release();
  loaded_ = nullptr;
}

void AdvPictureSets::Load(const CatSlot* cat, const char* name, const char* tag, int count, ModelObject* model) {
  loaded_ = CatFindTexture(cat, name, 0);
  // Dropping the old entries first lets Load run again. Without a texture in the cat, loaded_ is
  // null and each Show below changes nothing.
  own_.Release();
  own_.Allocate(tag, count);
  for (int i = 0; i < count; ++i) Show(i, i);
  if (model) model->BindTextureSet(&own_);
}

bool AdvPictureSets::Show(int picture, int slot) {
  if (!HasPicture(picture) || slot < 0 || slot >= own_.GetCount()) return false;
  return own_.CopyEntry(loaded_, picture, slot) == 1;
}

// ---- text helpers ----

bool AdvTextAnchor::Place(const CMenuBaseUi& window) {
  // On false, position and scale keep their earlier values, so callers test the result before
  // drawing.
  if (joint < 0 || !window.GetLayoutModel(0)) return false;
  Mat44 world;
  window.GetPartWorldMatrix(world, joint);
  position = Vec4(world.r[3].x, world.r[3].y, world.r[3].z, 1.0f);
  MatrixExtractScale(scale, world);
  return true;
}

void CopyBoundedText(char* dst, int max_bytes, const char* src) {
  // Only bytes limit the copy, as the character limit is the largest int. The extra 1 is the
  // terminator: 32 bytes need a 33-byte array, as in name_.
  CopyMessageChars(dst, static_cast<std::size_t>(max_bytes) + 1, src, std::numeric_limits<int>::max(), 0);
}

void DrawAnchoredTitle(const CMenuBaseUi& window, const AdvTextAnchor& anchor, const char* text, const Mat44& view,
                       const Mat44& proj) {
  BeginFontText(0);
  // Text appears in LOOP alone, not during the opening or closing motion. The caller must have run
  // Place on the anchor first.
  if (!window.IsLoopMotion()) return;
  Vec4 pixel(0, 0, 0, 0);
  if (!ProjectToScreen(pixel, anchor.position, view, proj)) return;
  DrawUiText(text, pixel.x, pixel.y, 1.0f, 1.0f, 1.0f, 1.0f, anchor.scale.x, anchor.scale.y,
             kTextNoShadow | kTextAlignCenter | kTextAlignMiddle, 1.0f, kKeepSpacing, kKeepSpacing);
}

// ---- CAdvNameUi ----

void CAdvNameUi::Init() {
  AdvInOutWindow::Init();
  plate_ = -1;
  name_[0] = 0;
  pictures_.Init();
}

void CAdvNameUi::Release() {
  AdvInOutWindow::Release();
  pictures_.Release();
}

void CAdvNameUi::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  AdvInOutWindow::Load(cat, name);
  pictures_.Load(cat, name, "CAdvNameUi NameTex", 2, GetLayoutModel(0));
  SetSpeaker(-1, "");
}

void CAdvNameUi::SetSpeaker(int plate, const char* name) {
  plate_ = plate;
  CopyBoundedText(name_, kNameMax, name);
  if (!GetLayoutModel(0)) return;
  // Plate 2 asks for picture 3; with three loaded pictures, 0 to 2, it falls back to 1, while
  // plate_ still keeps 2.
  const int picture = plate < 0 ? 1 : plate + 1;
  pictures_.Show(pictures_.HasPicture(picture) ? picture : 1, 1);
}

// ---- CAdvCursorUi ----

void CAdvCursorUi::Init() {
  AdvInOutWindow::Init();
  lineRead_ = skip_ = skipRead_ = false;
}

int CAdvCursorUi::HandleInput(std::uint32_t trigger) {
  // Confirm works during IN as well as LOOP. Out ends both, so the next call answers -1.
  if (!IsInOrLoop()) return -1;
  if ((trigger & kConfirm) != 0 || skip_ || (skipRead_ && lineRead_)) {
    Out();
    return 0;
  }
  return -1;
}

// ---- CAdvAutoUi ----

void CAdvAutoUi::Init() {
  AdvInOutWindow::Init();
  pictures_.Init();
}

void CAdvAutoUi::Release() {
  AdvInOutWindow::Release();
  pictures_.Release();
}

void CAdvAutoUi::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  AdvInOutWindow::Load(cat, name);
  pictures_.Load(cat, name, "CAdvAutoUi Tex", 2, GetLayoutModel(0));
}

void CAdvAutoUi::SetVariant(int kind) {
  static constexpr int kPicture[3] = {0, 3, 2};
  if (kind < 0 || kind > 2 || !GetLayoutModel(0)) return;
  pictures_.Show(kPicture[kind], 0);
}

// ---- CAdvBgNameUi ----

void CAdvBgNameUi::Init() {
  AdvInOutWindow::Init();
  pictures_.Init();
  anchor_.joint = -1;
  text_[0] = 0;
}

void CAdvBgNameUi::Release() {
  AdvInOutWindow::Release();
  pictures_.Release();
}

void CAdvBgNameUi::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  AdvInOutWindow::Load(cat, name);
  pictures_.Load(cat, name, "CAdvBgNameUi icontex", 3, GetLayoutModel(0));
  anchor_.joint = FindPartByName(0, "font_00");
}

void CAdvBgNameUi::SetIcon(int kind) {
  static constexpr int kPicture[3] = {0, 3, 4};
  // Kind 2 needs five loaded pictures, 0 to 4; with fewer, the icon stays as it was.
  if (kind < 0 || kind > 2 || !GetLayoutModel(0)) return;
  pictures_.Show(kPicture[kind], 0);
}

void CAdvBgNameUi::Draw(const Mat44& view, const Mat44& proj) {
  AdvInOutWindow::Draw(view, proj);
  if (!anchor_.Place(*this)) return;
  DrawAnchoredTitle(*this, anchor_, text_, view, proj);
}

// ---- CAdvGakuyaUi ----

void CAdvGakuyaUi::Init() {
  AdvInOutWindow::Init();
  anchor_.joint = -1;
  text_[0] = 0;
}

void CAdvGakuyaUi::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  AdvInOutWindow::Load(cat, name);
  anchor_.joint = FindPartByName(0, "font_00");
}

void CAdvGakuyaUi::ShowText(const char* text) {
  CopyBoundedText(text_, kTextMax, text);
  // Restarts the opening even when the title is already shown; AdvWindowSet checks for that before
  // it calls.
  PlayOpen();
}

void CAdvGakuyaUi::Draw(const Mat44& view, const Mat44& proj) {
  AdvInOutWindow::Draw(view, proj);
  // Place runs at each draw, so the text follows the joint as the layout moves.
  if (!anchor_.Place(*this)) return;
  DrawAnchoredTitle(*this, anchor_, text_, view, proj);
}
