#include "net/chat_module.h"

#include "net/chat_balloons.h"
#include "net/chat_manager.h"
#include "stage/quest_chat_hooks.h"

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

void BalloonsInit() {
  GetChatBalloonSet().Init();
  ActChat::GetQuestChatDisplay().SetBalloons(&GetChatBalloonSet());
}

void AttachBalloons(bool online) {
  ChatAttachQuestDisplay(&ActChat::GetQuestChatDisplay());
  ChatQuestEnter(online);
  ChatCloseWindow();
}

}  // namespace

void RegisterChatHooks() {
  QuestChatHooks hooks;
  hooks.detach = ChatDetach;
  hooks.take_outgoing = TakeOutgoingBytes;
  hooks.receive = ReceiveBytes;
  hooks.update = ChatUpdate;
  hooks.draw = ChatDraw;
  hooks.open_window = ChatOpenWindow;
  hooks.is_window_closed = ChatIsWindowClosed;
  hooks.stop_window = ChatStopWindow;
  hooks.close_window = ChatCloseWindow;
  hooks.balloons_init = BalloonsInit;
  hooks.balloons_load = [](const CTexture* set) { GetChatBalloonSet().Load(set); };
  hooks.attach_balloons = AttachBalloons;
  hooks.balloons_exit = [] { GetChatBalloonSet().Exit(); };
  hooks.show_voice_line = [](const char* name, const char* text, int character) {
    GetChatBalloonSet().ShowVoiceLine(name, text, character);
  };
  hooks.balloon_count = [] { return GetChatBalloonSet().GetActiveCount(); };
  SetQuestChatHooks(hooks);
}
