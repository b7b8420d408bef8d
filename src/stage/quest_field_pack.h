#pragma once
// The field pack of the quest being played: the ("FIELD", name) cat the
// stage settings name, loaded into the area "FIELD_MEM" once the stage's
// scene pack is read, and released when the stage ends.
struct CatSlot;

// The pack's pool ready for a new stage (nothing loaded).
void PrepareFieldPack();
// Queues the pack the play state's field key names. False (logged) when the
// demo data has no such pack or the queue refuses it.
bool QueueFieldPack();
// Null until the pack is loaded.
const CatSlot* GetFieldPackCat();
void ReleaseFieldPack();
// Also gives back the pool.
void ReleaseFieldPackAll();
