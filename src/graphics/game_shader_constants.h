#pragma once
// The game's shader-input control: it holds the shader pack for the bank and
// supplies the game's values for the named constants. Drawing code stores
// values into the constant sources below; the control uploads them for each
// program just before a draw, after the scene constants.
//
// Threads: sources are written by the update pass and read by the drawing
// thread; they sit behind one lock and the upload works from a copy.
#include <cstdint>

#include "core/math.h"
#include "graphics/cshader_bank.h"

// A fixed character light: angles (x, y), a parameter that becomes the w of its
// direction, the world direction the camera update turns with the view, and a
// colour whose rgb is premultiplied by its w.
struct CharConstLight {
  Vec4 angles;     // x angle, y angle, parameter, unused
  Vec4 direction;  // written by the camera update
  Vec4 colour;
  // Cleared, colour white, direction from the identity view.
  CharConstLight();
  CharConstLight(float x_angle, float y_angle, float parameter, const Vec4& colour_and_scale);
  // direction = (0, 0, 1) through Rxyz(x, y, 0) x view_inverse, normalised, w = parameter.
  void Update(const Mat44& view_inverse);
};

class CGameShaderInCtrl : public CShaderInCtrl {
 public:
  void ClearPack() override;
  int GetVertexShaderIndex(int id, int pass, int skinned, int coloured) override;
  const char* GetVertexShaderCode(int index, std::uint32_t* size) override;
  int GetVertexShaderCount() override;
  int GetPixelShaderIndex(int id, int pass, int offset) override;
  const char* GetPixelShaderCode(int index, std::uint32_t* size) override;
  int GetPixelShaderCount() override;
  std::uint32_t GetPixelShaderFlags(int index) override;
  const ShaderProgramEntry* GetProgramEntry(int id) override;
  int GetProgramCount() override;
  const char* GetVertexConstantName(int id) override;
  int GetVertexConstantCount() override;
  int GetVertexConstantRegister(int id) override;
  const char* GetPixelConstantName(int id) override;
  int GetPixelConstantCount() override;
  int GetPixelConstantRegister(int id) override;
  void SetCameraConstants(const ShaderCameraView& camera) override;
  void SetObjectConstants(const ShaderObjectRecord* record) override;
  void SetProgramConstants(ShaderProgram* program, int flag) override;
  void BeginScenePass() override;
  void BeginOverlayPass() override;
  void RestoreFogConstants() override;
  bool LoadPack() override;
};

CGameShaderInCtrl& GetGameShaderControl();

// Start-up (before the device exists): the defaults of every source; the
// control forgets any pack and becomes the bank's control.
void InitGameShaderConstants();

// Per-object set-up that program setup handlers 1-4 run.
void SetObjectMaterialConstants(const ShaderObjectRecord* record);

// Sources.
void SetColorMultiplier(const Vec4& v);
Vec4 GetColorMultiplier();
void SetFresnelColor(const Vec4& v);
void SetShininessX(float x);  // the model drawing, from the material
void SetObjectShininess(float y);
void SetAimColor(const Vec4& v);
void SetAimOutlineColor(const Vec4& v);
void SetAimColorRate(const Vec4& v);
void SetOutlineParamX(float x);  // the per-object outline parameter (0.5 by default)
void SetBreakValue(float v);
void SetWarpValue(float v);
void SetTimeValue(float v);
void SetClipY(float v);
CharConstLight GetCharConstLight(int i);  // i clamped to the last light
// The character drawing replaces a light while one character's models draw
// (the face light); indices other than 0 and 1 are ignored. The camera update
// turns both lights from their angles again.
void SetCharConstLight(int i, const CharConstLight& light);
// The character's rim value and material effect value, uploaded as the x and
// y of g_vecToneCol (idle 0 and 20).
void SetCharacterEffectValues(float rim, float material);

// Fog helpers of the stage environment.
void SetFogRange(float near_z, float far_z, float start_fraction, float end_fraction);
void SetFogFactorCoeffs(float near_z, float far_z, float start_fraction, float end_fraction);
void SetFogColorSource(const Vec4& colour);
void ResetFogConstants(float far_z, float end_fraction);
// The fog coefficients with z replaced by the model's fade at the vector's w.
Vec4& GetFogAttenuation(Vec4& out, const Vec4& v);

// The point through the matrix divided by its w; the screen-UV form maps x and y
// from -1..1 to 0..1 with v growing downwards.
Vec4& ProjectPoint(Vec4& out, const Mat44& m, const Vec4& point);
Vec4& ProjectPointToScreenUV(Vec4& out, const Mat44& m, const Vec4& point);

// A copy of the game sources (tests).
struct GameConstantSources {
  CharConstLight lights[2];
  Vec4 hair_highlight[2];
  Vec4 hair_texture_params;
  Vec4 colour_multiplier;
  Vec4 fresnel_colour;
  float shininess_x, shininess_y;
  Vec4 aim_colour, aim_outline_colour, aim_colour_rate;
  float outline_param_x;
  Vec4 fog_range, fog_colour, fog_coeffs;
  float break_value, warp_value, time_value, clip_y;
  Vec4 character_effect;  // rim, material effect, 0, 0
};
GameConstantSources GetGameConstantSources();

// The fog option of the system configuration: models get no fog attenuation
// while it is off. The owner of the configuration record registers where to
// read it; without a source fog is on.
void SetFogOptionSource(bool (*fog_on)());
