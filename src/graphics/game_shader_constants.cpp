/*
 * Collects the game's shader values in one locked record and uploads them to a program when it is
 * about to draw. Setters, the camera update and the per-object set-up write the record; the
 * program upload copies it, combines it with the scene's own sources and sends the results. The
 * same control answers shader look-ups from the loaded pack, giving -1, null or 0 while there is
 * none. Initialisation has to come first, because it fills in the defaults and registers the
 * control with the bank.
 */
#include "graphics/game_shader_constants.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "base/log.h"
#include "graphics/render_state_cache.h"
#include "graphics/shader_const_set.h"
#include "graphics/scene_shader_constants.h"

namespace {

constexpr Vec4 kOutlineColour(0.28125f, 0.25390625f, 0.22265625f, 1.0f);

// Guards g_src only. It is not recursive, so code that holds it must not call the setters or
// getters below.
std::mutex g_mutex;
GameConstantSources g_src;
CGameShaderInCtrl g_control;

// Row vector v through m (all four components).
Vec4 Transform(const Vec4& v, const Mat44& m) {
  Vec4 o;
  o.x = v.x * m(0, 0) + v.y * m(1, 0) + v.z * m(2, 0) + v.w * m(3, 0);
  o.y = v.x * m(0, 1) + v.y * m(1, 1) + v.z * m(2, 1) + v.w * m(3, 1);
  o.z = v.x * m(0, 2) + v.y * m(1, 2) + v.z * m(2, 2) + v.w * m(3, 2);
  o.w = v.x * m(0, 3) + v.y * m(1, 3) + v.z * m(2, 3) + v.w * m(3, 3);
  return o;
}

// The material is a raw byte record; memcpy reads the float without any demand on alignment.
float MaterialFloat(const std::uint8_t* material, int offset) {
  float f;
  std::memcpy(&f, material + offset, 4);
  return f;
}

const ShaderPackView* Pack() { return GetLoadedShaderPack(); }

using shader_const::Both;
using shader_const::Ps;
using shader_const::Vs;
void Float(ShaderProgram* p, int stage, int id, float f) { SetShaderConstantFloats(p, stage, id, 0, 1, &f); }

}  // namespace

// ---------------------------------------------------------------------------
// Character lights.

CharConstLight::CharConstLight() {
  angles = Vec4(0, 0, 0, 0);
  direction = Vec4(0, 0, 0, 0);
  colour = Vec4(1, 1, 1, 1);
  Update(Mat44Identity());
}

// Rgb is stored already scaled by w: white with w 0.4 becomes (0.4, 0.4, 0.4, 0.4). The second
// Update is needed because the delegated constructor worked with zero angles.
CharConstLight::CharConstLight(float x_angle, float y_angle, float parameter, const Vec4& c) : CharConstLight() {
  angles = Vec4(x_angle, y_angle, parameter, 0);
  colour = Vec4(c.x * c.w, c.y * c.w, c.z * c.w, c.w);
  Update(Mat44Identity());
}

// Starts from the stored angles each time, so repeated camera updates do not accumulate. The
// transformed vector has w 1, which lets a translation in view_inverse shift the result; callers
// pass a pure rotation. The parameter goes into w last, after normalising.
void CharConstLight::Update(const Mat44& view_inverse) {
  Mat44 r, m;
  Mat44SetRotationXYZf(r, angles.x, angles.y, 0.0f);
  Mat44Multiply(m, r, view_inverse);
  Vec4 d = Transform(Vec4(0, 0, 1, 1), m);
  Vec3Normalize(d, d);
  d.w = angles.z;
  direction = d;
}

// ---------------------------------------------------------------------------
// The control.

CGameShaderInCtrl& GetGameShaderControl() { return g_control; }

void CGameShaderInCtrl::ClearPack() { ForgetShaderPack(); }

// Pass 0 uses the first pair of bases and any other pass the second. The coloured variant sits
// directly after the plain one, so base 12 gives 12 or 13. Without the test for a negative base,
// -1 plus 1 would wrongly select shader 0.
int CGameShaderInCtrl::GetVertexShaderIndex(int id, int pass, int skinned, int coloured) {
  const ShaderPackView* v = Pack();
  if (!v || id < 0 || id >= kShaderProgramIdCount) return -1;
  const ShaderProgramEntry* e = v->Program(id);
  const int base = pass == 0 ? (skinned ? e->vs_skinned_base0 : e->vs_base0)
                             : (skinned ? e->vs_skinned_base1 : e->vs_base1);
  // A pass without a vertex shader stays without one for coloured vertices too.
  if (base < 0) return -1;
  const int index = base + (coloured ? 1 : 0);
  return index < v->vertex_count ? index : -1;
}

const char* CGameShaderInCtrl::GetVertexShaderCode(int index, std::uint32_t* size) {
  const ShaderPackView* v = Pack();
  const ShaderCode c = v ? v->VertexShader(index) : ShaderCode{nullptr, 0};
  if (size) *size = c.size;
  return c.code;
}

int CGameShaderInCtrl::GetVertexShaderCount() { return Pack() ? Pack()->vertex_count : 0; }

int CGameShaderInCtrl::GetPixelShaderIndex(int id, int pass, int offset) {
  const ShaderPackView* v = Pack();
  if (!v || id < 0 || id >= kShaderProgramIdCount) return -1;
  const int base = pass == 0 ? v->Program(id)->ps0 : v->Program(id)->ps1;
  if (base < 0) return -1;
  // The offset comes from the caller and may be negative, hence the check at both ends.
  const int index = base + offset;
  return index >= 0 && index < v->pixel_count ? index : -1;
}

const char* CGameShaderInCtrl::GetPixelShaderCode(int index, std::uint32_t* size) {
  const ShaderPackView* v = Pack();
  const ShaderCode c = v ? v->PixelShader(index) : ShaderCode{nullptr, 0};
  if (size) *size = c.size;
  return c.code;
}

int CGameShaderInCtrl::GetPixelShaderCount() { return Pack() ? Pack()->pixel_count : 0; }
std::uint32_t CGameShaderInCtrl::GetPixelShaderFlags(int index) { return Pack() ? Pack()->PixelFlags(index) : 0; }
const ShaderProgramEntry* CGameShaderInCtrl::GetProgramEntry(int id) { return Pack() ? Pack()->Program(id) : nullptr; }
// Depends on the bank, not the pack: the full id range once the bank is created, 0 before that.
int CGameShaderInCtrl::GetProgramCount() { return IsShaderBankCreated() ? kShaderProgramIdCount : 0; }
const char* CGameShaderInCtrl::GetVertexConstantName(int id) { return VertexConstantName(id); }
int CGameShaderInCtrl::GetVertexConstantCount() { return kVertexConstantCount; }
int CGameShaderInCtrl::GetVertexConstantRegister(int id) { return VertexConstantRegister(id); }
const char* CGameShaderInCtrl::GetPixelConstantName(int id) { return PixelConstantName(id); }
int CGameShaderInCtrl::GetPixelConstantCount() { return kPixelConstantCount; }
int CGameShaderInCtrl::GetPixelConstantRegister(int id) { return PixelConstantRegister(id); }

void CGameShaderInCtrl::SetCameraConstants(const ShaderCameraView& camera) {
  CShaderInCtrl::SetCameraConstants(camera);
  Mat44 view = camera.view, inverse;
  // Dropping the translation leaves only the camera's turn, so the lights follow where the camera
  // looks and not where it stands.
  view.r[3] = Vec4(0, 0, 0, 1);
  Mat44Inverse(inverse, view);
  std::lock_guard<std::mutex> lock(g_mutex);
  for (CharConstLight& l : g_src.lights) l.Update(inverse);
}

// The program's setup handler decides which stencil state, material values and screen texture the
// object needs. Handlers 0, 5 and 6 leave the material constants of an earlier object in place,
// and an unknown handler sets nothing of its own. The shader variant is set in every case once the
// entry is found.
void CGameShaderInCtrl::SetObjectConstants(const ShaderObjectRecord* record) {
  if (!record) return;
  const ShaderProgramEntry* e = GetProgramEntry(record->program_id);
  if (!e) return;
  switch (e->setup_handler) {
    case 0: ApplyStencilState(); break;
    case 1:
      SetObjectMaterialConstants(record);
      ApplyStencilState();
      break;
    case 2:  // writes stencil 255 where it draws
      SetObjectMaterialConstants(record);
      SetStencilRef(255);
      SetStencilFuncOps(7, 0, 0, 2);
      break;
    case 3:
      SetObjectMaterialConstants(record);
      SetShaderParamConst(Vec4(256, 0, 0, 0));
      ApplyStencilState();
      break;
    case 4:  // draws only where the stencil is not 255 and clears it there
      SetObjectMaterialConstants(record);
      SetStencilRef(255);
      SetStencilFuncOps(5, 0, 0, 1);
      break;
    case 5:
      SetTextureChecked(0, GetShaderScreenTexture());
      ApplyStencilState();
      break;
    case 6:
      SetTextureChecked(2, GetShaderScreenTexture());
      ApplyStencilState();
      break;
    default: break;
  }
  // Without a material the earlier alpha test value stays.
  if (record->material) SetAlphaTest(MaterialFloat(record->material, 148));
  SetShaderVariant(e->variant);
}

// The outline constants are set even when there is no material; the fresnel colour and shininess
// then keep their previous values. The lock is released before SetOutlineParamConst so that no
// outside call runs under it.
void SetObjectMaterialConstants(const ShaderObjectRecord* record) {
  SetOutlineColorConst(kOutlineColour);
  float x;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    x = g_src.outline_param_x;
  }
  SetOutlineParamConst(Vec4(x, 0, 0, 0));
  if (!record || !record->material) return;
  const std::uint8_t* m = record->material;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_src.fresnel_colour = Vec4(MaterialFloat(m, 180), MaterialFloat(m, 184), MaterialFloat(m, 188), 0);
  g_src.shininess_y = MaterialFloat(m, 196);
}

void CGameShaderInCtrl::SetProgramConstants(ShaderProgram* p, int /*flag*/) {
  if (!p) return;
  // Working from copies keeps the lock short and gives the whole upload one consistent set of game
  // values.
  const GameConstantSources g = GetGameConstantSources();
  const SceneConstantSources s = GetSceneConstantSources();

  // The screen size of one unit at the object's distance.
  const Vec4 object(s.world.r[3].x, s.world.r[3].y, s.world.r[3].z, 1);
  const float a = Vec3Distance(s.eye_position, object);
  Vec4 unit;
  // Projects a point one unit up at the eye's distance. With a centred perspective whose y scale
  // is 2 and a distance of 10, y becomes 2 / 10, so k is 0.2.
  ProjectPoint(unit, s.projection, Vec4(0, 1, -a, 1));
  float k = std::sqrt(unit.x * unit.x + unit.y * unit.y);
  // An eye on the object's plane has no projected size; keep the highlights finite.
  if (!(k > 0.0f) || !std::isfinite(k)) k = 1.0f;

  // Vectors are rows, so the product runs world, view, projection. Projecting the origin through
  // it gives the object's own position on screen.
  Mat44 wv, wvp;
  Mat44Multiply(wv, s.world, s.view);
  Mat44Multiply(wvp, wv, s.projection);
  Vec4 screen;
  ProjectPointToScreenUV(screen, wvp, Vec4(0, 0, 0, 1));

  const Vec4 tint = GetCurrentTint();
  Vec4 scaled;
  Vec4Multiply(scaled, tint, g.colour_multiplier);
  SetSceneShaderConstantsTinted(p, scaled);

  Mat44 axes = s.world;
  // Only directions are wanted: the translation is cleared, and normalising below removes the
  // object's scale.
  axes.r[3] = Vec4(0, 0, 0, 1);
  Vec4 world_axes[3];
  for (int i = 0; i < 3; ++i) {
    Vec4 unit_axis(i == 0, i == 1, i == 2, 0);
    Vec4 d = Transform(unit_axis, axes);
    Vec3Normalize(d, d);
    d.w = 0.0f;
    world_axes[i] = d;
  }
  Both(p, kVcWldAxis, kPcWldAxis, world_axes, 3);

  Both(p, kVcAimColor, kPcAimColor, &g.aim_colour);
  Both(p, kVcAimOutlineColor, kPcAimOutlineColor, &g.aim_outline_colour);
  Both(p, kVcAimColorRate, kPcAimColorRate, &g.aim_colour_rate);

  // Copied into plain arrays because each constant pair is uploaded as two consecutive vectors.
  const Vec4 light_dirs[2] = {g.lights[0].direction, g.lights[1].direction};
  const Vec4 light_cols[2] = {g.lights[0].colour, g.lights[1].colour};
  Both(p, kVcCharConstLight, kPcCharConstLight, light_dirs, 2);
  Both(p, kVcCharConstLightCol, kPcCharConstLightCol, light_cols, 2);

  Ps(p, kPcOutlineCol, &s.outline_colour);
  Ps(p, kPcToneCol, &g.character_effect);

  Vec4 hair[2];
  for (int i = 0; i < 2; ++i) {
    const Vec4& h = g.hair_highlight[i];
    // Offsets shrink with the object's projected size while w grows. For k 0.2 the default (-3000,
    // -5100, 1, 0.4) becomes (-0.625, -1.875, 1, 2), which is why k must never be zero here.
    hair[i] = Vec4(h.x / 960.0f * k, h.y / 544.0f * k, h.z, h.w / k);
  }
  Both(p, kVcHairHiLight, kPcHairHiLight, hair, 2);
  Ps(p, kPcHHiLTexPrm, &g.hair_texture_params);

  Vs(p, kVcWldScreen, &screen);
  // Fog comes from the scene's sources, not from g. Values stored with SetFogRange or
  // SetFogColorSource are handed on when a pass begins or RestoreFogConstants runs.
  Both(p, kVcFogColor, kPcFogColor, &s.fog_colour);
  Both(p, kVcFogPrm, kPcFogPrm, &s.fog_params);
  Both(p, kVcFresnelColor, kPcFresnelColor, &g.fresnel_colour);
  const Vec4 shininess(g.shininess_x, g.shininess_y, 0, 0);
  Both(p, kVcShininess, kPcShininess, &shininess);

  Float(p, kStagePixel, kPcBreak, g.break_value);
  Float(p, kStageVertex, kVcBreak, g.break_value);
  Float(p, kStagePixel, kPcClipY, g.clip_y);
  Float(p, kStagePixel, kPcWarp, g.warp_value);
  Float(p, kStageVertex, kVcWarp, g.warp_value);
  Float(p, kStageVertex, kVcTime, g.time_value);
}

void CGameShaderInCtrl::BeginScenePass() {
  // A bank built on the loading thread is made current here, on the drawing thread.
  ShaderBankFrameSetup();
  // Clears a multiplier left over from earlier drawing, which would otherwise tint this pass.
  SetColorMultiplier(Vec4(1, 1, 1, 1));
  RestoreFogConstants();
}

void CGameShaderInCtrl::BeginOverlayPass() {
  SetColorMultiplier(Vec4(1, 1, 1, 1));
  const GameConstantSources g = GetGameConstantSources();
  SetFogParams(g.fog_range);
  // Replaces only the scene's fog colour; the stored game colour is untouched, so
  // RestoreFogConstants can bring it back.
  SetFogColor(Vec4(1, 0, 0, 0));
}

void CGameShaderInCtrl::RestoreFogConstants() {
  const GameConstantSources g = GetGameConstantSources();
  SetFogParams(g.fog_range);
  SetFogColor(g.fog_colour);
}

bool CGameShaderInCtrl::LoadPack() {
  // The pack arrives through the load queue (CopyShaderPack); reading it
  // straight from the asset directory is not offered.
  LOG_WARN("game_shader_constants", "the shader pack is read through the load queue only");
  return false;
}

// ---------------------------------------------------------------------------

void InitGameShaderConstants() {
  {
    // The inner scope ends the lock before the pack and the bank are called below.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_src.lights[0] = CharConstLight(0.2f, -1.4f, 0.7f, Vec4(1, 1, 1, 0.4f));
    g_src.lights[1] = CharConstLight(0.6108653f, -2.3561945f, 0.0f, Vec4(1, 1, 1, 1));
    g_src.hair_highlight[0] = Vec4(-3000, -5100, 1, 0.4f);
    g_src.hair_highlight[1] = Vec4(3000, -4400, 1, 1.2f);
    g_src.hair_texture_params = Vec4(0.25f, 0.51f, 64, 1);
    g_src.colour_multiplier = Vec4(1, 1, 1, 1);
    g_src.fresnel_colour = Vec4(1, 1, 1, 0);
    g_src.shininess_x = 30.0f;
    g_src.shininess_y = 4.0f;
    g_src.aim_colour = g_src.aim_outline_colour = g_src.aim_colour_rate = Vec4(0, 0, 0, 0);
    g_src.outline_param_x = 0.5f;
    g_src.fog_range = g_src.fog_colour = g_src.fog_coeffs = Vec4(0, 0, 0, 0);
    g_src.break_value = g_src.warp_value = g_src.time_value = 0.0f;
    g_src.clip_y = 20.0f;
    g_src.character_effect = Vec4(0, 20.0f, 0, 0);
  }
  g_control.ClearPack();
  SetShaderBankControl(&g_control);
}

GameConstantSources GetGameConstantSources() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_src;
}

// Generates one locked setter per field. Each call locks on its own, so a copy taken between two
// calls can hold one new value and one old.
#define GAME_SETTER(name, type, field)         \
  void name(type v) {                          \
    std::lock_guard<std::mutex> lock(g_mutex); \
    g_src.field = v;                           \
  }
GAME_SETTER(SetColorMultiplier, const Vec4&, colour_multiplier)
GAME_SETTER(SetFresnelColor, const Vec4&, fresnel_colour)
GAME_SETTER(SetShininessX, float, shininess_x)
GAME_SETTER(SetObjectShininess, float, shininess_y)
GAME_SETTER(SetAimColor, const Vec4&, aim_colour)
GAME_SETTER(SetAimOutlineColor, const Vec4&, aim_outline_colour)
GAME_SETTER(SetAimColorRate, const Vec4&, aim_colour_rate)
GAME_SETTER(SetOutlineParamX, float, outline_param_x)
GAME_SETTER(SetBreakValue, float, break_value)
GAME_SETTER(SetWarpValue, float, warp_value)
GAME_SETTER(SetTimeValue, float, time_value)
GAME_SETTER(SetClipY, float, clip_y)
GAME_SETTER(SetFogColorSource, const Vec4&, fog_colour)
#undef GAME_SETTER

Vec4 GetColorMultiplier() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_src.colour_multiplier;
}

CharConstLight GetCharConstLight(int i) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // An index below 0 reads light 0 and one above 1 reads light 1, whereas the setter ignores both.
  return g_src.lights[i < 0 ? 0 : i > 1 ? 1 : i];
}

void SetCharConstLight(int i, const CharConstLight& light) {
  if (i != 0 && i != 1) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_src.lights[i] = light;
}

void SetCharacterEffectValues(float rim, float material) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_src.character_effect = Vec4(rim, material, 0, 0);
}

// Stores the start and the length, not the end: near 100, far 1100 and fractions 0.2 and 0.8 give
// start 300 and range 600.
void SetFogRange(float n, float f, float s, float e) {
  const float start = n + (f - n) * s;
  const float range = (n + (f - n) * e) - start;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_src.fog_range = Vec4(start, range, 0, 0);
}

// Prepares a factor x + y * depth that is 1 at the start and 0 at the end. Near 0, far 1000 and
// fractions 0.2 and 0.8 give 800 / 600 and -1 / 600, so depth 500 yields 0.5.
void SetFogFactorCoeffs(float n, float f, float s, float e) {
  const float start = n + (f - n) * s;
  const float end = n + (f - n) * e;
  float range = end - start;
  // Equal or reversed fractions would divide by zero or flip the slope; the floor turns them into
  // a sharp step at the end.
  if (range < 1e-7f) range = 1e-7f;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_src.fog_coeffs = Vec4(end / range, -1.0f / range, 0, 0);
}

// The zero colour also has w 0, which holds the fade in GetFogAttenuation at 1 for any depth.
void ResetFogConstants(float far_z, float end_fraction) {
  SetFogColorSource(Vec4(0, 0, 0, 0));
  SetFogRange(0.0f, far_z, 0.0f, end_fraction);
  SetFogFactorCoeffs(0.0f, far_z, 0.0f, end_fraction);
}

namespace {
bool (*g_fog_option)() = nullptr;
}  // namespace

void SetFogOptionSource(bool (*fog_on)()) { g_fog_option = fog_on; }

Vec4& GetFogAttenuation(Vec4& out, const Vec4& v) {
  const GameConstantSources g = GetGameConstantSources();
  float fade = 1.0f;
  if (!g_fog_option || g_fog_option()) {
    float t = g.fog_coeffs.x + g.fog_coeffs.y * v.w;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    // The colour's w is the fog strength: a factor of 0.5 at strength 0.5 gives a fade of 0.75,
    // and strength 0 always gives 1.
    fade = 1.0f + (t - 1.0f) * g.fog_colour.w;
  }
  out = Vec4(g.fog_coeffs.x, g.fog_coeffs.y, fade, g.fog_coeffs.w);
  return out;
}

Vec4& ProjectPoint(Vec4& out, const Mat44& m, const Vec4& point) {
  const Vec4 p = Transform(point, m);
  // A point with w 0 has no finite projection and is returned undivided, its w still 0. Callers
  // can tell it by that.
  out = p.w != 0.0f ? Vec4(p.x / p.w, p.y / p.w, p.z / p.w, 1.0f) : p;
  return out;
}

Vec4& ProjectPointToScreenUV(Vec4& out, const Mat44& m, const Vec4& point) {
  ProjectPoint(out, m, point);
  out.x = out.x * 0.5f + 0.5f;
  // Flips y so the top edge, 1, maps to v 0 and the bottom edge, -1, to v 1.
  out.y = 1.0f - (out.y * 0.5f + 0.5f);
  return out;
}
