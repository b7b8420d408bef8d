/*
 * Checks the records in which an adventure script leaves its requests: a fixed queue of changes
 * sorted by delay, and a block of portrait commands, mob commands, sound slots and scan lists. The
 * queue tests push a list of delays with the push position as slot number, so the slots found
 * afterwards tell how entries were ordered. The block has to be given its starting values by Init
 * before its records are searched, counted or filled. Sound slots are shared out between groups by
 * fixed index ranges, and an empty name marks a free one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "adv/adv_requests.h"

namespace {

std::vector<int> Delays(const AdvTimedQueue& q) {
  std::vector<int> d;
  for (const AdvQueuedChange& e : q.entries)
    if (e.inUse) d.push_back(e.delay);
  return d;
}

AdvTimedQueue Queue(std::initializer_list<int> delays) {
  AdvTimedQueue q{};
  int n = 0;
  // The third argument is the value and must not be negative, or Push would refuse the entry and
  // the queue would come out shorter than the list.
  for (int d : delays) q.Push(n++, 0, 1, 0, d);
  return q;
}

TEST(AdvTimedQueue, KeepsAscendingDelayAndTheStatedOrderOfEqualDelays) {
  // Traced by slot, the queue goes 0, then 1 0, then 1 2 0, then 1 3 2 0: a new entry goes in
  // front of those with an equal or later delay.
  AdvTimedQueue q = Queue({5, 0, 5, 3});
  ASSERT_EQ(Delays(q), (std::vector<int>{0, 3, 5, 5}));
  // Pushed as slots 0..3: the second delay-5 entry (slot 2) comes before the first (slot 0).
  EXPECT_EQ(q.entries[0].slot, 1);
  EXPECT_EQ(q.entries[1].slot, 3);
  EXPECT_EQ(q.entries[2].slot, 2);
  EXPECT_EQ(q.entries[3].slot, 0);
  // A negative delay counts as 0; a negative value is not queued.
  EXPECT_TRUE(q.Push(9, 0, 0, 0, -4));
  // If -4 were kept as it is, it would sort to the front and show here.
  EXPECT_EQ(q.entries[0].delay, 0);
  EXPECT_FALSE(q.Push(9, 0, -1, 0, 1));
  EXPECT_EQ(q.Count(), 5);
}

TEST(AdvTimedQueue, FullQueueLeavesTheRequestOut) {
  // Each delay is smaller than the one before, so every push shifts the entries already there
  // until all eight places are taken.
  AdvTimedQueue q = Queue({8, 7, 6, 5, 4, 3, 2, 1});
  EXPECT_TRUE(q.Full());
  EXPECT_FALSE(q.Push(0, 0, 1, 0, 0));
  EXPECT_EQ(Delays(q), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(AdvTimedQueue, DueIndexAndRemoval) {
  struct Case {
    std::initializer_list<int> delays;
    int elapsed;
    int due;
  };
  // The due index is that of the last entry whose delay has been reached, so delays 0, 3, 5 at
  // elapsed 4 give 1. An elapsed time of -1 makes everything due and gives the last entry in use;
  // with nothing due or an empty queue the result is -1.
  const Case cases[] = {
      {{0, 3, 5}, 4, 1}, {{0, 3, 5}, -1, 2}, {{0, 3, 5}, 5, 2}, {{2, 3}, 1, -1}, {{}, 10, -1}, {{}, -1, -1},
  };
  for (const Case& c : cases) {
    const AdvTimedQueue q = Queue(c.delays);
    EXPECT_EQ(q.DueIndex(c.elapsed), c.due) << "elapsed " << c.elapsed;
  }
  AdvTimedQueue q = Queue({0, 3, 5});
  // Removing index 1 drops entries 0 and 1 together and moves the rest to the front. The delay
  // that remains is still 5, as it is not reduced by the time elapsed.
  q.RemoveDue(q.DueIndex(4));
  EXPECT_EQ(q.entries[0].delay, 5);
  EXPECT_EQ(q.entries[0].slot, 2);
  EXPECT_EQ(q.Count(), 1);
  for (int i = 1; i < kAdvQueueEntries; ++i) EXPECT_EQ(q.entries[i].inUse, 0) << i;
  // The -1 that DueIndex gives for nothing due can be passed straight on and removes nothing.
  q.RemoveDue(-1);
  EXPECT_EQ(q.Count(), 1);
  AdvTimedQueue full = Queue({1, 2, 3, 4, 5, 6, 7, 8});
  full.RemoveDue(7);
  EXPECT_EQ(full.Count(), 0);
}

TEST(AdvRequests, InitialValues) {
  AdvRequests r;
  r.Init();
  EXPECT_EQ(r.FreePortraitCommand(), 0);
  for (const AdvPortraitCommand& p : r.portraits) {
    EXPECT_EQ(p.slot, -1);
    EXPECT_EQ(p.poseKey, -1);
    EXPECT_EQ(p.placement, -1);
    EXPECT_EQ(p.kind, -1);
  }
  for (const AdvMobCommand& m : r.mobs) EXPECT_EQ(m.mob, -1);
  for (const AdvSoundSlot& s : r.sounds) {
    EXPECT_STREQ(s.name, "");
    EXPECT_EQ(s.handle, -1);
    EXPECT_EQ(s.volume, 100);
    EXPECT_EQ(s.verb, -1);
    EXPECT_EQ(s.loops, 1);
    EXPECT_EQ(s.dirty, 0);
  }
  EXPECT_EQ(r.shakeDirection, 2);
  EXPECT_EQ(r.zoomKind, -1);
  EXPECT_EQ(r.pause, -1);
  EXPECT_EQ(r.portraitRefresh, -1);
  EXPECT_EQ(r.nameWindow, -1);
}

TEST(AdvRequests, FreeRecordsAndSoundSlotsPerGroup) {
  AdvRequests r;
  r.Init();
  // With every record taken the search gives -1; freeing number 5 makes it the first free one and
  // leaves seven in use.
  for (int i = 0; i < kAdvCommandRecords; ++i) r.portraits[i].inUse = 1;
  EXPECT_EQ(r.FreePortraitCommand(), -1);
  r.portraits[5].inUse = 0;
  EXPECT_EQ(r.FreePortraitCommand(), 5);
  EXPECT_EQ(r.CountPortraitCommands(), 7);
  r.ResetPortraitCommands();
  EXPECT_EQ(r.CountPortraitCommands(), 0);

  // Searching for the empty name finds a group's first free slot. Music has slots 0 and 1, effects
  // 2 to 9, voice 10 and 11, and the result is an index into the whole array, not into the group.
  EXPECT_EQ(r.FindSoundSlot(AdvSoundGroup::kMusic, ""), 0);
  EXPECT_EQ(r.FindSoundSlot(AdvSoundGroup::kEffects, ""), 2);
  EXPECT_EQ(r.FindSoundSlot(AdvSoundGroup::kVoice, ""), 10);
  std::snprintf(r.sounds[0].name, kAdvSoundNameSize, "m0");
  std::snprintf(r.sounds[1].name, kAdvSoundNameSize, "m1");
  std::snprintf(r.sounds[11].name, kAdvSoundNameSize, "m1");
  EXPECT_EQ(r.FindSoundSlot(AdvSoundGroup::kMusic, ""), -1);  // both music slots named
  EXPECT_EQ(r.FindSoundSlot(AdvSoundGroup::kMusic, "m1"), 1);
  EXPECT_EQ(r.FindSoundSlot(AdvSoundGroup::kVoice, "m1"), 11);
  EXPECT_EQ(r.FindSoundSlot(AdvSoundGroup::kEffects, "m1"), -1);
  // Slots 9 and 10 lie on either side of the border between effects and voice, so a range off by
  // one would change both counts.
  r.sounds[3].dirty = r.sounds[9].dirty = r.sounds[10].dirty = 1;
  EXPECT_EQ(r.CountDirtySounds(AdvSoundGroup::kEffects), 2);
  EXPECT_EQ(r.CountDirtySounds(AdvSoundGroup::kVoice), 1);
  EXPECT_EQ(r.CountDirtySounds(AdvSoundGroup::kMusic), 0);
}

TEST(AdvRequests, ScanListsKeepDistinctEntriesUpToTheirCapacity) {
  AdvRequests r;
  r.Init();
  r.AddPortraitScan(3, 1, 0);
  r.AddPortraitScan(3, 1, 0);  // the same slot shown twice with one pose key
  r.AddPortraitScan(3, 1, 2);  // another pose key
  EXPECT_EQ(r.CountPortraitScan(), 2);
  EXPECT_EQ(r.portraitScan[1].index, 1);
  EXPECT_EQ(r.portraitScan[1].poseKey, 2);
  // Numbers 0 to 7 fill the list, so 8 finds no room, and the repeated 0 and the -1 after it leave
  // the count as it is.
  for (int n = 0; n < 9; ++n) r.AddBackgroundScan(n);
  r.AddBackgroundScan(0);
  r.AddBackgroundScan(-1);
  EXPECT_EQ(r.CountBackgroundScan(), 8);  // the ninth is left out
  EXPECT_EQ(r.backgroundScan[7].number, 7);
  // The remainder gives 0 to 20 and then 0 to 3 again: 21 distinct mobs for 20 places, so number
  // 20 is left out and the repeats add nothing.
  for (int n = 0; n < 25; ++n) r.AddMobScan(n % 21);
  EXPECT_EQ(r.CountMobScan(), 20);
  r.ClearScanLists();
  EXPECT_EQ(r.CountPortraitScan() + r.CountMobScan() + r.CountBackgroundScan(), 0);
}

}  // namespace
