#pragma once
// What the phases and the online exchange read of the stage's event manager:
// whether an event is running in its slot 0, its defeat count of a target
// name, and its event sync records (five local ones sent by the host, five
// received ones). The event manager fills the table when it registers;
// unfilled there is no running event, no defeat, every local sync record is
// empty (its first word -1) and a received one is dropped.
#include <cstdint>

struct StageEventQueries {
  bool (*eventRunning)() = nullptr;
  std::int32_t (*defeatCount)(std::uint32_t nameKey) = nullptr;
  // Copies local record `index` (0-4) out, 108 bytes.
  void (*readLocalSyncRecord)(unsigned char* out, int index) = nullptr;
  // Copies 108 bytes into received record `index` (0-4).
  void (*writeReceivedSyncRecord)(const unsigned char* record, int index) = nullptr;
};
void SetStageEventQueries(const StageEventQueries& queries);

bool StageEventRunning();
std::int32_t StageEventDefeatCount(std::uint32_t nameKey);
void StageEventReadLocalSyncRecord(unsigned char* out, int index);
void StageEventWriteReceivedSyncRecord(const unsigned char* record, int index);
