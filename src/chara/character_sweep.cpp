// The character's moves through the stage: the body swept from where it
// stands toward a wanted point (walls stop or deflect it, the floor under the
// body sets its height, ceilings limit it) and the one operation every
// position change of a character goes through.
#include <cmath>
#include <limits>

#include "chara/chara_world.h"
#include "chara/character.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/ccamera.h"

namespace {

// The most negative finite float, so a real height compares above it. SweepMove tests for it with
// ==, so a lookup has to hand back this exact value for its second try to run.
constexpr float kNoGround = -3.4028235e38f;

Vec4 Raised(const Vec4& p, float dy) { return Vec4(p.x, p.y + dy, p.z, p.w); }
float LengthSq3(const Vec4& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
Vec4 Minus(const Vec4& a, const Vec4& b) { return Vec4(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f); }
float Dot3(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Normalised; a zero vector stays zero (no direction, no move along it).
Vec4 Unit(const Vec4& v) {
  Vec4 out;
  Vec3Normalize(out, Vec4(v.x, v.y, v.z, 0.0f));
  return out;
}

Vec4 HorizontalUnit(const Vec4& from, const Vec4& to) { return Unit(Vec4(to.x - from.x, 0.0f, to.z - from.z, 0.0f)); }

// v with every component whose magnitude in `gate` is below `limit` zeroed,
// then normalised.
Vec4 GatedUnit(const Vec4& v, const Vec4& gate, float limit) {
  // The gate may be v itself, which drops its small components, or another vector, which keeps v
  // just along the axes that vector uses.
  Vec4 g(std::fabs(gate.x) < limit ? 0.0f : v.x, std::fabs(gate.y) < limit ? 0.0f : v.y,
         std::fabs(gate.z) < limit ? 0.0f : v.z, 0.0f);
  return Unit(g);
}

std::uint32_t AttributeOf(const CollisionResult& r) { return r.triangle ? r.triangle->flags : 0u; }

// One sweep of a pass: with the start as the test point, then the end when
// the first finds nothing.
bool SweepPass(bool gimmicks, CollisionResult* out, const Vec4& from, const Vec4& to, int mode, const SweepQuery* q,
               std::uint32_t filter) {
  const CharaWorldQueries& w = GetCharaWorldQueries();
  auto sweep = gimmicks ? w.sweepGimmicks : w.sweepFieldMesh;
  *out = CollisionResult{};
  // The fourth argument is the test point: the start here, the end in the retry below. The record
  // is cleared before each sweep so that nothing from the first try leaks into the second.
  sweep(out, from, to, from, mode, q, filter);
  if (!out->hit) {
    *out = CollisionResult{};
    sweep(out, from, to, to, mode, q, filter);
  }
  return out->hit != 0;
}

}  // namespace

// Without field ground the answer is kNoGround with attribute 0, so callers can compare heights
// without a separate check.
float CCharacter::GroundHeightBelow(const Vec4& point, int* outAttribute, bool withGimmicks) const {
  const CharaWorldQueries& w = GetCharaWorldQueries();
  if (!w.fieldHasGround()) {
    if (outAttribute) *outAttribute = 0;
    return kNoGround;
  }
  return w.groundHeightAt(point, outAttribute, withGimmicks);
}

// Works in two ways. With outNormal it sweeps the collision meshes and reports a true contact with
// its unit normal; without it, it only looks up ground heights, which give no normal. The outputs
// are written on a hit and left alone otherwise.
std::uint32_t CCharacter::SweepGroundContact(const SweepQuery& q, Vec4* outPoint, Vec4* outNormal,
                                             std::uint32_t* outAttribute, bool withGimmicks) const {
  const CharaWorldQueries& w = GetCharaWorldQueries();
  std::uint32_t flags = 0;
  if (outNormal) {
    if (!w.fieldCollisionReady()) return 0;
    auto take = [&](const CollisionResult& r) {
      if (outPoint) *outPoint = r.point;
      *outNormal = Unit(r.normal);
      if (outAttribute) *outAttribute = AttributeOf(r);
      flags |= kFieldHitGround;
    };
    CollisionResult r;
    if (withGimmicks && SweepPass(true, &r, q.start, q.end, kFieldSweepFloor, &q, 0)) take(r);
    // Runs even after a gimmick hit, so when both are hit the field mesh's contact is the one
    // reported.
    if (SweepPass(false, &r, q.start, q.end, kFieldSweepFloor, &q, 0)) take(r);
    return flags;
  }
  if (!w.fieldHasGround()) return 0;
  const bool startHigher = q.start.y > q.end.y;
  const Vec4& high = startHigher ? q.start : q.end;
  const Vec4& low = startHigher ? q.end : q.start;
  int attribute = 0;
  float h = w.groundHeightAt(high, &attribute, withGimmicks);
  // The lookup starts from the higher end; the lower end is asked only when that finds practically
  // nothing.
  if (h < -99999.0f) h = w.groundHeightAt(low, &attribute, withGimmicks);
  // Ground counts when it is not below the end of the probe. From y 100 to y 40, ground at 60 is a
  // hit and the point gets y 60; ground at 30 is none.
  if (h >= q.end.y) {
    if (outPoint) *outPoint = Vec4(q.end.x, h, q.end.z, q.end.w);
    if (outAttribute) *outAttribute = static_cast<std::uint32_t>(attribute);
    flags |= kFieldHitGround;
  }
  return flags;
}

// The caller's wallFilter goes to both passes, and the normal is passed on as the sweep gave it,
// not normalised as in SweepGroundContact.
std::uint32_t CCharacter::SweepWalls(const SweepQuery& q, Vec4* outPoint, Vec4* outNormal, std::uint32_t* outAttribute,
                                     std::uint32_t wallFilter, bool withGimmicks) const {
  std::uint32_t flags = 0;
  auto take = [&](const CollisionResult& r) {
    if (outPoint) *outPoint = r.point;
    if (outNormal) *outNormal = r.normal;
    if (outAttribute) *outAttribute = AttributeOf(r);
    flags |= kFieldHitWall;
  };
  CollisionResult r;
  if (withGimmicks && SweepPass(true, &r, q.start, q.end, kFieldSweepWall, &q, wallFilter)) take(r);
  if (SweepPass(false, &r, q.start, q.end, kFieldSweepWall, &q, wallFilter)) take(r);
  return flags;
}

// Resolves a move in a fixed order: early exit, horizontal walls, vertical leg, ground, ceiling.
// Each step works on the T the one before left. Flags are only ever added, so a ground hit found
// by the early check survives to the end. outWall, when given, must have room for two vectors:
// normal, then point.
std::uint32_t CCharacter::SweepMove(const SweepQuery& q, Vec4* outPosition, int* outGroundAttribute,
                                    std::uint32_t* outWallAttribute, std::uint32_t wallFilter, Vec4* outWall,
                                    bool withGimmicks) const {
  const CharaWorldQueries& w = GetCharaWorldQueries();
  const bool hasGround = w.fieldHasGround();
  const Vec4 S = q.start;
  Vec4 T = q.end;
  std::uint32_t flags = 0;
  const float lift = q.probeLift;

  // The ground at both ends: a move that ends where it started is no move.
  {
    Vec4 U = T;
    if (hasGround) {
      const Vec4 d = HorizontalUnit(S, T);
      int attribute = 0;
      const float R = w.groundHeightAlong(S, nullptr, d, withGimmicks);
      const float G = w.groundHeightAlong(T, &attribute, d, withGimmicks);
      if (outGroundAttribute) *outGroundAttribute = attribute;
      // Ground up to 1 unit below the wanted height still catches the body, and the ground seen
      // from the start takes precedence. Standing at y 0 and pulled to y -3 over ground at 0, U.y
      // becomes 0, U equals S, and the sweep ends at S with the ground flag set.
      if (R >= T.y - 1.0f) {
        U.y = R;
        flags |= kFieldHitGround;
      } else if (G >= T.y - 1.0f) {
        U.y = G;
        flags |= kFieldHitGround;
      }
    }
    if (LengthSq3(Minus(U, S)) < 1e-9f) {
      if (outPosition) *outPosition = S;
      return flags;
    }
  }

  // Walls: the horizontal part of the move, the gimmicks first, then the
  // field mesh on what the gimmicks left.
  if (!(std::fabs(q.end.x - S.x) <= 1e-5f && std::fabs(q.end.z - S.z) <= 1e-5f)) {
    // Held at the start height so that this part tests the horizontal move alone; the wanted
    // height comes back after the walls.
    T = Vec4(q.end.x, S.y, q.end.z, q.end.w);
    for (int pass = withGimmicks ? 0 : 1; pass < 2; ++pass) {
      const bool gimmicks = pass == 0;
      // Taken anew in each pass, because the gimmick pass may have shortened or turned the move.
      const Vec4 d = Unit(Minus(T, S));
      CollisionResult body, lifted;
      bool hitBody = false;
      if (q.ignoreCast && q.bodyHeightPass) {
        const float b = q.ignoreCast->GetBodyHeight();
        // A second sweep at body height catches walls that the low one passes under. Its contact
        // is brought back down by the same amount, so both contacts can be compared from S.
        hitBody = SweepPass(gimmicks, &body, Raised(S, b), Raised(T, b), kFieldSweepWall, &q, wallFilter);
        if (hitBody) body.point.y -= b;
      }
      const bool hitLifted = SweepPass(gimmicks, &lifted, Raised(S, lift), Raised(T, lift), kFieldSweepWall, &q,
                                       wallFilter);
      if (hitLifted) lifted.point.y -= lift;
      if (!hitBody && !hitLifted) continue;
      // The contact nearer to the start wins; on a tie the body-height one is kept.
      const bool liftedWins = hitLifted &&
                              (!hitBody || LengthSq3(Minus(lifted.point, S)) < LengthSq3(Minus(body.point, S)));
      const CollisionResult& hit = liftedWins ? lifted : body;
      flags |= kFieldHitWall;
      if (outWallAttribute) *outWallAttribute = AttributeOf(hit);
      if (outWall) {
        outWall[0] = hit.normal;
        outWall[1] = hit.point;
      }
      const float wanted = std::sqrt(LengthSq3(Minus(T, S)));
      Vec4 target = hit.point;
      if (q.slide) {
        // Normal components under 0.1 are dropped, so a slightly tilted wall acts as an upright
        // one and the slide stays level.
        const Vec4 n = GatedUnit(hit.normal, hit.normal, 0.1f);
        const float c = Dot3(d, n);
        // c is negative when the move heads into the wall. At -0.99 or less the move is almost
        // head-on, so there is no slide and the body stays at the contact.
        if (c > -0.99f && c < 0.0f) {
          const float rest = wanted - std::sqrt(LengthSq3(Minus(hit.point, S)));
          Vec4 t;
          // The wall's direction is its normal turned a quarter turn about Y, turned the other way
          // if that would lead back against the move.
          Vec3RotateY(t, n, 1.5707964f);
          if (Dot3(t, d) < 0.0f) Vec3RotateY(t, n, -1.5707964f);
          // With 10 wanted, contact after 4 and c at -0.5, the rest is 6 and the body slides 3
          // along the wall.
          const float along = rest * std::fabs(c);
          const Vec4 slid(hit.point.x + t.x * along, hit.point.y + t.y * along, hit.point.z + t.z * along, T.w);
          CollisionResult second;
          if (!SweepPass(gimmicks, &second, Raised(hit.point, lift), Raised(slid, lift), kFieldSweepWall, &q,
                         wallFilter)) {
            target = slid;
          } else {
            const Vec4 m = GatedUnit(second.normal, d, 1e-4f);
            // Both values run from 0 to 180 for unit vectors: a grows as the two walls face the
            // same way, b falls as the second wall faces the move. Dots of 0.8 and -0.5 give 162 +
            // 45 = 207, so the body stops at the second contact; dots of 0 and -0.5 give 135, so
            // it returns to S.
            const float a = Dot3(n, second.normal) * 90.0f + 90.0f;
            const float b = 90.0f + Dot3(d, m) * 90.0f;
            // A second wall that turns back against the move closes a corner:
            // the move is cancelled there.
            target = (a >= 180.0f || a + b > 180.0f) ? Raised(second.point, -lift) : S;
            if (outWall) {
              outWall[0] = second.normal;
              outWall[1] = second.point;
            }
          }
        }
      }
      T = target;
    }
  }

  // The vertical part.
  T.y = q.end.y;
  // Despite the names, upper is the point at the wanted height and lower the one at the start
  // height, so in a fall upper lies beneath lower.
  Vec4 upper = T;
  Vec4 lower(T.x, S.y, T.z, T.w);
  for (int pass = withGimmicks ? 0 : 1; pass < 2; ++pass) {
    CollisionResult r;
    if (!SweepPass(pass == 0, &r, lower, upper, kFieldSweepWall, &q, wallFilter)) continue;
    const Vec4 u = Unit(Minus(upper, lower));
    const float radius = q.radius;
    // Moves the body off the contact by its radius along travel direction plus normal. Falling
    // straight down onto normal (0.6, 0.8, 0) with radius 10 shifts it by (6, -2, 0). A surface
    // facing the move squarely cancels the two terms.
    T = Vec4(r.point.x + (u.x + r.normal.x) * radius, r.point.y + (u.y + r.normal.y) * radius,
             r.point.z + (u.z + r.normal.z) * radius, T.w);
    // The column is rebuilt around the shifted point, so the next pass and the ground lookups use
    // the new x and z.
    upper = T;
    lower = Vec4(T.x, S.y, T.z, T.w);
  }

  // The ground under the body.
  if (hasGround) {
    const Vec4 d = HorizontalUnit(S, T);
    int lowAttribute = 0, highAttribute = 0;
    const float R = w.groundHeightAlong(lower, &lowAttribute, d, withGimmicks);
    float G = w.groundHeightAlong(upper, &highAttribute, d, withGimmicks);
    const Vec4 centre = upper.y > lower.y ? upper : lower;
    static const float kRing[8][2] = {{0, -1}, {0.707f, -0.707f}, {1, 0},  {0.707f, 0.707f},
                                      {0, 1},  {-0.707f, 0.707f}, {-1, 0}, {-0.707f, -0.707f}};
    const float r = q.radius * 0.99f;
    // A step of 2 keeps the four axis directions of the ring and skips the diagonals.
    for (int i = 0; i < 8; i += q.singleProbe ? 2 : 1) {
      float ox = kRing[i][0] * r, oz = kRing[i][1] * r;
      const float y = centre.y + lift;
      int attribute = 0;
      float h = w.groundHeightAt(Vec4(centre.x + ox, y, centre.z + oz, 1.0f), &attribute, withGimmicks);
      if (h < kFieldNoGroundLimit) {
        // Over an edge: probe closer in and push the body back from it.
        T.x -= ox * 0.2f;
        // With a ring radius of 49.5, a probe along +x that finds no ground moves the body back by
        // 9.9 and looks again at 39.6. The pushes of several probes add up, while the ring's
        // centre stays put.
        T.z -= oz * 0.2f;
        ox *= 0.8f;
        oz *= 0.8f;
        h = w.groundHeightAt(Vec4(centre.x + ox, y, centre.z + oz, 1.0f), &attribute, withGimmicks);
      }
      if (h > G) {
        // Higher ground at the rim raises the body only if a point 1% further out has nearly the
        // same height, which keeps edges and steep faces from lifting it.
        const float h2 = w.groundHeightAt(Vec4(centre.x + ox * 1.01f, y, centre.z + oz * 1.01f, 1.0f), nullptr,
                                          withGimmicks);
        if (std::fabs(h2 - h) <= 0.05f) {
          G = h;
          highAttribute = attribute;
        }
      }
    }
    // Ground seen from the start height is used only when the body is not rising; a rising body is
    // held to the ground seen from its end height.
    if (upper.y <= lower.y && R >= upper.y - 1.0f) {
      T.y = R;
      flags |= kFieldHitGround;
      if (outGroundAttribute) *outGroundAttribute = lowAttribute;
    } else if (G >= upper.y - 1.0f) {
      T.y = G;
      flags |= kFieldHitGround;
      if (outGroundAttribute) *outGroundAttribute = highAttribute;
    } else if (G == kNoGround) {
      int attribute = 0;
      // Nothing was found from the end height, so the lookup is repeated from higher up, by the
      // length of the whole move, in case that point lies under the surface.
      const float again = w.groundHeightAlong(Raised(upper, std::sqrt(LengthSq3(Minus(T, S)))), &attribute, d,
                                              withGimmicks);
      if (again >= upper.y - 1.0f) {
        T.y = again;
        flags |= kFieldHitGround;
        if (outGroundAttribute) *outGroundAttribute = attribute;
      }
    }
  }

  // The ceiling over the head.
  const float head = q.ignoreCast ? q.ignoreCast->GetScaledBodyHeight() + 30.0f : 0.0f;
  upper.y += head;
  for (int pass = withGimmicks ? 0 : 1; pass < 2; ++pass) {
    CollisionResult r;
    if (!SweepPass(pass == 0, &r, lower, upper, kFieldSweepCeiling, &q, 0)) continue;
    // Comes after the ground step and so overrides its height. With a scaled body height of 150,
    // head is 180, and a ceiling at 200 puts the body at 19.5.
    T.y = r.point.y - head - 0.5f;
    flags |= kFieldHitCeiling;
  }
  if (outPosition) *outPosition = T;
  return flags;
}

void CCharacter::SetPositionWithCollision(const Vec4& target) {
  // With practically no time step the call ends here, leaving position and pending stance as they
  // were.
  if (effectiveStep_ <= 0.0001f) return;
  const CharaWorldQueries& w = GetCharaWorldQueries();
  const Vec4 position = *GetPosition();
  const Vec4 d = Minus(target, position);
  const float moveSq = LengthSq3(d);
  Vec4 p = position;
  std::uint32_t flags = 0;
  if (moveSq > 0.00001f) {
    if (w.hasStageCasts()) {
      // The wall and ring probes are raised by 5, except in stance 2, the one given below to a
      // body without ground.
      const float lift = work_.stance == 2 ? 0.0f : 5.0f;
      std::uint8_t simple = 0;
      if (IsCameraTarget()) {
        if (!work_.shown) {
          simple = 1;
        } else if (work_.cameraManager) {
          if (const CCamera* camera = work_.cameraManager->GetActiveCamera()) {
            Vec4 eye;
            camera->GetEye(eye);
            // The limit is squared: 1440000 is a distance of 1200 from the camera's eye.
            if (LengthSq3(Minus(eye, position)) > 1440000.0f) simple = 1;
          }
        }
      }
      SweepQuery q;
      InitSweepQuery(&q);
      SetSweepQuery(&q, position, target, this, GetScaledBodyRadius(), 1, simple, 0, lift);
      flags = SweepMove(q, &p, nullptr, nullptr, 0, nullptr, true);
      // A step shorter than about 2.24 units that meets a wall is dropped whole, while its flags
      // still count.
      if ((flags & kFieldHitWall) && moveSq < 5.0f) p = position;
      // A rising move gives up its ground contact, otherwise a jump would be put back into the
      // grounded stance at its first step.
      if ((flags & kFieldHitGround) && d.y > 0.0f) {
        flags &= ~kFieldHitGround;
      } else if (!(flags & kFieldHitGround) && work_.stance == 1 && moveSq > 625.0f && d.y <= 0.0f && work_.shown) {
        // Walking off a slope no steeper than 60 degrees keeps the feet on it.
        const float h = std::sqrt((p.x - position.x) * (p.x - position.x) + (p.z - position.z) * (p.z - position.z));
        // The probe reaches as deep as a 60 degree slope falls over the distance covered: 30 units
        // across give about 52 down.
        const float drop = std::tan(1.0471976f) * h;
        SweepQuery down;
        InitSweepQuery(&down);
        SetSweepQuery(&down, p, Raised(p, -drop), nullptr, 50.0f, 1, 0, 0, 0.0f);
        Vec4 contact;
        // The null normal selects the height lookup, so the contact keeps the x and z of p and
        // changes its height.
        if (SweepGroundContact(down, &contact, nullptr, nullptr, true) & kFieldHitGround) {
          flags |= kFieldHitGround;
          p = contact;
        }
      }
    } else {
      // No stage: a square of 3100 around the origin with its floor at y = 0.
      Vec4 s = d;
      constexpr float kEdge = 3100.0f;
      // The move is cut to what is left before the edge: from x 3090, a step of 20 becomes 10.
      if (position.x + s.x > kEdge) {
        s.x = kEdge - position.x;
        flags = kFieldHitWall;
      } else if (position.x + s.x < -kEdge) {
        s.x = -kEdge - position.x;
        flags = kFieldHitWall;
      }
      if (position.z + s.z > kEdge) {
        s.z = kEdge - position.z;
        flags = kFieldHitWall;
      } else if (position.z + s.z < -kEdge) {
        s.z = -kEdge - position.z;
        flags = kFieldHitWall;
      }
      // A fall from y 2 by 5 is cut to 2 and lands at exactly 0; a rising move is not caught.
      if (position.y + s.y <= 0.0f && d.y <= 0.0f) {
        flags |= kFieldHitGround;
        s.y = -position.y;
      }
      p = Vec4(position.x + s.x, position.y + s.y, position.z + s.z, 0.0f);
    }
    p.w = 0.0f;
  } else if (work_.pendingStance == 0 && w.hasStageCasts()) {
    // Standing still: ground under the body or under any of four points at
    // its radius holds it.
    const float r = GetScaledBodyRadius();
    const Vec4 probes[5] = {position, Vec4(position.x, position.y, position.z + r, position.w),
                            Vec4(position.x, position.y, position.z - r, position.w),
                            Vec4(position.x + r, position.y, position.z, position.w),
                            Vec4(position.x - r, position.y, position.z, position.w)};
    float highest = -std::numeric_limits<float>::max();
    for (const Vec4& probe : probes) highest = std::fmax(highest, GroundHeightBelow(probe, nullptr, true));
    // A height equal to the highest ground still counts as standing on it.
    if (position.y > highest) {
      work_.pendingStance = 2;
    } else {
      work_.pendingStance = 1;
      flags |= kFieldHitGround;
    }
  }
  // Stance 1 is grounded and 2 is not. While state bit 12 is set, the flags gathered above do not
  // change the pending stance here.
  if (!TestStateBit(12)) work_.pendingStance = (flags & kFieldHitGround) ? 1 : 2;
  // Named with its class so that the base operation receives the resolved point; an unqualified
  // call would enter this method again.
  CCast::SetPositionWithCollision(p);
}
