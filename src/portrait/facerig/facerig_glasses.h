#pragma once
// Glasses made for a generic face, fitted to a model: scaled by the ratio of
// the eye distances, turned by the difference of the eye lines and moved so
// that their anchor sits between the eyes. The draw lays a lens surface on the
// face's depth, then per lens an outline strip whose reflection slides with
// the head, a reflection band and a tinted band, and the frame.
#include <cstddef>
#include <cstdint>

#include "portrait/facerig/facerig.h"

struct HostMesh;
struct TextureBox;

// Glasses data: "SLGM", then three point lists (lens 0, lens 1, frame) at
// offsets 16, 288 and 560.
constexpr std::size_t kGlassesListOffsets[3] = {16, 288, 560};
constexpr std::size_t kGlassesDataSize = 820;
constexpr int kLensOutlinePoints = 16;  // n of a lens outline text: n + 1 points per lens

struct GlassesModel {
  TextureBox* textures[5];  // outline strips, frame, lens surface, reflection band, tinted band
  FacePointList lists[3];
  HostMesh* surface;                            // 16 x 8 cells
  HostMesh* frame;                              // 7 x 1
  HostMesh* strips[2];                          // 5 x 1 per lens
  HostMesh* bands[2];                           // 16 x 1 per lens
  float outline[2][kLensOutlinePoints + 1][3];  // x, upper y, lower y
  std::int32_t outlineCount;
  float facePoint[2];  // portrait space after the layout
  float anchor[2];
  float angles[3];
  float tint[4];
  float reflection;
  float scale;
};

// Null with code 2 for data shorter than the block or without "SLGM", code 3
// when memory or a mesh fails (nothing is left allocated).
GlassesModel* CreateGlasses(const void* data, std::size_t size);
void FreeGlasses(GlassesModel* glasses);
// Reads a lens outline text of `size` bytes; n, or 0 when the text is refused
// (n other than 16, or no count).
int ReadLensOutlines(GlassesModel* glasses, const char* text, std::size_t size);
void SetGlassesTexture(GlassesModel* glasses, int k, TextureBox* texture);
void SetGlassesBandTexture(GlassesModel* glasses, int k, TextureBox* texture);
void SetGlassesTint(GlassesModel* glasses, float r, float g, float b, float a);
void SetGlassesReflection(GlassesModel* glasses, float alpha);
// params: null or a scale factor and three angle offsets (degrees). Null
// glasses detach. 0 with code 2 when an eye distance is 0 (nothing attached).
int AttachGlasses(FaceRigModel* model, GlassesModel* glasses, const float* params);
GlassesModel* GetGlasses(const FaceRigModel* model);
// The fit alone: scale, roll (degrees) and the moved anchor; false when an
// eye distance is 0.
bool FitGlasses(const GlassesModel* glasses, const FaceRigModel* model, float k, float* scale, float* roll,
                float anchor[2]);
FacePoint GlassesContourCentre(const FacePointList& contour);
void DrawGlasses(GlassesModel* glasses, FaceRigModel* model);
void DrawGlassesLens(GlassesModel* glasses);
void DrawGlassesFrame(GlassesModel* glasses);
// What the draw pass asks of a model's glasses.
int FaceRigHasGlasses(const FaceRigModel* model);
void DrawFaceGlasses(FaceRigModel* model);
