#pragma once
// Overlap tests between two casts through their hit volumes (spheres,
// capsules and fans, upright cylinder sectors). An attack object is tested
// against each hit part of its target; two bodies are tested shape by shape
// and pushed apart.
//
// Characters describe their volumes in the hit-part table of their character
// data: an int32 count, then that many int32 byte offsets (from the table
// start) of hit-part records. A hit-part record holds its entry count at word
// 18 and its entries' byte offsets (from the record start) from word 19.
// Every entry is a typed record: type at word 0, value count at word 1,
// sub-record count at word 2, the byte offset of its data words at word 3 and
// its sub-records' byte offsets from word 4, all from the record start.
#include <cstddef>
#include <cstdint>

#include "core/math.h"

class CCast;

// The hit-part table as it sits in the character data, with its size so
// that every offset can be checked against it.
struct HitPartTable {
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
};

enum HitRecordType : std::int32_t {
  kHitRecordOffset = 2,
  kHitRecordPoint = 8,
  kHitRecordRadius = 9,
  kHitRecordHeight = 10,
  kHitRecordAngle = 12,
  kHitRecordShape = 15,
  kHitRecordCondition = 17,
  kHitRecordModelSlot = 23,
};

// Checks every count, offset, record and name of a hit-part table against its
// size. False (with a logged error) for a table a character must not use.
bool ValidateHitPartTable(const HitPartTable& table);

// Typed-record accessors over a checked table: null or 0 outside it.
int HitPartCount(const HitPartTable* table);
// Byte offset of hit part i's record, or 0 when there is none.
std::uint32_t HitPartRecord(const HitPartTable* table, int part);
// Number of hit shapes (type-15 entries) of a part.
int HitShapeCount(const HitPartTable* table, int part);
// Data word 0 of hit shape j of part i, or -1.
int HitShapeKind(const HitPartTable* table, int part, int shape);

enum HitVolumeKind : std::int32_t { kVolumeSphere = 0, kVolumeCapsule = 1, kVolumeFan = 2 };

struct HitVolume {
  std::int32_t kind = 0;
  Vec4 pointA{0, 0, 0, 0};
  Vec4 pointB{0, 0, 0, 0};
  Vec4 closest{0, 0, 0, 0};
  float radius = 0;
  float height = 0;
  float yaw = 0;
  float fanAngle = 0;
};

// 0 when nothing hit; for an attack against a target 4 plus bit 16 + i for
// every hit part i struck (the contact of the last part struck is written);
// for two bodies 0, after pushing them apart.
std::int32_t CastShapeTest(CCast& a, CCast& b, Vec4* contact);
bool BuildOwnShapeVolume(HitVolume* out, const CCast& cast);
bool BuildCastVolume(HitVolume* out, const CCast& cast, int part, int shape, bool pending);

// The pair tests: a positive depth is an overlap; the contact is written then.
float SphereSphereTest(HitVolume& a, HitVolume& b, Vec4* contact);
float SphereCapsuleTest(HitVolume& s, HitVolume& c, Vec4* contact);
float SphereFanTest(HitVolume& s, HitVolume& f, Vec4* contact);
float SphereFlatCylinderTest(HitVolume& s, HitVolume& c, Vec4* contact);
float CapsuleCapsuleTest(HitVolume& a, HitVolume& b, Vec4* contact);
float CapsuleFanTest(HitVolume& c, HitVolume& f, Vec4* contact);
// The table entry for volume kinds (first 0..4, second 0..5).
float ShapePairTest(int firstKind, int secondKind, HitVolume& a, HitVolume& b, Vec4* contact);

// A sphere around every contact volume of a cast at its pending position,
// for skipping pairs of casts that cannot touch before their shapes are
// built pair by pair. An empty cast has no volume (no shape pair of it can
// overlap); an unbounded one must always be tested shape by shape.
struct ContactBound {
  enum State : std::int8_t { kEmpty = 0, kBounded = 1, kUnbounded = 2 };
  double x = 0, y = 0, z = 0;
  double radius = 0;
  // The largest coordinate magnitude seen, for the rounding allowance.
  double scale = 0;
  State state = kEmpty;
};
ContactBound CastContactBound(const CCast& cast);
// True only when no volume of one can overlap any volume of the other, with
// an allowance for the rounding of the shape tests.
bool ContactBoundsApart(const ContactBound& a, const ContactBound& b);

// Moves two overlapping bodies apart by their push strength and weight.
void PushApart(CCast& a, CCast& b, float depth, const Vec4* contact);
