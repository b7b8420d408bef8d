/*
 * Samples points in simple volumes or on model meshes and turns them into an element's emission
 * position and direction. The FxShape samplers return local points, and the FxEmit handlers add
 * rotation where the shape has angles, then write the birth context. Except for the ordered vertex
 * sampler, they draw from the FxRandom they are given, so the number and order of draws decide
 * what a seed produces. FxInitTranslateFromEmitter reads the position back, so it has to run after
 * an emit handler.
 */
#include "effect/machinery/fx_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effect/fx_model.h"
#include "effect/machinery/fx_record.h"

namespace {

constexpr float kTwoPi = 6.2831855f;

// Radial factor of sphere, sector, disc and cylinder. A ratio of 2 or more
// would make it negative (and the sphere's cube root NaN), so it stops at 2.
float Radial(float a, FxRandom* r) {
  const float u = r->Float();
  // Below 1 the factor spans a to 1: a = 0.25 with u = 0.5 gives 0.625. From 1 up it falls from 1
  // towards 2 - a: a = 1.5 with u = 0.5 gives 0.75.
  if (a < 1.0f) return u * (1.0f - a) + a;
  a = std::min(a, 2.0f);
  return u * (1.0f - a) + 1.0f;
}

// Volume grows with the cube of the radius, so the root spreads points evenly through a ball. The
// inner ratio is therefore a share of volume: 0.125 leaves a hollow of half the radius.
float CubeRoot(float t) { return static_cast<float>(std::pow(static_cast<double>(t), 0.3333333432674408)); }

FxVec3 SpherePoint(float azimuth, float w, float k, const FxVec3& size) {
  // w is the height on the unit sphere and s the ring radius at that height. The floor keeps the
  // root real when sector limits push w past 1 or -1.
  const float s = std::sqrt(std::max(1.0f - w * w, 1e-6f));
  return {std::sin(azimuth) * s * k * size.x, w * k * size.y, std::cos(azimuth) * s * k * size.z};
}

// Disc and cylinder share the local point from an angle.
FxVec3 RingPoint(float angle, float t, float h, const FxVec3& size) {
  // h runs from -0.5 to 0.5, so size.y is a full height while size.x and size.z are radii. Angle 0
  // points along +x here, but along +z in SpherePoint.
  return {size.x * t * std::cos(angle), size.y * h, size.z * t * std::sin(angle)};
}

std::uint32_t ReadIndex(const void* indices, std::uint32_t width, std::uint32_t i) {
  const auto* p = static_cast<const std::uint8_t*>(indices) + std::size_t(i) * width;
  // Any width other than 4 is read as 16-bit.
  if (width == 4) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Position and normal of vertex v of a mesh.
void Vertex(FxVec3* point, FxVec3* normal, const void* model, int mesh, std::uint32_t v) {
  // The position sits at the start of a vertex and the normal 16 bytes in; the stride comes from
  // the mesh.
  const auto* base = static_cast<const std::uint8_t*>(FxModelMeshVertices(model, mesh)) +
                     std::size_t(v) * FxModelMeshVertexStride(model, mesh);
  *point = FxLoadV(base);
  *normal = FxLoadV(base + 16);
}

void Direction(FxBirthContext* c, std::uint8_t flag, const FxVec3& d) {
  FxPut(c->emission_direction, flag ? d : FxVec3{1, 1, 1});
}

void Rotated(float e[9], const FxVec3& angles) { FxEulerZxy(e, angles * kFxDegToRad); }

}  // namespace

FxVec3 FxShapeSphere(float a, const FxVec3& size, FxRandom* r) {
  const float k = CubeRoot(Radial(a, r));
  const float azimuth = r->Float() * kTwoPi;
  // A uniform height gives equal areas of the sphere equal chances, which a uniform polar angle
  // would not.
  const float w = 1.0f - 2.0f * r->Float();
  return SpherePoint(azimuth, w, k, size);
}

FxVec3 FxShapeSphereSector(float a, const FxVec3& size, float b, float c, float d, float e, FxRandom* r) {
  const float k = CubeRoot(Radial(a, r));
  // The limits may come in either order.
  const float lo = std::min(b, c), hi = std::max(b, c);
  const float azimuth = (lo + r->Float() * (hi - lo)) * kFxDegToRad;
  // An upper limit above 180 is taken as a full opening and halved: 360 becomes 180, 270 becomes
  // 135.
  const float e2 = e > 180.0f ? e / 2.0f : e;
  const float lo2 = std::min(d, e2), hi2 = std::max(d, e2);
  const float h = lo2 + r->Float() * (hi2 - lo2);
  // Degrees map linearly to height, not through a cosine: 0 is the +y pole, 90 the equator, 180
  // the -y pole, and 45 gives w = 0.5.
  const float w = 1.0f - 2.0f * h / 180.0f;
  return SpherePoint(azimuth, w, k, size);
}

FxVec3 FxShapeDisc(float a, const FxVec3& size, FxRandom* r) {
  const float angle = r->Float() * kTwoPi;
  // The factor scales the radius directly, with no square root, so points lie denser towards the
  // centre.
  const float t = Radial(a, r);
  const float h = r->Float() - 0.5f;
  return RingPoint(angle, t, h, size);
}

FxVec3 FxShapeCylinder(float a, const FxVec3& size, float b, float c, FxRandom* r) {
  const float lo = std::min(b, c), hi = std::max(b, c);
  const float angle = (lo + r->Float() * (hi - lo)) * kFxDegToRad;
  const float t = Radial(a, r);
  const float h = r->Float() - 0.5f;
  return RingPoint(angle, t, h, size);
}

FxVec3 FxShapeBox(float a, const FxVec3& size, FxRandom* r) {
  const float u1 = r->Float(), u2 = r->Float(), u3 = r->Float();
  // size holds half extents, and the first draw feeds z, the last x.
  float p[3] = {u3 * 2 * size.x - size.x, u2 * 2 * size.y - size.y, u1 * 2 * size.z - size.z};
  // A shell takes two more draws and moves one random axis into the outer band. With a = 0.8, w
  // lies within about 0.2 of zero, so w = 0.1 gives 0.9 of the half extent and w = -0.1 gives
  // -0.9. The 1e-6 keeps w from collapsing to zero at a = 1, where only the negative faces would
  // be hit.
  if (a > 0.0f) {
    const float u4 = r->Float();
    const std::uint32_t r5 = r->Next();
    const float w = (2.0f * u4 - 1.0f) * ((1.0f - a) + 1e-6f);
    const std::uint32_t k = r5 % 3;
    const float half[3] = {size.x, size.y, size.z};
    p[k] = ((w > 0.0f ? a : -a) + w) * half[k];
  }
  return {p[0], p[1], p[2]};
}

bool FxPickModelTriangle(std::uint32_t out[3], const void* model, int mesh, FxRandom* r) {
  const std::uint32_t triangles = FxModelMeshIndexCount(model, mesh) / 3;
  const float* areas = FxModelMeshAreas(model, mesh);
  const FxModelMesh* entry = FxModelMeshEntry(model, mesh);
  if (!triangles || !areas || !entry) return false;
  const float x = r->Float() * entry->surface_area;
  std::uint32_t first = 0, count = triangles;
  // Lower-bound search in the running area sums: with sums 1, 3, 6 and x = 2 it ends on triangle
  // 1. Larger triangles cover a wider span of x and are picked more often.
  while (count > 0) {
    const std::uint32_t half = count >> 1;
    float area;
    std::memcpy(&area, areas + first + half, 4);
    if (x > area) {
      first += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  const std::uint32_t t = std::min(first, triangles - 1);
  const void* indices = FxModelMeshIndices(model, mesh);
  const std::uint32_t width = FxModelMeshIndexSize(model, mesh);
  for (int i = 0; i < 3; ++i) out[i] = ReadIndex(indices, width, 3 * t + i);
  return true;
}

bool FxShapeModelSurface(FxVec3* point, FxVec3* normal, const void* model, const FxVec3& scale, FxRandom* r) {
  if (!model) return false;
  const int meshes = FxModelMeshCount(model);
  if (meshes <= 0) return false;
  // Meshes are equally likely, whatever their area or vertex count.
  const int mesh = static_cast<int>(r->Next() % std::uint32_t(meshes));
  std::uint32_t tri[3];
  if (!FxPickModelTriangle(tri, model, mesh, r)) return false;
  // The weights add up to 1, which keeps the point inside the triangle. The first corner gets f,
  // half the weight on average; draws of 0.5 and 0.5 give 0.5, 0.25 and 0.25. The scale is applied
  // to the point only, not to the normal.
  const float f = r->Float();
  const float g = r->Float() * (1.0f - f);
  const float h = 1.0f - f - g;
  FxVec3 p[3], n[3];
  for (int i = 0; i < 3; ++i) Vertex(&p[i], &n[i], model, mesh, tri[i]);
  *point = FxMul(p[1] * g + p[0] * f + p[2] * h, scale);
  *normal = FxNormalise(n[1] * g + n[0] * f + n[2] * h);
  return true;
}

bool FxShapeModelVertex(FxVec3* point, FxVec3* normal, const void* model, const FxVec3& scale, FxRandom* r) {
  if (!model) return false;
  const int meshes = FxModelMeshCount(model);
  if (meshes <= 0) return false;
  const int mesh = static_cast<int>(r->Next() % std::uint32_t(meshes));
  const std::uint32_t count = FxModelMeshVertexCount(model, mesh);
  // Drawn before the count is tested, so an empty mesh still advances the generator by two steps.
  const std::uint32_t draw = r->Next();
  if (count == 0) return false;
  FxVec3 p, n;
  Vertex(&p, &n, model, mesh, draw % count);
  *point = FxMul(p, scale);
  *normal = FxNormalise(n);
  return true;
}

bool FxShapeModelVertexOrdered(FxVec3* point, FxVec3* normal, const void* model, const FxVec3& scale,
                               std::uint32_t running_index) {
  if (!model) return false;
  const int meshes = FxModelMeshCount(model);
  std::uint64_t total = 0;
  for (int m = 0; m < meshes; ++m) total += FxModelMeshVertexCount(model, m);
  if (total == 0) return false;
  // Wraps over the vertices of all meshes joined in order: with meshes of 3 and 5 vertices, index
  // 12 becomes 4, which is vertex 1 of mesh 1. Being below total, i is sure to land in a mesh.
  std::uint64_t i = running_index % total;
  int mesh = 0;
  while (i >= FxModelMeshVertexCount(model, mesh)) i -= FxModelMeshVertexCount(model, mesh++);
  FxVec3 p, n;
  Vertex(&p, &n, model, mesh, static_cast<std::uint32_t>(i));
  *point = FxMul(p, scale);
  *normal = FxNormalise(n);
  return true;
}

void FxEmitFromSphere(FxBirthContext* c, const FxShapeParams& p) {
  const FxVec3 point = FxShapeSphere(p.a, p.size, c->random);
  FxPut(c->emission_position, point);
  Direction(c, p.direction, FxNormalise(point));
}

void FxEmitFromSphereSector(FxBirthContext* c, const FxShapeParams& p) {
  const FxVec3 point = FxShapeSphereSector(p.a, p.size, p.b, p.c, p.d, p.e, c->random);
  FxPut(c->emission_position, point);
  Direction(c, p.direction, FxNormalise(point));
}

namespace {
void EmitRing(FxBirthContext* c, const FxShapeParams& p, const FxVec3& local) {
  float e[9];
  Rotated(e, p.angles);
  FxPut(c->emission_position, FxRowTimes(local, e));
  // Dropping the height makes the direction point straight out from the axis; it is then turned
  // like the point.
  Direction(c, p.direction, FxNormalise(FxRowTimes({local.x, 0.0f, local.z}, e)));
}
}  // namespace

void FxEmitFromDisc(FxBirthContext* c, const FxShapeParams& p) { EmitRing(c, p, FxShapeDisc(p.a, p.size, c->random)); }

void FxEmitFromCylinder(FxBirthContext* c, const FxShapeParams& p) {
  EmitRing(c, p, FxShapeCylinder(p.a, p.size, p.b, p.c, c->random));
}

void FxEmitFromBox(FxBirthContext* c, const FxShapeParams& p) {
  const FxVec3 local = FxShapeBox(p.a, p.size, c->random);
  float e[9];
  Rotated(e, p.angles);
  FxPut(c->emission_position, FxRowTimes(local, e));
  const float ax = std::fabs(local.x), ay = std::fabs(local.y), az = std::fabs(local.z);
  // The axis with the largest absolute coordinate names the face. Row k of e is that local axis
  // after rotation, and a coordinate of exactly zero takes the negative side.
  const int k = (ax > ay && ax > az) ? 0 : (ay > az ? 1 : 2);
  const float comp[3] = {local.x, local.y, local.z};
  FxVec3 d{e[3 * k], e[3 * k + 1], e[3 * k + 2]};
  if (!(comp[k] > 0.0f)) d = d * -1.0f;
  Direction(c, p.direction, FxNormalise(d));
}

namespace {
template <class Sample>
void EmitModel(FxBirthContext* c, const FxShapeParams& p, Sample sample) {
  FxVec3 point, normal;
  // On failure the context keeps the position and direction it already held.
  if (!c->model || !sample(&point, &normal)) return;
  FxPut(c->emission_position, point);
  Direction(c, p.direction, normal);
}
}  // namespace

void FxEmitFromModelSurface(FxBirthContext* c, const FxShapeParams& p) {
  EmitModel(c, p,
            [&](FxVec3* pt, FxVec3* n) { return FxShapeModelSurface(pt, n, c->model, p.model_scale, c->random); });
}

void FxEmitFromModelVertex(FxBirthContext* c, const FxShapeParams& p) {
  EmitModel(c, p, [&](FxVec3* pt, FxVec3* n) { return FxShapeModelVertex(pt, n, c->model, p.model_scale, c->random); });
}

void FxEmitFromModelVertexOrdered(FxBirthContext* c, const FxShapeParams& p) {
  EmitModel(c, p, [&](FxVec3* pt, FxVec3* n) {
    return FxShapeModelVertexOrdered(pt, n, c->model, p.model_scale, c->spawn_index);
  });
}

void FxInitTranslateFromEmitter(FxBirthContext* c) {
  const FxVec3 v = FxV(c->emission_position);
  FxStoreV(FxStreamAt(c->head), v);
  FxPut(c->start_translate, v);
  // Moves past the 12 bytes so the next channel writes after them.
  c->head.cursor += 12;
}
