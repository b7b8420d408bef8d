#pragma once
// The stage questions a moving character asks: whether the stage's casts and
// floor exist, the floor height under a point and the swept tests of a
// segment against the field mesh and the gimmicks. They go through one table
// so that the character's movement can be driven against a small world of
// its own (tests, benchmarks); by default the table asks the stage's field
// queries.
#include <cstdint>

#include "core/math.h"
#include "stage/collision_data.h"
#include "stage/field_collision.h"

struct CharaWorldQueries {
  // The stage's cast world exists (a stage is running).
  bool (*hasStageCasts)();
  // The stage has a floor to ask heights of.
  bool (*fieldHasGround)();
  // The field's collision meshes can be swept.
  bool (*fieldCollisionReady)();
  // The floor height under a point (gimmick floors first when asked); at or
  // below kFieldNoGroundLimit when there is none.
  float (*groundHeightAt)(const Vec4& point, int* attribute, bool withGimmicks);
  // The same for a body moving along `direction` (horizontal, unit or zero).
  float (*groundHeightAlong)(const Vec4& point, int* attribute, const Vec4& direction, bool withGimmicks);
  // A segment swept in mode 0 walls, 1 ceilings, 2 floors against the field
  // mesh or the gimmicks; `probe` is the test point the sweep is taken at.
  void (*sweepFieldMesh)(CollisionResult* out, const Vec4& from, const Vec4& to, const Vec4& probe, int mode,
                         const SweepQuery* query, std::uint32_t filter);
  void (*sweepGimmicks)(CollisionResult* out, const Vec4& from, const Vec4& to, const Vec4& probe, int mode,
                        const SweepQuery* query, std::uint32_t filter);
  // The ground material (1 to 7, 0 none) under a point: it picks the sound
  // of a ground-sound table.
  int (*groundMaterialAt)(const Vec4& point);
};

// The table in use; null restores the stage's queries.
void SetCharaWorldQueries(const CharaWorldQueries* queries);
const CharaWorldQueries& GetCharaWorldQueries();
// The stage's own queries.
const CharaWorldQueries& StageWorldQueries();
