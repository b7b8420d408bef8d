/*
 * Forwards questions about stage events to a table of function pointers kept in one function-local
 * static, testing each pointer first so that a call made before registration gets a neutral
 * answer.
 */
#include "stage/event_queries.h"

#include <cstring>

#include "stage/online_stage.h"

namespace {
StageEventQueries& Queries() {
  static StageEventQueries queries;
  return queries;
}
}  // namespace

// Replaces the whole table, so an entry left null in the new one goes back to its neutral answer.
void SetStageEventQueries(const StageEventQueries& queries) { Queries() = queries; }

bool StageEventRunning() { return Queries().eventRunning && Queries().eventRunning(); }

std::int32_t StageEventDefeatCount(std::uint32_t nameKey) {
  return Queries().defeatCount ? Queries().defeatCount(nameKey) : 0;
}

void StageEventReadLocalSyncRecord(unsigned char* out, int index) {
  if (Queries().readLocalSyncRecord) {
    Queries().readLocalSyncRecord(out, index);
    return;
  }
  std::memset(out, 0, kEventSyncRecordBytes);
  const std::int32_t empty = -1;
  std::memcpy(out, &empty, sizeof empty);
}

void StageEventWriteReceivedSyncRecord(const unsigned char* record, int index) {
  if (Queries().writeReceivedSyncRecord) Queries().writeReceivedSyncRecord(record, index);
}
