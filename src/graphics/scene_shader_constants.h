#pragma once
// The scene shader constants: one global source value per named constant that
// every 3D program reads (matrices, the bone palette, eye, lights, colours, fog),
// written through small setters by the stage, cameras, models and menus, and
// uploaded for the bound program before each draw.
//
// Threads: the update pass ("MainThread") writes sources while the draw passes
// ("DispThread") upload them. Every setter and the upload take one lock, and the
// upload works from a copy made under it, so a draw sees each source either
// before or after a write, never half of one.
#include <cstdint>

#include "core/math.h"

struct ShaderProgram;
struct ShaderCameraView;
class CTexture;

inline constexpr int kMaxBonePalette = 32;
inline constexpr int kUVScaleSlots = 5;

struct SceneConstantSources {
  Mat44 world, view, projection;
  Mat44 bones[kMaxBonePalette];
  int bone_count;
  Vec4 eye_position, eye_direction;
  Vec4 light_position[3], light_direction[3], light_colour[3];
  Vec4 ambient;
  Vec4 highlight_direction, highlight_colour;
  Vec4 outline_colour, outline_param;
  Vec4 uv_scale[kUVScaleSlots];
  Vec4 shader_param;
  Vec4 fog_colour, fog_params;
};

// A copy of the sources as they stand (tests and the game constants read it).
SceneConstantSources GetSceneConstantSources();

// Start-up: the bank's device objects, then the defaults of every source, the
// outline scale (10), the current tint (white) and the bank's screen texture
// (the game target).
void InitShaderConstantDefaults();

// Binds the program keeping the current declaration and uploads every constant
// it has a register for; a null program uploads nothing.
void SetSceneShaderConstants(ShaderProgram* program);
// The same with the colour scale given instead of the current tint.
void SetSceneShaderConstantsTinted(ShaderProgram* program, const Vec4& colour_scale);

// Setters.
void SetCurrentWorldMatrix(const Mat44& m);
void SetUiViewMatrix(const Mat44& m);
void SetUiProjMatrix(const Mat44& m);
Mat44 GetCurrentWorldMatrix();
Mat44 GetUiViewMatrix();
Mat44 GetUiProjMatrix();
// The bone palette of the next skinned draw: n matrices (at most 32; more are
// refused and leave the palette as it was).
bool SetBonePalette(const Mat44* bones, int n);
void SetShaderCamera(const ShaderCameraView& camera);
void SetSceneEyeConstants(const Vec4& position, const Vec4& direction);
void SetLightPositions(const Vec4& a, const Vec4& b, const Vec4& c);
void SetLightDirection(const Vec4& direction, int index);  // through the control's light vector
void SetLightDirections(const Vec4& a, const Vec4& b, const Vec4& c);
void SetLightDirectionSource(const Vec4& direction, int index);
void SetLightColor(const Vec4& colour, int index);  // index 3 and above change nothing
void SetAmbientColor(const Vec4& colour);
void SetHighLightDirConst(const Vec4& v);
void SetHighLightColorConst(const Vec4& v);
void SetOutlineColorConst(const Vec4& v);
void SetOutlineParamConst(const Vec4& v);
void SetShaderParamConst(const Vec4& v);
void SetUVScaleConst(int slot, const Vec4& v);
// The field's texture scroll: added to the u offset of every texture layer
// drawn while it is set (the stage sets it around each scrolling field part).
void SetFieldScrollValue(float value);
float GetFieldScrollValue();
// The fog sources of g_vecFogColor and g_vecFogPrm.
void SetFogColor(const Vec4& v);
void SetFogParams(const Vec4& v);
// The stage's stored fog written back into the fog sources.
void RestoreFog();
// The scale s of the toon outline parameter (s x x).
float GetOutlineScale();
// The shared model texture set whose entries models bind as lookup textures.
void SetSharedModelTextures(const CTexture* set);
const CTexture* GetSharedModelTextures();
