#pragma once
// The chat of an online quest as the stage and the HUD reach it: the chat
// belongs to the online layer, which sits above both and fills this table
// when it registers. Entries travel as their 6-byte wire form. Unfilled, a
// quest has no chat: nothing is taken or shown and the window counts as
// closed.
#include <cstdint>

class CTexture;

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
  // The act menu's chat entry and its wait; shutting the menu stops and
  // closes the window.
  void (*open_window)() = nullptr;
  bool (*is_window_closed)() = nullptr;
  void (*stop_window)() = nullptr;
  void (*close_window)() = nullptr;
  // The HUD's balloons: reset, load with the action UI's texture set 0, the
  // binding of the balloon display to the chat (with the online flag), exit,
  // the subtitles of action voices and the balloons shown.
  void (*balloons_init)() = nullptr;
  void (*balloons_load)(const CTexture* action_ui_set) = nullptr;
  void (*attach_balloons)(bool online) = nullptr;
  void (*balloons_exit)() = nullptr;
  void (*show_voice_line)(const char* name, const char* text, int character) = nullptr;
  int (*balloon_count)() = nullptr;
};

void SetQuestChatHooks(const QuestChatHooks& hooks);
const QuestChatHooks& GetQuestChatHooks();
