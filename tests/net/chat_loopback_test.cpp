// Chat between two members of one room over the loopback network: each
// member's chat takes its picks into its room payload, and every member hands
// the entries of every present member's payload (its own included) to its
// chat each frame, as the room does. A payload stays readable until the next
// packet of its sender arrives, and a pick goes out in the packets of several
// frames, so entries are read many times; delayed, reordered and lost packets
// must still give one voice line, one bubble and one log line per message and
// member.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/chat_manager.h"
#include "net/chat_support.h"
#include "net/lobby_room.h"
#include "net/net_members.h"
#include "net/room_chat_log.h"
#include "net/room_payload.h"
#include "net/room_talk_window.h"

namespace {

using lobby_test::Room;

constexpr int kMembers = 2;

// The room's bubbles, counting the messages handed to them.
class CountingTalk : public CNetRoomUI_TalkWindow {
 public:
  void Show(const char* name, const char* text, int member, int speaker, int serial, int phrase, int life) override {
    ++shown[{member, serial}];
    CNetRoomUI_TalkWindow::Show(name, text, member, speaker, serial, phrase, life);
  }
  std::map<std::pair<int, int>, int> shown;
};

struct Member {
  CountingTalk talk;
  CNetRoomUI_ChatLog log;
  ChatWindow window;
  std::unique_ptr<ChatManager> chat;
  chat_test::SoundLog sound;
};

class ChatRoom {
 public:
  explicit ChatRoom(std::uint32_t seed) : room(kMembers, seed) {
    chat_test::InstallChatTexts();
    for (int i = 0; i < kMembers; ++i) {
      tables.push_back(std::make_unique<net::NetMemberTable>(room.L(i)));
      Member& m = members[i];
      m.chat = std::make_unique<ChatManager>(&m.talk, &m.log, &m.window, tables.back().get());
      m.chat->SetSoundOps(chat_test::RecordingSoundOps(&m.sound));
      m.chat->SystemInit();
      m.chat->RoomBind(0);
      m.chat->RoomEnter();
      m.chat->SetSpeaker(10 + i);
    }
  }

  // Owner 0 and member 1 in one room, both in the room's phase.
  void Fill() {
    room.Create(0);
    Enter(0);
    ASSERT_EQ(room.Join(1, 0), 0);
    Enter(1);
    auto ready = [&] {
      for (int p = 0; p < kMembers; ++p)
        for (int m = 0; m < kMembers; ++m) {
          const net::NetMemberTable& t = *tables[static_cast<std::size_t>(p)];
          if (!t.IsNetMemberPresent(m) || t.GetMemberPhase(m) != net::kPhaseRoom) return false;
        }
      return true;
    };
    for (int i = 0; i < 200 && !ready(); ++i) Frame();
    ASSERT_TRUE(ready());
  }

  // One frame of every game: the wrappers, the member tables, then each
  // room's exchange (read the payloads, write its own) and its chat update.
  void Frame() {
    room.Frame();
    for (auto& t : tables) t->MemberTableStep();
    for (int i = 0; i < kMembers; ++i) {
      Member& m = members[i];
      net::NetMemberTable& t = *tables[static_cast<std::size_t>(i)];
      chat_test::CurrentSoundLog() = &m.sound;
      net::ReceiveRoomChat(*m.chat, t);
      net::RoomPayload own;
      net::TakeRoomChat(*m.chat, &own);
      ASSERT_TRUE(t.SetOwnPayload(&own, sizeof own));
      m.chat->Update();
    }
    for (auto& t : tables) t->BuildGamePacketStep();
  }

  void Enter(int i) {
    tables[static_cast<std::size_t>(i)]->StartGamePackets();
    tables[static_cast<std::size_t>(i)]->SetOwnPhase(net::kPhaseRoom);
    tables[static_cast<std::size_t>(i)]->SetOwnSubState(0);
    room.L(i).p2p_start();
  }

  Room room;
  std::vector<std::unique_ptr<net::NetMemberTable>> tables;
  Member members[kMembers];
};

struct Sent {
  int sender, serial, speaker, phrase;
  std::string cue;
};

// Member 0 picks every 7 frames, member 1 every 5, sometimes two at once,
// each a phrase of its own so that every message has a cue of its own.
std::vector<Sent> Talk(ChatRoom& r, int frames) {
  std::vector<Sent> sent;
  int phrase = 0;
  for (int f = 0; f < frames; ++f) {
    for (int i = 0; i < kMembers; ++i) {
      const int picks = (i == 0 ? f % 7 == 0 : f % 5 == 2) ? (f % 3 == 0 ? 2 : 1) : 0;
      for (int k = 0; k < picks && phrase < 90; ++k) {
        ChatManager& chat = *r.members[i].chat;
        const int serial = chat.serial_counter();
        chat.QueuePhrase(phrase);
        char cue[32];
        ChatVoiceCueName(chat.speaker(), phrase, cue, sizeof cue);
        sent.push_back({i, serial, chat.speaker(), phrase, cue});
        ++phrase;
      }
    }
    r.Frame();
  }
  for (int f = 0; f < 120; ++f) r.Frame();
  return sent;
}

// Slot of each member as the tables number them.
int SlotOf(ChatRoom& r, int viewer, int member) {
  for (int s = 0; s < 4; ++s) {
    const net::NetMemberTable& t = *r.tables[static_cast<std::size_t>(viewer)];
    if (t.IsNetMemberPresent(s) && t.record(s).user_id == r.room.Id(member)) return s;
  }
  return -1;
}

TEST(ChatLoopback, EveryMessagePlaysShowsAndLogsOncePerMember) {
  const struct {
    const char* what;
    online::LinkConditions there, back;
  } cases[] = {
      {"fixed delays of 2 and 4 steps", {0.0, 2, 2, 0.0}, {0.0, 4, 4, 0.0}},
      {"delay of 0 to 3 steps and reordering", {0.0, 0, 3, 0.3}, {0.0, 1, 3, 0.3}},
      {"a third of the packets lost, the rest delayed and reordered", {0.33, 0, 2, 0.2}, {0.33, 1, 2, 0.2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChatRoom r(7);
    r.Fill();
    if (HasFatalFailure()) return;
    r.room.network().SetLink(r.room.Id(0), r.room.Id(1), c.there);
    r.room.network().SetLink(r.room.Id(1), r.room.Id(0), c.back);
    const std::vector<Sent> sent = Talk(r, 150);
    ASSERT_GT(sent.size(), 40u);
    for (int viewer = 0; viewer < kMembers; ++viewer) {
      Member& m = r.members[viewer];
      int delivered = 0;
      for (const Sent& s : sent) {
        const int slot = SlotOf(r, viewer, s.sender);
        ASSERT_GE(slot, 0);
        const int voiced = m.sound.Count("voice " + s.cue);
        const auto shown = m.talk.shown.find({slot, s.serial});
        const int bubbles = shown == m.talk.shown.end() ? 0 : shown->second;
        EXPECT_EQ(voiced, 1) << "viewer " << viewer << " " << s.cue;
        EXPECT_EQ(bubbles, voiced) << "viewer " << viewer << " " << s.cue;
        delivered += voiced;
      }
      EXPECT_EQ(m.log.count(), delivered > 40 ? 40 : delivered) << "one log line per message heard";
      // Names in the log are the senders' display names.
      EXPECT_STRNE(m.log.record(m.log.newest()).name, "");
    }
  }
}

// A pick's first packets may be lost, or held back until the next packet of
// its sender overtakes or joins them (a member's packet stands only until its
// next one): the pick still reaches the other member, once. The links are set
// frame by frame from the pick on; the sender hears itself through its own
// loop-back whatever the links.
TEST(ChatLoopback, APickWhoseFirstPacketsAreLostOrOvertakenIsHeardOnce) {
  const online::LinkConditions perfect{}, lost{1.0, 0, 0, 0.0}, held{0.0, 1, 1, 0.0};
  const struct {
    const char* what;
    std::vector<online::LinkConditions> frames;
  } cases[] = {
      {"the first three packets lost", {lost, lost, lost}},
      {"the first packet held a step, arriving with the second", {perfect, held}},
      {"the first two held a step", {held, held}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChatRoom r(5);
    r.Fill();
    if (HasFatalFailure()) return;
    ChatManager& guest = *r.members[1].chat;
    char cue[32];
    ASSERT_TRUE(ChatVoiceCueName(guest.speaker(), 6, cue, sizeof cue));
    guest.QueuePhrase(6);
    for (const online::LinkConditions& link : c.frames) {
      r.room.network().SetLink(r.room.Id(1), r.room.Id(0), link);
      r.Frame();
    }
    r.room.network().SetLink(r.room.Id(1), r.room.Id(0), perfect);
    for (int f = 0; f < 90; ++f) r.Frame();
    for (int viewer = 0; viewer < kMembers; ++viewer) {
      SCOPED_TRACE(viewer);
      EXPECT_EQ(r.members[viewer].sound.Count(std::string("voice ") + cue), 1);
      EXPECT_EQ(r.members[viewer].log.count(), 1);
    }
  }
}

// Only members in the room's phase with sub-state 0 are read: the picks of a
// member who is ready and waiting (sub-state 1) reach nobody, itself included,
// while the other's picks still reach both.
TEST(ChatLoopback, AReadyMembersPayloadIsNotRead) {
  ChatRoom r(3);
  r.Fill();
  if (HasFatalFailure()) return;
  r.tables[1]->SetOwnSubState(1);
  for (int f = 0; f < 10; ++f) r.Frame();
  r.members[0].chat->QueuePhrase(4);
  r.members[1].chat->QueuePhrase(5);
  for (int f = 0; f < 30; ++f) r.Frame();
  char cue0[32], cue1[32];
  ASSERT_TRUE(ChatVoiceCueName(r.members[0].chat->speaker(), 4, cue0, sizeof cue0));
  ASSERT_TRUE(ChatVoiceCueName(r.members[1].chat->speaker(), 5, cue1, sizeof cue1));
  for (int viewer = 0; viewer < kMembers; ++viewer) {
    SCOPED_TRACE(viewer);
    EXPECT_EQ(r.members[viewer].sound.Count(std::string("voice ") + cue0), 1);
    EXPECT_EQ(r.members[viewer].sound.Count(std::string("voice ") + cue1), 0);
    EXPECT_EQ(r.members[viewer].log.count(), 1);
  }
}

}  // namespace
