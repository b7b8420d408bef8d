/*
 * Draws points from the emission shapes with seeded generators and compares them with worked
 * values for seed 0 or with the geometric bounds of each shape. The samplers advance the FxRandom
 * they are given, so adding, removing or reordering calls changes every later sample of a test;
 * only the ordered vertex sampler takes an index instead. The birth handlers sit on top of the
 * samplers and store position and direction in an FxBirthContext. Model tests first serialise a
 * small mesh, since the model samplers read the raw bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effect/fx_model.h"
#include "effect/machinery/fx_record.h"
#include "effect/machinery/fx_shapes.h"
#include "lib/fx_writer.h"

namespace {

FxRandom Seeded(std::uint32_t v) {
  FxRandom r;
  r.Seed(v);
  return r;
}

// Gives the radius of p relative to an ellipsoid with half-axes s: 1 on the surface, less inside.
// For s = (1, 2, 3) the point (0, 2, 0) gives 1. No component of s may be zero.
float Ellipsoid(const FxVec3& p, const FxVec3& s) {
  return std::sqrt((p.x / s.x) * (p.x / s.x) + (p.y / s.y) * (p.y / s.y) + (p.z / s.z) * (p.z / s.z));
}

TEST(FxShapes, FirstSamplesOfSeedZero) {
  // Draws of seed 0: 0.69207156, 0.69207025, 0.73505735.
  FxRandom r = Seeded(0);
  // The distance from the centre is the cube root of a draw, which spreads points evenly through
  // the volume: cbrt(0.69207) = 0.8845, the length of the vector expected here.
  const FxVec3 p = FxShapeSphere(0.0f, {1, 1, 1}, &r);
  EXPECT_NEAR(p.x, -0.72955231f, 1e-5f);
  EXPECT_NEAR(p.y, -0.41583481f, 1e-5f);
  EXPECT_NEAR(p.z, -0.27792828f, 1e-5f);
  // Seeding again gives the box the same three draws. Each coordinate is size * (2 * draw - 1), so
  // z = 3 * (2 * 0.69207156 - 1) = 1.152429.
  r = Seeded(0);
  const FxVec3 b = FxShapeBox(0.0f, {1, 2, 3}, &r);  // z takes the first draw, x the third
  EXPECT_NEAR(b.x, 0.47011471f, 1e-5f);
  EXPECT_NEAR(b.y, 0.76828098f, 1e-5f);
  EXPECT_NEAR(b.z, 1.15242934f, 1e-5f);
}

TEST(FxShapes, VolumeSamplesStayInsideTheirBounds) {
  FxRandom r = Seeded(12345);
  const FxVec3 size{1, 2, 3};
  for (int i = 0; i < 500; ++i) {
    const float full = Ellipsoid(FxShapeSphere(0.0f, size, &r), size);
    ASSERT_LE(full, 1.0001f);
    ASSERT_NEAR(Ellipsoid(FxShapeSphere(1.0f, size, &r), size), 1.0f, 1e-4f) << "a = 1: on the surface";
    const float shell = Ellipsoid(FxShapeSphere(1.5f, size, &r), size);  // t in [0.5, 1]
    // The radius is the cube root of t, so t = 0.5 puts the inner edge of the shell at about 0.794
    // and not at 0.5.
    ASSERT_GE(shell, std::cbrt(0.5f) - 1e-4f);
    ASSERT_LE(shell, 1.0001f);
    // Ratios of 2 and more stop at 2: never NaN, never outside.
    const float wide = Ellipsoid(FxShapeSphere(7.0f, size, &r), size);
    ASSERT_TRUE(std::isfinite(wide));
    ASSERT_LE(wide, 1.0001f);
    const FxVec3 sector = FxShapeSphereSector(0.0f, {1, 1, 1}, 30, 30, 0, 270, &r);
    // The azimuth is measured from +z towards +x, hence atan2(x, z). In the next check y over the
    // radius is the cosine of the angle from +y, and the floor of 1e-6 avoids a division by zero
    // at the centre.
    ASSERT_NEAR(std::atan2(sector.x, sector.z), 30 * 0.017453292f, 1e-4f) << "b = c fixes the azimuth";
    ASSERT_GE(sector.y / std::max(Ellipsoid(sector, {1, 1, 1}), 1e-6f), -0.5f - 1e-4f) << "polar limit 270 / 2";
    const FxVec3 disc = FxShapeDisc(0.0f, {2, 0, 2}, &r);
    ASSERT_EQ(disc.y, 0.0f);
    ASSERT_LE(std::hypot(disc.x, disc.z), 2.0001f);
    const FxVec3 cyl = FxShapeCylinder(0.5f, {1, 4, 1}, 0, 90, &r);
    ASSERT_GE(std::hypot(cyl.x, cyl.z), 0.5f - 1e-4f);
    ASSERT_GE(cyl.x, -1e-5f);
    ASSERT_GE(cyl.z, -1e-5f);
    // The cylinder's size.y is its full height, so 4 allows y from -2 to 2. The box below treats
    // its size as half extents instead.
    ASSERT_LE(std::fabs(cyl.y), 2.0f);
    const FxVec3 box = FxShapeBox(0.0f, size, &r);
    ASSERT_LE(std::fabs(box.x), 1.0f);
    ASSERT_LE(std::fabs(box.y), 2.0f);
    ASSERT_LE(std::fabs(box.z), 3.0f);
    // Hollow box: one axis lies between half and all of its extent.
    const FxVec3 hollow = FxShapeBox(0.5f, size, &r);
    const float rel[3] = {std::fabs(hollow.x) / 1, std::fabs(hollow.y) / 2, std::fabs(hollow.z) / 3};
    ASSERT_TRUE(rel[0] >= 0.4999f || rel[1] >= 0.4999f || rel[2] >= 0.4999f);
    for (float v : rel) ASSERT_LE(v, 1.0001f);
  }
}

TEST(FxShapes, BirthHandlersWriteDirectionsOnlyWithTheFlag) {
  FxRandom r = Seeded(3);
  FxBirthContext c{};
  c.random = &r;
  FxShapeParams p{};
  p.size = {2, 2, 2};
  p.direction = 1;
  FxEmitFromSphere(&c, p);
  const FxVec3 point = FxV(c.emission_position), dir = FxV(c.emission_direction);
  EXPECT_NEAR(FxLength(dir), 1.0f, 1e-5f);
  EXPECT_NEAR(FxDot(FxNormalise(point), dir), 1.0f, 1e-5f);
  // The sphere call left a unit vector in the direction, which cannot hold two components of 1.
  // Reading ones afterwards shows that the box handler itself stores them when the flag is 0.
  p.direction = 0;
  FxEmitFromBox(&c, p);
  EXPECT_EQ(c.emission_direction[0], 1.0f);
  EXPECT_EQ(c.emission_direction[2], 1.0f);
  // The box direction is a rotated axis: angles (0, 0, 90) turn x onto y.
  p.direction = 1;
  p.angles = {0, 0, 90};
  FxEmitFromBox(&c, p);
  EXPECT_NEAR(FxLength(FxV(c.emission_direction)), 1.0f, 1e-5f);
  const FxVec3 d = FxV(c.emission_direction);
  // A turn by 90 degrees maps axes onto axes, so whichever face direction was drawn, exactly one
  // component has a magnitude near 1.
  const int axes = (std::fabs(d.x) > 0.99f) + (std::fabs(d.y) > 0.99f) + (std::fabs(d.z) > 0.99f);
  EXPECT_EQ(axes, 1);
}

// Lays the vertices along x from x0 in steps of 1 and adds no indices, so the mesh has no
// triangles until a test sets them. The normals have length 2 to show that the samplers normalise.
fx_tools::ModelMesh Mesh(std::uint32_t vertices, float x0) {
  fx_tools::ModelMesh m;
  for (std::uint32_t v = 0; v < vertices; ++v) {
    m.positions.push_back({x0 + float(v), 0, 0});
    m.normals.push_back({0, 0, 2});
  }
  return m;
}

TEST(FxShapes, ModelSamplersOnSixteenAndThirtyTwoBitMeshes) {
  fx_tools::Model model;
  model.meshes.push_back(Mesh(3, 0));
  model.meshes[0].positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  model.meshes[0].indices = {0, 1, 2};
  model.meshes.push_back(Mesh(4, 10));
  model.meshes[1].positions = {{10, 0, 0}, {11, 0, 0}, {11, 1, 0}, {10, 1, 0}};
  model.meshes[1].indices = {0, 1, 2, 0, 2, 3};
  const Bytes bytes = fx_tools::WriteModelData(model);
  ASSERT_TRUE(FxCheckModelData(bytes.data(), bytes.size(), "fixture"));
  FxRandom r = Seeded(9);
  for (int i = 0; i < 200; ++i) {
    FxVec3 p, n;
    ASSERT_TRUE(FxShapeModelSurface(&p, &n, bytes.data(), {2, 2, 2}, &r));
    // The scale of 2 turns the triangle into x + y <= 2 and moves the square from x 10..11 to
    // 20..22, so the two regions cannot be confused.
    const bool first = p.x >= -1e-4f && p.y >= -1e-4f && p.x + p.y <= 2.0001f;
    const bool second = p.x >= 19.999f && p.x <= 22.0001f && p.y >= -1e-4f && p.y <= 2.0001f;
    ASSERT_TRUE(first || second) << p.x << " " << p.y;
    ASSERT_NEAR(n.z, 1.0f, 1e-5f) << "normals come back normalised";
    ASSERT_TRUE(FxShapeModelVertex(&p, &n, bytes.data(), {1, 1, 1}, &r));
  }
  // Ordered vertices walk mesh by mesh and start again after all seven.
  const float want_x[] = {0, 1, 0, 10, 11, 11, 10, 0};
  for (std::uint32_t i = 0; i < 8; ++i) {
    FxVec3 p, n;
    ASSERT_TRUE(FxShapeModelVertexOrdered(&p, &n, bytes.data(), {1, 1, 1}, i));
    EXPECT_EQ(p.x, want_x[i]) << i;
  }

  // More than 65535 vertices: 32-bit indices, sampled as such.
  fx_tools::Model big;
  big.meshes.push_back(Mesh(70000, 0));
  // The triangle is lifted to z = 5 while the other vertices stay at z = 0. Were an index cut to
  // 16 bits, 69997 would become 4461 and the z check below would fail.
  big.meshes[0].positions[69998] = {100, 0, 5};
  big.meshes[0].positions[69999] = {101, 0, 5};
  big.meshes[0].positions[69997] = {100, 1, 5};
  big.meshes[0].indices = {69997, 69998, 69999};
  const Bytes wide = fx_tools::WriteModelData(big);
  ASSERT_TRUE(FxCheckModelData(wide.data(), wide.size(), "wide"));
  ASSERT_EQ(FxModelMeshIndexSize(wide.data(), 0), 4u);
  std::uint32_t tri[3];
  ASSERT_TRUE(FxPickModelTriangle(tri, wide.data(), 0, &r));
  EXPECT_EQ(tri[0], 69997u);
  EXPECT_EQ(tri[2], 69999u);
  FxVec3 p, n;
  ASSERT_TRUE(FxShapeModelSurface(&p, &n, wide.data(), {1, 1, 1}, &r));
  EXPECT_NEAR(p.z, 5.0f, 1e-4f);
  EXPECT_GE(p.x, 99.999f);
}

TEST(FxShapes, ModelsWithoutAnythingToSampleEmitFromTheOrigin) {
  const Bytes empty = fx_tools::WriteModelData(fx_tools::Model{});
  fx_tools::Model points;
  points.meshes.push_back(Mesh(3, 4));  // vertices, no triangles
  const Bytes no_triangles = fx_tools::WriteModelData(points);
  fx_tools::Model nothing;
  nothing.meshes.push_back(fx_tools::ModelMesh{});
  const Bytes no_vertices = fx_tools::WriteModelData(nothing);
  FxRandom r = Seeded(4);
  FxVec3 p{9, 9, 9}, n{9, 9, 9};
  EXPECT_FALSE(FxShapeModelSurface(&p, &n, nullptr, {1, 1, 1}, &r));
  EXPECT_FALSE(FxShapeModelSurface(&p, &n, empty.data(), {1, 1, 1}, &r));
  EXPECT_FALSE(FxShapeModelVertex(&p, &n, empty.data(), {1, 1, 1}, &r));
  EXPECT_FALSE(FxShapeModelVertexOrdered(&p, &n, empty.data(), {1, 1, 1}, 5));
  EXPECT_FALSE(FxShapeModelSurface(&p, &n, no_triangles.data(), {1, 1, 1}, &r));
  // The vertex sampler needs no triangles, so it succeeds on the mesh that the surface sampler has
  // just refused.
  EXPECT_TRUE(FxShapeModelVertex(&p, &n, no_triangles.data(), {1, 1, 1}, &r));
  EXPECT_FALSE(FxShapeModelVertex(&p, &n, no_vertices.data(), {1, 1, 1}, &r));
  // The ordered index wraps by the vertex count, so a count of zero has to be caught before any
  // remainder is taken.
  EXPECT_FALSE(FxShapeModelVertexOrdered(&p, &n, no_vertices.data(), {1, 1, 1}, 5));

  FxBirthContext c{};
  c.random = &r;
  // The direction flag is set below, yet the ones must still be there at the end: with nothing to
  // sample, no normal may reach the direction.
  c.emission_direction[0] = c.emission_direction[1] = c.emission_direction[2] = 1.0f;
  c.model = empty.data();
  FxShapeParams params{};
  params.model_scale = {1, 1, 1};
  params.direction = 1;
  FxEmitFromModelSurface(&c, params);
  FxEmitFromModelVertexOrdered(&c, params);
  EXPECT_EQ(c.emission_position[0], 0.0f);
  EXPECT_EQ(c.emission_direction[1], 1.0f);
}

}  // namespace
