// The chat in a quest as the stage and the HUD drive it through the tables
// the online layer fills at registration: the stage lets go of the room's
// parts at its start, the HUD's reset and load bind the balloons, a pick goes
// out in the stage payload's messages, and every payload read back (this
// machine's own included) voices it once and shows one balloon. Offline the
// stage hands the picks back as member 0's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamedata/system_record.h"
#include "gamedata/text_tables.h"
#include "hud/hud_neighbours.h"
#include "hud/quest_counters.h"
#include "lib/gamedata_tables.h"
#include "net/chat_balloons.h"
#include "net/chat_manager.h"
#include "net/chat_module.h"
#include "net/chat_support.h"
#include "stage/online_stage.h"
#include "stage/quest_chat_hooks.h"

namespace {

class QuestChat : public ::testing::Test {
 protected:
  void SetUp() override {
    // The room here is the stage's loopback, not the game's member table.
    savedOnline = GetStageOnlineHooks();
    savedHud = GetHudScreenHooks();
    savedChat = GetQuestChatHooks();
    SetStageOnlineHooks(StageOnlineHooks{});
    chat_test::InstallChatTexts();
    RegisterChatHooks();
    GetChatManager().SetSoundOps(chat_test::RecordingSoundOps(&sound));
    LoopbackReset();
    ResetOnlineStage();
    // The room's chat, as the multiplayer scene leaves it.
    ChatSystemInit();
    ChatRoomBind(0);
    ChatSetSpeaker(5);
  }
  void TearDown() override {
    SetStageOnlineHooks(savedOnline);
    ChatSystemRelease();
    GetChatManager().SetSoundOps(ChatSoundOps{});
    // The game's registration filled these for every test of the program.
    SetQuestChatHooks(savedChat);
    SetHudScreenHooks(savedHud);
  }
  // The stage's start, then the HUD's reset and load.
  void EnterQuest(bool online) {
    DetachOnlineMessages();
    const HudScreenHooks& hud = GetHudScreenHooks();
    ASSERT_TRUE(hud.chatReset && hud.chatBind);
    hud.chatReset();
    hud.chatBind(online);
  }

  chat_test::SoundLog sound;
  StageOnlineHooks savedOnline;
  HudScreenHooks savedHud;
  QuestChatHooks savedChat;
};

// A character's action voice line reaches the HUD with the character's name
// and id; its subtitle (the line's text of table 15) shows in a balloon of
// the character's colour, only while the option for chat text is on.
TEST_F(QuestChat, ActionVoiceSubtitlesShowAsBalloonsWhileTheTextOptionIsOn) {
  static const std::vector<uint8_t> voices = BuildTextTable(
      {{"ACT_VOICE_08", "Stand back!"}, {"ACT_VOICE_08", "Now!"}, {"ACT_VOICE_03", "Here."}});
  ASSERT_TRUE(InstallTextTable(15, voices.data(), static_cast<int>(voices.size())));
  EnterQuest(true);
  const int option = GetShowChatText();
  SetShowChatText(1);
  const ChatBalloonSet& set = GetChatBalloonSet();
  PostActVoiceLine(1, "Kai", 22);  // character 22 speaks the lines of 8
  ASSERT_TRUE(set.balloon(0).active);
  EXPECT_STREQ(set.balloon(0).name, "Kai");
  ASSERT_NE(set.balloon(0).text, nullptr);
  EXPECT_STREQ(set.balloon(0).text, "Now!");
  EXPECT_EQ(set.balloon(0).phase, 0) << "sliding in";
  const ChatBalloon first = set.balloon(0);
  PostPartnerVoiceLine(0, "Kai", 3);  // no partner line in the table: nothing shows
  EXPECT_FALSE(set.balloon(1).active);
  SetShowChatText(0);
  PostActVoiceLine(0, "Mia", 3);
  EXPECT_FALSE(set.balloon(1).active) << "the option is off";
  SetShowChatText(option);
  EXPECT_STREQ(set.balloon(0).name, first.name);
}

// A member whose game stopped leaves its last packet to be read frame after
// frame: the pick in it plays once, not again each time its record runs out.
// The same bytes arriving again are a new packet, and play again.
TEST_F(QuestChat, AMembersLastPacketReadAgainPlaysItsPickOnce) {
  EnterQuest(true);
  ChatQueuePhrase(72);
  OnlineStagePost(nullptr);
  int length = 0;
  const unsigned char* payload = LoopbackLocalPayload(&length);
  ASSERT_EQ(length, kStagePayloadBytes);
  const std::vector<unsigned char> copy(payload, payload + length);
  char cue[32];
  ASSERT_TRUE(ChatVoiceCueName(5, 92, cue, sizeof cue));
  const std::string voice = std::string("voice ") + cue;
  LoopbackSetMember(2, true, false, false, kMemberPhaseInStage);
  LoopbackSetPayload(2, copy.data(), length);
  for (int frame = 0; frame < 4 * kChatEntryLife; ++frame) {
    ApplyMemberPayloads();
    TickOnlineMessages();
  }
  EXPECT_EQ(sound.Count(voice), 1);
  LoopbackSetPayload(2, copy.data(), length);
  ApplyMemberPayloads();
  EXPECT_EQ(sound.Count(voice), 2);
}

TEST_F(QuestChat, APickGoesOutInTheStagePayloadAndEachReadingShowsItOnce) {
  EnterQuest(true);
  const ChatHub& hub = GetChatManager().hub();
  EXPECT_EQ(hub.display, &ActChat::GetQuestChatDisplay());
  EXPECT_EQ(hub.log, nullptr) << "no log in a quest";
  EXPECT_NE(hub.window, nullptr) << "online, the window is bound";
  EXPECT_EQ(GetChatManager().quest_mode(), 1);

  // Page 7 of the quest's pages holds the phrases from 90 on.
  ChatQueuePhrase(72);
  OnlineStagePost(nullptr);
  int length = 0;
  const unsigned char* payload = LoopbackLocalPayload(&length);
  ASSERT_EQ(length, kStagePayloadBytes);
  ASSERT_EQ(payload[kPayloadMessageCountAt], 1);
  const ChatEntry sent = ReadChatEntry(payload + kPayloadMessagesAt);
  EXPECT_EQ(sent.speaker, 5);
  EXPECT_EQ(sent.phrase, 92);
  EXPECT_EQ(sent.life, kChatEntryLife);

  char cue[32];
  ASSERT_TRUE(ChatVoiceCueName(5, 92, cue, sizeof cue));
  const std::vector<unsigned char> copy(payload, payload + length);
  for (int reading = 0; reading < 3; ++reading) {
    // Own packet (slot 0) and a member's copy of it (slot 2): one message each.
    EXPECT_FALSE(ApplyMemberPayload(0, copy.data(), length)) << "its party state is not applied back";
    LoopbackSetMember(2, true, false, false, kMemberPhaseInStage);
    EXPECT_TRUE(ApplyMemberPayload(2, copy.data(), length));
    TickOnlineMessages();
  }
  EXPECT_EQ(sound.Count(std::string("voice ") + cue), 2) << "once per member slot";
  EXPECT_EQ(sound.Count("se 1 30"), 2) << "the display's cue with each";
  EXPECT_EQ(GetChatBalloonSet().GetActiveCount(), 2);
  EXPECT_STREQ(GetChatBalloonSet().balloon(0).text, ChatSpokenLine(5, 92));

  // The act menu's window calls reach the chat (the window's own steps are
  // the chat window test's, on the demo layouts).
  const HudScreenHooks& hud = GetHudScreenHooks();
  hud.chatOpen(false);
  EXPECT_TRUE(GetChatManager().window_active());
  hud.chatClearFlags();
  EXPECT_FALSE(GetChatManager().window_active());

  hud.chatExit();
  TickOnlineMessages();
  EXPECT_EQ(GetChatBalloonSet().GetActiveCount(), 0);
}

TEST_F(QuestChat, OfflineThePicksComeBackAsMemberZerosWithoutAWindow) {
  EnterQuest(false);
  EXPECT_EQ(GetChatManager().hub().window, nullptr);
  for (int i = 0; i < 5; ++i) GetChatManager().QueuePhrase(i);
  DrainOnlineMessagesOffline();
  TickOnlineMessages();
  EXPECT_EQ(GetChatBalloonSet().GetActiveCount(), 3) << "four taken, three balloons";
  ASSERT_EQ(GetChatManager().received(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(GetChatManager().received_record(i).member, 0);
  DrainOnlineMessagesOffline();
  EXPECT_EQ(GetChatManager().received(), 5) << "the fifth a frame later";
}

TEST_F(QuestChat, ActionVoiceLinesShowTheirTextsInTheBalloonsWhileChatTextsAreOn) {
  static std::vector<uint8_t> texts;
  texts = BuildTextTable(
      {{"ACT_VOICE_05", "Here I go!"}, {"ACT_VOICE_05", "Take this!"}, {"ACT_VOICE_P_08", "Together!"}});
  ASSERT_TRUE(InstallTextTable(15, texts.data(), static_cast<int>(texts.size())));
  EnterQuest(false);
  const int shown = GetShowChatText();
  SetShowChatText(1);
  // The speaker is the character's name as the game's texts hold it.
  PostActVoiceLine(1, "Vasul", 5);
  GetChatBalloonSet().Update();
  ASSERT_EQ(GetChatBalloonSet().GetActiveCount(), 1);
  const ChatBalloon& line = GetChatBalloonSet().balloon(0);
  EXPECT_STREQ(line.text, "Take this!");
  EXPECT_STREQ(line.name, "Vasul");
  EXPECT_TRUE(line.icon) << "the icon of the speaking character";
  // A partner's line of kind 22 takes the key of kind 8.
  PostPartnerVoiceLine(0, "Kai", 22);
  GetChatBalloonSet().Update();
  EXPECT_EQ(GetChatBalloonSet().GetActiveCount(), 2);
  EXPECT_STREQ(GetChatBalloonSet().balloon(1).text, "Together!");
  // A line without text, or any line with chat texts off, shows nothing.
  PostActVoiceLine(7, "Vasul", 5);
  SetShowChatText(0);
  PostActVoiceLine(0, "Vasul", 5);
  GetChatBalloonSet().Update();
  EXPECT_EQ(GetChatBalloonSet().GetActiveCount(), 2);
  SetShowChatText(shown);
  GetHudScreenHooks().chatExit();
}

}  // namespace
