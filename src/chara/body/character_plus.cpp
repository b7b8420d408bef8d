// The model side of a body: the matrices of the head and attached models,
// the face light, the drawing passes with their per-mesh masks, the part
// options that switch meshes, and the set-up of a body from its character
// data.
#include "chara/body/character_plus.h"

#include <cstring>

#include "asset/cat_archive.h"
#include "chara/body/chara_body_hooks.h"
#include "chara/body/facial_controller.h"
#include "chara/body/shading_inputs.h"
#include "chara/brain/brain.h"
#include "chara/chara_data.h"
#include "chara/combat_words.h"
#include "core/memory_allocator.h"
#include "graphics/model_object.h"
#include "graphics/model_setup.h"
#include "graphics/shader_selection.h"
#include "stage/shot_spawn.h"

namespace {

// The node matrix is relative to the model, so callers multiply it by the body's world matrix
// before use.
const Mat44* HeadNodeMatrix(const ModelObject* m) {
  if (!m) return nullptr;
  return m->GetNodeWorldMatrix(m->FindNode("head"));
}

}  // namespace

CCharacterPlus::CCharacterPlus() {
  textureHolderPtr_ = &textureHolder_;
  for (DisplayModelRecord& r : textureHolder_.records) r.Clear();
  // Gives EndFaceLight values to write back even if BeginFaceLight never finds a light to save.
  if (const ShadingLight* l = GetShadingLight(0)) {
    savedLight_[0] = l->angles;
    savedLight_[1] = l->direction;
    savedLight_[2] = l->colour;
  }
}

CCharacterPlus::~CCharacterPlus() {
  for (CTexture& t : textureHolder_.textures) t.Release();
  textureHolderPtr_ = nullptr;
}

// ---- matrices ----

void CCharacterPlus::ComputeAttachMatrix(const WeaponAttachment* record, Mat44* out, const Mat44& world,
                                         const Mat44* node) {
  // Without a record the output keeps its previous contents.
  if (!record || !out) return;
  Mat44 base;
  // With a node the attachment follows that bone; without one it hangs on the body's world matrix.
  if (node)
    Mat44Multiply(base, *node, world);
  else
    base = world;
  Mat44 local;
  Mat44SetRotationXYZ(local, record->rotation);
  Mat44Scale(local, local, record->scale);
  Mat44Translate(local, local, record->position);
  // The record's own offset is applied first and the bone and world after it, so the offset is
  // measured in the bone's frame. Swapping the operands would move the attachment around the world
  // origin instead.
  Mat44Multiply(*out, local, base);
}

void CCharacterPlus::UpdateAttachments() {
  const Mat44& w = GetWorldMatrix();
  const ModelObject* m = LoadedModel(GetMainModelSlot(), -1);
  // Entry 0 serves both head models, slots 0 and 1. Without a head node they are placed at the
  // body's origin.
  if (const Mat44* head = HeadNodeMatrix(m))
    Mat44Multiply(attachMatrices_[0], *head, w);
  else
    attachMatrices_[0] = w;
  const CharaData* data = GetCharaData();
  if (m) {
    for (int i = 0; i < kAttachSlotCount; ++i) {
      const int s = GetAttachedModelSlot(i);
      // attachMatrices_ is indexed by model slot, not by attachment index, so the slot has to be
      // checked against the array before it is written.
      if (s < 0 || s >= kSlots) continue;
      const WeaponAttachment* record = data ? &data->weapons[i] : nullptr;
      const Mat44* node = record ? m->GetNodeWorldMatrix(m->FindNodeByHash(static_cast<NameKey>(record->boneKey)))
                                 : nullptr;
      ComputeAttachMatrix(record, &attachMatrices_[s], w, node);
    }
  }
  UpdateHeadLight();
}

void CCharacterPlus::UpdateHeadLight() {
  // This reads the body slot directly rather than the main model slot. Without a head node the
  // last direction is kept.
  const Mat44* head = HeadNodeMatrix(LoadedModel(2, -1));
  if (!head) return;
  Mat44 h;
  Mat44Multiply(h, *head, GetWorldMatrix());
  // Only the orientation of the head matters for a direction, so the translation row is cleared.
  h.r[3] = Vec4(0, 0, 0, 1);
  Vec4 d;
  Vec3TransformNormal(d, Vec4(0, 0, -1, 0), h);
  // The turn comes after the head transform, so it is about the world's vertical axis, not the
  // head's own. For an unrotated head the forward axis (0, 0, -1) ends with x of size 0.5 and z of
  // -0.866, a turn of 30 degrees.
  Vec3RotateY(d, d, kHeadLightAngle);
  // Removes any scale the head or world matrix brought in.
  Vec3Normalize(d, d);
  d.w = 0.5f;
  headDirection_ = d;
}

void CCharacterPlus::GetHeadMatrix(Mat44* out) const {
  if (out) *out = attachMatrices_[0];
}

void CCharacterPlus::SetMotionFrameAll(float frame) {
  if (ModelObject* m = LoadedModel(GetMainModelSlot(), -1)) m->SetMotionFrame(frame, 0);
  // Attachments follow when the running action plays a motion on them.
  for (int i = 0; i < kAttachSlotCount; ++i) {
    const int s = GetAttachedModelSlot(i);
    ModelObject* m = s >= 0 ? LoadedModel(s, -1) : nullptr;
    if (m && m->HasMotion()) m->SetMotionFrame(frame, 0);
  }
}

// ---- drawing ----

void CCharacterPlus::DrawModelSlot(int slot, const Mat44& view, const Mat44& projection, const Mat44& world, int a,
                                   int b, int outline) {
  ModelObject* m = LoadedModel(slot, -1);
  if (!m) return;
  ModelObject::DrawArgs args;
  args.view = &view;
  args.projection = &projection;
  args.world = &world;
  // Both arrays belong to the slot's current variant, the same one LoadedModel picked with -1.
  // Either may be null for a slot without meshes.
  args.groups = GetMeshMask(slot);
  args.mask = GetMeshFlags(slot);
  args.alternate = a != 0;
  args.cull = b != 0;
  if (outline)
    m->DrawOutline(args);
  else
    m->Draw(args);
}

void CCharacterPlus::DrawHeadModels(const Mat44& view, const Mat44& projection, int a, int b, int outline) {
  // The face light covers slot 0 only. Slot 1 uses the same head matrix but is drawn after the
  // light is restored, so moving its call inside the pair would change its shading.
  BeginFaceLight();
  DrawModelSlot(0, view, projection, attachMatrices_[0], a, b, outline);
  EndFaceLight();
  DrawModelSlot(1, view, projection, attachMatrices_[0], a, b, outline);
}

void CCharacterPlus::DrawBodyModels(const Mat44& view, const Mat44& projection, const Mat44& world, int a, int b,
                                    int outline) {
  DrawModelSlot(2, view, projection, world, a, b, outline);
  if (GetModelVariantCount(3) < 1) return;
  // The extra body is always drawn as variant 0 and gets no mesh mask, so part options do not
  // switch its meshes.
  ModelObject* extra = LoadedModel(3, 0);
  if (!extra) return;
  ModelObject::DrawArgs args;
  args.view = &view;
  args.projection = &projection;
  args.world = &world;
  args.alternate = a != 0;
  args.cull = b != 0;
  if (outline)
    extra->DrawOutline(args);
  else
    extra->Draw(args);
}

// Saves light 0 and turns it to the direction UpdateHeadLight computed. Each call needs its
// EndFaceLight before the next one, because there is one save area and a second call would store
// the already turned light.
void CCharacterPlus::BeginFaceLight() {
  ShadingLight* light = GetShadingLight(0);
  if (light) {
    savedLight_[0] = light->angles;
    savedLight_[1] = light->direction;
    savedLight_[2] = light->colour;
    SetShadingLightDirection(light, headDirection_);
  }
  FacialController* facial = GetFacialController();
  ModelObject* face = LoadedModel(0, -1);
  if (facial && face) facial->ApplyTextures(face);
}

void CCharacterPlus::EndFaceLight() {
  SetShadingLight(ShadingLight{savedLight_[0], savedLight_[1], savedLight_[2]}, 0);
}

void CCharacterPlus::DrawAttachedModels(const Mat44& view, const Mat44& projection, int a, int b, int outline) {
  // The switch starts at 0, so attachments are not drawn until it is set, whatever their shown
  // bytes say.
  if (!drawAttachments_) return;
  for (int i = 0; i < kAttachSlotCount; ++i) {
    if (!IsAttachmentShown(i)) continue;
    const int s = GetAttachedModelSlot(i);
    Mat44* m = s >= 0 ? GetAttachMatrix(i) : nullptr;
    if (m) DrawModelSlot(s, view, projection, *m, a, b, outline);
  }
}

bool CCharacterPlus::BeginTint() {
  ComposeShading();
  // The tint is changed only while a colour fade runs in either direction. The result has to reach
  // EndTint, which puts white back only when a tint was set but clears the shading in both cases.
  const bool tinted = TestStateBit(kCastFadingTo) || TestStateBit(kCastFadingBack);
  if (tinted) SetCurrentTint(GetCurrentColor());
  return tinted;
}

void CCharacterPlus::EndTint(bool changed) {
  if (changed) SetCurrentTint(ColorRGBA(1, 1, 1, 1));
  ClearShading();
}

bool CCharacterPlus::BeginModelDraw(bool* tinted) {
  *tinted = BeginTint();
  PushRimValue();
  PushMaterialEffectValue();
  // PushFadeValue answers true when the body is hidden, so its result is inverted. By then the
  // other values are already pushed, which is why EndModelDraw must run even after false.
  return !PushFadeValue();
}

void CCharacterPlus::EndModelDraw(bool tinted) {
  EndTint(tinted);
  ClearRimValue();
  ClearMaterialEffectValue();
  ClearFadeValue();
}

void CCharacterPlus::DrawBodyPass(const Mat44& view, const Mat44& projection) {
  const int a = IsAltUpdate() ? 1 : 0;
  DrawHeadModels(view, projection, a, 0, 0);
  DrawAttachedModels(view, projection, a, 0, 0);
  DrawBodyModels(view, projection, GetWorldMatrix(), a, 0, 0);
}

void CCharacterPlus::DrawModels(const Mat44& view, const Mat44& projection) {
  bool tinted = false;
  if (BeginModelDraw(&tinted)) {
    DrawBodyPass(view, projection);
    // The outline has to stay last: DrawOutline runs its own BeginTint and EndTint, so the tint
    // and shading of this pass are already cleared when it returns.
    if (TestStateBit(kCastOutline)) DrawOutline(view, projection);
  }
  EndModelDraw(tinted);
}

void CCharacterPlus::DrawOutline(const Mat44& view, const Mat44& projection) {
  // Tested here as well because the outline can be requested on its own, outside DrawModels.
  if (!GetShown() || !TestStateBit(kCastActive)) return;
  const int a = IsAltUpdate() ? 1 : 0;
  // Outline culling is on in the normal update and off in the alternate one; the plain body pass
  // leaves it off in both.
  const int b = a ? 0 : 1;
  const bool changed = BeginTint();
  DrawHeadModels(view, projection, a, b, 1);
  DrawAttachedModels(view, projection, a, b, 1);
  DrawBodyModels(view, projection, GetWorldMatrix(), a, b, 1);
  EndTint(changed);
}

void CCharacterPlus::Slot11() { UpdateAttachments(); }

void CCharacterPlus::RequestMove(const Vec4& direction) {
  // A brain that blocks movement drops the request entirely; nothing is queued for later.
  if (GetBrain() && GetBrain()->BlocksMove()) return;
  CCharacter::RequestMove(direction);
}

bool CCharacterPlus::GetShotOrigin(int entry, Vec4* origin, Vec4* direction) const {
  int count = 0;
  const std::uint8_t* list = GetActionTableList(kHitDataShotEntryList, &count);
  if (!list || entry < 0 || entry >= count) return false;
  // The list is a plain byte pointer, so the entry is copied out instead of being read in place,
  // which would need suitable alignment.
  ShotEntryData e;
  std::memcpy(&e, list + static_cast<std::size_t>(entry) * sizeof e, sizeof e);
  // Model indices 1 to 8 name the attached models; the rest are the
  // character's own (a bone of the main model or the body frame).
  if (e.originMode < 1 || e.originMode > 8) return CCharacter::GetShotOrigin(entry, origin, direction);
  // Modes count from 1 and attachments from 0, so mode 3 asks for attachment 2.
  int slot = GetAttachedModelSlot(e.originMode - 1);
  int node = slot >= 0 ? FindBone(slot, e.originBone) : -1;
  // A bone the named attachment lacks is looked for on the others in turn.
  for (int a = 0; node < 0 && a < GetModelSlotCount(); ++a) {
    const int s = GetAttachedModelSlot(a);
    const int n = s >= 0 ? FindBone(s, e.originBone) : -1;
    if (n >= 0) slot = s, node = n;
  }
  // With the bone on no attached model, the origin is worked out without a bone matrix.
  if (node < 0) return ShotOriginAt(entry, nullptr, true, origin, direction);
  Mat44 m;
  GetModelNodeMatrix(m, slot, node);
  return ShotOriginAt(entry, &m, true, origin, direction);
}

// ---- part options ----

namespace {

// Writes `value` into the mesh bytes an option names; entries naming a slot
// outside the 17, a slot without a mask or a mesh outside its count are
// skipped.
void MarkOption(CCharacterPlus& c, const PartOptionRecord* option, std::uint8_t value) {
  if (!option) return;
  // The count comes from the data, so it is held between 0 and the size of the pairs array to keep
  // the loop inside the record.
  const int n = option->pairCount < 0 ? 0
                                      : (option->pairCount > kPartOptionPairs ? kPartOptionPairs : option->pairCount);
  for (int k = 0; k < n; ++k) {
    const int slot = option->pairs[k][0];
    const int mesh = option->pairs[k][1];
    // The mask is that of the slot's current variant; bytes of the other variants are not touched.
    std::uint8_t* mask = c.GetMeshMask(slot);
    if (!mask || mesh < 0 || mesh >= c.GetMeshCount(slot)) continue;
    mask[mesh] = value;
  }
}

}  // namespace

// Needs the mesh arrays of BuildPartModels, since it rewrites their shown bytes. When the data
// lists no options, it returns before clearing and the masks stay as they were built.
void CCharacterPlus::InitPartOptions() {
  const CharaData* data = GetCharaData();
  for (const PartOptionRecord*& o : partOptions_) o = nullptr;
  partOptionsPresent_ = 0;
  if (!data) return;
  partOptionsPresent_ = ListPartOptions(*data, partOptions_) ? 1 : 0;
  if (!partOptionsPresent_) return;
  // Every mesh of the current variants is hidden first, so that afterwards only meshes named by a
  // chosen option are shown. A mesh no option names therefore stays hidden.
  for (int s = 0; s < kSlots; ++s) {
    if (data->partRows[s].third <= 0) continue;
    if (std::uint8_t* mask = GetMeshMask(s)) std::memset(mask, 0, static_cast<std::size_t>(meshCounts_[s]));
  }
  for (const PartOptionRecord* o : partOptions_) MarkOption(*this, o, 1);
}

void CCharacterPlus::ApplyPartOption(int part, const PartOptionRecord* option) {
  if (part < 0 || part >= kPartOptions) return;
  // The old option is cleared before the new one is set, so a mesh named by both ends up shown. If
  // the old one names meshes 2 and 3 and the new one 3 and 4, mesh 2 goes off and 3 and 4 are on;
  // in reverse order 3 would be lost. A null option just hides the part's old meshes.
  MarkOption(*this, partOptions_[part], 0);
  MarkOption(*this, option, 1);
  partOptions_[part] = option;
}

int CCharacterPlus::FindPartOption(int part) const {
  const CharaData* data = GetCharaData();
  if (!data || part < 0 || part >= kPartOptions) return 0;
  // Options are recognised by the address of their record, so partOptions_ must point into this
  // same character data. No match reads as option 0.
  for (int n = 0; n < 2; ++n)
    if (GetPartOptionRecord(*data, part, n) == partOptions_[part]) return n;
  return 0;
}

void CCharacterPlus::SetPartOption(int partId, int option) {
  const CharaData* data = GetCharaData();
  if (!data) return;
  // Callers pass the part's id from the data, while partOptions_ is indexed by its position; an
  // unknown id changes nothing.
  const int k = FindPartIndex(*data, partId);
  if (k < 0) return;
  ApplyPartOption(k, GetPartOptionRecord(*data, k, option));
}

int CCharacterPlus::GetPartOption(int partId) const {
  const CharaData* data = GetCharaData();
  if (!data) return 0;
  const int k = FindPartIndex(*data, partId);
  return k < 0 ? 0 : FindPartOption(k);
}

// ---- mesh arrays ----

ModelObject* CCharacterPlus::LoadedModel(int slot, int variant) const {
  ModelObject* m = GetModel(slot, variant);
  return m && m->IsLoaded() ? m : nullptr;
}

std::uint8_t* CCharacterPlus::GetMeshMask(int slot) {
  return const_cast<std::uint8_t*>(static_cast<const CCharacterPlus*>(this)->GetMeshMask(slot));
}

const std::uint8_t* CCharacterPlus::GetMeshMask(int slot) const {
  const CastModelSlot* s = GetModelSlot(slot);
  // The slot lookup comes first, so meshCounts_ is indexed only for a slot that exists.
  if (!s || meshCounts_[slot] <= 0) return nullptr;
  // Variants lie back to back. With 5 meshes, variant 2 starts at byte 10 and needs an array of at
  // least 15 bytes. A negative variant makes this a meaningless large number, but the next line
  // rejects it before the offset is used.
  const std::size_t at = static_cast<std::size_t>(s->currentVariant) * static_cast<std::size_t>(meshCounts_[slot]);
  if (s->currentVariant < 0 || at + static_cast<std::size_t>(meshCounts_[slot]) > meshMasks_[slot].size())
    return nullptr;
  return meshMasks_[slot].data() + at;
}

const std::uint8_t* CCharacterPlus::GetMeshFlags(int slot) const {
  const CastModelSlot* s = GetModelSlot(slot);
  if (!s || meshCounts_[slot] <= 0) return nullptr;
  // Each variant has two bytes here whatever its mesh count, so variant 3 reads bytes 6 and 7.
  const std::size_t at = static_cast<std::size_t>(s->currentVariant) * 2u;
  if (s->currentVariant < 0 || at + 2u > meshFlags_[slot].size()) return nullptr;
  return meshFlags_[slot].data() + at;
}

// ---- building a body ----

bool CCharacterPlus::BuildPartModels() {
  const CharaData* data = GetCharaData();
  if (!data) return false;
  std::int32_t counts[kSlots];
  // Negative model counts in the data are treated as no models.
  for (int s = 0; s < kSlots; ++s) counts[s] = data->partRows[s].modelCount < 0 ? 0 : data->partRows[s].modelCount;
  if (!CreateModelSlots(kSlots, nullptr, 0, counts)) return false;
  for (int s = 0; s < kSlots; ++s) {
    meshMasks_[s].clear();
    meshFlags_[s].clear();
    meshCounts_[s] = 0;
    const int third = data->partRows[s].third;
    // A slot without models or meshes keeps empty arrays and a count of 0, which makes GetMeshMask
    // and GetMeshFlags return null for it.
    if (counts[s] <= 0 || third <= 0) continue;
    meshCounts_[s] = third;
    // The mask array holds variants times meshes: 2 variants of 4 meshes take 8 bytes, and the
    // first 4, those of variant 0, are then set to shown.
    meshMasks_[s].assign(static_cast<std::size_t>(counts[s]) * static_cast<std::size_t>(third), 0);
    meshFlags_[s].assign(static_cast<std::size_t>(counts[s]) * 2u, 0);
    std::memset(meshMasks_[s].data(), 1, static_cast<std::size_t>(third));
    meshFlags_[s][1] = 1;
  }
  // Only the pointer is taken, so the common textures must be handed over before the body is built
  // and must outlive it.
  shadowTextures_ = GetCommonShadowTextures();
  return true;
}

bool CCharacterPlus::CreateModelVariant(ModelSetup& setup, int variant, SeekAllocator* allocator) {
  if (allocator && allocator->attached()) {
    // The model is offered everything from the aligned cursor to the end of the block, because its
    // need is known only after creation. The cursor then advances by the bytes actually used,
    // leaving the rest for the next model.
    std::uint8_t* cursor = allocator->AlignCursor(16);
    setup.workBuffer = cursor;
    setup.workSize = cursor ? static_cast<std::size_t>(allocator->end() - cursor) : 0;
  }
  std::size_t used = 0;
  const bool made = CreateSlotModel(setup, variant, &used);
  if (allocator && allocator->attached() && used > 0) allocator->Advance(static_cast<std::int32_t>(used));
  return made;
}

void CCharacterPlus::BuildModels(SeekAllocator* allocator) {
  const CharaData* data = GetCharaData();
  if (!data) return;
  const CharaArchives& a = data->archives;
  // Places one archive model into a slot variant. It answers false when the archive has no such
  // model or creation fails, and callers go on with the remaining models.
  auto place = [&](int slot, const CatSlot* cat, const char* name, int n, int variant, bool reference) {
    ModelSetup setup;
    InitModelSetup(&setup);
    setup.slot = slot;
    setup.model = CatFindModel(cat, name, n);
    setup.textures = CatFindTexture(cat, name, n);
    if (!setup.model) return false;
    // A row without a size (the head parts' rows carry none) still gets the
    // model's own nodes, so that its pose can be computed.
    setup.nodeCount = data->partRows[slot].size;
    if (setup.nodeCount < setup.model->GetNodeCount()) setup.nodeCount = setup.model->GetNodeCount();
    if (!CreateModelVariant(setup, variant, allocator)) return false;
    if (reference) {
      // The two slot calls below take no variant, so the new one is made current around them and
      // the old one put back afterwards.
      const int old = slots_[slot].currentVariant;
      slots_[slot].currentVariant = static_cast<std::int16_t>(variant);
      SetReferenceNode(slot, FindBoneByName(slot, "ido"));
      slots_[slot].currentVariant = static_cast<std::int16_t>(old);
    }
    return true;
  };
  // With an allocator, each model takes its work memory at the cursor, so the order of these calls
  // is also the order in memory.
  for (int i = 0; i < GetModelVariantCount(1); ++i) place(1, a.headParts, "HAIR", i, i, false);
  for (int i = 0; i < GetModelVariantCount(0); ++i) place(0, a.headParts, "HEAD", i, i, false);
  // The body models come from the main archive when the set has no model archive.
  const CatSlot* bodyArchive = a.mainModel ? a.mainModel : a.main;
  const int bodies = CatCountModels(bodyArchive, "BODY");
  // Limited by both the archive's models and the variants created for the slot; surplus on either
  // side is ignored.
  for (int i = 0; i < bodies && i < GetModelVariantCount(2); ++i) place(2, bodyArchive, "BODY", i, i, true);
  if (GetModelVariantCount(3) > 0 && place(3, a.bodyParts, "BODY", 0, 0, true)) SetModelSlotShown(3, 1);
  SetModelSlotShown(2, 1);
  SetModelSlotShown(0, 1);
  SetModelSlotShown(1, 1);
  // Entry i belongs to slot 4 + i: "EQWP_0" goes to slot 4, "INWP_0" to slot 6 and "INWP_5" to
  // slot 11.
  static const char* const kWeaponNames[kAttachSlotCount] = {"EQWP_0", "EQWP_1", "INWP_0", "INWP_1",
                                                             "INWP_2", "INWP_3", "INWP_4", "INWP_5"};
  // The inner weapons ride in the main archive, the two weapons in the
  // weapon archive (the main one when the set has none).
  for (int i = 2; i < kAttachSlotCount; ++i)
    if (GetModelVariantCount(4 + i) > 0) place(4 + i, a.main, kWeaponNames[i], 0, 0, false);
  const CatSlot* weapons = a.weapon ? a.weapon : a.main;
  for (int i = 0; i < 2; ++i)
    if (GetModelVariantCount(4 + i) > 0) place(4 + i, weapons, kWeaponNames[i], 0, 0, false);
}

void CCharacterPlus::ApplyCharacterData() {
  const CharaData* data = GetCharaData();
  work_.keyWord = 0;
  SetGroupId(data ? static_cast<std::uint32_t>(data->paramHeader.words[0]) : 0u);
  InitPartOptions();
  if (FacialController* facial = GetFacialController()) {
    // The facial block may come from the main archive when there is no head archive, but the face
    // textures are taken from the head archive alone.
    const CatSlot* head = data ? (data->archives.headParts ? data->archives.headParts : data->archives.main) : nullptr;
    std::int32_t size = 0;
    const void* block = head ? CatFindParamData(head, "FACIAL", 0, &size) : nullptr;
    const CTexture* textures = data && data->archives.headParts ? CatFindTexture(data->archives.headParts, "HEAD", 0)
                                                                : nullptr;
    facial->Setup(block, block ? static_cast<std::size_t>(size) : 0u, textures);
  }
  partBroken_ = 0;
  LinkParts();
  Reset();
  BindDataTables();
  InitAttachVisibility();
  for (int s = 0; s < CCast::GetModelSlotCount(); ++s) slots_[s].currentVariant = 0;
}

void CCharacterPlus::SetUp(std::uint32_t key, const BodySetupRecord* record, SeekAllocator* allocator) {
  if (!GetCharaData()) return;
  // The order matters: the slots and their mesh arrays must exist before models are placed in
  // them, and ApplyCharacterData then switches those meshes by part option.
  BuildPartModels();
  BuildModels(allocator);
  textureHolderPtr_ = &textureHolder_;
  SetCharaHash(key);
  ApplyCharacterData();
  Setup(record);
  SetStateBit(kCastActive);
  variant_ = 1;
  // Kept because SetVariant passes the same flag to ResetStats later.
  setupFlag_ = record ? record->flag : 0;
  ResetStats(setupFlag_);
  // A body whose data leaves it defeated from the start gets 1 in gauge 0, and a maximum of 1 if
  // it had none.
  if (IsDefeated()) {
    if (GetMaxHitPoints() <= 0.0f) maxHitPoints_ = 1.0f;
    SetPartGauge(0, 1.0f);
  }
}

void CCharacterPlus::SetVariant(int variant) {
  variant_ = variant;
  // Changing the variant resets the stats too, so it is more than a change of number.
  ResetStats(setupFlag_);
}

void CCharacterPlus::InitAttachVisibility() {
  // Only the attachment slots take their defaults here; slots 0 to 3 are switched on in
  // BuildModels.
  for (int s = 4; s <= 11; ++s) SetModelSlotShown(s, GetDefaultModelSlotShown(s));
}
