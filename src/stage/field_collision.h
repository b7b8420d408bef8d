#pragma once
// The questions moving things ask the stage: the floor under a point, whether
// a move meets a wall, a floor or a ceiling, and where a body ends up when it
// moves. The field manager answers them from the stage's collision data
// (CFieldCtrl, field_ctrl.h); the gimmick manager adds its objects' data when
// asked. The free functions here use the managers the stage registered, so
// callers need no pointer to them and get "no floor, no hit" without a stage.
#include <cstdint>

#include "core/math.h"
#include "stage/collision_data.h"

class CCast;
class CFieldCtrl;
class CFieldObjectCtrl;

// A move to test: built with InitSweepQuery (defaults below) and SetSweepQuery.
struct SweepQuery {
  Vec4 start{0, 0, 0, 0};
  Vec4 end{0, 0, 0, 0};
  const CCast* ignoreCast = nullptr;  // the moving cast, if any
  float radius = 50.0f;               // body radius of wall sweeps
  std::uint8_t slide = 1;             // slide along walls when moving
  // Wall sweeps use one probe, the ground ring every second probe.
  std::uint8_t singleProbe = 0;
  // Also sweep walls at the cast's body height when moving.
  std::uint8_t bodyHeightPass = 0;
  float probeLift = 0.0f;  // added to the move's wall sweeps and ground probes
};

void InitSweepQuery(SweepQuery* query);
void SetSweepQuery(SweepQuery* query, const Vec4& start, const Vec4& end, const CCast* ignoreCast, float radius,
                   std::uint8_t slide, std::uint8_t singleProbe, std::uint8_t bodyHeightPass, float probeLift);

// Result bits of the sweeps and of a move.
inline constexpr std::uint32_t kFieldHitGround = 0x10000000;
inline constexpr std::uint32_t kFieldHitWall = 0x20000000;
inline constexpr std::uint32_t kFieldHitCeiling = 0x40000000;
inline constexpr std::uint32_t kFieldHitGimmick = 0x00000001;
// The wall mask of shots and cameras: pass-through walls are left out.
inline constexpr std::uint32_t kFieldShotWallMask = 0x20800000;
// Heights at or below this mean "no floor" to every caller.
inline constexpr float kFieldNoGroundLimit = -65536.0f;

// Sweep kinds, also the index of the stage's mesh numbers.
enum FieldSweepKind : int { kFieldSweepWall = 0, kFieldSweepCeiling = 1, kFieldSweepFloor = 2 };

// The managers the stage registered at its reset (null: none).
void SetFieldCtrl(CFieldCtrl* field);
void SetFieldObjectCtrl(CFieldObjectCtrl* objects);
CFieldCtrl* GetFieldCtrl();
CFieldObjectCtrl* GetFieldObjectCtrl();

bool IsFieldRegistered();
bool IsCollisionMeshSetReady();
// The stage floor under a point, gimmick floors first when asked.
float StageGroundHeight(const Vec4& point, int* attribute, bool withGimmicks);
// The same; the direction changes nothing.
float StageGroundHeightAlong(const Vec4& point, const Vec4& direction, int* attribute, bool withGimmicks);
float StageQueryGroundHeight(const Vec4& point, int* attribute, bool withGimmicks, bool cameraOnly);
bool StageHasGround();
void StageSweepMesh(CollisionResult* out, const Vec4& start, const Vec4& end, const Vec4* probe, int kind,
                    const SweepQuery* query, std::uint32_t excludeMask);
std::uint32_t StageSweepAgainstStage(const SweepQuery& query, Vec4* point, Vec4* normal, std::uint32_t* attribute,
                                     bool withGimmicks, bool cameraOnly);
std::uint32_t StageWallSweep(const SweepQuery& query, Vec4* point, Vec4* normal, std::uint32_t* attribute,
                             std::uint32_t excludeMask, bool withGimmicks, bool cameraOnly);
std::uint32_t StageGroundPoint(const Vec4& point, Vec4* out, bool withGimmicks, bool cameraOnly);

// The gimmick manager's floors and sweeps; no floor and no hit without one.
float GimmickGroundHeight(const Vec4& point, int* attribute, bool cameraOnly);
void GimmickSweep(CollisionResult* out, const Vec4& start, const Vec4& end, const Vec4& probe, int kind,
                  const SweepQuery* query, std::uint32_t excludeMask, bool cameraOnly);
// Probed at the start, then, when nothing was hit, at the end.
void GimmickSweepBothEnds(CollisionResult* out, const Vec4& start, const Vec4& end, int kind, const SweepQuery* query,
                          std::uint32_t excludeMask, bool cameraOnly);

// The cue of a per-material sound table for the floor under a position: the
// table holds the cue for no material at entry 0 and for materials 1 to 7 at
// entries 1 to 7 (-1 for none). The lowest material bit of the floor hit just
// below the position picks the entry; no floor or no material gives entry 0.
std::int32_t GroundMaterialEffect(const std::int32_t* table, const Vec4& position);
// The ground material (1 to 7, 0 for none) of the floor hit just below a
// position, as the table above reads it.
int GroundMaterialAt(const Vec4& position);
