#include "net/chat_module.h"

#include "hud/hud_neighbours.h"
#include "hud/quest_counters.h"
#include "net/chat_balloons.h"
#include "net/chat_manager.h"
#include "stage/quest_chat_hooks.h"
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

// An action voice line's subtitle: the speaker the characters hand over is
// the speaking character's name text, the voice kind its character id. The
// balloons show it only while the option for chat text is on.
void ShowActVoiceLine(const void* speaker, const char* text, int character) {
  if (!text) return;
  const char* name = static_cast<const char*>(speaker);
  GetChatBalloonSet().ShowVoiceLine(name ? name : "", text, character);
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
