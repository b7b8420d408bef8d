// The eyes drawn apart from the face layer: in contour mode the eyeball from
// coloured quads that follow the gaze, and for every model the eyelid skin that
// closes over the opening as the portrait blinks, the eyelash line, the lid's
// blur and the shadow bands that deepen as the lid closes. Band positions are
// laid between the upper and lower contour rows and then carried along with
// the deformed face grid.
#include <algorithm>
#include <cmath>

#include "portrait/facerig/facerig_draw.h"
#include "portrait/portrait_host.h"

namespace {

constexpr int kMaxRows = 8;
constexpr int kMaxColumns = kFaceEyePointMax / 2;

bool Contour(const FaceRigModel* m) { return (m->flags & 1) != 0; }
float SinDeg(float degrees) { return degrees == 0.0f ? 0.0f : std::sin(degrees * kFacePi / 180.0f); }
float LidClosure(float b, float d) { return d + (1.0f - d) * b; }

// The upper and lower contour rows of an eye record: k columns each, or 0 when
// the record holds too few points for a band (fewer than 4, or fewer than the
// 22 that the eye-style rows pick from).
int ContourRows(const FaceRigModel* m, int eye, bool styled, FacePoint upper[kMaxColumns],
                FacePoint lower[kMaxColumns]) {
  const FaceEyeRecord& rec = m->rig.eyes[eye];
  const int count = std::clamp<int>(rec.count, 0, kFaceEyePointMax);
  if (styled) {
    if (count < 22) return 0;
    static constexpr int kUpper[5] = {0, 3, 5, 7, 10}, kLower[5] = {11, 14, 16, 18, 21};
    for (int j = 0; j < 5; ++j) {
      upper[j] = rec.points[kUpper[j]];
      lower[j] = rec.points[kLower[j]];
    }
    return 5;
  }
  const int k = count / 2;
  if (k < 2) return 0;
  for (int j = 0; j < k; ++j) {
    upper[j] = rec.points[j];
    lower[j] = rec.points[k + j];
  }
  return k;
}

FacePoint Lerp(FacePoint a, FacePoint b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// Carries `count` picture points along with the face grid, turns them into
// portrait space (y raised by `lift`) and gives them to the mesh.
void PlacePoints(FaceRigModel* m, HostMesh* mesh, const FacePoint* points, int count, float lift) {
  float xyz[3 * kMaxRows * kMaxColumns];
  for (int i = 0; i < count; ++i) {
    xyz[3 * i] = points[i].x;
    xyz[3 * i + 1] = points[i].y;
    xyz[3 * i + 2] = 0.0f;
  }
  WarpPointsByFace(m, xyz, count);
  for (int i = 0; i < count; ++i) {
    xyz[3 * i] = 4.0f * xyz[3 * i] - 2.0f;
    xyz[3 * i + 1] = 4.0f * xyz[3 * i + 1] - 2.0f + lift;
  }
  HostSetMeshPositions(FaceRigGetHost(), mesh, xyz);
}

void DrawPiece(FaceRigModel* m, HostMesh* mesh, TextureBox* texture, float alpha, int slot) {
  const float tint[4] = {1, 1, 1, alpha};
  FaceRenderHost* host = FaceRigGetHost();
  HostSetTexture(host, texture);
  HostSetMeshTint(host, mesh, tint);
  RecordDrawSlot(m, slot, 1);
  HostDrawMesh(host, mesh);
}

// A mesh made for `count` vertices, or null.
HostMesh* Fits(HostMesh* mesh, int count) { return mesh && mesh->vertexCount == count ? mesh : nullptr; }

// One quad of a drawn eye: tinted, recorded and drawn at its corners.
void DrawEyeQuad(FaceRigModel* m, int slot, TextureBox* texture, const float tint[4], float left, float right,
                 float top, float bottom) {
  HostMesh* mesh = FaceRigGetMesh(m, slot);
  if (!mesh || !texture) return;
  FaceRenderHost* host = FaceRigGetHost();
  HostSetTexture(host, texture);
  HostSetMeshTint(host, mesh, tint);
  RecordDrawSlot(m, slot, 1);
  SetQuadPositionsAndDraw(mesh, left, right, top, bottom, 0.0f);
}

}  // namespace

void DrawDrawnEye(FaceRigModel* m, int eye, const float gaze[3], const float headAngles[3], float alpha) {
  if (!m || eye < 0 || eye > 1) return;
  const float* tail = m->rig.tail;
  const float cx = tail[2 * eye], cy = tail[2 * eye + 1];
  const float size = tail[12 + eye], white = tail[10 + eye];
  const float half = 10.0f * size, iris = 8.0f * size;
  const FaceEyeRecord& rec = m->rig.eyes[eye];
  const FacePointList& corners = m->rig.lists[1 + eye];
  const int base = eye == 0 ? 1 : 6;
  const float zero[3] = {0, 0, 0};
  const float ex = 4.0f * cx - 2.0f + gaze[0], ey = 4.0f * cy - 2.0f + gaze[1];

  SaveFaceMatrix();
  const float centre[3] = {ex, ey, gaze[2]};
  MulFaceTransform(zero, zero, centre);
  ApplyFaceMatrix();
  // The white stays on the face horizontally: its corners are picture points
  // taken into the eye's frame, which the gaze moves.
  const float left = eye == 0 ? corners.points[0].x - 0.01f : corners.points[3].x - 0.01f;
  const float right = eye == 0 ? corners.points[3].x + 0.01f : corners.points[0].x + 0.01f;
  const float whiteTint[4] = {105.0f * white / 12750.0f, 100.0f * white / 12750.0f, 95.0f * white / 12750.0f, alpha};
  DrawEyeQuad(m, base, FixedLayerTexture(m, 16), whiteTint, 4.0f * left - 2.0f - ex, 4.0f * right - 2.0f - ex, half,
              -half);
  float colour2[3] = {rec.colour2[0], rec.colour2[1], rec.colour2[2]};
  if (colour2[0] == 0.0f && colour2[1] == 0.0f && colour2[2] == 0.0f) {
    colour2[0] = 0.31372f;
    colour2[1] = 0.15686f;
    colour2[2] = 0.03921f;
  }
  const float rim[4] = {colour2[0] * 0.5f, colour2[1] * 0.5f, colour2[2] * 0.5f, 1.0f};
  DrawEyeQuad(m, base + 1, FixedLayerTexture(m, 17), rim, -iris, iris, iris, -iris);
  const float irisTint[4] = {rec.colour1[0], rec.colour1[1], rec.colour1[2], 1.0f};
  DrawEyeQuad(m, base + 2, FixedLayerTexture(m, 18), irisTint, -iris, iris, iris, -iris);
  const float pupil = rec.valueF * iris;
  const float pupilTint[4] = {colour2[0] * 0.3f, colour2[1] * 0.3f, colour2[2] * 0.3f, 1.0f};
  DrawEyeQuad(m, base + 3, FixedLayerTexture(m, 17), pupilTint, -pupil, pupil, pupil, -pupil);
  RestoreFaceMatrix();

  // The highlight moves by a tenth of the gaze and a little with the head, and
  // keeps upright against the head's roll.
  SaveFaceMatrix();
  const float roll[3] = {0, 0, -headAngles[2]};
  const float at[3] = {4.0f * cx - 2.0f + 0.1f * gaze[0] + 0.01f * SinDeg(headAngles[1]),
                       4.0f * cy - 2.0f + 0.1f * gaze[1] - 0.01f * SinDeg(headAngles[0]), gaze[2]};
  MulFaceTransform(zero, roll, at);
  ApplyFaceMatrix();
  const float shine[4] = {1, 1, 1, 200.0f * white / 12750.0f};
  DrawEyeQuad(m, base + 4, FixedLayerTexture(m, 19), shine, -0.5f, 0.5f, 0.5f, -0.5f);
  RestoreFaceMatrix();
  ApplyFaceMatrix();
}

void DrawEyelidBand(int eye, FaceRigModel* m, TextureBox* texture, float b, float c, float d, float alpha, int kind,
                    int pass, int slot) {
  if (!m || !texture || eye < 0 || eye > 1) return;
  const bool styled = m->eyeStyle != 0;
  FacePoint upper[kMaxColumns], lower[kMaxColumns];
  const int k = ContourRows(m, eye, styled, upper, lower);
  const int rows = styled ? 5 : 8;
  HostMesh* mesh = Fits(m->setupMeshes[(kind == 0 ? kFaceMeshLash0 : kFaceMeshEyelid0) + eye], k * rows);
  if (k == 0 || !mesh) return;
  const float closure = LidClosure(b, d);
  float g = 0.4f, s = 0.1f, q = 0.12f;
  if (Contour(m)) {
    g = 0.8f;
    s = m->rig.eyes[eye].shadowWidthA;
    q = m->rig.eyes[eye].shadowWidthB;
    if (kind == 0 || kind == 1) c *= 0.9f;
  }
  const float tintAlpha = alpha != 1.0f ? alpha : c;
  if (pass == 0 || closure > 0.0f) {
    FacePoint points[kMaxRows * kMaxColumns];
    for (int r = 0; r < rows; ++r)
      for (int j = 0; j < k; ++j) {
        const FacePoint u = upper[j], l = lower[j];
        FacePoint p;
        if (r <= rows - 4)
          p = Lerp(u, l, (0.95f * closure - s + q) * static_cast<float>(r) / static_cast<float>(rows - 2) - q);
        else if (r == rows - 3)
          p = Lerp(u, l, 0.95f * closure);
        else if (r == rows - 2)
          p = Lerp(l, u, 0.05f * closure);
        else
          p = Lerp(l, {2 * l.x - u.x, 2 * l.y - u.y}, g);
        points[r * k + j] = p;
      }
    PlacePoints(m, mesh, points, rows * k, 0.0f);
  }
  const bool tagged = m->maskMode == 0 && kind == 3;
  float current[16];
  if (tagged) {
    GetFaceMatrix(current);
    HostSetTag(FaceRigGetHost(), 3, current);
    m->drawState.tag = 3;
  }
  DrawPiece(m, mesh, texture, tintAlpha, slot);
  if (tagged) {
    HostSetTag(FaceRigGetHost(), 0, nullptr);
    m->drawState.tag = 0;
  }
}

void DrawEyelidBlur(FaceRigModel* m, int eye, TextureBox* texture, float b, float c, float d, float alpha) {
  if (!m || !texture || eye < 0 || eye > 1) return;
  FacePoint upper[kMaxColumns], lower[kMaxColumns];
  const int k = ContourRows(m, eye, false, upper, lower);
  HostMesh* mesh = Fits(m->setupMeshes[kFaceMeshBlur0 + eye], k * 5);
  if (k == 0 || !mesh) return;
  const float closure = LidClosure(b, d);
  float g = c, s = 0.1f, q = 0.12f;
  if (Contour(m)) {
    g = 0.9f * c;
    s = m->rig.eyes[eye].shadowWidthA;
    q = m->rig.eyes[eye].shadowWidthB;
  }
  FacePoint points[5 * kMaxColumns];
  for (int i = 0; i < 5; ++i) {
    const float t = (q + 0.095f * closure - s) * static_cast<float>(i) / 6.0f + (0.095f * closure - q);
    for (int j = 0; j < k; ++j) points[i * k + j] = Lerp(upper[j], lower[j], t);
  }
  PlacePoints(m, mesh, points, 5 * k, 0.0f);
  DrawPiece(m, mesh, texture, g * alpha, eye == 0 ? 24 : 25);
}

void DrawEyeShadow(FaceRigModel* m, int eye, TextureBox* texture, float b, float c, float d, float alpha) {
  if (!m || !texture || eye < 0 || eye > 1) return;
  FacePoint upper[kMaxColumns], lower[kMaxColumns];
  const int k = ContourRows(m, eye, false, upper, lower);
  HostMesh* mesh = Fits(m->setupMeshes[kFaceMeshShadow0 + eye], 2 * k);
  if (k == 0 || !mesh) return;
  const float l = 0.95f * LidClosure(b, d);
  const int mid = std::clamp<int>(m->rig.eyes[eye].count, 0, kFaceEyePointMax) / 4;
  const float h = lower[mid].y - upper[mid].y;
  const float o = 0.2f * h, o2 = 0.4f * h;
  FacePoint points[2 * kMaxColumns];
  for (int j = 0; j < k; ++j) {
    const FacePoint u = upper[j], lo = lower[j];
    const float x = u.x + l * (lo.x - u.x);
    points[j] = {x, u.y + o + l * (lo.y - u.y - o)};
    points[k + j] = {x, u.y + l * (lo.y - u.y) + o2};
  }
  PlacePoints(m, mesh, points, 2 * k, 0.01f);
  DrawPiece(m, mesh, texture, SineEase(l) * 0.8f * c * alpha, eye == 0 ? 22 : 23);
}

void DrawContourLidLine(FaceRigModel* m, int eye, TextureBox* texture, float b, float d, float alpha) {
  if (!m || !texture || eye < 0 || eye > 1) return;
  FacePoint upper[kMaxColumns], lower[kMaxColumns];
  const int k = ContourRows(m, eye, false, upper, lower);
  // Both lid lines were made with eye 0's column count.
  HostMesh* mesh = Fits(m->setupMeshes[kFaceMeshLidLine0 + eye], 2 * k);
  if (k == 0 || !mesh) return;
  const float f = 0.95f * LidClosure(b, d);
  const int mid = std::clamp<int>(m->rig.eyes[eye].count, 0, kFaceEyePointMax) / 4;
  const float g = 0.6f * (lower[mid].y - upper[mid].y);
  FacePoint points[2 * kMaxColumns];
  for (int j = 0; j < k; ++j) {
    points[j] = Lerp(upper[j], lower[j], f);
    points[k + j] = {points[j].x, points[j].y + g};
  }
  PlacePoints(m, mesh, points, 2 * k, 0.0f);
  DrawPiece(m, mesh, texture, alpha, eye == 0 ? 19 : 20);
}
