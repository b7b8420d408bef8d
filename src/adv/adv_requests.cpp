#include "adv/adv_requests.h"

#include <cstring>
#include <utility>

bool AdvTimedQueue::Push(std::int32_t slot, std::int32_t chara, std::int32_t value, std::int32_t poseKey,
                         std::int32_t delay) {
  if (value < 0) return false;
  for (AdvQueuedChange& e : entries) {
    if (e.inUse) continue;
    e = {slot, chara, value, poseKey, delay < 0 ? 0 : delay, 1};
    Reorder();
    return true;
  }
  return false;
}

void AdvTimedQueue::Reorder() {
  for (int i = 0; i < kAdvQueueEntries - 1; ++i) {
    if (!entries[i].inUse) continue;
    // The entry that was at i moves past each later in-use entry of smaller delay.
    int at = i;
    for (int j = i + 1; j < kAdvQueueEntries && entries[j].inUse; ++j) {
      if (entries[j].delay < entries[at].delay) {
        std::swap(entries[at], entries[j]);
        at = j;
      }
    }
  }
}

int AdvTimedQueue::DueIndex(std::int32_t elapsed) const {
  int last = -1;
  bool any = false;
  std::int32_t highest = 0;
  for (int i = 0; i < kAdvQueueEntries && entries[i].inUse; ++i) {
    const std::int32_t d = entries[i].delay;
    if (elapsed < 0 || (d <= elapsed && (!any || d >= highest))) last = i;
    if (!any || d > highest) highest = d;
    any = true;
  }
  return last;
}

void AdvTimedQueue::RemoveDue(int last) {
  if (last < 0) return;
  if (last >= kAdvQueueEntries - 1) {
    std::memset(entries, 0, sizeof entries);
    return;
  }
  const int removed = last + 1;
  for (int i = 0; i + removed < kAdvQueueEntries; ++i) entries[i] = entries[i + removed];
  std::memset(&entries[kAdvQueueEntries - removed], 0, sizeof(AdvQueuedChange) * removed);
}

int AdvTimedQueue::Count() const {
  int n = 0;
  for (const AdvQueuedChange& e : entries) n += e.inUse ? 1 : 0;
  return n;
}

void AdvTimedQueue::Clear() {
  for (AdvQueuedChange& e : entries) e.inUse = 0;
}

void AdvSoundGroupRange(AdvSoundGroup group, int* first, int* end) {
  switch (group) {
    case AdvSoundGroup::kMusic: *first = 0, *end = 2; break;
    case AdvSoundGroup::kEffects: *first = 2, *end = 10; break;
    case AdvSoundGroup::kVoice: *first = 10, *end = 12; break;
  }
}

void AdvRequests::Init() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  ResetPortraitCommands();
  ResetMobCommands();
  for (AdvSoundSlot& s : sounds) {
    s = AdvSoundSlot{};
    s.handle = -1;
    s.volume = 100;
    s.verb = -1;
    s.loops = 1;
  }
  message.speaker = message.lipGroup = message.id = -1;
  background.mode = 0;
  background.number = -1;
  nameWindow = -1;
  liveWindowCode = 0;
  ClearShakeRequest();
  ClearZoomRequest();
  zoomFactor = 1.0f;
  portraitRefresh = -1;
  pause = -1;
}

int AdvRequests::FreePortraitCommand() const {
  for (int i = 0; i < kAdvCommandRecords; ++i)
    if (!portraits[i].inUse) return i;
  return -1;
}

int AdvRequests::FreeMobCommand() const {
  for (int i = 0; i < kAdvCommandRecords; ++i)
    if (!mobs[i].inUse) return i;
  return -1;
}

int AdvRequests::CountPortraitCommands() const {
  int n = 0;
  for (const AdvPortraitCommand& p : portraits) n += p.inUse ? 1 : 0;
  return n;
}

int AdvRequests::CountMobCommands() const {
  int n = 0;
  for (const AdvMobCommand& m : mobs) n += m.inUse ? 1 : 0;
  return n;
}

void AdvRequests::ResetPortraitCommands() {
  for (AdvPortraitCommand& p : portraits) p = {-1, 0, -1, -1, 0, 0, 0, -1, 0};
}

void AdvRequests::ResetMobCommands() {
  for (AdvMobCommand& m : mobs) m = {-1, -1, 0, 0, -1, 0};
}

int AdvRequests::FindSoundSlot(AdvSoundGroup group, const char* name) const {
  int first = 0, end = 0;
  AdvSoundGroupRange(group, &first, &end);
  const bool free = !name || name[0] == '\0';
  for (int i = first; i < end; ++i) {
    const bool named = sounds[i].name[0] != '\0';
    if (free ? !named : (named && std::strncmp(sounds[i].name, name, kAdvSoundNameSize) == 0)) return i;
  }
  return -1;
}

int AdvRequests::CountDirtySounds(AdvSoundGroup group) const {
  int first = 0, end = 0;
  AdvSoundGroupRange(group, &first, &end);
  int n = 0;
  for (int i = first; i < end; ++i) n += sounds[i].dirty ? 1 : 0;
  return n;
}

void AdvRequests::AddPortraitScan(std::int32_t slot, std::int32_t chara, std::int32_t poseKey) {
  for (const AdvPortraitScan& e : portraitScan)
    if (e.inUse && e.slot == slot && e.poseKey == poseKey) return;
  for (int i = 0; i < kAdvPortraitScanEntries; ++i)
    if (!portraitScan[i].inUse) {
      portraitScan[i] = {i, slot, chara, poseKey, 1};
      return;
    }
}

namespace {
template <int N>
void AddNumber(AdvNumberScan (&list)[N], std::int32_t number) {
  for (const AdvNumberScan& e : list)
    if (e.inUse && e.number == number) return;
  for (int i = 0; i < N; ++i)
    if (!list[i].inUse) {
      list[i] = {i, number, 1};
      return;
    }
}
template <class T, int N>
int CountInUse(const T (&list)[N]) {
  int n = 0;
  for (const T& e : list) n += e.inUse ? 1 : 0;
  return n;
}
}  // namespace

void AdvRequests::AddMobScan(std::int32_t mob) { AddNumber(mobScan, mob); }

void AdvRequests::AddBackgroundScan(std::int32_t number) {
  if (number >= 0) AddNumber(backgroundScan, number);
}

int AdvRequests::CountPortraitScan() const { return CountInUse(portraitScan); }
int AdvRequests::CountMobScan() const { return CountInUse(mobScan); }
int AdvRequests::CountBackgroundScan() const { return CountInUse(backgroundScan); }

void AdvRequests::ClearScanLists() {
  for (AdvPortraitScan& e : portraitScan) e.inUse = 0;
  for (AdvNumberScan& e : mobScan) e.inUse = 0;
  for (AdvNumberScan& e : backgroundScan) e.inUse = 0;
}
