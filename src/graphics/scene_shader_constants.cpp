/*
 * Holds the source values of the scene's shader constants and uploads them to a program before it
 * draws. Setters write single sources under one mutex; the upload binds the program, takes a copy
 * of all sources under that mutex, derives the combined matrices and sends everything from the
 * copy. InitShaderConstantDefaults has to run before the first draw, since until then the matrices
 * are all zero. The tint, alpha reference and screen size are not among the sources and are read
 * at upload time.
 */
#include "graphics/scene_shader_constants.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "graphics/cshader_bank.h"
#include "graphics/render_state_cache.h"
#include "graphics/shader_const_set.h"
#include "system/csystem.h"

namespace {

// Guards the sources, the outline scale and the shared texture pointer. It is not recursive, so
// code that holds it must not call the setters or getters here.
std::mutex g_mutex;
// Zero until the defaults are set at start-up.
SceneConstantSources g_src = [] {
  SceneConstantSources s;
  std::memset(&s, 0, sizeof s);
  return s;
}();
float g_outline_scale = 0.0f;
const CTexture* g_shared_model_textures = nullptr;

// Clears the translation, which sits in row 3, and leaves rotation and scale as they are.
Mat44 LocalOf(const Mat44& world) {
  Mat44 m = world;
  m.r[3] = Vec4(0, 0, 0, 1);
  return m;
}

using shader_const::Both;
using shader_const::Ps;
using shader_const::Vs;

}  // namespace

SceneConstantSources GetSceneConstantSources() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_src;
}

void InitShaderConstantDefaults() {
  InitShaderBankDevice();
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Mat44SetIdentity(g_src.world);
    Mat44SetIdentity(g_src.view);
    Mat44SetIdentity(g_src.projection);
    // One identity bone is a valid palette, so a draw made before any SetBonePalette leaves its
    // vertices where they are.
    Mat44SetIdentity(g_src.bones[0]);
    g_src.bone_count = 1;
    g_src.eye_position = Vec4(0, 0, 0, 1);
    g_src.eye_direction = Vec4(0, 0, -1, 1);
    for (int i = 0; i < 3; ++i) {
      g_src.light_position[i] = Vec4(0, 200, -200, 0);
      g_src.light_direction[i] = Vec4(0.1f, -0.1f, 0.5f, 0);
      g_src.light_colour[i] = Vec4(0, 0, 0, 0);
    }
    g_src.light_colour[0] = Vec4(1, 0, 0, 1);
    g_src.ambient = Vec4(0, 0, 0, 1);
    // The highlight half-way between an up-and-forward light and the eye.
    Vec4 up, h;
    Vec3Normalize(up, Vec4(0, 1, 1.2f, 0));
    // Subtracting the eye direction adds the direction back towards the eye. The light normalises
    // to about (0, 0.64, 0.77); minus (0, 0, -1) that is (0, 0.64, 1.77), which normalises to
    // about (0, 0.34, 0.94).
    Vec3Normalize(h, Vec4(up.x - g_src.eye_direction.x, up.y - g_src.eye_direction.y, up.z - g_src.eye_direction.z, 0));
    g_src.highlight_direction = Vec4(h.x, h.y, h.z, -1.0f);
    g_src.highlight_colour = Vec4(0.35f, 0.35f, 0.35f, 0);
    for (auto& uv : g_src.uv_scale) uv = Vec4(0, 0, 0, 0);
    g_outline_scale = 10.0f;
  }
  // These setters take the mutex themselves, so they must stay outside the locked block above or
  // the thread would deadlock.
  SetOutlineColorConst(Vec4(1, 1, 1, 1));
  SetOutlineParamConst(Vec4(0, 0, 0, 0));
  SetShaderParamConst(Vec4(256, 0, 1, 0));
  SetCurrentTint(ColorRGBA(1, 1, 1, 1));
  SetShaderScreenTexture(GetGameTargetTexture());
}

void SetSceneShaderConstants(ShaderProgram* program) {
  if (!program) return;
  SetSceneShaderConstantsTinted(program, GetCurrentTint());
}

void SetSceneShaderConstantsTinted(ShaderProgram* p, const Vec4& colour_scale) {
  if (!p) return;
  // The program is bound before any constant is sent.
  BindShaderProgram(p, -1);
  // One copy serves the whole upload, so the lock is not held during device calls and a setter on
  // another thread cannot change a matrix between two uses.
  const SceneConstantSources s = GetSceneConstantSources();

  Mat44 wv, wvp, identity;
  // Vectors are rows here, so the product runs world, view, projection from left to right;
  // swapping the operands would give a different transform.
  Mat44Multiply(wv, s.world, s.view);
  Mat44Multiply(wvp, wv, s.projection);
  Mat44SetIdentity(identity);
  const Mat44 local = LocalOf(s.world);
  SetShaderConstantMatrices(p, kStageVertex, kVcMatWorld, &s.world, 1);
  SetShaderConstantMatrices(p, kStageVertex, kVcMatWVP, &wvp, 1);
  SetShaderConstantMatrices(p, kStageVertex, kVcMatLocal, &local, 1);
  // No program of ours samples a shadow map: the light matrices stay identity.
  SetShaderConstantMatrices(p, kStageVertex, kVcMatLightWVP, &identity, 1);
  SetShaderConstantMatrices(p, kStageVertex, kVcMatLightWVPB, &identity, 1);

  // Only the matrices in use are sent. With a count of 0 a single zero vector goes to the start of
  // the palette instead.
  if (s.bone_count > 0) {
    SetShaderConstantMatrices(p, kStageVertex, kVcMatBone, s.bones, s.bone_count);
  } else {
    const Vec4 zero(0, 0, 0, 0);
    Vs(p, kVcMatBone, &zero);
  }

  Both(p, kVcEyePos, kPcEyePos, &s.eye_position);
  Both(p, kVcEyeDir, kPcEyeDir, &s.eye_direction);
  Both(p, kVcLightPos, kPcLightPos, s.light_position, 3);
  Both(p, kVcLightDir, kPcLightDir, s.light_direction, 3);
  Both(p, kVcLightCol, kPcLightCol, s.light_colour, 3);
  Both(p, kVcAmbient, kPcAmbient, &s.ambient);
  // The shadow light is the main light.
  Vec4 shadow_dir;
  Vec3Normalize(shadow_dir, s.light_direction[0]);
  // The w is set after normalising, so it is 0 whatever Vec3Normalize leaves there.
  shadow_dir.w = 0.0f;
  Ps(p, kPcShadowLightPos, &s.light_position[0]);
  Ps(p, kPcShadowLightDir, &shadow_dir);
  Ps(p, kPcHighLightDir, &s.highlight_direction);
  Ps(p, kPcHighLightCol, &s.highlight_colour);
  Vs(p, kVcOutlineCol, &s.outline_colour);
  Vs(p, kVcOutlineParam, &s.outline_param);
  Both(p, kVcColorScale, kPcColorScale, &colour_scale);
  Vs(p, kVcUVScale, s.uv_scale, kUVScaleSlots);
  Both(p, kVcParam, kPcParam, &s.shader_param);
  Both(p, kVcFogColor, kPcFogColor, &s.fog_colour);
  Both(p, kVcFogPrm, kPcFogPrm, &s.fog_params);

  const Vec4 screen(static_cast<float>(GetScreenWidth()), static_cast<float>(GetScreenHeight()), 0, 0);
  Ps(p, kPcScreenSize, &screen);
  // Taken from the render state cache as the unscaled float. SetAlphaTest therefore has to come
  // before this upload for the program and the device to use the same reference.
  const Vec4 alpha_ref(GetAlphaRefValue(), 0, 0, 0);
  Ps(p, kPcAlphaTestRef, &alpha_ref);
}

// Generates one locked setter per plain vector source; a new source of that kind needs one line
// below and its declaration in the header.
#define SOURCE_SETTER(name, field)             \
  void name(const Vec4& v) {                   \
    std::lock_guard<std::mutex> lock(g_mutex); \
    g_src.field = v;                           \
  }
SOURCE_SETTER(SetAmbientColor, ambient)
SOURCE_SETTER(SetHighLightDirConst, highlight_direction)
SOURCE_SETTER(SetHighLightColorConst, highlight_colour)
SOURCE_SETTER(SetOutlineColorConst, outline_colour)
SOURCE_SETTER(SetOutlineParamConst, outline_param)
SOURCE_SETTER(SetShaderParamConst, shader_param)
SOURCE_SETTER(SetFogColor, fog_colour)
SOURCE_SETTER(SetFogParams, fog_params)
#undef SOURCE_SETTER

void SetCurrentWorldMatrix(const Mat44& m) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_src.world = m;
}
void SetUiViewMatrix(const Mat44& m) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_src.view = m;
}
void SetUiProjMatrix(const Mat44& m) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_src.projection = m;
}
Mat44 GetCurrentWorldMatrix() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_src.world;
}
Mat44 GetUiViewMatrix() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_src.view;
}
Mat44 GetUiProjMatrix() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_src.projection;
}

// Checks everything before writing, so a refused call changes nothing. A count of 0 is accepted,
// even with null bones, and empties the palette; entries past n keep old matrices but are not
// uploaded.
bool SetBonePalette(const Mat44* bones, int n) {
  if (n < 0 || n > kMaxBonePalette || (n > 0 && !bones)) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  for (int i = 0; i < n; ++i) g_src.bones[i] = bones[i];
  g_src.bone_count = n;
  return true;
}

void SetShaderCamera(const ShaderCameraView& camera) { GetShaderBankControl()->SetCameraConstants(camera); }

void SetSceneEyeConstants(const Vec4& position, const Vec4& direction) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_src.eye_position = position;
  g_src.eye_direction = direction;
}

void SetLightPositions(const Vec4& a, const Vec4& b, const Vec4& c) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_src.light_position[0] = a;
  g_src.light_position[1] = b;
  g_src.light_position[2] = c;
}

// Goes through the bank's control and leaves the index check to it, whereas
// SetLightDirectionSource checks the index and writes the source directly.
void SetLightDirection(const Vec4& direction, int index) { GetShaderBankControl()->SetLightVector(direction, index); }

void SetLightDirections(const Vec4& a, const Vec4& b, const Vec4& c) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_src.light_direction[0] = a;
  g_src.light_direction[1] = b;
  g_src.light_direction[2] = c;
}

void SetLightDirectionSource(const Vec4& direction, int index) {
  if (index < 0 || index >= 3) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_src.light_direction[index] = direction;
}

void SetLightColor(const Vec4& colour, int index) {
  if (index < 0 || index >= 3) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_src.light_colour[index] = colour;
}

void SetUVScaleConst(int slot, const Vec4& v) {
  if (slot < 0 || slot >= kUVScaleSlots) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_src.uv_scale[slot] = v;
}

namespace {
// Kept apart from the mutex because it is a lone value. Relaxed order makes each read whole but
// does not order it against the other sources, and the upload's copy does not include it.
std::atomic<float> g_field_scroll{0.0f};
}  // namespace

void SetFieldScrollValue(float value) { g_field_scroll.store(value, std::memory_order_relaxed); }
float GetFieldScrollValue() { return g_field_scroll.load(std::memory_order_relaxed); }

void RestoreFog() { GetShaderBankControl()->RestoreFogConstants(); }

float GetOutlineScale() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_outline_scale;
}

// The lock covers the pointer, not the set behind it; the caller keeps the set alive while models
// may still use it.
void SetSharedModelTextures(const CTexture* set) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_shared_model_textures = set;
}
const CTexture* GetSharedModelTextures() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_shared_model_textures;
}
