/*
 * Routes a character's questions about floors and swept collisions through a replaceable table of
 * function pointers that starts out as the stage's field queries. Small adapters fit the stage
 * functions to the table's signatures. The table set is kept by pointer, not copied, so it must
 * stay alive while in use.
 */
#include "chara/chara_world.h"

namespace {

bool StageCastsExist() { return IsFieldRegistered(); }
bool StageCollisionReady() { return IsFieldRegistered() && IsCollisionMeshSetReady(); }
float StageHeightAlong(const Vec4& point, int* attribute, const Vec4& direction, bool withGimmicks) {
  return StageGroundHeightAlong(point, direction, attribute, withGimmicks);
}
void StageMeshSweep(CollisionResult* out, const Vec4& from, const Vec4& to, const Vec4& probe, int mode,
                    const SweepQuery* query, std::uint32_t filter) {
  StageSweepMesh(out, from, to, &probe, mode, query, filter);
}
void StageGimmickSweep(CollisionResult* out, const Vec4& from, const Vec4& to, const Vec4& probe, int mode,
                       const SweepQuery* query, std::uint32_t filter) {
  GimmickSweep(out, from, to, probe, mode, query, filter, false);
}

// Entries are matched by position: the two sweeps share a signature, so swapping them would still
// compile.
const CharaWorldQueries kStageQueries = {
    StageCastsExist,  StageHasGround, StageCollisionReady, StageGroundHeight,
    StageHeightAlong, StageMeshSweep, StageGimmickSweep,   GroundMaterialAt,
};

const CharaWorldQueries* g_queries = &kStageQueries;

}  // namespace

void SetCharaWorldQueries(const CharaWorldQueries* queries) { g_queries = queries ? queries : &kStageQueries; }
const CharaWorldQueries& GetCharaWorldQueries() { return *g_queries; }
const CharaWorldQueries& StageWorldQueries() { return kStageQueries; }
