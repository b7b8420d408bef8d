#include "net/chat_module.h"

#include <string>

#include "gamedata/system_record.h"
#include "hud/hud_neighbours.h"
#include "hud/quest_counters.h"
#include "net/chat_balloons.h"
#include "net/chat_manager.h"
#include "stage/quest_chat_hooks.h"
#include "platform/font/cp932.h"
#include "ui/ui_asset_groups.h"

namespace {

int TakeOutgoingBytes(unsigned char* out, int n) {
  if (!out || n <= 0) return 0;
  ChatEntry entries[kChatQueueSize];
  const int k = ChatTakeOutgoing(entries, n < kChatQueueSize ? n : kChatQueueSize);
  for (int i = 0; i < k; ++i) WriteChatEntry(entries[i], out + i * kChatEntryBytes);
  return k;
}

void ReceiveBytes(int member, const unsigned char* entry) {
  if (entry) ChatReceive(member, ReadChatEntry(entry));
}

// The HUD's reset: the balloons cleared and shown by the quest's display.
void ResetBalloons() {
  GetChatBalloonSet().Init();
  ActChat::GetQuestChatDisplay().SetBalloons(&GetChatBalloonSet());
}

// The HUD's load: the balloons take their pictures from the action UI's
// first texture set, the display becomes the chat's, and the chat enters the
// quest (without a window offline).
void BindBalloons(bool online) {
  GetChatBalloonSet().Load(GetActionUiAsset(0));
  ChatAttachQuestDisplay(&ActChat::GetQuestChatDisplay());
  ChatQuestEnter(online);
  ChatCloseWindow();
}

// A Shift-JIS game text as UTF-8, the balloons' names' encoding, cut at a
// whole character to fit `size` bytes with the terminator.
void Cp932ToUtf8(const char* cp932, char* out, std::size_t size) {
  std::string utf8;
  for (char32_t c : font::Cp932ToUtf32(cp932 ? cp932 : "")) {
    char bytes[4];
    std::size_t n;
    if (c < 0x80) {
      bytes[0] = static_cast<char>(c), n = 1;
    } else if (c < 0x800) {
      bytes[0] = static_cast<char>(0xC0 | (c >> 6)), bytes[1] = static_cast<char>(0x80 | (c & 0x3F)), n = 2;
    } else if (c < 0x10000) {
      bytes[0] = static_cast<char>(0xE0 | (c >> 12)), bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes[2] = static_cast<char>(0x80 | (c & 0x3F)), n = 3;
    } else {
      bytes[0] = static_cast<char>(0xF0 | (c >> 18)), bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F)), bytes[3] = static_cast<char>(0x80 | (c & 0x3F)), n = 4;
    }
    if (utf8.size() + n + 1 > size) break;
    utf8.append(bytes, n);
  }
  if (size > 0) {
    utf8.copy(out, utf8.size());
    out[utf8.size()] = '\0';
  }
}

// An action voice line's subtitle: the speaker the characters hand over is
// the speaking character's name text (a game text, converted for the
// balloon), the voice kind its character id. The balloons show it only while
// the option for chat text is on.
void ShowActVoiceLine(const void* speaker, const char* text, int character) {
  if (!text) return;
  char name[sizeof(ChatBalloon::name)];
  Cp932ToUtf8(static_cast<const char*>(speaker), name, sizeof name);
  GetChatBalloonSet().ShowVoiceLine(name, text, character);
}

}  // namespace

void RegisterChatHooks() {
  QuestChatHooks quest;
  quest.detach = ChatDetach;
  quest.take_outgoing = TakeOutgoingBytes;
  quest.receive = ReceiveBytes;
  quest.update = ChatUpdate;
  quest.draw = ChatDraw;
  SetQuestChatHooks(quest);

  // The HUD's table also holds other layers' screens: only the chat's
  // entries are ours.
  HudScreenHooks hud = GetHudScreenHooks();
  hud.chatReset = ResetBalloons;
  hud.chatExit = [] { GetChatBalloonSet().Exit(); };
  hud.chatBind = BindBalloons;
  // Opened from the act menu's entry or by the pad's shortcut alike.
  hud.chatOpen = [](bool) { ChatOpenWindow(); };
  hud.chatIsClosed = ChatIsWindowClosed;
  hud.chatClose = ChatCloseWindow;
  hud.chatClearFlags = ChatStopWindow;
  SetHudScreenHooks(hud);

  // The HUD's action-voice lines become subtitle balloons.
  ActVoiceChatHooks voice;
  voice.showPlain = ShowActVoiceLine;
  SetActVoiceChatHooks(voice);
}
