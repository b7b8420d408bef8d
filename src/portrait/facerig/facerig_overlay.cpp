// Hair and beard overlays: their point-list texts and maps, the measure of the
// model's face, the fits per grid vertex and the draws.
#include "portrait/facerig/facerig_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "portrait/facerig/facerig_draw.h"
#include "portrait/portrait_host.h"

namespace {

FaceRenderHost* Host() { return FaceRigGetHost(); }

// Vertices of the engine grid the overlays are fitted on.
int GridVertices(int columns, int rows) { return (columns + 1) * (rows + 1); }
// The overlay's arrays were sized for the grid it was made on; with a grid of another size the
// vertex indexes would no longer fit them.
bool SameGrid(const FaceOverlay* o) {
  const FaceGrid& g = GetFaceGrid();
  return o->columns == g.columns && o->rows == g.rows && g.columnLines && g.rowLines;
}
// Vertices run row by row: with 4 columns there are 5 in a row, so vertex 7 is column 2 of row 1.
FacePoint GridPoint(int k) {
  const FaceGrid& g = GetFaceGrid();
  return {g.columnLines[k % (g.columns + 1)], g.rowLines[k / (g.columns + 1)]};
}

float* Floats(int count) { return static_cast<float*>(FaceRigAllocZeroed(static_cast<std::size_t>(count), 4)); }

bool NextLine(const char* text, std::size_t size, std::size_t* at, std::string* line) {
  const std::size_t start = *at;
  std::size_t end = start;
  while (end < size && text[end] != '\n' && text[end] != '\0') ++end;
  if (end >= size || text[end] != '\n') return false;
  line->assign(text + start, end - start);
  *at = end + 1;
  return true;
}

void Transform(const float m[16], float x, float y, float z, float out[3]) {
  for (int j = 0; j < 3; ++j) out[j] = x * m[j] + y * m[4 + j] + z * m[8 + j] + m[12 + j];
}

// A point placed with follow factor F between its turned and its still place.
void Follow(const float head[16], float F, float X, float Y, float z, float out[3]) {
  // The still place does not go through the matrix, so its depth is shifted by kFaceZShift here;
  // the two outer cases skip the blend. With F 0.25, X 1 and a turned x of 2 the result is 1.25.
  if (F <= 0.001f) {
    out[0] = X;
    out[1] = Y;
    out[2] = z + kFaceZShift;
    return;
  }
  float r[3];
  Transform(head, X, Y, z, r);
  if (F >= 0.999f) {
    std::copy(r, r + 3, out);
    return;
  }
  out[0] = F * r[0] + (1 - F) * X;
  out[1] = F * r[1] + (1 - F) * Y;
  out[2] = (1 - F) * (z + kFaceZShift) + F * r[2];
}

// The outline crossings: point list 0 as a closed Catmull-Rom curve, walked
// for where it passes below the eyes (s) and the mouth (q) and back above the
// mouth (p) and the eyes (r).
void OutlineCrossings(const FacePointList& outline, OverlayFaceMeasure* m) {
  const int n = std::clamp<int>(outline.count, 0, kFacePointListMax);
  const FacePoint* P = outline.points;
  // Wraps the index at both ends, so that i - 2 = -1 reads the last point. An empty outline does
  // not get here, as the loop below does not run for n = 0.
  auto at = [&](int i) { return P[((i % n) + n) % n]; };
  int state = 0;
  float* found[4] = {&m->s, &m->q, &m->p, &m->r};
  for (int i = 1; i <= n && state < 4; ++i) {
    const FacePoint a = at(i - 1), b = at(i);
    const FacePoint t0 = {(b.x - at(i - 2).x) / 2, (b.y - at(i - 2).y) / 2};
    const FacePoint t1 = {(at(i + 1).x - a.x) / 2, (at(i + 1).y - a.y) / 2};
    for (int k = 0; k < 100 && state < 4; ++k) {
      const float t = static_cast<float>(k) / 100.0f, t2 = t * t, t3 = t2 * t;
      const float h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
      const float x = h00 * a.x + h10 * t0.x + h01 * b.x + h11 * t1.x;
      const float y = h00 * a.y + h10 * t0.y + h01 * b.y + h11 * t1.y;
      // Each state waits for its own crossing, so the walk must go down past the eyes and mouth
      // first and then up again. The x is that of the first of the 100 samples past the line; a
      // crossing not found leaves the centre value set by MeasureFaceForOverlay.
      const bool hit = state == 0 ? y < m->eyes : state == 1 ? y < m->mouth : state == 2 ? y > m->mouth : y > m->eyes;
      if (hit) *found[state++] = x;
    }
  }
}

struct Targets {
  float p, r, q, s;
};
Targets ScaledCrossings(const OverlayFaceMeasure& m) {
  const float c = m.centre, w = m.fit[0];
  return {c + w * (m.p - c), c + w * (m.r - c), c + w * (m.q - c), c + w * (m.s - c)};
}

bool NonZero(std::initializer_list<float> values) {
  for (float v : values)
    if (!(v != 0.0f) || !std::isfinite(v)) return false;
  return true;
}

// A fit has every span it divides by.
bool HairFitUsable(const HairOverlay* o) {
  const OverlayGuide& g = o->guide;
  return NonZero({g.yb - g.ya, g.yc - g.yb, g.yd - g.yc, g.x2 - g.hx, g.x1 - g.hx, g.x4 - g.hx, g.x5 - g.hx});
}
bool BeardFitUsable(const BeardOverlay* o) {
  const OverlayFaceMeasure& m = o->measure;
  const Targets t = ScaledCrossings(m);
  return NonZero({m.mouth - m.chin, m.chin, m.eyes - m.mouth, m.fit[1] * (m.eyes - m.chin), t.q - m.centre,
                  t.s - m.centre, t.p - m.centre, t.r - m.centre});
}

// Finds for each grid vertex of the hair picture its place on the face. Heights go piecewise from
// the guide's ya, yb and yc to chin, mouth and eyes, and from yd to the eyes plus fit[1] times the
// eye-to-chin height: chin 0.2, eyes 0.5 and factor 1.1 give 0.83.
void ComputeHairMapping(const FaceRigModel* model, HairOverlay* o) {
  const OverlayGuide& g = o->guide;
  const OverlayFaceMeasure& m = o->measure;
  const Targets t = ScaledCrossings(m);
  const float F0 = m.chin, F1 = m.mouth, F2 = m.eyes, fc = m.centre;
  const GreyMap* torso = model->baseMaps[1];
  const int count = GridVertices(o->columns, o->rows);
  for (int k = 0; k < count; ++k) {
    const FacePoint v = GridPoint(k);
    float B;
    if (v.y < g.yb)
      B = F0 + (v.y - g.ya) * (F1 - F0) / (g.yb - g.ya);
    else if (v.y >= g.yc)
      B = F2 + (v.y - g.yc) * (F2 - F0) * m.fit[1] / (g.yd - g.yc);
    else
      B = F1 + (F2 - F1) * (v.y - g.yb) / (g.yc - g.yb);
    B += m.fit[3];
    const bool right = v.x >= g.hx;
    const float lowT = right ? t.q : t.p, lowX = right ? g.x2 : g.x4;
    const float upT = right ? t.s : t.r, upX = right ? g.x1 : g.x5;
    float target, guide;
    if (v.y < g.yb) {
      target = lowT;
      guide = lowX;
    } else if (v.y >= g.yc) {
      target = upT;
      guide = upX;
    } else {
      const float u = (v.y - g.yb) / (g.yc - g.yb);
      target = lowT + (upT - lowT) * u;
      guide = lowX + (upX - lowX) * u;
    }
    // The guide's centre line goes to the face's centre and the guide's side to the target: with
    // both centres 0.5, side 0.7 and target 0.8, x 0.6 becomes 0.65 before the shift fit[2].
    const float A = fc + (target - fc) * (v.x - g.hx) / (guide - g.hx) + m.fit[2];
    o->mapX[k] = A;
    o->mapY[k] = B;
    o->follow[k] = torso ? SampleGreyMap(torso, A, B) / 255.0f : 0.0f;
  }
}

void ComputeHairDepths(const FaceRigModel* model, HairOverlay* o) {
  const GreyMap map{o->mapWidth, o->mapHeight, o->depthMap};
  const int count = GridVertices(o->columns, o->rows);
  for (int k = 0; k < count; ++k) {
    const FacePoint v = GridPoint(k);
    // Grey 0 gives -depthRange and 255 gives +depthRange. The map is sampled at the grid point
    // itself, not at its mapped place, so a change of fit leaves the depths valid.
    o->depth[k] = model->depthRange * (2.0f * SampleGreyMap(&map, v.x, v.y) / 255.0f - 1.0f);
  }
}

void ComputeHairColours(HairOverlay* o) {
  const int count = GridVertices(o->columns, o->rows);
  for (int k = 0; k < count; ++k) {
    // Eight bands between nine stops, and side to side a blend by A from the stop's first three
    // numbers to its last three. Height 0.55 gives v 4.4: 0.6 of stop 4 and 0.4 of stop 5. Heights
    // of 1 and above take stop 8 alone. ComputeHairMapping must have run, as it fills both maps.
    const float A = o->mapX[k], v = 8.0f * o->mapY[k];
    int c = 0;
    float d = 0.0f;
    if (v >= 8.0f) {
      c = 7;
      d = 1.0f;
    } else if (v >= 0.0f) {
      c = static_cast<int>(v);
      d = v - static_cast<float>(c);
    }
    for (int ch = 0; ch < 3; ++ch) {
      auto stop = [&](int s) {
        return A * static_cast<float>(o->ramp[s][3 + ch]) + (1 - A) * static_cast<float>(o->ramp[s][ch]);
      };
      o->colours[4 * k + ch] = (d * stop(c + 1) + (1 - d) * stop(c)) / 255.0f;
    }
    o->colours[4 * k + 3] = 1.0f;
  }
}

// Works the other way round from the hair: the grid lies on the face and each vertex gets its
// place in the beard picture, which becomes the mesh's texture coordinates. This is why the
// thresholds are face heights and the shifts are subtracted.
void ComputeBeardMapping(BeardOverlay* o) {
  const OverlayGuide& g = o->guide;
  const OverlayFaceMeasure& m = o->measure;
  const Targets t = ScaledCrossings(m);
  const float F0 = m.chin, F1 = m.mouth, F2 = m.eyes, fc = m.centre;
  const int count = GridVertices(o->columns, o->rows);
  // The chin line, and whether it would give picture heights of 0 or below at
  // the bottom of the face.
  auto line = [&](float y) { return g.ya + (y - F0) * (g.yb - g.ya) / (F1 - F0); };
  // With ya 0.1, yb 0.4, chin 0.2 and mouth 0.4 the line gives -0.2 at height 0. Heights below the
  // chin then use a line from 0 to ya instead, so 0.1 gives 0.05.
  const bool throughZero = line(0.0f) <= 0.0f;
  float* uv = Floats(2 * count);
  for (int k = 0; k < count; ++k) {
    const FacePoint v = GridPoint(k);
    const bool right = v.x >= fc;
    const float lowX = right ? g.x2 : g.x4, upX = right ? g.x1 : g.x5;
    const float lowT = right ? t.q : t.p, upT = right ? t.s : t.r;
    float A, B;
    if (v.y < F1) {
      B = v.y < F0 && throughZero ? v.y * g.ya / F0 : line(v.y);
      A = g.hx + (lowX - g.hx) * (v.x - fc) / (lowT - fc);
    } else if (v.y < F2) {
      const float u = (v.y - F1) / (F2 - F1);
      B = g.yb + (g.yc - g.yb) * u;
      A = g.hx + ((lowX + (upX - lowX) * u) - g.hx) * (v.x - fc) / ((lowT + (upT - lowT) * u) - fc);
    } else {
      B = g.yc + (g.yd - g.yc) * (v.y - F2) / (m.fit[1] * (F2 - F0));
      A = g.hx + (upX - g.hx) * (v.x - fc) / (upT - fc);
    }
    A -= m.fit[2];
    B -= m.fit[3];
    o->mapX[k] = A;
    o->mapY[k] = B;
    if (uv) {
      uv[2 * k] = A;
      uv[2 * k + 1] = B;
    }
    for (int mi = 0; mi < 3; ++mi) {
      const BeardMap& map = o->maps[mi];
      if (!map.bytes || !map.values) continue;
      // Converting NaN or an out-of-range float to int is undefined, so non-finite values become 0
      // and the clamp comes before the cast. Places outside the picture read its edge.
      const float fx = std::isfinite(A) ? static_cast<float>(map.width) * A : 0.0f;
      const float fy = std::isfinite(B) ? static_cast<float>(map.height) * B : 0.0f;
      const int col = static_cast<int>(std::clamp(fx, 0.0f, static_cast<float>(map.width - 1)));
      const int row = static_cast<int>(std::clamp(fy, 0.0f, static_cast<float>(map.height - 1)));
      const float Y = map.bytes[static_cast<std::size_t>(row) * static_cast<std::size_t>(map.width) +
                                static_cast<std::size_t>(col)];
      // Map 0 is a depth, from -scale to +scale; the other two are factors from 0 to 1.
      map.values[k] = mi == 0 ? map.scale * (2.0f * Y / 255.0f) - map.scale : Y / 255.0f;
    }
  }
  if (uv) HostSetMeshUVs(Host(), o->mesh, uv);
  FaceRigFree(uv);
}

void Unlink(FaceOverlay** head, FaceOverlay* o) {
  for (FaceOverlay** at = head; *at; at = &(*at)->next)
    if (*at == o) {
      *at = o->next;
      o->next = nullptr;
      return;
    }
}

bool InList(FaceOverlay* head, const FaceOverlay* o) {
  for (; head; head = head->next)
    if (head == o) return true;
  return false;
}

// The overlays are placed in model space: the face's matrix is set aside
// while they draw and put back after.
void UseFaceMatrix(const float m[16]) {
  SetFaceMatrix(m);
  ApplyFaceMatrix();
}
void UseIdentityFaceMatrix() {
  float identity[16];
  SetIdentityMatrix44(identity);
  UseFaceMatrix(identity);
}

void DrawHair(FaceRigModel* model, HairOverlay* o) {
  // The mesh belongs to the model and is shared by its hair overlays, so positions are set anew on
  // each draw.
  HostMesh* mesh = model->hairMesh;
  const int count = GridVertices(o->columns, o->rows);
  if (!SameGrid(o) || !mesh || mesh->vertexCount != count) return;
  float head[16];
  // Kept to turn the points and to be put back at the end. The ways out without drawing all come
  // before the matrix is changed.
  GetFaceMatrix(head);
  float* xyz = Floats(3 * count);
  if (!xyz) return;
  // Picture coordinates from 0 to 1 become model coordinates from -2 to 2. Follow has already
  // turned the points, so the mesh is drawn with an identity matrix; the head matrix would turn
  // them twice.
  for (int k = 0; k < count; ++k)
    Follow(head, o->follow[k], 4 * o->mapX[k] - 2, 4 * o->mapY[k] - 2, o->depth[k], xyz + 3 * k);
  UseIdentityFaceMatrix();
  HostSetMeshPositions(Host(), mesh, xyz);
  FaceRigFree(xyz);
  // Texture 1 with the ramp colours goes first, then texture 0 with a white tint, then texture 2
  // moved by the offset. Textures 1 and 2 are optional; the middle draw takes place regardless.
  if (o->textures[1]) {
    HostSetTexture(Host(), o->textures[1]);
    HostSetMeshColours(Host(), mesh, o->colours);
    HostDrawMesh(Host(), mesh);
  }
  const float white[4] = {1, 1, 1, 1};
  HostSetMeshTint(Host(), mesh, white);
  HostSetTexture(Host(), o->textures[0]);
  HostDrawMesh(Host(), mesh);
  if (o->textures[2]) {
    float move[16];
    SetIdentityMatrix44(move);
    move[12] = o->offset[0];
    move[13] = o->offset[1];
    UseFaceMatrix(move);
    HostSetTexture(Host(), o->textures[2]);
    HostDrawMesh(Host(), mesh);
  }
  UseFaceMatrix(head);
}

void DrawBeard(FaceRigModel* model, BeardOverlay* o) {
  const int count = GridVertices(o->columns, o->rows);
  int vertices = 0;
  const float* face = GetMorphedPositions(model, 0, &vertices);
  const float* follow = GetFollowFactors(model, 0);
  if (!SameGrid(o) || !o->mesh || !face || vertices != count) return;
  float head[16];
  GetFaceMatrix(head);
  float* xyz = Floats(3 * count);
  if (!xyz) return;
  const BeardMap* maps = o->maps;
  for (int k = 0; k < count; ++k) {
    const FacePoint v = GridPoint(k);
    const float px = face[3 * k], py = face[3 * k + 1];
    float X = 4 * px - 2, Y = 4 * py - 2;
    // Map 2 says how far a vertex goes with the morphed face: 0 leaves it on its grid place, 1
    // puts it on the face. Without the map it follows in full.
    if (maps[2].values) {
      const float e = maps[2].values[k];
      X = 4 * ((1 - e) * v.x + e * px) - 2;
      Y = 4 * ((1 - e) * v.y + e * py) - 2;
    }
    const float z = maps[0].values ? maps[0].values[k] : face[3 * k + 2];
    const float F = maps[1].values ? maps[1].values[k] : follow ? follow[k] : 0.0f;
    Follow(head, F, X, Y, z, xyz + 3 * k);
  }
  UseIdentityFaceMatrix();
  HostSetTexture(Host(), o->texture);
  HostSetMeshPositions(Host(), o->mesh, xyz);
  FaceRigFree(xyz);
  HostDrawMesh(Host(), o->mesh);
  UseFaceMatrix(head);
}

void FreeBase(FaceOverlay* o) {
  FaceRigFree(o->mapX);
  FaceRigFree(o->mapY);
}

// A zeroed overlay of kind `kind` on the engine grid, read from its point-list
// text, with its two mapping arrays asked for (the caller checks them with its
// own blocks); null with the error set when the grid is not set up, the text is
// refused or there is no memory.
template <class Overlay>
Overlay* NewOverlay(const char* text, std::size_t size, std::int32_t kind) {
  const FaceGrid& grid = GetFaceGrid();
  if (grid.columns < 1 || grid.rows < 1) {
    FaceRigSetError(kFaceRigBadData);
    return nullptr;
  }
  // No constructor runs on this block, so overlay types must be valid as zero bytes; the zeroed
  // pointers also let the free functions take a half-made overlay.
  auto* o = static_cast<Overlay*>(FaceRigAllocZeroed(1, sizeof(Overlay)));
  if (!o) {
    FaceRigSetError(kFaceRigNoMemory);
    return nullptr;
  }
  if (!ReadOverlayPoints(text, size, o)) {
    FaceRigFree(o);
    FaceRigSetError(kFaceRigBadData);
    return nullptr;
  }
  o->kind = kind;
  o->columns = grid.columns;
  o->rows = grid.rows;
  const int count = GridVertices(o->columns, o->rows);
  o->mapX = Floats(count);
  o->mapY = Floats(count);
  return o;
}

// p0 scales the width about the centre, p1 the height above the eyes, and p2 and p3 shift in x and
// y.
void SetFit(OverlayFaceMeasure* m, float p0, float p1, float p2, float p3) {
  m->fit[0] = p0;
  m->fit[1] = p1;
  m->fit[2] = p2;
  m->fit[3] = p3;
}

// Puts `o` at the head of the model's chain unless it is in it already.
void Link(FaceOverlay** head, FaceOverlay* o) {
  // Linking an overlay twice would tie the chain into a ring, and a walk along it would not end.
  if (InList(*head, o)) return;
  o->next = *head;
  *head = o;
}

}  // namespace

bool ReadOverlayPoints(const char* text, std::size_t size, FaceOverlay* o) {
  if (!text || !o) return false;
  std::size_t at = 0;
  std::string line;
  int n = 0;
  if (!NextLine(text, size, &at, &line) || std::sscanf(line.c_str(), "%d", &n) != 1 || n != kOverlayGuidePoints)
    return false;
  for (int i = 0; i < n; ++i) {
    float x, y;
    if (!NextLine(text, size, &at, &line) || std::sscanf(line.c_str(), "%f %f", &x, &y) != 2) return false;
    o->points[i] = {x, y};
  }
  o->pointCount = n;
  for (int i = 0; i < kOverlayGuidePoints; ++i) {
    o->guideX[i] = o->points[i].x;
    o->guideY[i] = o->points[i].y;
  }
  const float* x = o->guideX;
  const float* y = o->guideY;
  // Points 0 and 3 give the top, the bottom and the centre line; 2 with 4 and 1 with 5 are the
  // side pairs whose heights are averaged.
  o->guide = {y[3], (y[2] + y[4]) / 2, (y[1] + y[5]) / 2, y[0], (x[0] + x[3]) / 2, x[4], x[5], x[2], x[1]};
  return true;
}

void MeasureFaceForOverlay(const FaceRigModel* model, OverlayFaceMeasure* m) {
  const FaceRigBlock& rig = model->rig;
  const FacePoint* outline = rig.lists[0].points;
  const FacePoint* mouth = rig.lists[3].points;
  *m = {};
  m->chin = (outline[6].y + outline[7].y) / 2;
  m->mouth = (mouth[0].y + mouth[1].y + mouth[2].y + mouth[3].y + mouth[4].y) / 5;
  m->eyes = (rig.tail[1] + rig.tail[3]) / 2;
  m->centre = (rig.tail[0] + rig.tail[2]) / 2;
  // A crossing that is not found stays at the centre, which BeardFitUsable refuses as a zero span.
  // The mouth and eye heights must be set before OutlineCrossings, which compares against them.
  m->p = m->r = m->q = m->s = m->centre;
  OutlineCrossings(rig.lists[0], m);
  SetFit(m, 1.0f, 1.1f, 0.0f, 0.0f);
}

void ResetOverlayFit(FaceOverlay* o) {
  if (o) SetFit(&o->measure, 1.0f, 1.1f, 0.0f, 0.0f);
}

void OverlayAnchorPoints(const FaceRigModel* model, float out[4]) {
  const FacePoint* p = model->rig.lists[12].points;
  out[0] = p[4].x;
  out[1] = p[4].y;
  out[2] = p[5].x;
  out[3] = p[5].y;
}

// ---- hair ----

HairOverlay* CreateHairOverlay(const char* text, std::size_t size, const GreyMap* depthMap) {
  if (!depthMap || !depthMap->bytes || depthMap->width != kHairMapSize || depthMap->height != kHairMapSize) {
    FaceRigSetError(kFaceRigBadData);
    return nullptr;
  }
  auto* o = NewOverlay<HairOverlay>(text, size, 0);
  if (!o) return nullptr;
  const int count = GridVertices(o->columns, o->rows);
  o->depth = Floats(count);
  o->follow = Floats(count);
  o->colours = Floats(4 * count);
  o->mapWidth = o->mapHeight = kHairMapSize;
  o->depthMap = static_cast<std::uint8_t*>(FaceRigAlloc(kHairMapSize * kHairMapSize));
  if (!o->mapX || !o->mapY || !o->depth || !o->follow || !o->colours || !o->depthMap) {
    FreeHairOverlay(o);
    FaceRigSetError(kFaceRigNoMemory);
    return nullptr;
  }
  // The depths are computed at attach time, so the overlay keeps its own copy of the map.
  std::memcpy(o->depthMap, depthMap->bytes, kHairMapSize * kHairMapSize);
  std::fill(o->colours, o->colours + 4 * count, 1.0f);
  return o;
}

void SetHairOverlayTexture(HairOverlay* o, int k, TextureBox* texture) {
  if (!o || k < 0 || k > 2) {
    FaceRigSetError(kFaceRigBadArgument);
    return;
  }
  o->textures[k] = texture;
}

void SetHairOverlayOffset(HairOverlay* o, float x, float y) {
  if (!o) return;
  o->offset[0] = x;
  o->offset[1] = y;
}

// Takes effect at the next AttachHairOverlay, the one place that computes the colours.
void SetHairOverlayColourRamp(HairOverlay* o, const std::int32_t stops[kHairRampStops][6]) {
  if (o && stops) std::memcpy(o->ramp, stops, sizeof o->ramp);
}

int AttachHairOverlay(FaceRigModel* model, HairOverlay* o) {
  if (!model || !o) return 0;
  if (!SameGrid(o) || !HairFitUsable(o)) {
    FaceRigSetError(kFaceRigBadData);
    return 0;
  }
  ComputeHairDepths(model, o);
  // The order matters: the mapping needs the measure and the colours need the mapping. Measuring
  // also sets the fit back to its defaults, so a fit set earlier has to be set again.
  MeasureFaceForOverlay(model, &o->measure);
  ComputeHairMapping(model, o);
  ComputeHairColours(o);
  Link(&model->hairOverlays, o);
  return 1;
}

int SetHairOverlayFit(FaceRigModel* model, HairOverlay* o, float p0, float p1, float p2, float p3) {
  if (!model || !o || !SameGrid(o)) return 0;
  SetFit(&o->measure, p0, p1, p2, p3);
  ComputeHairMapping(model, o);
  return 1;
}

void DetachHairOverlay(FaceRigModel* model, HairOverlay* o) {
  if (model && o) Unlink(&model->hairOverlays, o);
}

// Does not unlink: an overlay still in a model's chain has to be detached first, or the chain
// points at freed memory.
void FreeHairOverlay(HairOverlay* o) {
  if (!o) return;
  FreeBase(o);
  for (void* block : {static_cast<void*>(o->depth), static_cast<void*>(o->follow), static_cast<void*>(o->colours),
                      static_cast<void*>(o->depthMap)})
    FaceRigFree(block);
  FaceRigFree(o);
}

// ---- beards ----

BeardOverlay* CreateBeardOverlay(const char* text, std::size_t size) {
  auto* o = NewOverlay<BeardOverlay>(text, size, 1);
  if (!o) return nullptr;
  o->mesh = HostCreateGridMesh(Host(), o->columns, o->rows, 0);
  if (!o->mapX || !o->mapY || !o->mesh) {
    FreeBeardOverlay(o);
    FaceRigSetError(kFaceRigNoMemory);
    return nullptr;
  }
  return o;
}

int SetBeardOverlayMap(BeardOverlay* o, int k, std::int32_t width, std::int32_t height, const std::uint8_t* bytes,
                       float scale) {
  if (!o || k < 0 || k > 2 || width < 1 || height < 1 || !bytes) {
    FaceRigSetError(kFaceRigBadArgument);
    return 0;
  }
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  auto* copy = static_cast<std::uint8_t*>(FaceRigAlloc(size));
  float* values = Floats(GridVertices(o->columns, o->rows));
  // Both new blocks are in hand before the old ones go, so a failure leaves the former map in use.
  // The values stay zero until ComputeBeardMapping fills them, so maps are set before attaching or
  // followed by a new fit.
  if (!copy || !values) {
    FaceRigFree(copy);
    FaceRigFree(values);
    FaceRigSetError(kFaceRigNoMemory);
    return 0;
  }
  std::memcpy(copy, bytes, size);
  BeardMap& map = o->maps[k];
  FaceRigFree(map.bytes);
  FaceRigFree(map.values);
  map = {width, height, values, scale, copy};
  return 1;
}

void SetBeardOverlayTexture(BeardOverlay* o, int k, TextureBox* texture) {
  if (!o || k != 0) {
    FaceRigSetError(kFaceRigBadArgument);
    return;
  }
  o->texture = texture;
}

int AttachBeardOverlay(FaceRigModel* model, BeardOverlay* o) {
  if (!model || !o) return 0;
  OverlayFaceMeasure measure;
  MeasureFaceForOverlay(model, &measure);
  // BeardFitUsable reads the measure in the overlay, so the new one is put in for the test and the
  // old one put back on refusal.
  const OverlayFaceMeasure old = o->measure;
  o->measure = measure;
  if (!SameGrid(o) || !BeardFitUsable(o)) {
    o->measure = old;
    FaceRigSetError(kFaceRigBadData);
    return 0;
  }
  ComputeBeardMapping(o);
  Link(&model->beardOverlays, o);
  return 1;
}

int SetBeardOverlayFit(FaceRigModel* model, BeardOverlay* o, float p0, float p1, float p2, float p3) {
  if (!model || !o || !SameGrid(o)) return 0;
  // A refused fit leaves both the measure and the maps as they were, so the beard goes on drawing
  // as before.
  const OverlayFaceMeasure old = o->measure;
  SetFit(&o->measure, p0, p1, p2, p3);
  if (!BeardFitUsable(o)) {
    o->measure = old;
    FaceRigSetError(kFaceRigBadData);
    return 0;
  }
  ComputeBeardMapping(o);
  return 1;
}

void DetachBeardOverlay(FaceRigModel* model, BeardOverlay* o) {
  if (model && o) Unlink(&model->beardOverlays, o);
}

void FreeBeardOverlay(BeardOverlay* o) {
  if (!o) return;
  FreeBase(o);
  for (BeardMap& map : o->maps) {
    FaceRigFree(map.bytes);
    FaceRigFree(map.values);
  }
  if (o->mesh) HostFreeMesh(Host(), o->mesh);
  FaceRigFree(o);
}

// ---- the draw pass ----

int FaceRigHasHairOverlays(const FaceRigModel* model) { return model && model->hairOverlays ? 1 : 0; }
void DrawHairOverlays(FaceRigModel* model) {
  if (model) DrawOverlayChain(model, model->hairOverlays);
}
void DrawBeardOverlays(FaceRigModel* model) {
  if (model) DrawOverlayChain(model, model->beardOverlays);
}

void DrawOverlay(FaceRigModel* model, FaceOverlay* o) {
  if (!model || !o) return;
  // The kind set by NewOverlay decides the cast, so it must agree with the type the overlay was
  // made as.
  if (o->kind == 0)
    DrawHair(model, static_cast<HairOverlay*>(o));
  else
    DrawBeard(model, static_cast<BeardOverlay*>(o));
}
