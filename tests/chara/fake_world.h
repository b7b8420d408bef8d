#pragma once
// A small stage for the character's moves, answered through the character's
// world queries. Four lanes run along +x, each 1000 wide in z:
//   lane 0 (z 0..1000): floor y = 0 from x = -1000, a step of 4 from x = 500,
//     a drop to y = -300 from x = 1500 (steeper than 60 degrees), a wall
//     along the lane at z = 950 over x 600..1400;
//   lane 1 (z 1000..2000): floor y = 0 up to x = 500, then a 30-degree slope
//     going down;
//   lane 2 (z 2000..3000): floor y = 0, a wall across the lane at x = 1000
//     and a wall along it at z = 2900 (a corner at (1000, 2900));
//   lane 3 (z 3000..4000): floor y = 0 with a ceiling at y = 250 over
//     x 500..1500.
// West of x = -1000 there is no floor at all.
#include <cmath>
#include <vector>

#include "chara/chara_world.h"

namespace chara_test {

class FakeWorld {
 public:
  static constexpr float kNoFloor = -3.4028235e38f;

  FakeWorld() {
    current_ = this;
    SetCharaWorldQueries(&kQueries);
  }
  ~FakeWorld() {
    SetCharaWorldQueries(nullptr);
    current_ = nullptr;
  }
  bool casts = true;
  bool ground = true;
  bool collision = true;

  // The floor's top at (x, z); kNoFloor where there is none.
  static float Surface(float x, float z) {
    if (x < -1000.0f || z < 0.0f || z >= 4000.0f) return kNoFloor;
    if (z < 1000.0f) {
      if (x >= 1500.0f) return -300.0f;
      return x >= 500.0f ? 4.0f : 0.0f;
    }
    if (z < 2000.0f) return x < 500.0f ? 0.0f : -(x - 500.0f) * std::tan(0.5235988f);
    return 0.0f;
  }

  // The floor hit by a ray down from the point (a floor above the point is
  // not seen).
  static float Height(const Vec4& p) {
    const float top = Surface(p.x, p.z);
    return top <= p.y + 0.001f ? top : kNoFloor;
  }

 private:
  struct Wall {
    Vec4 normal;     // unit, horizontal, facing the open side
    float plane;     // normal . p on the wall
    float from, to;  // extent along the wall (x or z)
    bool alongX;     // extent is measured in x
  };

  static const std::vector<Wall>& Walls() {
    static const std::vector<Wall> walls = {
        {Vec4(-1, 0, 0, 0), -1000.0f, 2000.0f, 3000.0f, false},  // x = 1000 across lane 2
        {Vec4(0, 0, -1, 0), -2900.0f, -1000.0f, 1000.0f, true},  // z = 2900 along lane 2
        {Vec4(0, 0, -1, 0), -950.0f, 600.0f, 1400.0f, true},     // z = 950 along lane 0
    };
    return walls;
  }

  static void Sweep(CollisionResult* out, const Vec4& from, const Vec4& to, const Vec4&, int mode, const SweepQuery* q,
                    std::uint32_t) {
    out->hit = 0;
    if (mode == kFieldSweepWall) {
      const float r = q ? q->radius : 50.0f;
      float best = 2.0f;
      for (const Wall& w : Walls()) {
        const float s0 = w.normal.x * from.x + w.normal.z * from.z - w.plane;
        const float s1 = w.normal.x * to.x + w.normal.z * to.z - w.plane;
        if (s0 < r || s1 >= r) continue;
        const float t = (s0 - r) / (s0 - s1);
        const Vec4 p(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t, 1.0f);
        const float along = w.alongX ? p.x : p.z;
        if (along < w.from || along > w.to || t >= best) continue;
        best = t;
        out->hit = 1;
        out->point = p;
        out->meshPoint = p;
        out->normal = w.normal;
      }
    } else if (mode == kFieldSweepCeiling) {
      const float c = 250.0f;
      const bool under = to.z >= 3000.0f && to.z < 4000.0f && to.x >= 500.0f && to.x < 1500.0f;
      if (under && from.y < c && to.y >= c) {
        out->hit = 1;
        out->point = out->meshPoint = Vec4(to.x, c, to.z, 1.0f);
        out->normal = Vec4(0, -1, 0, 0);
      }
    } else {
      const float top = Surface(to.x, to.z);
      if (top != kNoFloor && from.y >= top && to.y <= top) {
        out->hit = 1;
        out->point = out->meshPoint = Vec4(to.x, top, to.z, 1.0f);
        out->normal = Vec4(0, 2, 0, 0);
      }
    }
  }
  static void NoSweep(CollisionResult* out, const Vec4&, const Vec4&, const Vec4&, int, const SweepQuery*,
                      std::uint32_t) {
    out->hit = 0;
  }

  static inline FakeWorld* current_ = nullptr;
  // Defined after the class: its answers read members of the complete type.
  static const CharaWorldQueries kQueries;
};

inline constexpr CharaWorldQueries FakeWorld::kQueries = {
    [] { return current_ && current_->casts; },
    [] { return current_ && current_->ground; },
    [] { return current_ && current_->collision; },
    [](const Vec4& p, int* attribute, bool) {
      if (attribute) *attribute = 7;
      return Height(p);
    },
    [](const Vec4& p, int* attribute, const Vec4&, bool) {
      if (attribute) *attribute = 7;
      return Height(p);
    },
    Sweep,
    NoSweep,
    [](const Vec4&) { return 0; },
};

}  // namespace chara_test
