#pragma once
// Hair and beard overlays made for a generic head. Six guide points of the
// overlay's picture (chin, mouth corners, eye corners, top) are fitted per
// vertex of the engine's grid onto the model's measured face; the overlays
// then follow the head and, beards, the expressions.
#include <cstddef>
#include <cstdint>

#include "portrait/facerig/facerig.h"

struct HostMesh;
struct TextureBox;

constexpr int kOverlayGuidePoints = 6;
constexpr int kHairMapSize = 512;
constexpr int kHairRampStops = 9;

// The model's face as the overlays see it: chin, mouth and eye heights, the
// face outline's crossings at the mouth (q right, p left) and eye heights
// (s right, r left), the centre line, and the fit (width, height above the
// eyes, x and y shift).
struct OverlayFaceMeasure {
  float chin, mouth, eyes;
  float p, r, q, s;
  float centre;
  float fit[4];
};

// Guide values from points 0 to 5 of the overlay's text.
struct OverlayGuide {
  float ya, yb, yc, yd, hx, x4, x5, x2, x1;
};

struct FaceOverlay {
  FaceOverlay* next;
  std::int32_t kind;           // 0 hair, 1 beard
  std::int32_t columns, rows;  // the engine grid the overlay was made for
  float* mapX;
  float* mapY;
  OverlayGuide guide;
  float guideX[kOverlayGuidePoints], guideY[kOverlayGuidePoints];
  std::int32_t pointCount;
  FacePoint points[kFacePointListMax];
  OverlayFaceMeasure measure;
};

struct HairOverlay : FaceOverlay {
  float* depth;
  float* follow;
  float* colours;  // r, g, b, a per grid vertex
  std::int32_t mapWidth, mapHeight;
  std::uint8_t* depthMap;   // 512 x 512, first row the bottom
  TextureBox* textures[3];  // base, colour, offset pass
  float offset[2];
  std::int32_t ramp[kHairRampStops][6];  // colour L (r, g, b), colour R (r, g, b)
};

struct BeardMap {
  std::int32_t width, height;
  float* values;  // per grid vertex
  float scale;
  std::uint8_t* bytes;
};

struct BeardOverlay : FaceOverlay {
  BeardMap maps[3];  // depth, follow factor, expression factor
  TextureBox* texture;
  HostMesh* mesh;  // the engine grid's cells
};

// Reads the guide of a point-list text of `size` bytes: exactly six points
// ("%d" count, then "%f %f" lines ending in a line feed); false otherwise.
bool ReadOverlayPoints(const char* text, std::size_t size, FaceOverlay* overlay);

// ---- hair ----
// Null with code 2 for a text or depth map that is refused (the map must be
// 512 x 512), code 3 when memory runs out (nothing is left allocated).
HairOverlay* CreateHairOverlay(const char* text, std::size_t size, const GreyMap* depthMap);
void SetHairOverlayTexture(HairOverlay* overlay, int k, TextureBox* texture);
void SetHairOverlayOffset(HairOverlay* overlay, float x, float y);
void SetHairOverlayColourRamp(HairOverlay* overlay, const std::int32_t stops[kHairRampStops][6]);
// 0 with code 2 when the guide or the face give a fit of zero extent.
int AttachHairOverlay(FaceRigModel* model, HairOverlay* overlay);
int SetHairOverlayFit(FaceRigModel* model, HairOverlay* overlay, float p0, float p1, float p2, float p3);
void DetachHairOverlay(FaceRigModel* model, HairOverlay* overlay);
void FreeHairOverlay(HairOverlay* overlay);

// ---- beards ----
BeardOverlay* CreateBeardOverlay(const char* text, std::size_t size);
// Copies a width x height map (k 0 depth, 1 follow, 2 expression factor).
int SetBeardOverlayMap(BeardOverlay* overlay, int k, std::int32_t width, std::int32_t height, const std::uint8_t* bytes,
                       float scale);
void SetBeardOverlayTexture(BeardOverlay* overlay, int k, TextureBox* texture);
int AttachBeardOverlay(FaceRigModel* model, BeardOverlay* overlay);
int SetBeardOverlayFit(FaceRigModel* model, BeardOverlay* overlay, float p0, float p1, float p2, float p3);
void DetachBeardOverlay(FaceRigModel* model, BeardOverlay* overlay);
void FreeBeardOverlay(BeardOverlay* overlay);

// ---- shared ----
// Measures the model's face for an overlay, with the fit reset to 1.0, 1.1, 0, 0.
void MeasureFaceForOverlay(const FaceRigModel* model, OverlayFaceMeasure* measure);
void ResetOverlayFit(FaceOverlay* overlay);
// Points 4 and 5 of point list 12 of the model's rig (x, y, x, y).
void OverlayAnchorPoints(const FaceRigModel* model, float out[4]);
// What the draw pass asks of a model's overlays.
int FaceRigHasHairOverlays(const FaceRigModel* model);
void DrawHairOverlays(FaceRigModel* model);
void DrawBeardOverlays(FaceRigModel* model);
void DrawOverlay(FaceRigModel* model, FaceOverlay* overlay);
