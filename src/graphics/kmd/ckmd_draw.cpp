// Drawing of KMD models: material set-up, triangle ranges, bone palettes, cull
// modes, the states around a model, box tests against a camera, and the toon
// outline pass.
#include <cstring>

#include "base/log.h"
#include "core/geometry.h"
#include "graphics/ccamera.h"
#include "graphics/ctexture.h"
#include "graphics/kmd/ckmd_base.h"
#include "graphics/render_state_cache.h"
#include "graphics/scene_shader_constants.h"
#include "graphics/shader_selection.h"
#include "platform/gfx/device.h"
#include "system/csystem.h"

namespace {

constexpr const char* kTag = "kmd";
constexpr std::uint32_t kKeyRim1 = ShaderKey("RIM1");
constexpr std::uint32_t kKeyLef0 = ShaderKey("LEF0");

// Cull table index to the render-state cache's cull index (3 draws without culling).
int CullIndex(int table) { return table == 1 || table == 2 ? table : 0; }

// A w of 0 or less in the current tint means nothing would show, so DrawAll, DrawMesh and
// DrawOutlineMesh return -1 before they change any state.
bool ModelColourVisible() { return GetCurrentTint().w > 0.0f; }

// The cached number is written only after the device has taken the declaration, so a call made
// without a device or with an unknown number is tried again at the next draw.
void SetDeclaration(int declaration) {
  if (declaration < 0) return;
  PassStateCache& cache = GetPassStateCache();
  if (cache.declaration == declaration) return;
  gfx::Device* dev = GetRenderDevice();
  gfx::VertexDeclaration* decl = GetVertexDeclaration(declaration);
  if (!dev || !decl) return;
  dev->SetVertexDeclaration(decl);
  cache.declaration = declaration;
}

void DrawIndexed(const char* name, const KmdDrawRecord& r) {
  gfx::Device* dev = GetRenderDevice();
  if (!dev || !r.indexBuffer) return;
  dev->SetIndices(r.indexBuffer);
  // The device wants the span of vertices touched: indices 10 to 25 give 25 - 10 + 1 = 16. When
  // the range is empty or unset, three vertices per triangle is the most the triangles can refer
  // to.
  const std::uint32_t vertices = r.maxIndex > r.minIndex ? r.maxIndex - r.minIndex + 1 : 3 * r.triangleCount;
  const gfx::Result res = dev->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, r.minIndex, vertices, 0,
                                                    r.triangleCount);
  if (gfx::Failed(res)) {
    LOG_ERROR(kTag, "%s: triangle draw failed (0x%08x)", name, static_cast<unsigned>(res));
    // Other failures are only logged; these two also raise render error bit 0.
    if (res == gfx::kErrOutOfVideoMemory || res == gfx::kErrDriverInternal) SetRenderErrorBit(0);
  }
}

// Shading kind 1 (UI models) draws with the flat forms of the toon programs.
int RemapForUi(int id) {
  // No result is itself a case here, so running SelectShaders again on a record leaves its id as
  // it is: 78 becomes 79, and 79 stays 79.
  switch (id) {
    case 33: return 2;
    case 34: return 3;
    case 51:
    case 78: return 79;
    case 52:
    case 80: return 81;
    case 53:
    case 82: return 83;
    case 72: return 0;
    case 73: return 1;
    case 74: return 4;
    case 75: return 5;
    case 76: return 6;
    case 77: return 7;
    default: return id;
  }
}

}  // namespace

// ---- material, triangles, palette ----

void CKmdData::SetupMaterialData(KmdDrawRecord& r) {
  currentProgram_ = r.main;
  const KmdMaterial& m = *r.material;
  // The field scroll is added to both texture axes, on top of each layer's own phase.
  // CKmdIns::SetupMaterial leaves it out.
  const float scroll = GetFieldScrollValue();
  for (int l = 0; l < m.layerCount; ++l) {
    const KmdTextureLayer& layer = m.layers[l];
    // A skipped layer changes neither its texture stage nor its UV constant, so both keep what an
    // earlier material put there.
    if (layer.slot < 0 || layer.slot >= kKmdTextureSlots || !textures_[layer.slot]) continue;
    SetTextureCached(textures_[layer.slot], layer.stage);
    // The constant is indexed by layer number, the texture above by stage. The offset is speed
    // times phase: u = 51 with phaseU = 2 gives 51 / 255 * 2 = 0.4 before the scroll.
    SetUVScaleConst(
        l, Vec4(layer.uScale, layer.vScale, layer.u / 255.0f * r.phaseU[l] + scroll, layer.v / 255.0f * r.phaseV[l]));
  }
  // Cleared first and set only once the program and vertex buffer are known to exist.
  // DrawTriangles tests this flag, so a material that fails here suppresses the triangle records
  // that follow it.
  shaderReady_ = false;
  if (!currentProgram_ || !vertexBuffer_) return;
  if (gfx::Device* dev = GetRenderDevice())
    dev->SetStreamSource(0, vertexBuffer_, 0, static_cast<std::uint32_t>(stride_));
  shaderReady_ = true;
}

void CKmdData::DrawTriangles(KmdDrawRecord& r) {
  if (!shaderReady_ || r.triangleCount == 0 || !currentProgram_ || declaration_ < 0) return;
  GetShaderBankControl()->SetProgramConstants(currentProgram_, 0);
  SetDeclaration(declaration_);
  DrawIndexed(name_.c_str(), r);
}

// Works from currentProgram_ as the last material record left it, so a palette record has to
// follow its material. Programs without the skinned bit take no palette.
void CKmdData::UploadPalette(KmdDrawRecord& r) {
  if (!currentProgram_ || !(currentProgram_->variant_bits & kProgramSkinned) || !r.palette) return;
  const int used = r.palette->used;
  // The count comes from the record and indexes a fixed array on the stack, so a value outside 0
  // to kMaxBonePalette is refused before the loop.
  if (used < 0 || used > kMaxBonePalette) return;
  Mat44 bones[kMaxBonePalette];
  for (int i = 0; i < used; ++i) {
    // A node without a skin matrix still fills its place with the identity; leaving it out would
    // shift the bones after it to the wrong palette index.
    const Mat44* skin = SkinMatrixOf(r.palette->nodes[i]);
    if (skin)
      bones[i] = *skin;
    else
      Mat44SetIdentity(bones[i]);
  }
  SetBonePalette(bones, used);
}

// A replacement is used only if its number is 0 to 2 and its program was found. Otherwise the
// record's own program is returned and *replacement is -1, which tells SetupMaterial not to bind
// the textures that go with a replacement.
ShaderProgram* CKmdIns::ChooseMainProgram(const KmdDrawRecord& r, int* replacement) const {
  const int v = FindReplacement(r.material->shaderKey);
  if (v >= 0 && v < 3 && replacementMain_[v]) {
    if (replacement) *replacement = v;
    return replacementMain_[v];
  }
  if (replacement) *replacement = -1;
  return r.main;
}

void CKmdIns::SetStageTexture(int stage, int slot) {
  DeviceTexture* t = SlotTexture(slot);
  if (t && GetBoundTexture(stage) != t) SetTextureCached(t, stage);
}

void CKmdIns::BindSharedModelTextures(int v, std::uint32_t shaderKey) {
  // Without a shared set n is 0, so both helpers below stop at the index test and the null pointer
  // is not read.
  const CTexture* set = GetSharedModelTextures();
  const int n = set ? set->GetCount() : 0;
  // A missing shared texture leaves its stage as it is.
  auto stage = [&](int index, int s) {
    if (index < n && set->GetTexture(index)) SetTextureCached(set->GetTexture(index), s);
  };
  auto vertex = [&](int index, int sampler) {
    if (index < n && set->GetTexture(index)) BindVertexTexture(sampler, set->GetTexture(index));
  };
  // v is the replacement number from ChooseMainProgram. Number 1 needs no shared texture; with no
  // replacement (-1), only materials keyed LEF0 get one, on vertex sampler 2.
  if (v == 0) {
    stage(0, 1);
    stage(3, 2);
  } else if (v == 2) {
    vertex(1, 2);
    stage(3, 3);
  } else if (v != 1 && shaderKey == kKeyLef0) {
    vertex(2, 2);
  }
}

void CKmdIns::SetupMaterial(KmdDrawRecord& r) {
  int v = -1;
  currentProgram_ = ChooseMainProgram(r, &v);
  const KmdMaterial& m = *r.material;
  for (int l = 0; l < m.layerCount; ++l) {
    const KmdTextureLayer& layer = m.layers[l];
    if (!SlotTexture(layer.slot)) continue;
    SetStageTexture(layer.stage, layer.slot);
    SetUVScaleConst(l,
                    Vec4(layer.uScale, layer.vScale, layer.u / 255.0f * r.phaseU[l], layer.v / 255.0f * r.phaseV[l]));
  }
  // Comes after the layer loop so that shared textures win where both use a stage: with v = 0,
  // stages 1 and 2 end up with shared textures 0 and 3 if those exist.
  BindSharedModelTextures(v, m.shaderKey);
  ActivateShader(r);
}

void CKmdIns::ActivateShader(KmdDrawRecord& r) {
  shaderReady_ = false;
  if (!currentProgram_) return;
  // The id stays the record's own even when a replacement program is current. The material is
  // passed by pointer, not copied into the object.
  const ShaderObjectRecord object{r.programId, reinterpret_cast<const std::uint8_t*>(r.material)};
  GetShaderBankControl()->SetObjectConstants(&object);
  if (!vertexBuffer_) return;
  if (gfx::Device* dev = GetRenderDevice())
    dev->SetStreamSource(0, vertexBuffer_, 0, static_cast<std::uint32_t>(stride_));
  shaderReady_ = true;
}

void CKmdIns::DrawTriangles(KmdDrawRecord& r) {
  // A layout without a vertex declaration would be read through whatever
  // declaration is current: such a model draws nothing.
  if (!shaderReady_ || r.triangleCount == 0 || !currentProgram_ || declaration_ < 0) return;
  // Unlike CKmdData::DrawTriangles, which passes 0, the instance passes its programFlag_ here.
  GetShaderBankControl()->SetProgramConstants(currentProgram_, programFlag_);
  SetDeclaration(declaration_);
  DrawIndexed(name_.c_str(), r);
}

// ---- whole draws ----

int CKmdIns::BeginDraw() {
  if (!IsLoaded()) return -1;
  SetZFunc(3);
  SetZWrite(1);
  MakeCurrent();
  return 1;
}

// These matrices are global state shared by all models, so they must be set again before each
// model draws. The outline pass does so per material, since it does not go through BeginDraw.
void CKmdIns::MakeCurrent() {
  SetCurrentWorldMatrix(world_);
  SetUiViewMatrix(view_);
  SetUiProjMatrix(projection_);
}

// Only the stencil state is put back; the depth function and depth write chosen in BeginDraw stay
// in force for whatever draws next.
int CKmdIns::EndDraw() {
  if (!IsLoaded()) return -1;
  ResetStencilState();
  return 1;
}

void CKmdIns::DrawMeshRecords(int mesh) {
  const KmdMeshRecord& m = meshes_[static_cast<std::size_t>(mesh)];
  // An override of 0 or more beats the mesh's own mode, and -1 leaves the mesh in charge. Modes 0
  // and 3 both end up as cull index 0.
  SetCullMode(CullIndex(cullOverride_ >= 0 ? cullOverride_ : m.cullMode));
  // Makes triangles that come before the mesh's first material draw nothing, instead of using the
  // material left by the previous mesh. The records must run in stored order because each one
  // relies on state set by those before it.
  shaderReady_ = false;
  for (int i = 0; i < m.recordCount; ++i) {
    KmdDrawRecord& r = records_[static_cast<std::size_t>(m.firstRecord + i)];
    if (r.kind == kKmdDrawMaterial)
      SetupMaterial(r);
    else if (r.kind == kKmdDrawTriangles)
      DrawTriangles(r);
    else if (r.kind == kKmdDrawPalette)
      UploadPalette(r);
  }
}

// No box test is made here; a caller that wants to skip models out of sight has to ask IsInView or
// IsMeshInView first.
int CKmdIns::DrawAll() {
  if (!IsLoaded() || !ModelColourVisible()) return -1;
  for (int i = 0; i < GetMeshCount(); ++i) DrawMeshRecords(i);
  return 1;
}

int CKmdIns::DrawMesh(int mesh) {
  if (!IsLoaded() || !ModelColourVisible() || mesh < 0 || mesh >= GetMeshCount()) return -1;
  DrawMeshRecords(mesh);
  SetShaderPassIndex(0);
  return 1;
}

void CKmdIns::PrepareView() {
  // Other shade kinds leave viewProjection_ untouched. For kind 2 this has to be called again
  // after view_ or projection_ changes, or the product goes stale.
  if (shadeKind_ == 2) Mat44Multiply(viewProjection_, view_, projection_);
}

// ---- visibility ----

bool CKmdIns::GetBox(int mesh, Vec4* centre, Vec4* half, const Vec4* scale) const {
  // A negative mesh number asks for the box of the whole model. One past the end returns false and
  // leaves both outputs unwritten.
  if (mesh >= GetMeshCount()) return false;
  const Vec4& lo = mesh < 0 ? boxMin_ : meshes_[static_cast<std::size_t>(mesh)].boxMin;
  const Vec4& hi = mesh < 0 ? boxMax_ : meshes_[static_cast<std::size_t>(mesh)].boxMax;
  // The box is turned from corners into centre and half size: x from -1 to 3 gives centre 1 and
  // half size 2.
  Vec4 c((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 1);
  Vec4 h((hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f, 1);
  // The scale widens the box about its centre; the centre itself is not scaled.
  if (scale) {
    h.x *= scale->x;
    h.y *= scale->y;
    h.z *= scale->z;
    h.w *= scale->w;
  }
  if (centre) *centre = c;
  if (half) *half = h;
  return true;
}

// CullBox returns 0 for a box that is in view. With no camera or no matrix there is nothing to
// test against, so the box counts as visible.
bool CKmdIns::TestBox(const CCamera* camera, const Mat44* world, const Vec4& centre, const Vec4& half) const {
  if (!camera || !world) return true;
  if (camera->CullBox(*world, centre, half, 0) == 0) return true;
  // Outside now: a camera with a previous view also asks for that view's pass.
  return camera->HasPreviousView() && camera->CullBox(*world, centre, half, 1) == 0;
}

// A missing camera or a mesh number past the end means visible, but a missing world matrix means
// hidden. A negative number tests the whole model's box through GetBox.
bool CKmdIns::IsMeshVisible(int mesh, const CCamera* camera, const Mat44* world, const Vec4* scale) const {
  if (mesh >= GetMeshCount() || !camera) return true;
  if (!world) return false;
  Vec4 c, h;
  GetBox(mesh, &c, &h, scale);
  return TestBox(camera, world, c, h);
}

// Only shade kind 2 with a camera is tested, using the instance's own camera_ and world_.
// Everything else, a bad mesh number included, counts as in view.
bool CKmdIns::IsMeshInView(int mesh) const {
  if (shadeKind_ != 2 || !camera_ || mesh < 0 || mesh >= GetMeshCount()) return true;
  const KmdMeshRecord& m = meshes_[static_cast<std::size_t>(mesh)];
  const Vec4 c((m.boxMin.x + m.boxMax.x) * 0.5f, (m.boxMin.y + m.boxMax.y) * 0.5f, (m.boxMin.z + m.boxMax.z) * 0.5f, 1);
  const Vec4 extents(m.boxMax.x - m.boxMin.x, m.boxMax.y - m.boxMin.y, m.boxMax.z - m.boxMin.z, 1);
  return camera_->CullBox(world_, c, extents, 0) == 0;
}

bool CKmdIns::IsInView() const {
  if (shadeKind_ < 2 || shadeKind_ > 5 || !camera_) return true;
  const Vec4 extents(boxMax_.x - boxMin_.x, boxMax_.y - boxMin_.y, boxMax_.z - boxMin_.z, 1);
  return camera_->CullBox(world_, boxCentre_, extents, 0) == 0;
}

bool CKmdIns::GetMeshCentre(Vec4& out, int mesh) const {
  const KmdMeshRecord* m = Mesh(mesh);
  if (!m) return false;
  out = Vec4((m->boxMin.x + m->boxMax.x) * 0.5f, (m->boxMin.y + m->boxMax.y) * 0.5f, (m->boxMin.z + m->boxMax.z) * 0.5f,
             1);
  return true;
}

void CKmdIns::ScaleBox(const Vec4& v) {
  boxMax_.x *= v.x;
  boxMax_.y *= v.y;
  boxMax_.z *= v.z;
}

// ---- toon models ----

CKmd_Toon::CKmd_Toon() = default;
CKmd_Toon::~CKmd_Toon() { CKmd_Toon::ReleaseAll(); }

void CKmd_Toon::Reset(int shadeKind) {
  CKmdIns::Reset(shadeKind);
  slopeBias_ = depthBias_ = 0;
  outlineCull_.clear();
}

void CKmd_Toon::ReleaseAll() {
  outlineCull_.clear();
  CKmdIns::ReleaseAll();
  slopeBias_ = depthBias_ = 0;
}

bool CKmd_Toon::Load(std::uint8_t* image, std::size_t size) {
  // The base class has to load first, because the outline modes are sized and filled from its mesh
  // list.
  if (!CKmdIns::Load(image, size)) return false;
  // The outline shell shows the faces the mesh itself hides.
  outlineCull_.assign(meshes_.size(), 2);
  // Mode 2 turns into 1 and any other mode into 2, so a mesh drawn without culling still gets a
  // shell culled on one side.
  for (std::size_t i = 0; i < meshes_.size(); ++i) outlineCull_[i] = meshes_[i].cullMode == 2 ? 1 : 2;
  return true;
}

void CKmd_Toon::SelectShaders(KmdDrawRecord& r) {
  // The id is remapped before the base class selects, so that the flat program is the one it gets.
  if (shadeKind_ == 1 && r.programId >= 0) r.programId = RemapForUi(r.programId);
  CKmdData::SelectShaders(r);
  if (r.programId == 70 || r.programId == 71 || r.programId == 92) {
    static const int kMain[3] = {91, 94, 96}, kOutline[3] = {93, 95, 97};
    for (int k = 0; k < 3; ++k) {
      // Filled once per instance: the first record with one of these ids decides, through its
      // vertex elements, which form of the program is used. Index k is the number FindReplacement
      // gives.
      if (!replacementMain_[k]) replacementMain_[k] = FindShaderProgram(kMain[k], r.elements, r.elementCount);
      if (!replacementOutline_[k]) replacementOutline_[k] = FindShaderProgram(kOutline[k], r.elements, r.elementCount);
    }
  }
  // Cleared first so that a second selection keeps no outline from the first. A material whose
  // first layer has no texture gets no outline program, and its triangles are then skipped in the
  // outline pass.
  r.outline = r.extraOutline = nullptr;
  if ((flags_ & kKmdNormal) && r.material->layers[0].slot != -1) {
    const bool rim = r.material->shaderKey == kKeyRim1;
    r.outline = FindShaderProgram(rim ? 87 : 65, r.elements, r.elementCount);
    if (shadeKind_ == 3 && !rim) r.extraOutline = FindShaderProgram(66, r.elements, r.elementCount);
  }
}

void CKmd_Toon::SetOutlineCull(int mode, int mesh) {
  if (mesh >= 0 && static_cast<std::size_t>(mesh) < outlineCull_.size() && mode >= 0 && mode <= 3)
    outlineCull_[static_cast<std::size_t>(mesh)] = mode;
}
void CKmd_Toon::SetOutlineCullAll(int mode) {
  if (mode < 0 || mode > 3) return;
  for (int& c : outlineCull_) c = mode;
}
int CKmd_Toon::OutlineCull(int mesh) const {
  return mesh >= 0 && static_cast<std::size_t>(mesh) < outlineCull_.size()
             ? outlineCull_[static_cast<std::size_t>(mesh)]
             : 3;
}

void CKmd_Toon::SetMainLightDirection(const Vec4& v) { GetShaderBankControl()->SetLightVector(v, 0); }
void CKmd_Toon::SetHighLightDir(const Vec4& v) { SetHighLightDirConst(v); }
void CKmd_Toon::SetHighLightColor(const Vec4& v) { SetHighLightColorConst(v); }
void CKmd_Toon::SetOutlineColor(const Vec4& v) { SetOutlineColorConst(v); }
// The outline scale is multiplied in at the time of the call, so a later change of scale shows
// only after this is called again.
void CKmd_Toon::SetOutlineParam(float x) { SetOutlineParamConst(Vec4(GetOutlineScale() * x, 0, 0, 0)); }

void CKmd_Toon::ActivateOutlineShader(KmdDrawRecord& r) {
  shaderReady_ = false;
  if (!currentProgram_) return;
  const ShaderObjectRecord object{r.programId, reinterpret_cast<const std::uint8_t*>(r.material)};
  GetShaderBankControl()->SetObjectConstants(&object);
  // For these three programs the material can switch its outline off. Returning with shaderReady_
  // still false is what makes DrawTrianglesBiased skip the triangles.
  if ((r.programId == 84 || r.programId == 85 || r.programId == 86) && r.material->outlineEnable <= 0) return;
  MakeCurrent();
  if (!vertexBuffer_) return;
  if (gfx::Device* dev = GetRenderDevice())
    dev->SetStreamSource(0, vertexBuffer_, 0, static_cast<std::uint32_t>(stride_));
  shaderReady_ = true;
}

void CKmd_Toon::SetupOutlineMaterial(KmdDrawRecord& r) {
  int v = -1;
  const int number = FindReplacement(r.material->shaderKey);
  // The extra outline comes first, then a replacement, then the record's own outline. v is set
  // only for a replacement, so the shared textures at the end are bound for that case alone.
  if (alternate_ == 1 && r.extraOutline) {
    currentProgram_ = r.extraOutline;
  } else if (number >= 0 && number < 3 && replacementOutline_[number]) {
    currentProgram_ = replacementOutline_[number];
    v = number;
  } else {
    currentProgram_ = r.outline;
  }
  ActivateOutlineShader(r);
  const KmdMaterial& m = *r.material;
  for (int l = 0; l < m.layerCount; ++l) {
    const KmdTextureLayer& layer = m.layers[l];
    DeviceTexture* t = SlotTexture(layer.slot);
    if (!t) continue;
    // A stage 1 texture is bound twice, once for the vertex program on sampler 1 and once on its
    // ordinary stage.
    if (layer.stage == 1) BindVertexTexture(1, t);
    SetStageTexture(layer.stage, layer.slot);
  }
  const CTexture* set = GetSharedModelTextures();
  const int n = set ? set->GetCount() : 0;
  if (v == 0 && n >= 1 && set->GetTexture(0))
    SetTextureCached(set->GetTexture(0), 1);
  else if (v == 2 && n >= 2 && set->GetTexture(1))
    BindVertexTexture(2, set->GetTexture(1));
}

void CKmd_Toon::DrawTrianglesBiased(KmdDrawRecord& r) {
  if (!shaderReady_ || r.triangleCount == 0 || !currentProgram_ || declaration_ < 0) return;
  gfx::Device* dev = GetRenderDevice();
  if (dev) {
    // The bias goes straight to the device and is set back to 0 after the draw, so that meshes
    // drawn later are not shifted in depth.
    dev->SetRenderState(gfx::RenderState::DepthBias, depthBias_);
    dev->SetRenderState(gfx::RenderState::SlopeScaleDepthBias, slopeBias_);
  }
  GetShaderBankControl()->SetProgramConstants(currentProgram_, 0);
  SetDeclaration(declaration_);
  DrawIndexed(name_.c_str(), r);
  if (dev) {
    dev->SetRenderState(gfx::RenderState::DepthBias, 0);
    dev->SetRenderState(gfx::RenderState::SlopeScaleDepthBias, 0);
  }
}

int CKmd_Toon::DrawOutlineMesh(int mesh, bool viewTest) {
  if (!IsLoaded() || !ModelColourVisible() || mesh < 0 || mesh >= GetMeshCount()) return -1;
  if (viewTest && !IsMeshInView(mesh)) return -1;
  SetShaderVariant(0);
  SetShaderPassIndex(0);
  // A cull override on the instance displaces the outline mode too, so shell and mesh are then
  // culled the same way.
  SetCullMode(CullIndex(cullOverride_ >= 0 ? cullOverride_ : OutlineCull(mesh)));
  shaderReady_ = false;
  const KmdMeshRecord& m = meshes_[static_cast<std::size_t>(mesh)];
  for (int i = 0; i < m.recordCount; ++i) {
    KmdDrawRecord& r = records_[static_cast<std::size_t>(m.firstRecord + i)];
    if (r.kind == kKmdDrawMaterial)
      SetupOutlineMaterial(r);
    else if (r.kind == kKmdDrawTriangles)
      DrawTrianglesBiased(r);
    else if (r.kind == kKmdDrawPalette)
      UploadPalette(r);
  }
  return 1;
}

// The results of single meshes are dropped: this returns 1 even if each mesh was refused or out of
// view.
int CKmd_Toon::DrawOutline(bool viewTest) {
  for (int i = 0; i < GetMeshCount(); ++i) DrawOutlineMesh(i, viewTest);
  return 1;
}
