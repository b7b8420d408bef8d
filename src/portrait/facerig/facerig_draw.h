#pragma once
// The face-rig engine's set-up of meshes and its draw: the current matrix, the
// part meshes and draw lists, layer meshes and depth maps, the draw pass with
// its slot records, layer and feature drawing and the picture eyes. Portrait
// space: a picture coordinate p (0..1, y up) becomes 4p - 2.
#include <cstdint>

#include "portrait/facerig/facerig.h"

struct HostMesh;
struct TextureBox;
struct FaceOverlay;

inline constexpr float kFaceZShift = -9.021417f;
inline constexpr float kFacePi = 3.1415927f;

// ---- the engine's current matrix (rows, row vectors, translation in row 3) ----
void SaveFaceMatrix();
void RestoreFaceMatrix();
void ApplyFaceMatrix();
void GetFaceMatrix(float out[16]);
void SetFaceMatrix(const float m[16]);
// Rotation by the angles (degrees) about the pivot, then the offset; Set adds
// the z shift and replaces the current matrix, Mul puts it in front of it.
void SetFaceTransform(const float pivot[3], const float angles[3], const float offset[3]);
void MulFaceTransform(const float pivot[3], const float angles[3], const float offset[3]);
void FaceTransformMatrix(const float pivot[3], const float angles[3], const float offset[3], float zShift,
                         float out[16]);
void MultiplyMatrix44(const float a[16], float out[16], const float b[16]);

// ---- set-up ----
// Builds the layer, patch and feature meshes, draw lists, slot arrays, frames
// and pivot of a loaded model; 0 with error 3 when memory or a mesh fails.
int SetupPartMeshes(FaceRigModel* model, std::int32_t flags);
void MeasureFaceFrame(const FaceRigBlock* rig, FaceFrame* frame);
void LandmarkFaceFrame(FaceFrame* frame, const FaceRigBlock* rig);
struct FaceRect {
  float x0, y0, x1, y1;
};
// The texture rectangle of a layer by its state (0 whole picture and default
// rectangle reset, 2 or no rectangle A: B, else A); updates the state.
FaceRect LayerTextureRect(FaceLayerRect* layer, std::int32_t* state);
// A point placed in texture rectangle `tex` by its position in `def`, clamped.
FacePoint MapThroughRect(const FaceRect& def, const FaceRect& tex, FacePoint p);
FacePoint MapToFaceFrame(const FaceFrame& own, FacePoint p, const FaceFrame& reference, float* sx, float* sy);
float ExpressionFalloff(const FaceFrame& own, const FaceFrame& reference, const FaceExpressionEntry& entry, float vx,
                        float vy, float saturation);
void SetPivot(FaceRigModel* model, float x, float y, float z);
void GetPivot(const FaceRigModel* model, float out[3]);
void ResetPivot(FaceRigModel* model);
void SetEyeShadowWidths(FaceRigModel* model, float a, float b, int eye);
void SetQuadPositions(HostMesh* mesh, float left, float right, float top, float bottom, float z);
void SetQuadPositionsAndDraw(HostMesh* mesh, float left, float right, float top, float bottom, float z);
void DrawRegionQuad(FaceRigModel* model);

// ---- layer meshes and depth maps ----
int BuildLayerMeshes(FaceRigModel* model);
int BuildLayerMesh(int meshIndex, int depthKey, int torsoKey, int layer, FaceRigModel* model);
int BuildMouthPatchMesh(FaceRigModel* model);
int BuildBrowPatchMesh(FaceRigModel* model, int side);
int BuildEyeSidePatchMesh(FaceRigModel* model, int side, int extraLayer);
// Face-grid vertex numbers of a patch (0 the mouth, 1 and 2 the eyebrows of
// eye 0's and eye 1's side): how many, and the k-th (-1 past the count).
int FacePatchVertexCount(const FaceRigModel* model, int which);
int FacePatchVertex(const FaceRigModel* model, int which, int k);
// The bilinear sample of a grey map at picture point (x, y), 0 without a map.
float SampleGreyMap(const GreyMap* map, float x, float y);

// ---- layer lookups and grid sampling ----
int FaceLayerMeshRecordIndex(const FaceRigModel* model, int layer);
float* GetMorphedPositions(const FaceRigModel* model, int layer, int* count);
float* GetLayerDepths(const FaceRigModel* model, int layer);
float* GetFollowFactors(const FaceRigModel* model, int layer);
const FacePoint* GetBaseVertices(const FaceRigModel* model, int layer, int* count);
const std::uint16_t* GetVertexMap(const FaceRigModel* model, int layer, int* count);
void WarpPointsByFace(const FaceRigModel* model, float* points, int count);
float SampleFaceDepth(const FaceRigModel* model, float x, float y);
// The cell (column, row from the top) of mesh record `meshIndex` that holds
// (x, y), and the weights of its corners (c, d), (c + 1, d), (c, d + 1),
// (c + 1, d + 1); false when the record is no grid or the layer has no
// morphed positions.
bool GridCellWeights(int meshIndex, int layer, const FaceRigModel* model, float x, float y, int* column, int* row,
                     float weights[4]);
float SampleLayerDepth(const FaceRigModel* model, int layer, float x, float y);

// ---- expression morph ----
// The expression displacements of `count` vertices: per vertex one (dx, dy)
// per expression, for deformation group `group`, with the falloff's saturation.
void BuildExpressionDeltas(int count, const FacePoint* vertices, FaceRigModel* model, FacePoint* deltas, int group,
                           float scale);
// Morph of a model with parts and of one without; weights are the current
// expression weights.
void MorphLayeredMeshes(const float* weights, FaceRigModel* model);
void MorphFixedMeshes(const float* weights, FaceRigModel* model);
// Every morphed position back at its base position (depths kept).
void ResetMorphedPositions(FaceRigModel* model);

// ---- eye drawing ----
// A contour-mode eye from coloured quads, moved by the gaze.
void DrawDrawnEye(FaceRigModel* model, int eye, const float gaze[3], const float headAngles[3], float alpha);
// Kind 0 draws the eyelash line, 1 to 3 the eyelid band; b, c, d are the lid's
// closure, opacity and offset.
void DrawEyelidBand(int eye, FaceRigModel* model, TextureBox* texture, float b, float c, float d, float alpha, int kind,
                    int pass, int slot);
void DrawEyelidBlur(FaceRigModel* model, int eye, TextureBox* texture, float b, float c, float d, float alpha);
void DrawEyeShadow(FaceRigModel* model, int eye, TextureBox* texture, float b, float c, float d, float alpha);
void DrawContourLidLine(FaceRigModel* model, int eye, TextureBox* texture, float b, float d, float alpha);

// ---- draw pass ----
int DrawFaceRigModel(FaceRigModel* model, int x, int y, int w, int h);
void RecordDrawSlot(FaceRigModel* model, int slot, int drawn);
void ComputeExpressionWeights(const FaceExpression* expressions, float* amount, const float* values, int count,
                              float* weights);
float SineEase(float t);

// ---- layer and feature drawing ----
void DrawAnchoredLayer(int n, FaceRigModel* model, TextureBox* texture, float depthOffset, float followScale,
                       float alpha, int slot, const float* weights);
void DrawSimpleLayer(int n, FaceRigModel* model, TextureBox* texture, float depthOffset, float followScale, float alpha,
                     int slot);
void DrawMouthPatch(FaceRigModel* model, TextureBox* texture, float alpha);
void DrawBrowPatch(FaceRigModel* model, int side, TextureBox* texture, float alpha);
void DrawTeeth(const float scale[2], FaceRigModel* model, const FaceLayerRect* rect, TextureBox* texture, float offsetY,
               float depthOffset, int upper, float alpha);
void DrawMouthLine(TextureBox* texture, FaceRigModel* model, float alpha);

// ---- picture eyes and small model operations ----
void DrawPictureEye(FaceRigModel* model, int eye, const float gaze[3], float alpha, int slotBase);
TextureBox* FixedLayerTexture(const FaceRigModel* model, int k);
TextureBox* PartLayerTexture(const FaceRigModel* model, int n);
void SetSwitchBit(FaceRigModel* model, int bit, int on);
std::uint32_t TestSwitchBit(const FaceRigModel* model, int bit);
void SetFaceAlphaReference(FaceRigModel* model, float reference);
void SetMaskMode(FaceRigModel* model, std::int32_t mode);
float PlaneValue(float a, float b, float c, const float plane[4]);
int MaxInt(int a, int b);
// The byte of the face depth map (base map 0) at column c and row r, both
// clamped into the map; 0 without a map.
std::uint8_t FaceByteTableAt(const FaceRigModel* model, int c, int r);

// The gaze bulge that pushes the face around an eye as the eye looks aside.
struct GazeBulge {
  float cx, cy;  // centre
  float dx, dy;  // displacement
  float rx, ry;  // radii
  std::int32_t reserved;
};
static_assert(sizeof(GazeBulge) == 28);
FacePoint BulgeCentre(const FacePointList& contour);
void MakeBulge(GazeBulge* out, const FacePointList& contour, float gx, float gy, float size);

// Draws each overlay of a chain in order; returns 1.
int DrawOverlayChain(FaceRigModel* model, FaceOverlay* first);
