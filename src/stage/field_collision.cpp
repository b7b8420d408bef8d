/*
 * Answers floor, wall and ceiling questions about the stage and carries a body's move through
 * them. Two sources are asked: the first field part, with its height grid and meshes, and the
 * gimmick objects, reached through the registered object controller. Gimmicks come first; in the
 * sweeps a stage hit then replaces the gimmick's contact. FieldMoveWithCollision works in a fixed
 * order, horizontal walls, vertical walls, ground, ceiling, each step building on the position the
 * earlier ones left. The free height and sweep functions forward to the registered controllers and
 * report no contact without one.
 */
#include "stage/field_collision.h"

#include <cmath>

#include "stage/field_ctrl.h"
#include "stage/field_object_ctrl.h"

namespace {

CFieldCtrl* g_field = nullptr;
CFieldObjectCtrl* g_objects = nullptr;

constexpr float kNoWallNormalLimit = 0.1f;

Vec4 Lifted(const Vec4& p, float dy) { return Vec4{p.x, p.y + dy, p.z, p.w}; }

Vec4 Normalized(const Vec4& v) {
  Vec4 out;
  return Vec3Normalize(out, v);
}

// Zeroes every component of v whose magnitude in `gate` is below the limit,
// then normalises.
Vec4 GatedNormal(const Vec4& v, const Vec4& gate, float limit) {
  // The gate may differ from v: passing the move direction drops the parts of a normal on axes the
  // move doesn't use.
  Vec4 g = v;
  if (std::fabs(gate.x) < limit) g.x = 0.0f;
  if (std::fabs(gate.y) < limit) g.y = 0.0f;
  if (std::fabs(gate.z) < limit) g.z = 0.0f;
  g.w = 0.0f;
  return Normalized(g);
}

}  // namespace

void InitSweepQuery(SweepQuery* query) {
  if (query) *query = SweepQuery{};
}

void SetSweepQuery(SweepQuery* query, const Vec4& start, const Vec4& end, const CCast* ignoreCast, float radius,
                   std::uint8_t slide, std::uint8_t singleProbe, std::uint8_t bodyHeightPass, float probeLift) {
  if (!query) return;
  query->start = start;
  query->end = end;
  query->ignoreCast = ignoreCast;
  query->radius = radius;
  query->slide = slide;
  query->singleProbe = singleProbe;
  query->bodyHeightPass = bodyHeightPass;
  query->probeLift = probeLift;
}

// ---- the field manager's queries ------------------------------------------

int CFieldCtrl::RegisterStageMesh(int kind, const void* data, std::size_t size, const char* name) {
  // Tested before registering, so no mesh enters the set without a first part to hold its index.
  // That part must therefore exist before its meshes are registered.
  if (kind < 0 || kind > 2 || !items_ || capacity_ <= 0 || !items_[0]) return -1;
  const int mesh = GetCollisionMeshSet().Register(data, size, name);
  if (mesh >= 0) static_cast<CField*>(items_[0])->SetMesh(kind, mesh);
  return mesh;
}

bool CFieldCtrl::BindStageGrid(const void* data, std::size_t size, const char* name) {
  // Set even when Bind fails: the flag tells that a record was supplied, the return value whether
  // it was bound.
  hasGridRecord_ = true;
  return grid_.Bind(data, size, name);
}

void CFieldCtrl::ClearCollision() {
  grid_.Unbind();
  hasGridRecord_ = false;
}

const CField* CFieldCtrl::FirstPart() const {
  return items_ && capacity_ > 0 ? static_cast<const CField*>(items_[0]) : nullptr;
}

float CFieldCtrl::FieldGroundHeight(const Vec4& point, int* attribute) const {
  const CField* first = FirstPart();
  if (!first || !grid_.IsBound()) return kNoFloorHeight;
  return grid_.GroundHeight(point, attribute, &first->GetWorldMatrix());
}

float CFieldCtrl::FieldGroundHeightWithObjects(const Vec4& point, int* attribute, const Vec4*, bool cameraOnly,
                                               std::uint32_t* flags) const {
  // A gimmick floor wins wherever there is one, even below the stage floor.
  float h = GimmickGroundHeight(point, attribute, cameraOnly);
  if (h < kFieldNoGroundLimit)
    h = FieldGroundHeight(point, attribute);
  else if (flags)
    *flags |= kFieldHitGimmick;
  return h;
}

void CFieldCtrl::FieldSweepMesh(CollisionResult* out, const Vec4& start, const Vec4& end, const Vec4*, int kind,
                                const SweepQuery* query, std::uint32_t excludeMask) const {
  // Only hit is cleared; after an early return the other fields hold whatever they held before and
  // mustn't be read.
  out->hit = 0;
  const CField* first = FirstPart();
  if (!first || kind < 0 || kind > 2) return;
  const int mesh = first->GetMesh(kind);
  if (mesh < 0) return;
  CollisionMeshSet& set = GetCollisionMeshSet();
  set.SetTransform(mesh, first->GetWorldMatrix());
  switch (kind) {
    case kFieldSweepWall:
      *out = set.WallSweep(start, end, query ? query->radius : 50.0f, mesh, excludeMask,
                           query ? query->singleProbe != 0 : false);
      break;
    case kFieldSweepCeiling: *out = set.CeilingSweep(start, end, mesh); break;
    default: *out = set.FloorSweep(start, end, mesh); break;
  }
}

// Works in two ways. With normal given it sweeps the floor meshes for a contact; without it, it
// compares ground heights, which carry no normal. The attribute is written only on a contact, so
// the caller has to initialise it.
std::uint32_t CFieldCtrl::SweepAgainstStage(const SweepQuery& q, Vec4* point, Vec4* normal, std::uint32_t* attribute,
                                            bool withGimmicks, bool cameraOnly) const {
  std::uint32_t flags = 0;
  if (point) *point = q.end;
  if (normal) {
    // A contact is only reported to a caller that takes the point.
    if (!point) return flags;
    auto take = [&](const CollisionResult& r, std::uint32_t bits) {
      *point = r.point;
      *normal = Normalized(r.normal);
      if (attribute) *attribute = r.triangle ? r.triangle->flags : 0;
      flags |= bits;
    };
    if (withGimmicks) {
      CollisionResult r;
      GimmickSweepBothEnds(&r, q.start, q.end, kFieldSweepFloor, nullptr, 0, cameraOnly);
      if (r.hit) take(r, kFieldHitGround | kFieldHitGimmick);
    }
    // Runs after the gimmicks, so a stage hit overwrites point, normal and attribute, though
    // kFieldHitGimmick stays set.
    CollisionResult r;
    FieldSweepMesh(&r, q.start, q.end, nullptr, kFieldSweepFloor, nullptr, 0);
    if (r.hit) take(r, kFieldHitGround);
    return flags;
  }
  if (!FieldHasGround()) return flags;
  // The upper end is probed first, the lower one only if that finds no floor. Going from y 130 to
  // 70, ground at 100 moves the point to 100, while ground at 60 lies under the end and is no
  // contact.
  const bool startHigher = q.start.y > q.end.y;
  const Vec4& high = startHigher ? q.start : q.end;
  const Vec4& low = startHigher ? q.end : q.start;
  int attr = 0;
  float g = withGimmicks ? FieldGroundHeightWithObjects(high, &attr, nullptr, cameraOnly, &flags)
                         : FieldGroundHeight(high, &attr);
  if (g < -99999.0f)
    g = withGimmicks ? FieldGroundHeightWithObjects(low, &attr, nullptr, cameraOnly, nullptr)
                     : FieldGroundHeight(low, &attr);
  if (g >= q.end.y) {
    if (point) *point = Vec4{q.end.x, g, q.end.z, q.end.w};
    if (attribute) *attribute = static_cast<std::uint32_t>(attr);
    flags |= kFieldHitGround;
  }
  return flags;
}

// The query goes along for its radius and singleProbe. The normal is handed on as the sweep gave
// it, not normalised as in SweepAgainstStage.
std::uint32_t CFieldCtrl::FieldWallSweep(const SweepQuery& q, Vec4* point, Vec4* normal, std::uint32_t* attribute,
                                         std::uint32_t excludeMask, bool withGimmicks, bool cameraOnly) const {
  std::uint32_t flags = 0;
  auto take = [&](const CollisionResult& r) {
    if (point) *point = r.point;
    if (normal) *normal = r.normal;
    if (attribute) *attribute = r.triangle ? r.triangle->flags : 0;
    flags |= kFieldHitWall;
  };
  if (withGimmicks) {
    CollisionResult r;
    GimmickSweepBothEnds(&r, q.start, q.end, kFieldSweepWall, &q, excludeMask, cameraOnly);
    if (r.hit) take(r);
  }
  CollisionResult r;
  FieldSweepMesh(&r, q.start, q.end, nullptr, kFieldSweepWall, &q, excludeMask);
  if (r.hit) take(r);
  return flags;
}

std::uint32_t CFieldCtrl::FieldCeilingSweep(const SweepQuery& q, Vec4* point, Vec4* normal, bool withGimmicks,
                                            bool cameraOnly) const {
  std::uint32_t flags = 0;
  auto take = [&](const CollisionResult& r) {
    if (point) *point = r.point;
    if (normal) *normal = r.normal;
    flags |= kFieldHitCeiling;
  };
  if (withGimmicks) {
    CollisionResult r;
    GimmickSweepBothEnds(&r, q.start, q.end, kFieldSweepCeiling, nullptr, 0, cameraOnly);
    if (r.hit) take(r);
  }
  CollisionResult r;
  FieldSweepMesh(&r, q.start, q.end, nullptr, kFieldSweepCeiling, nullptr, 0);
  if (r.hit) take(r);
  return flags;
}

std::uint32_t CFieldCtrl::FieldGroundPoint(const Vec4& point, Vec4* out, bool withGimmicks, bool cameraOnly) const {
  if (!FieldHasGround()) return 0;
  const float h = withGimmicks ? FieldGroundHeightWithObjects(point, nullptr, nullptr, cameraOnly, nullptr)
                               : FieldGroundHeight(point, nullptr);
  // Without a floor the point stays where it is: a body dropped to the ground
  // over a hole must not be sent to the bottom of the number range.
  if (h < kFieldNoGroundLimit) return 0;
  if (out) *out = Vec4{point.x, h, point.z, point.w};
  return kFieldHitGround;
}

float CFieldCtrl::QueryGroundHeight(const Vec4& point, int* attribute, bool withGimmicks, bool cameraOnly) const {
  if (!FieldHasGround()) {
    if (attribute) *attribute = 0;
    return kNoFloorHeight;
  }
  return withGimmicks ? FieldGroundHeightWithObjects(point, attribute, nullptr, cameraOnly, nullptr)
                      : FieldGroundHeight(point, attribute);
}

// Moves a body from q.start toward q.end, writes where it ends up and returns flags for what it
// touched. D is the result so far; l and h are the spot reached, at start height and at end
// height.
std::uint32_t CFieldCtrl::FieldMoveWithCollision(const SweepQuery& q, Vec4* out, std::uint32_t wallExclude,
                                                 bool withGimmicks, bool cameraOnly) const {
  const Vec4 S = q.start, E = q.end;
  const float r = q.radius, lift = q.probeLift;
  const bool hasGround = FieldHasGround();
  std::uint32_t flags = 0;
  auto ground = [&](const Vec4& p) {
    return withGimmicks ? FieldGroundHeightWithObjects(p, nullptr, nullptr, cameraOnly, nullptr)
                        : FieldGroundHeight(p, nullptr);
  };
  // A wall sweep of one pass: the gimmicks (probed at both ends) or the stage.
  auto wallSweep = [&](bool gimmickPass, const Vec4& a, const Vec4& b, Vec4* w, Vec4* n) {
    CollisionResult res;
    if (gimmickPass)
      GimmickSweepBothEnds(&res, a, b, kFieldSweepWall, &q, wallExclude, cameraOnly);
    else
      FieldSweepMesh(&res, a, b, nullptr, kFieldSweepWall, &q, wallExclude);
    if (!res.hit) return false;
    *w = res.point;
    *n = res.normal;
    return true;
  };

  Vec4 H = E;
  if (hasGround) {
    // A floor counts when it is at most 1 unit below the end height, and the one under the start
    // wins. A body at y 10 on ground at 10 that sinks straight to 9.5 gets H.y = 10, which equals
    // S, so it is held in place and no sweep is made.
    const float g0 = ground(S), g1 = ground(E);
    if (g0 >= E.y - 1.0f) {
      H.y = g0;
      flags |= kFieldHitGround;
    } else if (g1 >= E.y - 1.0f) {
      H.y = g1;
      flags |= kFieldHitGround;
    }
  }
  if (Vec3DistanceSq(H, S) < 1e-9f) {
    if (out) *out = S;
    return flags;
  }

  Vec4 D = E;
  // Pass 0 is the gimmicks, pass 1 the stage; without gimmicks the loops start at 1.
  const int firstPass = withGimmicks ? 0 : 1;
  // Horizontal part.
  if (!(std::fabs(S.x - E.x) <= 0.00001f && std::fabs(S.z - E.z) <= 0.00001f)) {
    D = Vec4{E.x, S.y, E.z, E.w};
    for (int pass = firstPass; pass < 2; ++pass) {
      const bool gimmickPass = pass == 0;
      Vec4 WB, NB, WL, NL;
      bool hitB = false;
      // An extra probe at body height can find a wall that the one at probeLift misses. Each hit
      // is lowered again by its own lift, so that both can be compared with S at the body's base.
      if (q.ignoreCast && q.bodyHeightPass) {
        const float b = q.ignoreCast->GetBodyHeight();
        hitB = wallSweep(gimmickPass, Lifted(S, b), Lifted(D, b), &WB, &NB);
        if (hitB) WB.y -= b;
      }
      const bool hitL = wallSweep(gimmickPass, Lifted(S, lift), Lifted(D, lift), &WL, &NL);
      if (hitL) WL.y -= lift;
      if (!hitB && !hitL) continue;
      // The hit nearer to the start decides, since the body would reach that wall first.
      const bool lifted = hitL && (!hitB || Vec3DistanceSq(WL, S) < Vec3DistanceSq(WB, S));
      const Vec4 W = lifted ? WL : WB, N = lifted ? NL : NB;
      flags |= kFieldHitWall;
      Vec4 toD;
      Vec4Sub(toD, D, S);
      const Vec4 d = Normalized(toD);
      Vec4 P = W;
      if (q.slide) {
        const Vec4 n1 = GatedNormal(N, N, kNoWallNormalLimit);
        const float dn = Vec3Dot(d, n1);
        const float moveSq = Vec3LengthSq(toD);
        // Sliding is for a slanting approach: dn near -1 is head-on, 0 or more runs along the wall
        // or away from it, and in those cases the body stays at the contact W.
        if (dn > -0.99f && dn < 0.0f && moveSq > 0.0f) {
          const float rest = std::sqrt(moveSq) - Vec3Distance(W, S);
          Vec4 t;
          // t runs along the wall, on the side the move leans to. With d = (1, 0, 0), n1 = (-0.6,
          // 0, 0.8), a move of 10 and contact after 4, rest is 6, t is (0.8, 0, 0.6), along is 6 *
          // 0.8 = 4.8, and P is W plus (3.84, 0, 2.88).
          Vec3RotateY(t, n1, 1.5707964f);
          if (Vec3Dot(t, d) < 0.0f) Vec3RotateY(t, n1, -1.5707964f);
          const float along = rest * std::fabs(Vec3Dot(d, t));
          P = Vec4{W.x + t.x * along, W.y + t.y * along, W.z + t.z * along, W.w};
          Vec4 W2, N2;
          if (wallSweep(gimmickPass, Lifted(W, lift), Lifted(P, lift), &W2, &N2)) {
            const Vec4 n2 = GatedNormal(N2, d, 0.0001f);
            // For unit normals a1 is 0 when the walls face each other, 90 at a right angle and 180
            // when parallel; a2 rates the move against the second wall in the same way. Dot
            // products of 0.5 and -0.3 give 135 + 63 = 198, so the body stops at the second
            // contact; 0 and -0.7 give 90 + 27 = 117, which puts it back at S.
            const float a1 = Vec3Dot(N, N2) * 90.0f + 90.0f;
            const float a2 = 90.0f + Vec3Dot(d, n2) * 90.0f;
            // A corner that turns back against the move stops it.
            P = (a1 >= 180.0f || a1 + a2 > 180.0f) ? Lifted(W2, -lift) : S;
          }
        }
      }
      // Becomes the target of the next pass, so the stage is tested on the path the gimmicks left.
      D = P;
    }
  }

  // Vertical part.
  D.y = E.y;
  Vec4 h = D;
  Vec4 l{D.x, S.y, D.z, D.w};
  for (int pass = firstPass; pass < 2; ++pass) {
    Vec4 W, N;
    if (!wallSweep(pass == 0, l, h, &W, &N)) continue;
    Vec4 up;
    Vec4Sub(up, h, l);
    const Vec4 u = Normalized(up);
    D = Vec4{W.x + u.x * r + N.x * r, W.y + u.y * r + N.y * r, W.z + u.z * r + N.z * r, D.w};
    h = D;
    l = Vec4{D.x, S.y, D.z, D.w};
  }

  // Ground.
  if (hasGround) {
    const Vec4 K = h.y > l.y ? h : l;
    const float Gl = ground(l);
    float Gh = ground(h);
    const float R = r * 0.99f;
    const float ring[8][2] = {{0, -R}, {0.707f * R, -0.707f * R}, {R, 0},  {0.707f * R, 0.707f * R},
                              {0, R},  {-0.707f * R, 0.707f * R}, {-R, 0}, {-0.707f * R, -0.707f * R}};
    for (int i = 0; i < 8; i += q.singleProbe ? 2 : 1) {
      const float ox = ring[i][0], oz = ring[i][1];
      Vec4 M{K.x + ox, K.y + lift, K.z + oz, 1.0f};
      float p = ground(M);
      if (p < kFieldNoGroundLimit) {
        // Over no floor: probe closer in and push the body away from the edge.
        M.x = K.x + ox * 0.8f;
        M.z = K.z + oz * 0.8f;
        p = ground(M);
        // Only D is pushed; K stays, so the probes keep one centre. An offset of 99 pushes by
        // 19.8, and opposite points cancel out, so a body wholly over a hole isn't moved sideways.
        D.x -= ox * 0.2f;
        D.z -= oz * 0.2f;
      }
      if (p > Gh) {
        // A second probe just outside the first tests for a level surface. With Gh at 10 and p at
        // 12, a p2 of 12.03 raises Gh to 12, while 12.4 leaves it at 10. Later points compare with
        // the raised Gh.
        const Vec4 M2{K.x + ox * 1.01f, M.y, K.z + oz * 1.01f, 1.0f};
        const float p2 = ground(M2);
        if (p2 - 0.05f <= p && p <= p2 + 0.05f) Gh = p;  // a flat step, not a slope edge
      }
    }
    // A falling or level move first tries the ground seen from its start: from 20 down to 5 with
    // ground at 10, 10 >= 4 holds and the body lands at 10. Otherwise the ground seen from the
    // end, raised by the ring, decides.
    if (l.y >= h.y && Gl >= h.y - 1.0f) {
      D.y = Gl;
      flags |= kFieldHitGround;
    } else if (Gh >= h.y - 1.0f) {
      D.y = Gh;
      flags |= kFieldHitGround;
    } else if (Gh <= kNoFloorHeight) {
      // With no floor seen from h, one more probe starts higher by the distance moved, which can
      // find a floor the body has ended beneath.
      const Vec4 P = Lifted(h, Vec3Distance(D, S));
      Gh = ground(P);
      if (Gh >= h.y - 1.0f) {
        D.y = Gh;
        flags |= kFieldHitGround;
      }
    }
  }

  // Ceiling.
  const float lift2 = q.ignoreCast ? q.ignoreCast->GetScaledBodyHeight() + 30.0f : 0.0f;
  // Raises the sweep's end to 30 above the body's scaled height. At height 150 lift2 is 180, and a
  // ceiling at 200 gives D.y = 200 - 180 - 0.5 = 19.5. This step is last, so a ceiling overrules
  // the ground height.
  h.y += lift2;
  if (withGimmicks) {
    CollisionResult res;
    GimmickSweepBothEnds(&res, l, h, kFieldSweepCeiling, nullptr, 0, cameraOnly);
    if (res.hit) {
      D.y = res.point.y - lift2 - 0.5f;
      flags |= kFieldHitCeiling;
    }
  }
  CollisionResult res;
  FieldSweepMesh(&res, l, h, nullptr, kFieldSweepCeiling, nullptr, 0);
  if (res.hit) {
    D.y = res.point.y - lift2 - 0.5f;
    flags |= kFieldHitCeiling;
  }
  if (out) *out = D;
  return flags;
}

// ---- registration and free functions ---------------------------------------

void SetFieldCtrl(CFieldCtrl* field) { g_field = field; }
void SetFieldObjectCtrl(CFieldObjectCtrl* objects) { g_objects = objects; }
CFieldCtrl* GetFieldCtrl() { return g_field; }
CFieldObjectCtrl* GetFieldObjectCtrl() { return g_objects; }

bool IsFieldRegistered() { return g_field != nullptr; }
bool IsCollisionMeshSetReady() { return true; }

// Without a field the attribute is left as it was, whereas StageQueryGroundHeight sets it to 0.
float StageGroundHeight(const Vec4& point, int* attribute, bool withGimmicks) {
  if (!g_field) return kNoFloorHeight;
  return withGimmicks ? g_field->FieldGroundHeightWithObjects(point, attribute, nullptr, false, nullptr)
                      : g_field->FieldGroundHeight(point, attribute);
}

float StageGroundHeightAlong(const Vec4& point, const Vec4&, int* attribute, bool withGimmicks) {
  return StageGroundHeight(point, attribute, withGimmicks);
}

float StageQueryGroundHeight(const Vec4& point, int* attribute, bool withGimmicks, bool cameraOnly) {
  if (!g_field) {
    if (attribute) *attribute = 0;
    return kNoFloorHeight;
  }
  return g_field->QueryGroundHeight(point, attribute, withGimmicks, cameraOnly);
}

bool StageHasGround() { return g_field && g_field->FieldHasGround(); }

void StageSweepMesh(CollisionResult* out, const Vec4& start, const Vec4& end, const Vec4* probe, int kind,
                    const SweepQuery* query, std::uint32_t excludeMask) {
  if (!out) return;
  out->hit = 0;
  if (g_field) g_field->FieldSweepMesh(out, start, end, probe, kind, query, excludeMask);
}

std::uint32_t StageSweepAgainstStage(const SweepQuery& query, Vec4* point, Vec4* normal, std::uint32_t* attribute,
                                     bool withGimmicks, bool cameraOnly) {
  return g_field ? g_field->SweepAgainstStage(query, point, normal, attribute, withGimmicks, cameraOnly) : 0;
}

std::uint32_t StageWallSweep(const SweepQuery& query, Vec4* point, Vec4* normal, std::uint32_t* attribute,
                             std::uint32_t excludeMask, bool withGimmicks, bool cameraOnly) {
  return g_field ? g_field->FieldWallSweep(query, point, normal, attribute, excludeMask, withGimmicks, cameraOnly) : 0;
}

std::uint32_t StageGroundPoint(const Vec4& point, Vec4* out, bool withGimmicks, bool cameraOnly) {
  return g_field ? g_field->FieldGroundPoint(point, out, withGimmicks, cameraOnly) : 0;
}

float GimmickGroundHeight(const Vec4& point, int* attribute, bool cameraOnly) {
  return g_objects ? g_objects->GroundHeight(point, attribute, nullptr, cameraOnly) : kNoFloorHeight;
}

void GimmickSweep(CollisionResult* out, const Vec4& start, const Vec4& end, const Vec4& probe, int kind,
                  const SweepQuery* query, std::uint32_t excludeMask, bool cameraOnly) {
  if (!out) return;
  out->hit = 0;
  if (g_objects) g_objects->Sweep(out, start, end, probe, kind, query, excludeMask, nullptr, cameraOnly);
}

void GimmickSweepBothEnds(CollisionResult* out, const Vec4& start, const Vec4& end, int kind, const SweepQuery* query,
                          std::uint32_t excludeMask, bool cameraOnly) {
  // The start serves as probe position first; the end is tried only after a miss, so a hit from
  // the start is never replaced.
  GimmickSweep(out, start, end, start, kind, query, excludeMask, cameraOnly);
  if (out && !out->hit) GimmickSweep(out, start, end, end, kind, query, excludeMask, cameraOnly);
}

std::int32_t GroundMaterialEffect(const std::int32_t* table, const Vec4& position) {
  if (!table) return -1;
  // GroundMaterialAt gives 0 to 7, so the table needs 8 entries, with entry 0 for ground that has
  // no material bit and for no ground.
  return table[GroundMaterialAt(position)];
}

int GroundMaterialAt(const Vec4& position) {
  std::uint32_t attribute = 0;
  if (g_field) {
    SweepQuery q;
    InitSweepQuery(&q);
    // For y 100 the sweep runs from 130 to 70. Asking for both point and normal selects the mesh
    // sweep, so the attribute holds the flags of the triangle hit.
    SetSweepQuery(&q, Lifted(position, 30.0f), Lifted(position, -30.0f), nullptr, 50.0f, 1, 0, 0, 0.0f);
    Vec4 point, normal;
    if (!g_field->SweepAgainstStage(q, &point, &normal, &attribute, true, false)) attribute = 0;
  }
  int material = 0;
  // The lowest set bit wins: with bits 18 and 20 set, 18 - 15 gives material 3.
  for (int bit = 16; bit <= 22; ++bit)
    if (attribute & (1u << bit)) {
      material = bit - 15;
      break;
    }
  return material;
}
