#pragma once
// The field: the static scenery of a quest stage, one part per model of the
// stage's field pack, and the stage-wide collision data that comes with it
// (one height grid and the wall, ceiling and floor meshes). The field manager
// answers the collision queries of field_collision.h.
#include <cstddef>
#include <cstdint>

#include "stage/cast.h"
#include "stage/collision_data.h"
#include "stage/field_collision.h"

// Pass kinds of field parts, chosen by "_B", "_N" or "_A" in the model name.
enum FieldPassKind : std::int32_t { kFieldPassBackground = 0, kFieldPassNormal = 1, kFieldPassTranslucent = 2 };

// The pass kind a model name asks for; background without a marker.
int FieldPassKindOfName(const char* name);

class CField : public CCast {
 public:
  void Init() override;

  int GetPassKind() const { return passKind_; }
  void SetPassKind(int kind) { passKind_ = kind; }
  // Collision-mesh numbers by sweep kind (wall, ceiling, floor); -1: none.
  int GetMesh(int kind) const { return kind >= 0 && kind < 3 ? meshes_[kind] : -1; }
  void SetMesh(int kind, int mesh) {
    if (kind >= 0 && kind < 3) meshes_[kind] = mesh;
  }
  float GetScrollPhase() const { return scrollPhase_; }

 protected:
  std::int32_t passKind_ = kFieldPassBackground;
  std::int32_t meshes_[3] = {-1, -1, -1};
  float scrollPhase_ = 0.0f;
  void* workBlock_ = nullptr;
};

class CFieldCtrl : public CCasts {
 public:
  // --- collision data (the build fills it; only the first part's meshes count) ---
  // Registers a mesh entry and makes it the stage's mesh of `kind`; a refused
  // entry leaves the kind as it was.
  int RegisterStageMesh(int kind, const void* data, std::size_t size, const char* name);
  // Binds the stage height grid; the binding record exists from here on.
  bool BindStageGrid(const void* data, std::size_t size, const char* name);
  // The binding record exists (bound or not) from the first build until release.
  void CreateGridRecord() { hasGridRecord_ = true; }

  // --- queries ---
  float FieldGroundHeight(const Vec4& point, int* attribute) const;
  float FieldGroundHeightWithObjects(const Vec4& point, int* attribute, const Vec4* direction, bool cameraOnly,
                                     std::uint32_t* flags) const;
  void FieldSweepMesh(CollisionResult* out, const Vec4& start, const Vec4& end, const Vec4* probe, int kind,
                      const SweepQuery* query, std::uint32_t excludeMask) const;
  std::uint32_t SweepAgainstStage(const SweepQuery& query, Vec4* point, Vec4* normal, std::uint32_t* attribute,
                                  bool withGimmicks, bool cameraOnly) const;
  std::uint32_t FieldWallSweep(const SweepQuery& query, Vec4* point, Vec4* normal, std::uint32_t* attribute,
                               std::uint32_t excludeMask, bool withGimmicks, bool cameraOnly) const;
  std::uint32_t FieldCeilingSweep(const SweepQuery& query, Vec4* point, Vec4* normal, bool withGimmicks,
                                  bool cameraOnly) const;
  // Without a floor under the point the out point is left as it was.
  std::uint32_t FieldGroundPoint(const Vec4& point, Vec4* out, bool withGimmicks, bool cameraOnly) const;
  float QueryGroundHeight(const Vec4& point, int* attribute, bool withGimmicks, bool cameraOnly) const;
  bool FieldHasGround() const { return hasGridRecord_; }
  // Moves a body from the query's start towards its end: slides along or
  // stops at walls, snaps to floors within reach and stays under ceilings.
  std::uint32_t FieldMoveWithCollision(const SweepQuery& query, Vec4* out, std::uint32_t wallExcludeMask,
                                       bool withGimmicks, bool cameraOnly) const;

 protected:
  const CField* FirstPart() const;
  void ClearCollision();

  HeightGridRef grid_;
  bool hasGridRecord_ = false;
};
