#pragma once
// What the script's commands leave for the scene player: fixed-size request
// records, timed queues of portrait changes ordered by delay, the three lists
// of pictures the prescan finds, the twelve sound slots and the single
// requests. The commands fill them; the scene player serves and clears them.
#include <cstdint>

inline constexpr int kAdvCommandRecords = 8;  // portrait commands, mob commands
inline constexpr int kAdvQueueEntries = 8;    // each timed queue
inline constexpr int kAdvPortraitScanEntries = 20;
inline constexpr int kAdvMobScanEntries = 20;
inline constexpr int kAdvBackgroundScanEntries = 8;
inline constexpr int kAdvSoundSlots = 12;
inline constexpr int kAdvSoundNameSize = 32;
inline constexpr int kAdvShortTextSize = 64;  // location text, live-window text
inline constexpr int kAdvMessageTextSize = 512;

struct AdvPortraitCommand {
  std::int32_t slot;  // row of the character table
  std::int32_t chara;
  std::int32_t poseKey;
  std::int32_t placement;
  std::int32_t transition;
  std::int32_t progress;
  std::int32_t frames;
  std::int32_t kind;  // 9 show, 10 hide, 11 move, -1 none
  std::uint8_t inUse;
};

struct AdvMobCommand {
  std::int32_t mob;
  std::int32_t placement;
  std::int32_t progress;
  std::int32_t frames;
  std::int32_t kind;  // 15 show, 16 hide, 17 move, -1 none
  std::uint8_t inUse;
};

// One queued portrait change; `value` is the variant, part set, pose key or
// attached window number of its queue, `poseKey` is used by the pose-variant queue.
struct AdvQueuedChange {
  std::int32_t slot;
  std::int32_t chara;
  std::int32_t value;
  std::int32_t poseKey;
  std::int32_t delay;  // frames
  std::uint8_t inUse;
};

// Eight entries kept in ascending order of delay, in-use entries first.
struct AdvTimedQueue {
  AdvQueuedChange entries[kAdvQueueEntries];

  // Queues the change when `value` is 0 or more and an entry is free (a
  // negative delay counts as 0), then restores the order. False when left out.
  bool Push(std::int32_t slot, std::int32_t chara, std::int32_t value, std::int32_t poseKey, std::int32_t delay);
  // Moves each entry past every later in-use entry of smaller delay.
  void Reorder();
  // The last entry, in order, that is due after `elapsed` frames (every
  // entry when `elapsed` is negative); -1 when none.
  int DueIndex(std::int32_t elapsed) const;
  // Removes entries 0 to `last`; the others move to the front.
  void RemoveDue(int last);
  int Count() const;
  bool Full() const { return Count() >= kAdvQueueEntries; }
  void Clear();
};

struct AdvPortraitScan {
  std::int32_t index;
  std::int32_t slot;
  std::int32_t chara;
  std::int32_t poseKey;
  std::uint8_t inUse;
};
struct AdvNumberScan {
  std::int32_t index;
  std::int32_t number;
  std::uint8_t inUse;
};

struct AdvSoundSlot {
  char name[kAdvSoundNameSize];  // empty: free
  std::int32_t handle;           // -1: no sound started
  std::int32_t counter;
  std::int32_t time;  // the command's time x 2.0
  std::int32_t volume;
  std::int32_t verb;  // 0 play, 1 stop, 2 volume, -1 none
  std::int32_t loops;
  std::uint8_t dirty;  // set by a command, cleared when the scene player has served it
};

enum class AdvSoundGroup : int { kMusic, kEffects, kVoice };

struct AdvMessageRequest {
  char text[kAdvMessageTextSize];  // colour tags rewritten
  std::int32_t length;
  std::int32_t speaker;   // -1 for a speaker that is not in the speaker table
  std::int32_t lipGroup;  // -1 likewise
  char speakerName[32];
  char voice[32];
  std::int32_t id;  // -1 none
  float colour[3];
};

struct AdvBackgroundRequest {
  std::uint8_t requested;
  std::int32_t mode;  // 0 picture, 1 colour, 2 from the held-background table
  std::int32_t number;
  float colour[3];
};

struct AdvRequests {
  AdvPortraitCommand portraits[kAdvCommandRecords];
  AdvMobCommand mobs[kAdvCommandRecords];
  AdvTimedQueue poseVariants;  // command 12
  AdvTimedQueue partSets;      // command 13
  AdvTimedQueue variants;      // command 14 (value: the pose key)
  AdvTimedQueue attachments;   // command 30
  AdvPortraitScan portraitScan[kAdvPortraitScanEntries];
  AdvNumberScan mobScan[kAdvMobScanEntries];
  AdvNumberScan backgroundScan[kAdvBackgroundScanEntries];
  AdvSoundSlot sounds[kAdvSoundSlots];  // 0-1 music, 2-9 effects, 10-11 voice and ambience

  AdvMessageRequest message;
  AdvBackgroundRequest background;
  std::uint8_t locationRequested;
  char locationText[kAdvShortTextSize];
  std::int32_t locationStyle;
  std::uint8_t closeMessage;
  std::uint8_t closeLocation;
  std::uint8_t closeBoth;
  std::int32_t nameWindow;  // -1 none, 0 off, 1 on
  std::uint8_t liveWindowRequested;
  std::int32_t liveWindowCode;  // 37 show, 38 hide
  char liveWindowText[kAdvShortTextSize];
  std::uint8_t windowSetRequested;
  std::int32_t windowSet;
  std::uint8_t endRequested;
  std::uint8_t shakeRequested;
  std::int32_t shakeDirection;  // 0 vertical, 1 horizontal, 2 random
  std::int32_t shakeFrames;
  std::uint8_t zoomRequested;
  std::int32_t zoomKind;  // 7 zoom, 8 back, -1 none
  float zoomFactor;
  std::int32_t zoomFrames;
  std::int32_t portraitRefresh;  // 0 or more: refresh the portraits; -1 none
  std::int32_t pause;            // 0 or more: pause; -1 none
  std::uint8_t nextScript;       // the chosen name is the script state's current name

  // Every record in its initial state.
  void Init();

  int FreePortraitCommand() const;
  int FreeMobCommand() const;
  int CountPortraitCommands() const;
  int CountMobCommands() const;
  void ResetPortraitCommands();
  void ResetMobCommands();

  // Sound slot of a group: with a name, the slot holding that name; with an
  // empty name, the first free slot. -1 when none.
  int FindSoundSlot(AdvSoundGroup group, const char* name) const;
  int CountDirtySounds(AdvSoundGroup group) const;

  void AddPortraitScan(std::int32_t slot, std::int32_t chara, std::int32_t poseKey);
  void AddMobScan(std::int32_t mob);
  void AddBackgroundScan(std::int32_t number);
  int CountPortraitScan() const;
  int CountMobScan() const;
  int CountBackgroundScan() const;
  void ClearScanLists();

  // The single requests: cleared, the shake back to random, the zoom to none.
  void ClearBackgroundRequest() { background.requested = 0; }
  void ClearLocationRequest() { locationRequested = 0; }
  void ClearWindowSetRequest() { windowSetRequested = 0; }
  void ClearLiveWindowRequest() { liveWindowRequested = 0; }
  void ClearEndRequest() { endRequested = 0; }
  void ClearShakeRequest() {
    shakeRequested = 0;
    shakeDirection = 2;
  }
  void ClearZoomRequest() {
    zoomRequested = 0;
    zoomKind = -1;
  }
};

// First and one-past-last slot of a sound group.
void AdvSoundGroupRange(AdvSoundGroup group, int* first, int* end);
