#pragma once
// The chat of a quest as the stage reaches it: the chat belongs to the online
// layer, which sits above the stage and fills this table when it registers.
// The stage's online messages are the chat's entries, in their 6-byte wire
// form. Unfilled, the stage's loopback queue stands in (online_stage).
struct QuestChatHooks {
  // Stage start: the chat lets go of the room's window, display and log.
  void (*detach)() = nullptr;
  // Copies at most n queued entries (6 bytes each) for this frame's packet;
  // the number copied.
  int (*take_outgoing)(unsigned char* entries, int n) = nullptr;
  // One entry (6 bytes) read from member `member`'s payload.
  void (*receive)(int member, const unsigned char* entry) = nullptr;
  void (*update)() = nullptr;
  void (*draw)() = nullptr;
};

void SetQuestChatHooks(const QuestChatHooks& hooks);
const QuestChatHooks& GetQuestChatHooks();
