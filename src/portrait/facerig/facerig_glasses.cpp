// Glasses: their data and lens outline texts, the fit to a model's eyes, the
// layout of their meshes and their draw after all layers.
#include "portrait/facerig/facerig_glasses.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "portrait/facerig/facerig_draw.h"
#include "portrait/portrait_host.h"

namespace {

FaceRenderHost* Host() { return FaceRigGetHost(); }
float SinDeg(float degrees) { return degrees == 0.0f ? 0.0f : std::sin(degrees * kFacePi / 180.0f); }
float CosDeg(float degrees) { return std::cos(degrees * kFacePi / 180.0f); }

// Added to the frame's depth by column: the ends lie at -0.65 against 0.15 in the middle, and each
// lower value is 0.2 less than the upper one.
constexpr float kFrameUpperDepth[8] = {-0.65f, 0.05f, 0.1f, 0.15f, 0.15f, 0.1f, 0.05f, -0.65f};
constexpr float kFrameLowerDepth[8] = {-0.85f, -0.15f, -0.1f, -0.05f, -0.05f, -0.1f, -0.15f, -0.85f};

// The twelve outline points of a lens in strip order: lens 0 upper edge left
// to right then lower edge back, lens 1 the mirror.
FacePoint StripPoint(const GlassesModel* g, int lens, int k) {
  // The mesh wants six upper vertices and then six lower ones in the same direction. For lens 0,
  // vertex 6 is point 11, below point 0; for lens 1, vertex 0 is point 5, above point 6.
  const FacePoint* p = g->lists[lens].points;
  if (lens == 0) return k < 6 ? p[k] : p[17 - k];
  return k < 6 ? p[5 - k] : p[k];
}

FacePoint LensCentre(const GlassesModel* g, int lens) {
  const FacePoint* p = g->lists[lens].points;
  return {(p[0].x + p[5].x) * 0.5f, (p[2].y + p[3].y + p[8].y + p[9].y) * 0.25f};
}

void Transform(const float m[16], const float in[3], float out[3]) {
  for (int j = 0; j < 3; ++j) out[j] = in[0] * m[j] + in[1] * m[4 + j] + in[2] * m[8 + j] + m[12 + j];
}

// The face depth at a portrait point: the face depth map's texel there, or the
// deformed grid's depth without a map.
float FaceDepthAt(const FaceRigModel* m, float X, float Y) {
  const GreyMap* map = m->baseMaps[0];
  // The grid is sampled in picture units, so portrait -2 becomes 0 and 2 becomes 1.
  if (!map || !map->bytes || map->width < 1 || map->height < 1)
    return SampleFaceDepth(m, (X + 2.0f) / 4.0f, (Y + 2.0f) / 4.0f);
  const float fx = (0.25f * X + 0.5f) * static_cast<float>(map->width - 1);
  const float fy = (0.25f * Y + 0.5f) * static_cast<float>(map->height - 1);
  // Casting NaN or infinity to int is undefined, so those become 0 first; the clamp keeps points
  // outside the portrait on the map's border.
  const int cx = std::clamp(static_cast<int>(std::isfinite(fx) ? fx : 0.0f), 0, map->width - 1);
  const int cy = std::clamp(static_cast<int>(std::isfinite(fy) ? fy : 0.0f), 0, map->height - 1);
  const std::uint8_t texel =
      map->bytes[static_cast<std::size_t>(cy) * static_cast<std::size_t>(map->width) + static_cast<std::size_t>(cx)];
  // Texel 0 gives -depthRange and 255 gives +depthRange.
  return m->depthRange * (2.0f * static_cast<float>(texel) / 255.0f - 1.0f);
}

void Layout(GlassesModel* g, FaceRigModel* m, const float* params, float scale, float roll, const float anchor[2]) {
  g->scale = scale;
  g->angles[0] = params ? params[1] : 0.0f;
  g->angles[1] = params ? params[2] : 0.0f;
  g->angles[2] = roll + (params ? params[3] : 0.0f);
  const FacePoint e0 = GlassesContourCentre(m->rig.lists[1]), e1 = GlassesContourCentre(m->rig.lists[2]);
  g->facePoint[0] = 4.0f * (e0.x + e1.x) * 0.5f - 2.0f;
  g->facePoint[1] = 4.0f * (e0.y + e1.y) * 0.5f - 2.0f;
  g->anchor[0] = 4.0f * anchor[0] - 2.0f;
  g->anchor[1] = 4.0f * anchor[1] - 2.0f;
  // Turning about the anchor and then moving by the difference brings the anchor onto the point
  // between the eyes. DrawGlasses rebuilds this from the stored values, so the two places must
  // change together.
  const float pivot[3] = {g->anchor[0], g->anchor[1], 0.0f};
  const float move[3] = {g->facePoint[0] - g->anchor[0], g->facePoint[1] - g->anchor[1], 0.0f};
  float G[16];
  FaceTransformMatrix(pivot, g->angles, move, kFaceZShift, G);

  // Outline units become portrait units through K: 0 goes to -K, 0.5 to 0 and 1 to K. FitGlasses
  // scales its anchor about 0.5 likewise, so both stay aligned.
  const float s = scale, K = 2.0f * s, D = 0.64f * m->depthRange;
  float xyz[3 * 17 * 9];
  for (int i = 0; i <= 8; ++i)
    for (int j = 0; j <= 16; ++j) {
      const float local[3] = {4.0f * s * static_cast<float>(j) / 16.0f - 2.0f * s,
                              s - 2.0f * s * static_cast<float>(i) / 8.0f, D};
      float* p = xyz + 3 * (i * 17 + j);
      // Only the surface is stored with the transform applied, because its depth is looked up at
      // the final portrait position. Strips, bands and frame stay in local coordinates and are
      // transformed at the draw.
      Transform(G, local, p);
      // Follows the face, but never beyond D.
      p[2] = std::min(FaceDepthAt(m, p[0], p[1]), D);
    }
  HostSetMeshPositions(Host(), g->surface, xyz);
  for (int lens = 0; lens < 2; ++lens) {
    for (int k = 0; k < 12; ++k) {
      const FacePoint p = StripPoint(g, lens, k);
      xyz[3 * k] = 2.0f * K * p.x - K;
      xyz[3 * k + 1] = 2.0f * K * p.y - K;
      xyz[3 * k + 2] = D;
    }
    HostSetMeshPositions(Host(), g->strips[lens], xyz);
    for (int j = 0; j <= 16; ++j)
      for (int row = 0; row < 2; ++row) {
        // An outline entry is one x and two y values, so the two band rows share their x.
        const float* o = g->outline[lens][j];
        float* p = xyz + 3 * (row * 17 + j);
        p[0] = 2.0f * K * o[0] - K;
        p[1] = 2.0f * K * o[1 + row] - K;
        p[2] = D;
      }
    HostSetMeshPositions(Host(), g->bands[lens], xyz);
  }
  for (int i = 0; i < 8; ++i)
    for (int row = 0; row < 2; ++row) {
      float* p = xyz + 3 * (row * 8 + i);
      p[0] = 2.0f * K * g->lists[2].points[i].x - K;
      p[1] = row == 0 ? s : -s;
      p[2] = D + (row == 0 ? kFrameUpperDepth[i] : kFrameLowerDepth[i]);
    }
  HostSetMeshPositions(Host(), g->frame, xyz);
}

void Draw(HostMesh* mesh, TextureBox* texture, const float tint[4]) {
  HostSetTexture(Host(), texture);
  HostSetMeshTint(Host(), mesh, tint);
  HostDrawMesh(Host(), mesh);
}

void DrawLensSide(GlassesModel* g, int lens, const float head[3]) {
  const FacePoint c = LensCentre(g, lens);
  const float cr = CosDeg(head[2]), sr = SinDeg(head[2]);
  const float syaw = SinDeg(head[1]), spitch = SinDeg(head[0]);
  const float white[4] = {1, 1, 1, 1};
  float uv[2 * 34];
  for (int k = 0; k < 12; ++k) {
    const FacePoint p = StripPoint(g, lens, k);
    // Measured from the lens centre and turned by the head's roll. With a level head the centre
    // reads 0.5, 0.5; a yaw of 30 degrees moves u by -0.25, and that much pitch moves v by 0.25.
    const float dx = p.x - c.x, dy = p.y - c.y;
    uv[2 * k] = 4.0f * (dx * cr + dy * sr) + 0.5f - 0.5f * syaw;
    uv[2 * k + 1] = 3.0f * (dy * cr - dx * sr) + 0.5f + 0.5f * spitch;
  }
  HostSetMeshUVs(Host(), g->strips[lens], uv);
  Draw(g->strips[lens], g->textures[0], white);
  // The bands get their shape from the outlines, so without them only the strip is drawn.
  if (g->outlineCount == 0) return;
  if (g->textures[3] && g->reflection > 0.0f) {
    for (int j = 0; j <= 16; ++j) {
      // bend is 1 at the band's ends and 0 in its middle, so S runs from 2.5 to 2 and back. The
      // head shifts this layer three times as far as the strip.
      const float bend = 1.0f - SinDeg(180.0f * static_cast<float>(j) / 16.0f);
      const float S = 2.0f + 0.5f * bend * bend;
      for (int row = 0; row < 2; ++row) {
        const float* o = g->outline[lens][j];
        const float dx = o[0] - c.x, dy = o[1 + row] - c.y;
        const int k = row * 17 + j;
        uv[2 * k] = 0.5f + S * (dx * cr + dy * sr) - 1.5f * syaw;
        uv[2 * k + 1] = 0.5f + 2.0f * (dy * cr - dx * sr) + 1.5f * spitch;
      }
    }
    HostSetMeshUVs(Host(), g->bands[lens], uv);
    const float tint[4] = {1, 1, 1, g->reflection};
    Draw(g->bands[lens], g->textures[3], tint);
  }
  // These coordinates leave out the head angles, so the tint stays fixed to the lens.
  if (g->textures[4] && g->tint[3] > 0.0f) {
    for (int j = 0; j <= 16; ++j)
      for (int row = 0; row < 2; ++row) {
        const float* o = g->outline[lens][j];
        const int k = row * 17 + j;
        uv[2 * k] = 0.5f + 3.0f * (o[0] - c.x);
        uv[2 * k + 1] = 0.5f + 3.0f * (o[1 + row] - c.y);
      }
    HostSetMeshUVs(Host(), g->bands[lens], uv);
    Draw(g->bands[lens], g->textures[4], g->tint);
  }
}

// One line of a text of `size` bytes from `*at`; false at the end or for a
// last line without its line feed.
bool NextLine(const char* text, std::size_t size, std::size_t* at, std::string* line) {
  const std::size_t start = *at;
  std::size_t end = start;
  while (end < size && text[end] != '\n' && text[end] != '\0') ++end;
  // A zero byte ends the text even before size. The position isn't advanced, so further calls fail
  // too.
  if (end >= size || text[end] != '\n') return false;
  line->assign(text + start, end - start);
  *at = end + 1;
  return true;
}

}  // namespace

// The height weights add up to 1: points 1 and 2 at 0.40 with points 4 and 5 at 0.44 give 0.416.
FacePoint GlassesContourCentre(const FacePointList& e) {
  const FacePoint* p = e.points;
  return {(p[0].x + p[3].x) * 0.5f, 0.3f * (p[1].y + p[2].y) + 0.2f * (p[4].y + p[5].y)};
}

GlassesModel* CreateGlasses(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (!bytes || size < kGlassesDataSize || std::memcmp(bytes, "SLGM", 4) != 0) {
    FaceRigSetError(kFaceRigBadData);
    return nullptr;
  }
  // Zeroed, so meshes not yet made are null and FreeGlasses can take back a half-built set.
  auto* g = static_cast<GlassesModel*>(FaceRigAllocZeroed(1, sizeof(GlassesModel)));
  if (!g) {
    FaceRigSetError(kFaceRigNoMemory);
    return nullptr;
  }
  for (int k = 0; k < 3; ++k) std::memcpy(&g->lists[k], bytes + kGlassesListOffsets[k], sizeof(FacePointList));
  // The arguments count cells: 16 by 8 makes the 17 by 9 vertices that the loops index.
  g->surface = HostCreateGridMesh(Host(), 16, 8, 0);
  g->frame = HostCreateGridMesh(Host(), 7, 1, 0);
  bool ok = g->surface && g->frame;
  for (int lens = 0; lens < 2; ++lens) {
    g->strips[lens] = HostCreateGridMesh(Host(), 5, 1, 0);
    g->bands[lens] = HostCreateGridMesh(Host(), 16, 1, 0);
    ok = ok && g->strips[lens] && g->bands[lens];
  }
  if (!ok) {
    FreeGlasses(g);
    FaceRigSetError(kFaceRigNoMemory);
    return nullptr;
  }
  float uv[2 * 17 * 9];
  for (int i = 0; i <= 8; ++i)
    for (int j = 0; j <= 16; ++j) {
      uv[2 * (i * 17 + j)] = static_cast<float>(j) / 16.0f;
      uv[2 * (i * 17 + j) + 1] = 1.0f - static_cast<float>(i) / 8.0f;
    }
  HostSetMeshUVs(Host(), g->surface, uv);
  for (int i = 0; i < 8; ++i)
    for (int row = 0; row < 2; ++row) {
      // The same x values place the columns in Layout, so the texture isn't stretched, whatever
      // their spacing.
      uv[2 * (row * 8 + i)] = g->lists[2].points[i].x;
      uv[2 * (row * 8 + i) + 1] = row == 0 ? 1.0f : 0.0f;
    }
  HostSetMeshUVs(Host(), g->frame, uv);
  return g;
}

// Textures are not released, and a model keeps its pointer, so detach with a null AttachGlasses
// first.
void FreeGlasses(GlassesModel* g) {
  if (!g) return;
  for (HostMesh* mesh : {g->surface, g->frame, g->strips[0], g->strips[1], g->bands[0], g->bands[1]})
    if (mesh) HostFreeMesh(Host(), mesh);
  FaceRigFree(g);
}

int ReadLensOutlines(GlassesModel* g, const char* text, std::size_t size) {
  if (!g || !text) return 0;
  std::size_t at = 0;
  std::string line;
  int n = 0;
  if (!NextLine(text, size, &at, &line) || std::sscanf(line.c_str(), "%d", &n) != 1 || n != kLensOutlinePoints) {
    FaceRigSetError(kFaceRigBadData);
    return 0;
  }
  // Points for which the text has no line stay zero.
  std::memset(g->outline, 0, sizeof g->outline);
  for (int lens = 0; lens < 2; ++lens)
    for (int i = 0; i <= n; ++i) {
      if (!NextLine(text, size, &at, &line)) break;
      float v[3] = {0, 0, 0};
      std::sscanf(line.c_str(), "%f %f %f", &v[0], &v[1], &v[2]);
      // The first set runs backwards: its first line is point n.
      float* p = g->outline[lens][lens == 0 ? n - i : i];
      std::copy(v, v + 3, p);
    }
  // Layout copies the outlines into the band meshes, so they must be read before AttachGlasses, or
  // the glasses attached again.
  g->outlineCount = n;
  return n;
}

void SetGlassesTexture(GlassesModel* g, int k, TextureBox* texture) {
  if (!g || k < 0 || k > 3) {
    FaceRigSetError(kFaceRigBadArgument);
    return;
  }
  g->textures[k] = texture;
}

void SetGlassesBandTexture(GlassesModel* g, int k, TextureBox* texture) {
  if (!g || k < 0 || k > 1) {
    FaceRigSetError(kFaceRigBadArgument);
    return;
  }
  // Band texture 0 shares its place with texture 3 of SetGlassesTexture; the later call wins.
  g->textures[3 + k] = texture;
}

void SetGlassesTint(GlassesModel* g, float r, float gr, float b, float a) {
  if (!g) return;
  g->tint[0] = r;
  g->tint[1] = gr;
  g->tint[2] = b;
  g->tint[3] = a;
}

void SetGlassesReflection(GlassesModel* g, float alpha) {
  if (g) g->reflection = alpha;
}

bool FitGlasses(const GlassesModel* g, const FaceRigModel* m, float k, float* scale, float* roll, float anchor[2]) {
  const FacePoint p2 = g->lists[2].points[2], p5 = g->lists[2].points[5];
  // A is the frame's reference distance and B the eyes'; 0.4 and 0.2 with k at 1 give a scale of
  // 0.5.
  const float A = std::hypot(p5.x - p2.x, p5.y - p2.y);
  const FacePoint e0 = GlassesContourCentre(m->rig.lists[1]), e1 = GlassesContourCentre(m->rig.lists[2]);
  const float B = std::hypot(e0.x - e1.x, e0.y - e1.y);
  // A zero distance has no scale and no direction.
  if (!(A > 0.0f) || !(B > 0.0f)) return false;
  // Unlike atan2, atan of the slope ignores which end comes first, so the opposite order of the
  // two differences doesn't matter. A vertical line divides by zero and gives 90 degrees either
  // way.
  const float ag = std::atan((p5.y - p2.y) / (p5.x - p2.x));
  const float af = std::atan((e0.y - e1.y) / (e0.x - e1.x));
  *scale = k * B / A;
  *roll = (ag - af) * 180.0f / kFacePi;
  anchor[0] = ((p2.x + p5.x) * 0.5f - 0.5f) * *scale + 0.5f;
  anchor[1] = ((p2.y + p5.y) * 0.5f - 0.5f) * *scale + 0.5f;
  return true;
}

int AttachGlasses(FaceRigModel* m, GlassesModel* g, const float* params) {
  if (!m) return 0;
  if (!g) {
    m->glasses = nullptr;
    return 1;
  }
  float scale = 0, roll = 0, anchor[2];
  // A failed fit leaves the glasses attached before in place.
  if (!FitGlasses(g, m, params ? params[0] : 1.0f, &scale, &roll, anchor)) {
    FaceRigSetError(kFaceRigBadData);
    return 0;
  }
  // Uses the eyes and depth as they are now; after a change to either, attach again.
  Layout(g, m, params, scale, roll, anchor);
  m->glasses = g;
  return 1;
}

GlassesModel* GetGlasses(const FaceRigModel* m) { return m ? m->glasses : nullptr; }

void DrawGlassesLens(GlassesModel* g) {
  const float white[4] = {1, 1, 1, 1};
  if (g) Draw(g->surface, g->textures[2], white);
}

void DrawGlassesFrame(GlassesModel* g) {
  const float white[4] = {1, 1, 1, 1};
  if (g) Draw(g->frame, g->textures[1], white);
}

void DrawGlasses(GlassesModel* g, FaceRigModel* m) {
  if (!g || !m) return;
  // The surface already holds the glasses' pose, so it is drawn before that transform is
  // multiplied in, or it would get it twice.
  ApplyFaceMatrix();
  DrawGlassesLens(g);
  float saved[16];
  GetFaceMatrix(saved);
  const float pivot[3] = {g->anchor[0], g->anchor[1], 0.0f};
  const float move[3] = {g->facePoint[0] - g->anchor[0], g->facePoint[1] - g->anchor[1], 0.0f};
  MulFaceTransform(pivot, g->angles, move);
  ApplyFaceMatrix();
  for (int lens = 0; lens < 2; ++lens) DrawLensSide(g, lens, m->anim.headAngles);
  DrawGlassesFrame(g);
  // Later draws would otherwise turn with the glasses.
  SetFaceMatrix(saved);
  ApplyFaceMatrix();
}

int FaceRigHasGlasses(const FaceRigModel* m) { return m && m->glasses ? 1 : 0; }
void DrawFaceGlasses(FaceRigModel* m) {
  if (m) DrawGlasses(m->glasses, m);
}
