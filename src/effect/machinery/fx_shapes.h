#pragma once
// Emission shapes: where an element is born (inside a volume or on a model)
// and, when the record asks, the direction it starts in. The samplers are
// also used by the homing modifier and by the runtime core.
#include <cstdint>
#include <cstring>

#include "effect/machinery/fx_curve.h"
#include "effect/machinery/fx_program.h"
#include "effect/machinery/fx_random.h"

struct FxShapeParams {
  float a;           // inner ratio (box: shell thickness)
  float b, c, d, e;  // angle limits in degrees
  FxVec3 size;
  FxVec3 angles;  // degrees; rotate the disc, cylinder and box
  FxVec3 model_scale;
  std::uint8_t direction;  // write a direction; else (1, 1, 1)
};

FxVec3 FxShapeSphere(float a, const FxVec3& size, FxRandom* random);
FxVec3 FxShapeSphereSector(float a, const FxVec3& size, float b, float c, float d, float e, FxRandom* random);
FxVec3 FxShapeDisc(float a, const FxVec3& size, FxRandom* random);
FxVec3 FxShapeCylinder(float a, const FxVec3& size, float b, float c, FxRandom* random);
FxVec3 FxShapeBox(float a, const FxVec3& size, FxRandom* random);

// Triangle of `mesh` whose cumulative area first reaches u x total area (the
// last triangle when the table ends below it); its three vertex indices,
// 16- or 32-bit as the mesh stores them. False for a mesh without triangles.
bool FxPickModelTriangle(std::uint32_t out[3], const void* model, int mesh, FxRandom* random);
// The model samplers: false, leaving the outputs alone, for a null model or
// one without a mesh, vertex or triangle to sample.
bool FxShapeModelSurface(FxVec3* point, FxVec3* normal, const void* model, const FxVec3& scale, FxRandom* random);
bool FxShapeModelVertex(FxVec3* point, FxVec3* normal, const void* model, const FxVec3& scale, FxRandom* random);
bool FxShapeModelVertexOrdered(FxVec3* point, FxVec3* normal, const void* model, const FxVec3& scale,
                               std::uint32_t running_index);

// Birth handlers of the emission-shape modes 1-8; they write the birth
// context's emission position and direction.
void FxEmitFromSphere(FxBirthContext* c, const FxShapeParams& p);
void FxEmitFromSphereSector(FxBirthContext* c, const FxShapeParams& p);
void FxEmitFromDisc(FxBirthContext* c, const FxShapeParams& p);
void FxEmitFromCylinder(FxBirthContext* c, const FxShapeParams& p);
void FxEmitFromBox(FxBirthContext* c, const FxShapeParams& p);
void FxEmitFromModelSurface(FxBirthContext* c, const FxShapeParams& p);
void FxEmitFromModelVertex(FxBirthContext* c, const FxShapeParams& p);
void FxEmitFromModelVertexOrdered(FxBirthContext* c, const FxShapeParams& p);

// Translate mode 1: the emission position is the start value (12 bytes).
void FxInitTranslateFromEmitter(FxBirthContext* c);

// The shape channel of a kind, from the record offsets of its shape fields:
// the five scalars, the size and angle vectors, the model scale and the
// direction byte.
struct FxShapeFields {
  std::uint32_t scalars, size, angles, model_scale, direction;
};
template <FxShapeFields F>
struct FxShapeChannel {
  static FxShapeParams Params(const FxContextHead& h) {
    FxShapeParams p;
    std::memcpy(&p.a, h.record + F.scalars, 4);
    std::memcpy(&p.b, h.record + F.scalars + 4, 4);
    std::memcpy(&p.c, h.record + F.scalars + 8, 4);
    std::memcpy(&p.d, h.record + F.scalars + 12, 4);
    std::memcpy(&p.e, h.record + F.scalars + 16, 4);
    std::memcpy(&p.size, h.record + F.size, 12);
    std::memcpy(&p.angles, h.record + F.angles, 12);
    std::memcpy(&p.model_scale, h.record + F.model_scale, 12);
    p.direction = h.record[F.direction];
    return p;
  }
  template <void (*Emit)(FxBirthContext*, const FxShapeParams&)>
  static void Forward(FxBirthContext* c) {
    Emit(c, Params(c->head));
  }
  static constexpr std::uint32_t kModeCount = 9;
  static constexpr FxChannelMode kModes[kModeCount] = {
      {0, nullptr, nullptr, nullptr},
      {0, &Forward<FxEmitFromSphere>, nullptr, nullptr},
      {0, &Forward<FxEmitFromSphereSector>, nullptr, nullptr},
      {0, &Forward<FxEmitFromDisc>, nullptr, nullptr},
      {0, &Forward<FxEmitFromCylinder>, nullptr, nullptr},
      {0, &Forward<FxEmitFromBox>, nullptr, nullptr},
      {0, &Forward<FxEmitFromModelSurface>, nullptr, nullptr},
      {0, &Forward<FxEmitFromModelVertex>, nullptr, nullptr},
      {0, &Forward<FxEmitFromModelVertexOrdered>, nullptr, nullptr},
  };
};
