// The chat's receiving side over hostile entries: the input is a list of
// steps, each a member byte (0xFF: one frame of ageing instead) followed by a
// 6-byte entry, handed to ChatReceive with the room's talk display and chat
// log bound. After each step the received list and the log must hold only
// valid records.
#include <cstddef>
#include <cstdint>

#include "base/log.h"
#include "net/chat_manager.h"
#include "net/room_chat_log.h"
#include "net/room_talk_window.h"

namespace {

void Trap(bool ok) {
  if (!ok) __builtin_trap();
}

std::int32_t NoVoice(const char*, SoundHandle*) { return -1; }
std::int32_t NoSe(int, int) { return -1; }
void NoStop(SoundHandle*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool quiet = (LogSetLevel(LogLevel::Off), true);
  (void)quiet;
  CNetRoomUI_TalkWindow talk;
  CNetRoomUI_ChatLog log;
  ChatWindow window;
  ChatManager chat(&talk, &log, &window);
  ChatSoundOps sound;
  sound.stop_voice = NoStop;
  sound.play_voice = NoVoice;
  sound.play_system = NoSe;
  chat.SetSoundOps(sound);
  chat.SystemInit();
  chat.RoomBind(0);
  std::size_t at = 0;
  while (at < size) {
    const int member = data[at++];
    if (member == 0xFF) {
      chat.Update();
      continue;
    }
    if (size - at < static_cast<std::size_t>(kChatEntryBytes)) break;
    chat.Receive(member - 2, ReadChatEntry(data + at));
    at += kChatEntryBytes;
    Trap(chat.received() >= 0 && chat.received() <= kChatReceivedMax);
    for (int i = 0; i < chat.received(); ++i) {
      const ChatRecord& r = chat.received_record(i);
      Trap(r.member >= 0 && r.member < kChatMemberSlots && r.speaker >= 0 && r.speaker < kChatSpeakers);
      Trap(r.phrase >= 0 && r.phrase < kChatPhrases && r.life >= 1 && r.life <= kChatEntryLife);
    }
    Trap(log.count() >= 0 && log.count() <= CNetRoomUI_ChatLog::kRecords);
    int lines[CNetRoomUI_ChatLog::kLinesPerPage];
    for (int page = 0; page < log.page_count(); ++page) {
      const int n = log.PageRecords(page, lines);
      for (int i = 0; i < n; ++i) Trap(lines[i] >= 0 && lines[i] < log.count());
    }
  }
  return 0;
}
