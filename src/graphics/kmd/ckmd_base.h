#pragma once
// KMD models: CKmdData owns one loaded model file with its device buffers, nodes
// and draw records; CKmdIns adds what a drawn instance needs (shading kind,
// matrices, texture slots and overrides, node matrix arrays handed in by the
// model object, texture scrolling, cull modes, visibility tests); CKmd_Toon adds
// the toon outline pass. Cat archives make one CKmd_Toon per model file and load
// it in place: the file image stays in the archive's memory.
//
// Every offset, count and index of the file is checked before anything is
// changed: a bad file is refused with a logged error naming it and leaves the
// model not loaded (it then draws nothing).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/name_hash.h"
#include "graphics/cshader_bank.h"
#include "graphics/kmd/kmd_format.h"

struct DeviceTexture;
class CTexture;
class CCamera;
class CKmo;

namespace gfx {
class VertexBuffer;
class IndexBuffer;
}  // namespace gfx

inline constexpr int kKmdMaxElements = 8;

// The checked shape of a model image: what the loader found and will use.
struct KmdLayout {
  std::uint16_t flags = 0;
  int stride = 0;
  int elementCount = 0;
  VertexElementDesc elements[kKmdMaxElements] = {};
  std::uint32_t vertexCount = 0;
  int recordCount = 0;  // draw records of all meshes
};
// Checks a whole model image of `size` bytes; false with the reason in `why`.
// Does not change the image. `deviceLayout`: the vertex data was already
// rewritten into the interleaved device layout by an earlier load.
bool CheckKmdImage(const std::uint8_t* image, std::size_t size, KmdLayout* out, std::string* why,
                   bool deviceLayout = false);

// The device's half float of a float (round to nearest even; too large gives 0x7FFF).
std::uint16_t KmdFloatToHalf(float f);

struct KmdDrawRecord {
  int kind = 0;
  int programId = -1;
  KmdMaterial* material = nullptr;
  const KmdTriangleRange* range = nullptr;
  const KmdPalette* palette = nullptr;
  int value = 0;  // kind 5
  // Triangles (kind 3).
  gfx::IndexBuffer* indexBuffer = nullptr;
  std::uint32_t firstIndex = 0, triangleCount = 0, minIndex = 0, maxIndex = 0;
  // Material (kind 2).
  std::uint32_t inputFlags = 0;
  int elementCount = 0;
  VertexElementDesc elements[kKmdMaxElements] = {};
  float phaseU[kKmdLayers] = {}, phaseV[kKmdLayers] = {};
  ShaderProgram* main = nullptr;
  ShaderProgram* second = nullptr;
  ShaderProgram* outline = nullptr;
  ShaderProgram* extraOutline = nullptr;
};

struct KmdMeshRecord {
  int recordCount = 0;
  int cullMode = 0;  // 0 none, 1 clockwise faces culled, 2 counter-clockwise
  int firstRecord = 0;
  Vec4 boxMin, boxMax;
};

class CKmdData {
 public:
  CKmdData();
  virtual ~CKmdData();
  CKmdData(const CKmdData&) = delete;
  CKmdData& operator=(const CKmdData&) = delete;

  // Loads the image in place (it must outlive the model); 0, or -1 for a refused file.
  // The load rewrites the image's vertex data into the device layout, and the
  // file carries no mark of that: whoever owns the image keeps it. With
  // `deviceLayout` set the vertices are taken as already rewritten; it is set
  // once this load has rewritten them (even when the load then refuses the file).
  int LoadInPlace(void* image, std::size_t size, const char* name = nullptr, bool* deviceLayout = nullptr);
  // Loads a private copy of the bytes; 0 or -1 (no copy kept on failure).
  int LoadCopy(const void* source, std::size_t size, const char* name = nullptr);
  bool IsLoaded() const { return image_ != nullptr; }
  const std::string& Name() const { return name_; }
  // The file image the model was loaded from (null while not loaded).
  const std::uint8_t* Image() const { return image_; }

  bool HasNodes() const { return nodeCount_ > 0; }
  int GetNodeCount() const { return nodeCount_; }
  int GetMeshCount() const { return static_cast<int>(meshes_.size()); }
  int GetMaterialCount() const { return materialCount_; }
  KmdMaterial* GetMaterial(int i);
  const KmdNode* GetNodes() const { return nodes_; }
  int FindNodeByKey(NameKey key) const;
  int FindNode(const char* name) const { return FindNodeByKey(NameHash(name)); }
  // Parent word (with its detach mark) and (x, y, z, 1) of the rest offset.
  bool GetNode(int i, int* parentOut, Vec4* restOut) const;
  bool SetNode(int i, bool detach, const Vec4* rest);
  // Binds each node whose key is a bone key j of the motion to matrices[j];
  // null matrices (or nodes not yet bound) clear every binding first.
  void BindNodes(const CKmo* motion, const Mat44* matrices);
  void BindNode(int i, const Mat44* matrix);
  const Mat44* NodeBinding(int i) const;
  void SetNodesBound(bool bound) { nodesBound_ = bound; }
  bool NodesBound() const { return nodesBound_; }
  const Mat44* GetInverseBind(int i) const;
  bool HasInverseBind() const { return bind_ != nullptr && nodeCount_ > 0; }

  int FindMaterialByKey(NameKey key) const;
  int GetMaterialTextureSlot(int material, int layer) const;

  std::uint16_t Flags() const { return flags_; }
  int Stride() const { return stride_; }
  int Declaration() const { return declaration_; }
  const VertexElementDesc* Elements() const { return elements_; }
  int ElementCount() const { return elementCount_; }
  const KmdMeshRecord* Mesh(int i) const;
  KmdDrawRecord* Records() { return records_.data(); }
  const Vec4& BoxMin() const { return boxMin_; }
  const Vec4& BoxMax() const { return boxMax_; }
  gfx::VertexBuffer* VertexBuffer() const { return vertexBuffer_; }

  // The texture slots (0-127); other slots are ignored, reading one gives null.
  void SetTexture(DeviceTexture* texture, int slot);
  DeviceTexture* GetTexture(int slot) const;

  // Draw steps of the data-first mesh draw (the form that ignores overrides and
  // the replacement table).
  void SetupMaterialData(KmdDrawRecord& record);
  virtual void DrawTriangles(KmdDrawRecord& record);
  virtual void UploadPalette(KmdDrawRecord& record);
  bool ShaderReady() const { return shaderReady_; }
  void SetShaderReady(bool ready) { shaderReady_ = ready; }
  ShaderProgram* CurrentProgram() const { return currentProgram_; }

 protected:
  // The format load; false for a refused file (logged).
  virtual bool Load(std::uint8_t* image, std::size_t size);
  virtual void SelectShaders(KmdDrawRecord& record);
  // Device buffers and records; the image stays.
  void Release();
  void ReleaseVertexBuffer();
  bool CreateVertexBuffer();
  bool CreateIndexBuffer(KmdDrawRecord& record);
  void ForgetImage();
  void FreeCopy();
  // Skin matrix of a node for the palette upload; identity when there is none.
  virtual const Mat44* SkinMatrixOf(int node) const;

  std::uint8_t* image_ = nullptr;
  std::size_t imageSize_ = 0;
  std::string name_;
  std::vector<std::uint64_t> copy_;  // a private copy of the file (8-aligned)
  bool ownsCopy_ = false;
  // For the load under way: the image's vertices are already in the device
  // layout; and whether the load rewrote them.
  bool loadInDeviceLayout_ = false;
  bool loadRewroteVertices_ = false;
  gfx::VertexBuffer* vertexBuffer_ = nullptr;
  std::vector<KmdDrawRecord> records_;
  std::vector<KmdMeshRecord> meshes_;
  DeviceTexture* textures_[kKmdTextureSlots] = {};
  VertexElementDesc elements_[kKmdMaxElements] = {};
  int elementCount_ = 0;
  int stride_ = 0;
  std::uint32_t vertexCount_ = 0;
  const Mat44* bind_ = nullptr;
  KmdNode* nodes_ = nullptr;
  int nodeCount_ = 0;
  std::vector<const Mat44*> nodeBindings_;
  KmdMaterial* materials_ = nullptr;
  int materialCount_ = 0;
  Vec4 boxMin_{0, 0, 0, 1}, boxMax_{0, 0, 0, 1}, boxCentre_{0, 0, 0, 1};
  std::uint16_t flags_ = 0;
  int paletteWidth_ = 0;
  ShaderProgram* currentProgram_ = nullptr;
  int declaration_ = -1;
  bool shaderReady_ = false;
  bool nodesBound_ = false;
};

class CKmdIns : public CKmdData {
 public:
  static constexpr int kShaderReplacements = 4;

  CKmdIns();
  ~CKmdIns() override;

  // Empties the instance (without freeing: ReleaseAll frees) and sets the shading kind.
  virtual void Reset(int shadeKind);
  virtual void ReleaseAll();
  int ReleaseGpuBuffers();
  int RestoreGpuBuffers();

  int ShadeKind() const { return shadeKind_; }
  void SetShadeKind(int kind) { shadeKind_ = kind; }
  void SetCamera(const CCamera* camera) { camera_ = camera; }
  const CCamera* Camera() const { return camera_; }

  // Textures.
  int BindTextureSet(const CTexture* set);
  void SetTextureOverride(int slot, const CTexture* set, int index);
  void ClearTextureOverrides();
  DeviceTexture* FindStageTexture(int mesh, int stage) const;
  // The texture of a slot a draw binds: its override first.
  DeviceTexture* SlotTexture(int slot) const;
  void SetStageTexture(int stage, int slot);

  void ClearShaderVariant() { programFlag_ = 0; }
  void SetCullModeAll(int mode);
  void SetMeshCullMode(int mesh, int mode);
  void SetCullOverride(int index) { cullOverride_ = index >= 0 && index <= 3 ? index : -1; }
  int GetMeshCullMode(int mesh) const;
  int CullOverride() const { return cullOverride_; }

  // Matrices.
  void SetWorldMatrix(const Mat44& m) { world_ = m; }
  void SetViewMatrix(const Mat44& m) { view_ = m; }
  void SetProjectionMatrix(const Mat44& m) { projection_ = m; }
  const Mat44& WorldMatrix() const { return world_; }
  const Mat44& ViewMatrix() const { return view_; }
  const Mat44& ProjectionMatrix() const { return projection_; }
  // Arrays owned by the model object, one matrix per node.
  void SetAnimatedMatrices(const Mat44* m) { animated_ = m; }
  const Mat44* AnimatedMatrices() const { return animated_; }
  void SetNodeWorldMatrices(Mat44* m) { nodeWorld_ = m; }
  void SetSkinMatrices(const Mat44* m) { skin_ = m; }
  const Mat44* SkinMatrices() const { return skin_; }
  bool GetNodeWorldMatrix(Mat44& out, int i) const;
  bool GetSkinMatrix(Mat44& out, int i) const;
  // World matrices of every node from the rest offsets and the animated
  // (or bound) local matrices; mask byte i = 0 keeps node i at its rest offset.
  int ComputeNodeMatrices(const std::uint8_t* mask);
  void GetRootMatrix(Mat44& out) const { out = rootMatrix_; }
  void SetRootNode(int node) { rootNode_ = node; }
  int RootNode() const { return rootNode_; }
  // Skin matrices from the world matrices, and texture scroll phases.
  int Update();

  // Texture scrolling of the model's own draw.
  void SetLayerScroll(int mesh, int textureSlot, int rateU, int rateV);
  void ClearLayerScroll(int mesh, int textureSlot);
  void SetScrollPaused(bool paused) { scrollPaused_ = paused; }

  // Drawing.
  int BeginDraw();
  void MakeCurrent();
  int DrawMesh(int mesh);
  int DrawAll();
  int EndDraw();
  void PrepareView();
  virtual void SetupMaterial(KmdDrawRecord& record);
  void ActivateShader(KmdDrawRecord& record);
  void DrawTriangles(KmdDrawRecord& record) override;
  // Binds the shared model texture set by replacement number (see SetupMaterial).
  void BindSharedModelTextures(int replacement, std::uint32_t shaderKey);
  // The current program for a material: its replacement's main program when the
  // table names the material's shader key, else the record's main program.
  ShaderProgram* ChooseMainProgram(const KmdDrawRecord& record, int* replacement) const;
  void SetCurrentProgram(ShaderProgram* program) { currentProgram_ = program; }
  void SetAlternateProgram(bool on) { alternate_ = on ? 1 : 0; }

  // Visibility.
  bool IsMeshVisible(int mesh, const CCamera* camera, const Mat44* world, const Vec4* scale) const;
  bool TestBox(const CCamera* camera, const Mat44* world, const Vec4& centre, const Vec4& half) const;
  bool GetBox(int mesh, Vec4* centre, Vec4* half, const Vec4* scale) const;
  bool IsMeshInView(int mesh) const;
  bool IsInView() const;
  bool GetMeshCentre(Vec4& out, int mesh) const;
  void ScaleBox(const Vec4& v);

  // Shader replacement table and material query.
  bool SetShaderReplacement(std::uint32_t key, int number);
  void ClearShaderReplacements();
  bool QueryMaterial(std::uint32_t shaderKey, float* u, float* v, int* value, float* param);
  int FindReplacement(std::uint32_t key) const;

 protected:
  bool Load(std::uint8_t* image, std::size_t size) override;
  const Mat44* SkinMatrixOf(int node) const override;
  void DrawMeshRecords(int mesh);

  int shadeKind_ = 0;
  const CCamera* camera_ = nullptr;
  Mat44 viewProjection_;
  DeviceTexture* overrides_[kKmdTextureSlots] = {};
  Mat44 view_, projection_, world_;
  const Mat44* animated_ = nullptr;
  const Mat44* skin_ = nullptr;
  Mat44* nodeWorld_ = nullptr;
  bool scrollPaused_ = false;
  int rootNode_ = -1;
  Mat44 rootMatrix_;
  std::uint32_t replacementKeys_[kShaderReplacements];
  int replacementNumbers_[kShaderReplacements];
  int replacementCount_ = 0;
  ShaderProgram* replacementMain_[3] = {};
  ShaderProgram* replacementOutline_[3] = {};
  int cullOverride_ = -1;
  int programFlag_ = 0;
  int alternate_ = 0;
};

class CKmd_Toon : public CKmdIns {
 public:
  CKmd_Toon();
  ~CKmd_Toon() override;

  void Reset(int shadeKind) override;
  void ReleaseAll() override;

  void SetDepthBias(std::uint32_t slopeScaled, std::uint32_t bias) {
    slopeBias_ = slopeScaled;
    depthBias_ = bias;
  }
  void GetDepthBias(std::uint32_t* slopeScaled, std::uint32_t* bias) const {
    if (slopeScaled) *slopeScaled = slopeBias_;
    if (bias) *bias = depthBias_;
  }
  void SetOutlineCull(int mode, int mesh);
  void SetOutlineCullAll(int mode);
  int OutlineCull(int mesh) const;
  void SetMainLightDirection(const Vec4& v);
  void SetHighLightDir(const Vec4& v);
  void SetHighLightColor(const Vec4& v);
  void SetOutlineParam(float x);
  void SetOutlineColor(const Vec4& v);

  int DrawOutline(bool viewTest);
  int DrawOutlineMesh(int mesh, bool viewTest);
  void SetupOutlineMaterial(KmdDrawRecord& record);
  void ActivateOutlineShader(KmdDrawRecord& record);
  void DrawTrianglesBiased(KmdDrawRecord& record);

 protected:
  bool Load(std::uint8_t* image, std::size_t size) override;
  void SelectShaders(KmdDrawRecord& record) override;

  std::vector<int> outlineCull_;
  std::uint32_t slopeBias_ = 0, depthBias_ = 0;
};

// Cat binding of UI models writes the shading kind directly.
inline void KmdDataSetShadeKind(CKmdIns* model, int kind) {
  if (model) model->SetShadeKind(kind);
}
