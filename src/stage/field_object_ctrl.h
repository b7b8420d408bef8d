#pragma once
// The gimmick manager: the stage objects that carry their own collision data
// (moving platforms, doors). The gimmick objects themselves are not built yet:
// the manager answers no floor and no hit, which the field queries treat as
// "no gimmick data here".
#include <cstdint>

#include "core/math.h"
#include "stage/cast.h"
#include "stage/collision_data.h"

class CameraManager;
struct SweepQuery;

class CFieldObjectCtrl : public CCasts {
 public:
  // The stage's object block (setup block 1); no objects are made from it yet.
  void Setup(const void* objectData, int size, CameraManager* camera);
  // The highest gimmick floor under the point; kNoFloorHeight for none.
  // `direction` changes nothing. Camera-only consults only data marked for
  // the camera.
  virtual float GroundHeight(const Vec4& point, int* attribute, const Vec4* direction, bool cameraOnly);
  // A sweep of `kind` (wall, ceiling, floor) against the gimmicks whose
  // sweep box holds the probe point; the contact nearest to the probe wins.
  virtual void Sweep(CollisionResult* out, const Vec4& start, const Vec4& end, const Vec4& probe, int kind,
                     const SweepQuery* query, std::uint32_t excludeMask, const Vec4* direction, bool cameraOnly);
};

// The stage's gimmick manager.
CFieldObjectCtrl& GetStageFieldObjectCtrl();
