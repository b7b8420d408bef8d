// The chat's records and its manager without layouts: the wire form of an
// entry, the voice cue and page tables, the outgoing queue and its take, and
// the receiving side with its dedupe, its limits and the entries it refuses.
#include "net/chat_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "lib/chat_entry_writer.h"
#include "lib/gamedata_tables.h"
#include "net/chat_support.h"
#include "support/log_capture.h"

namespace {

using chat_test::CountingDisplay;
using chat_test::Entry;

TEST(ChatEntryWire, WriterAndReaderAgreeByteForByte) {
  // The values sit at the edges of the fields: 255 and 128 show that the serial is read unsigned,
  // and -1 and -128 that the speaker is signed. Speakers and phrases outside the tables survive
  // the round trip unchanged, because the wire functions do no range check; Receive does that
  // later.
  const ChatEntryDesc cases[] = {
      {0, 0, 0, 60}, {255, 27, 119, 1}, {128, -1, -3, 0}, {7, 127, 32767, -32768}, {1, -128, 300, 60}};
  for (const ChatEntryDesc& c : cases) {
    const Bytes bytes = WriteChatEntryBytes(c);
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kChatEntryBytes));
    const ChatEntry e = ReadChatEntry(bytes.data());
    EXPECT_EQ(e.serial, c.serial) << c.serial;
    EXPECT_EQ(e.speaker, c.speaker) << c.serial;
    EXPECT_EQ(e.phrase, c.phrase) << c.serial;
    EXPECT_EQ(e.life, c.life) << c.serial;
    // Writing the parsed entry back must give the same bytes, so the game's writer is held to the
    // library's writer as well as the reader.
    unsigned char back[kChatEntryBytes];
    WriteChatEntry(e, back);
    EXPECT_EQ(Bytes(back, back + kChatEntryBytes), bytes) << c.serial;
  }
  // Little-endian whatever the host: phrase 0x0102 and life 0x0304.
  const Bytes wire = WriteChatEntryBytes({9, 2, 0x0102, 0x0304});
  // The six bytes are serial, speaker, phrase low and high, life low and high, so 0x0102 goes out
  // as 02 01 and 0x0304 as 04 03.
  EXPECT_EQ(wire, (Bytes{9, 2, 0x02, 0x01, 0x04, 0x03}));
}

TEST(ChatEntryWire, BlocksHoldThreeEntriesWhateverTheCountSays) {
  const std::vector<ChatEntryDesc> three = {{1, 2, 3, 60}, {4, 5, 6, 60}, {7, 8, 9, 60}};
  // The count byte is set apart from the entries really written. A block claiming 5 or 255 must
  // still read as 3, or the reader would run past both the block and the three places of the
  // output array.
  const struct { int claimed, entries, read; } cases[] = {{0, 0, 0}, {2, 2, 2}, {3, 3, 3}, {5, 3, 3}, {255, 3, 3}};
  for (const auto& c : cases) {
    const Bytes block = WriteChatBlockBytes(std::vector<ChatEntryDesc>(three.begin(), three.begin() + c.entries),
                                            c.claimed);
    ASSERT_EQ(block.size(), 1u + 3 * kChatEntryBytes);
    ChatEntry out[kChatEntriesPerPacket];
    ASSERT_EQ(ReadChatBlock(block.data(), out), c.read) << c.claimed;
    for (int i = 0; i < c.read; ++i) EXPECT_EQ(out[i].phrase, three[static_cast<std::size_t>(i)].phrase);
  }
  // The game's own block writer: unused places are zero, the count clamped.
  unsigned char block[1 + 3 * kChatEntryBytes];
  // The fill pattern makes an unwritten byte visible: with one entry given, the other two places
  // must come out as zeros and not as 0xAA.
  std::memset(block, 0xAA, sizeof block);
  const ChatEntry one = Entry(3, 4, 5);
  WriteChatBlock(block, &one, 1);
  EXPECT_EQ(Bytes(block, block + sizeof block), WriteChatBlockBytes({{3, 4, 5, 60}}, 1));
}

TEST(ChatTables, VoiceCuesAcrossTheSuffixBoundaries) {
  // Speakers 0 to 13 give n00 to n13 and 14 to 21 give g00 to g07, while the last six mix both
  // letters. The number steps by ten: phrase 0 is 009010, 69 is 009700, 70 starts again at 010010
  // and 92 at 011010. Phrases 80 to 83 step over 010110, 010140 and 010160, which belong to
  // phrases 117 to 119, so a plain formula over the phrase would give wrong cues there.
  const struct {
    int speaker, phrase;
    const char* cue;
  } cases[] = {
      {0, 0, "n00sys009010"},    {0, 69, "n00sys009700"},   {1, 70, "n01sys010010"},   {2, 79, "n02sys010100"},
      {3, 80, "n03sys010120"},   {4, 81, "n04sys010130"},   {5, 82, "n05sys010150"},   {6, 83, "n06sys010170"},
      {7, 91, "n07sys010250"},   {13, 92, "n13sys011010"},  {14, 116, "g00sys011250"}, {21, 117, "g07sys010110"},
      {22, 118, "n08sys010140"}, {23, 119, "n09sys010160"}, {24, 45, "g10sys009460"},  {27, 100, "n13sys011090"},
  };
  for (const auto& c : cases) {
    char cue[32] = "x";
    EXPECT_TRUE(ChatVoiceCueName(c.speaker, c.phrase, cue, sizeof cue)) << c.cue;
    EXPECT_STREQ(cue, c.cue);
  }
  // One step outside either range, 0 to 27 for speakers and 0 to 119 for phrases, must fail. The
  // buffer starts as "x" to prove that a failure empties it and leaves no old cue behind.
  for (const auto& bad : {std::pair{-1, 0}, std::pair{28, 0}, std::pair{0, -1}, std::pair{0, 120}}) {
    char cue[32] = "x";
    EXPECT_FALSE(ChatVoiceCueName(bad.first, bad.second, cue, sizeof cue)) << bad.first << " " << bad.second;
    EXPECT_STREQ(cue, "");
  }
}

TEST(ChatTables, RoomAndQuestPages) {
  EXPECT_EQ(ChatPageCount(0), 9);
  EXPECT_EQ(ChatPageCount(1), 10);
  const struct {
    int mode, index, phrase;
  } cases[] = {{0, 0, 0},   {0, 69, 69}, {0, 70, 70}, {0, 89, 89},  {0, 90, -1},  {0, -1, -1},
               {1, 69, 69}, {1, 70, 90}, {1, 79, 99}, {1, 80, 100}, {1, 99, 119}, {1, 100, -1}};
  // Pages hold ten entries. In mode 0 the index is the phrase, up to 89. In mode 1 the first 70
  // are the same and the rest are moved up by 20, so 70 gives 90 and 99 gives 119; phrases 70 to
  // 89 cannot be picked there.
  for (const auto& c : cases) EXPECT_EQ(ChatPagePhrase(c.mode, c.index), c.phrase) << c.mode << " " << c.index;
  // The spoken texts follow the whole menu block of 28 * 120 = 3360 texts, and speaker 2, phrase 5
  // lies 2 * 120 + 5 = 245 into them.
  EXPECT_EQ(ChatSpokenTextIndex(2, 5), 3360 + 245);
  EXPECT_EQ(ChatMenuTextIndex(28, 0), -1);
}

// A chat with its own window, display and log bound as in the room.
class ChatManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the frame step fixed at 1, the tests can count lives in calls of Update.
    SetFrameStep(1.0f);
    chat_test::InstallChatTexts();
    chat.SetSoundOps(chat_test::RecordingSoundOps(&sound));
    chat.SystemInit();
    chat.RoomBind(0);
    chat.AttachQuestDisplay(&display);
  }
  std::vector<ChatEntry> Take(int n) {
    std::vector<ChatEntry> out(static_cast<std::size_t>(n));
    // TakeOutgoing may fill fewer places than it is offered; its return value cuts the vector down
    // to the entries really taken.
    out.resize(static_cast<std::size_t>(chat.TakeOutgoing(out.data(), n)));
    return out;
  }

  chat_test::SoundLog sound;
  CountingDisplay display;
  ChatWindow window;
  // The chat is declared last so that it is destroyed first: it keeps pointers to the window, the
  // display and the sound log above it.
  ChatManager chat{nullptr, nullptr, &window};
};

TEST_F(ChatManagerTest, TheQueueHoldsSixteenAndAgesOutAfterSixtyFrames) {
  chat.SetSpeaker(5);
  for (int i = 0; i < 20; ++i) chat.QueuePhrase(i);
  ASSERT_EQ(chat.queued(), kChatQueueSize) << "a full queue drops new phrases";
  EXPECT_EQ(chat.queued_entry(15).phrase, 15);
  EXPECT_EQ(chat.queued_entry(15).serial, 15);
  EXPECT_EQ(chat.queued_entry(0).speaker, 5);
  EXPECT_EQ(chat.queued_entry(0).life, kChatEntryLife);
  EXPECT_EQ(chat.serial_counter(), 16) << "dropped phrases take no serial";
  // Nothing is taken here, so Update alone ages the entries: after 59 calls a life of 60 has one
  // frame left, and the next call removes all sixteen.
  for (int f = 0; f < 59; ++f) chat.Update();
  EXPECT_EQ(chat.queued(), kChatQueueSize);
  chat.Update();
  EXPECT_EQ(chat.queued(), 0) << "an entry never taken lives sixty frames";
}

TEST_F(ChatManagerTest, SerialsWrapFrom255ToZero) {
  std::vector<int> serials;
  // SystemInit clears the queue but keeps the serial counter, which is what lets 260 picks pass
  // through a queue of sixteen. Pick 256 wraps to serial 0 and pick 259 gets 3.
  for (int i = 0; i < 260; ++i) {
    chat.QueuePhrase(1);
    ASSERT_EQ(chat.queued(), 1) << i;
    serials.push_back(chat.queued_entry(0).serial);
    // The queue empties; the counter goes on.
    chat.SystemInit();
  }
  EXPECT_EQ(serials[254], 254);
  EXPECT_EQ(serials[255], 255);
  EXPECT_EQ(serials[256], 0);
  EXPECT_EQ(serials[259], 3);
  // The same phrase twice in a row: two entries, consecutive serials.
  chat.SystemInit();
  chat.QueuePhrase(7);
  // The queue does not merge equal phrases; the serial is what lets a receiver tell a repeated
  // pick from a resent copy. The counter stands at 260 - 256 = 4 here, so the comparison by plus
  // one does not meet the wrap.
  chat.QueuePhrase(7);
  ASSERT_EQ(chat.queued(), 2);
  EXPECT_EQ(chat.queued_entry(1).serial, chat.queued_entry(0).serial + 1);
}

// A taken entry goes out again in the takes of the next frames, in turn with
// the others waiting, until its resend frames have passed; every copy carries
// the whole life.
TEST_F(ChatManagerTest, TakenEntriesGoOutAgainInTurnForTheirResendFrames) {
  // The cases cover fewer picks than a take holds, exactly as many, and more, where the picks must
  // share the places.
  const struct { int picks, n; } cases[] = {{1, 3}, {3, 3}, {5, 3}, {5, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.picks << " picks, takes of " << c.n);
    chat.SystemInit();
    // The counter carries over from the case before, so serials are measured from here. The cast
    // to eight bits below keeps the difference right across a wrap: from 254, serial 1 would be
    // pick 3.
    const int first = chat.serial_counter();
    for (int i = 0; i < c.picks; ++i) chat.QueuePhrase(10 + i);
    std::vector<std::vector<int>> sent;  // serials (from the first) per frame
    // The extra frames let picks that had to wait for their first take finish too, so the last
    // take can be checked to be empty.
    for (int frame = 0; frame < kChatResendFrames + 5; ++frame) {
      std::vector<int>& now = sent.emplace_back();
      for (const ChatEntry& e : Take(c.n)) {
        now.push_back(static_cast<std::uint8_t>(e.serial - first));
        EXPECT_EQ(e.life, kChatEntryLife);
        EXPECT_EQ(e.phrase, 10 + now.back());
      }
      chat.Update();
    }
    // The first takes send the picks in order, going round when fewer wait
    // than a take holds no more than once.
    std::vector<int> opening;
    // Takes are joined until all picks are covered, then cut to their number. Five picks in takes
    // of three give 0 1 2, then 3 4 0, which is cut to 0 1 2 3 4.
    for (int f = 0; opening.size() < static_cast<std::size_t>(c.picks); ++f)
      opening.insert(opening.end(), sent[f].begin(), sent[f].end());
    opening.resize(static_cast<std::size_t>(c.picks));
    for (int i = 0; i < c.picks; ++i) EXPECT_EQ(opening[i], i);
    // Each pick goes out in every frame from its first take while it waits
    // with no more than a take holds, and never after its resend frames.
    for (int pick = 0; pick < c.picks; ++pick) {
      int firstFrame = -1, lastFrame = -1, frames = 0;
      for (int f = 0; f < static_cast<int>(sent.size()); ++f)
        if (std::count(sent[f].begin(), sent[f].end(), pick) > 0) {
          if (firstFrame < 0) firstFrame = f;
          lastFrame = f;
          ++frames;
        }
      ASSERT_GE(firstFrame, 0) << "pick " << pick;
      // The resend frames run from a pick's own first take, not from the moment it was queued.
      EXPECT_LT(lastFrame - firstFrame, kChatResendFrames) << "pick " << pick;
      // When all picks fit in one take, none misses a frame. Otherwise they share the places, so
      // with five picks and takes of three each is due at least three fifths of the resend frames,
      // rounded down.
      if (c.picks <= c.n)
        EXPECT_EQ(frames, kChatResendFrames) << "pick " << pick;
      else
        EXPECT_GE(frames, kChatResendFrames * c.n / c.picks) << "pick " << pick;
    }
    EXPECT_EQ(chat.queued(), 0);
    EXPECT_TRUE(sent.back().empty());
  }
}

// Taken every frame and handed back as the offline quest does, each pick
// plays and shows once.
TEST_F(ChatManagerTest, PicksHandedBackEveryFramePlayOnce) {
  for (int i = 0; i < 5; ++i) chat.QueuePhrase(i);
  // The loop runs ten frames past the life of a received message, so a copy still being sent after
  // its record had expired would show up as a sixth message.
  for (int frame = 0; frame < kChatEntryLife + 10; ++frame) {
    for (const ChatEntry& e : Take(4)) chat.Receive(0, e);
    chat.Update();
  }
  EXPECT_EQ(display.shown.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(display.shown[static_cast<std::size_t>(i)].serial, i);
}

TEST_F(ChatManagerTest, ReceivingVoicesShowsAndLogsTheSpokenLine) {
  chat.RoomBind(1);
  chat.AttachQuestDisplay(&display);
  ASSERT_TRUE(chat.Receive(2, Entry(9, 3, 7)));
  ASSERT_EQ(display.shown.size(), 1u);
  // The text is the speaker's spoken line (v), not the wording of the menu (m).
  EXPECT_EQ(display.shown[0].text, "v3_7");
  EXPECT_EQ(display.shown[0].member, 2);
  EXPECT_EQ(display.shown[0].serial, 9);
  // The order matters: the previous voice is stopped before the new one starts, and the display's
  // own cue comes last. Phrase 7 gives the suffix 009080, as (7 + 1) * 10 = 80.
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"stop", "voice n03sys009080", "se 1 30"}));
  // Without a display the voice still plays, and no cue of the display.
  chat.Detach();
  sound.calls.clear();
  // The return value says that the message was accepted as new, not that anything was shown.
  ASSERT_TRUE(chat.Receive(1, Entry(1, 14, 116)));
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"stop", "voice g00sys011250"}));
  EXPECT_EQ(display.shown.size(), 1u);
}

TEST_F(ChatManagerTest, DuplicatesWhileAliveAreIgnoredAndShownAgainAfterTheirLife) {
  ASSERT_TRUE(chat.Receive(2, Entry(4, 1, 3)));
  for (int f = 0; f < 30; ++f) chat.Update();
  // A refused duplicate must not renew the life of the record it matches, or the expiry checked
  // further down would come 30 frames later.
  EXPECT_FALSE(chat.Receive(2, Entry(4, 1, 3))) << "the same message 30 frames later";
  // Another member, serial, speaker or phrase is another message.
  EXPECT_TRUE(chat.Receive(3, Entry(4, 1, 3)));
  EXPECT_TRUE(chat.Receive(2, Entry(5, 1, 3)));
  EXPECT_TRUE(chat.Receive(2, Entry(4, 2, 3)));
  EXPECT_TRUE(chat.Receive(2, Entry(4, 1, 4)));
  EXPECT_EQ(display.shown.size(), 5u);
  // The three are the first message, member 3's and serial 5, all speaker 1 with phrase 3. The
  // other two have cues of their own, for speaker 2 and for phrase 4.
  EXPECT_EQ(sound.Count("voice n01sys009040"), 3) << "the cue is the speaker's and the phrase's";
  for (int f = 0; f < 30; ++f) chat.Update();
  EXPECT_EQ(chat.received(), 4) << "the first message's life has run out, the others' not";
  EXPECT_TRUE(chat.Receive(2, Entry(4, 1, 3))) << "its life has run out: it plays and shows again";
  EXPECT_EQ(sound.Count("voice n01sys009040"), 4);
  EXPECT_EQ(display.shown.size(), 6u);
}

TEST_F(ChatManagerTest, FortyEightAliveAtMost) {
  // Members 0 to 3 and distinct serials keep all 48 entries valid and different, so the next
  // refusal can come only from the full list.
  for (int i = 0; i < kChatReceivedMax; ++i) ASSERT_TRUE(chat.Receive(i % 4, Entry(i, 0, 0))) << i;
  sound.calls.clear();
  EXPECT_FALSE(chat.Receive(0, Entry(200, 0, 1)));
  EXPECT_TRUE(sound.calls.empty()) << "a full list ignores the message, voice included";
  EXPECT_EQ(display.shown.size(), static_cast<std::size_t>(kChatReceivedMax));
  chat.Update();
  EXPECT_EQ(chat.received(), kChatReceivedMax) << "lives of 60 frames";
}

TEST_F(ChatManagerTest, EntriesOutsideTheTablesAreRefusedBeforeAnyLookUp) {
  LogCapture logged;
  const struct {
    int member;
    ChatEntry entry;
  } refused[] = {{-1, Entry(0, 0, 0)},   {4, Entry(0, 0, 0)},  {0, Entry(0, -1, 0)},  {0, Entry(0, 28, 0)},
                 {0, Entry(0, -128, 0)}, {0, Entry(0, 0, -1)}, {0, Entry(0, 0, 120)}, {0, Entry(0, 0, 32767)}};
  for (const auto& c : refused) {
    EXPECT_FALSE(chat.Receive(c.member, c.entry)) << c.member << " " << int(c.entry.speaker) << " " << c.entry.phrase;
  }
  EXPECT_TRUE(sound.calls.empty());
  EXPECT_TRUE(display.shown.empty());
  EXPECT_EQ(chat.received(), 0);
  EXPECT_EQ(chat.refused(), 8u);
  EXPECT_TRUE(logged.Has(LogLevel::Warn, {"chat: dropped", "member 4"})) << logged.All();
  // Lives are clamped to what a sender can queue.
  const struct { int life, kept; } lives[] = {{0, 1}, {-5, 1}, {1, 1}, {60, 60}, {61, 60}, {32767, 60}};
  int serial = 0;
  for (const auto& c : lives) {
    // The rising serial keeps these from being dropped as duplicates of one another. A life of 0
    // or less becomes 1 and one above 60 becomes 60; without the upper limit, a life of 32767
    // would hold one of the 48 places for that many frames.
    ASSERT_TRUE(chat.Receive(0, Entry(serial++, 0, 0, c.life)));
    EXPECT_EQ(chat.received_record(chat.received() - 1).life, c.kept) << c.life;
    EXPECT_EQ(display.shown.back().life, c.kept) << c.life;
  }
}

// One member sending bad entries in every packet of every frame: the log
// names it once, then sums its refusals up at most once a second.
TEST_F(ChatManagerTest, AFloodOfBadEntriesIsCountedNotLoggedOneByOne) {
  LogCapture logged;
  constexpr int kFlood = 3 * 600;  // three entries a packet, ten seconds of frames
  for (int i = 0; i < kFlood; ++i) {
    EXPECT_FALSE(chat.Receive(2, Entry(i & 0xFF, 40, 0)));
    // One Update after every third entry stands for a frame with a full packet, 600 frames in all.
    if (i % 3 == 2) chat.Update();
  }
  EXPECT_EQ(chat.refused(), static_cast<std::uint64_t>(kFlood));
  // The second is measured in real time, not in frames, and this loop normally takes far less. Two
  // warnings leave room for the first notice and one summary should a slow run cross a second.
  EXPECT_LE(logged.Count(LogLevel::Warn), 2) << logged.All();
  EXPECT_TRUE(logged.Has(LogLevel::Warn, {"member 2"})) << logged.All();
  EXPECT_TRUE(display.shown.empty());
  // Once its second is up, the next frame says how many were dropped.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_FALSE(chat.Receive(2, Entry(0, 40, 0)));
  // The summary is written from Update, so this call is needed after the wait; a refusal alone
  // does not have to bring it out.
  chat.Update();
  EXPECT_TRUE(logged.Has(LogLevel::Warn, {"member 2", "in the last", " x a chat entry"})) << logged.All();
  EXPECT_LE(logged.Count(LogLevel::Warn), 3) << logged.All();
}

TEST_F(ChatManagerTest, PageTextsFollowTheSpeakerAndTheMode) {
  chat.RoomEnter();
  EXPECT_STREQ(chat.page_text(0), "m0_0");
  chat.SetSpeaker(3);
  EXPECT_STREQ(chat.page_text(0), "m0_0") << "closed, the window's rows are not reloaded";
  chat.OpenWindow();
  // Opening the window loads the rows for the speaker set while it was closed, so a change made
  // then is delayed but not lost.
  EXPECT_STREQ(chat.page_text(0), "m3_0");
  EXPECT_STREQ(window.row_text(9), "m3_9");
  EXPECT_EQ(window.page_count(), 9);
  chat.SetSpeaker(16);
  EXPECT_STREQ(chat.page_text(4), "m16_4") << "open, a new character reloads the rows";
  EXPECT_STREQ(window.row_text(4), "m16_4");
  chat.StopWindow();
  chat.SetSpeaker(2);
  // After StopWindow the rows keep speaker 16's texts, although the chat's speaker is now 2.
  EXPECT_STREQ(chat.page_text(4), "m16_4");
  // A quest has ten pages; queued phrases come from its page table.
  chat.QuestEnter(true);
  EXPECT_EQ(window.page_count(), 10);
  chat.QueuePhrase(75);
  ASSERT_EQ(chat.queued(), 1);
  // QueuePhrase takes a place in the pages, not a phrase number: in a quest, place 75 lies past
  // the first 70 and becomes 75 + 20 = 95.
  EXPECT_EQ(chat.queued_entry(0).phrase, 95);
  // An offline quest has no window.
  chat.QuestEnter(false);
  EXPECT_EQ(chat.hub().window, nullptr);
  // Without a window the answer is false, so a caller cannot take "not closed" to mean that a
  // window is open.
  EXPECT_FALSE(chat.IsWindowClosed());
}

}  // namespace

namespace {

std::string ReadSource(const std::string& relative) {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  // The path is taken from the source root in the environment, or from the working directory if
  // that is unset. A file that cannot be opened yields an empty string, and the parse in the test
  // then reports the failure.
  std::ifstream in(std::string(root ? root : ".") + "/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ChatPhraseSource, TheDemoPhrasesFillBothBlocksForEverySpeaker) {
  std::vector<TextSource> texts;
  std::string error;
  ASSERT_TRUE(ParseChatPhraseSource(ReadSource("data_src/game/text/CHAT.txt"), &texts, &error)) << error;
  // Two blocks of 28 speakers by 120 phrases make 6720 texts, menu wordings first and spoken lines
  // after them.
  ASSERT_EQ(texts.size(), static_cast<std::size_t>(2 * kChatSpeakers * kChatPhrases));
  std::string hello, hello_spoken_5, ending_5;
  // The parsed texts are in CP932, so the expected strings are converted before they are compared
  // byte for byte.
  ASSERT_TRUE(Utf8ToCp932("よろしくお願いします！", &hello));
  ASSERT_TRUE(Utf8ToCp932("よろしくお願いします", &hello_spoken_5));
  ASSERT_TRUE(Utf8ToCp932("だ", &ending_5));
  EXPECT_EQ(texts[static_cast<std::size_t>(ChatMenuTextIndex(0, 0))].text, hello);
  // A spoken line is put together from the phrase's spoken part and the speaker's ending, here at
  // index 3360 + 5 * 120 = 3960.
  EXPECT_EQ(texts[static_cast<std::size_t>(ChatSpokenTextIndex(5, 0))].text, hello_spoken_5 + ending_5);
  EXPECT_NE(texts[static_cast<std::size_t>(ChatMenuTextIndex(1, 7))].text,
            texts[static_cast<std::size_t>(ChatMenuTextIndex(2, 7))].text)
      << "each speaker has a wording of its own";

  std::string endings;
  // This builds the smallest complete source, one ending per speaker and one line per phrase,
  // which the cases below then spoil.
  for (int s = 0; s < kChatSpeakers; ++s) endings += "ending " + std::to_string(s) + "\tx\n";
  std::string phrases;
  for (int p = 0; p < kChatPhrases; ++p) phrases += "phrase K" + std::to_string(p) + "\tm\tv\n";
  const struct {
    const char* what;
    std::string source;
  } refused[] = {
      {"a phrase short", endings + phrases.substr(phrases.find('\n') + 1)},
      {"an ending short", endings.substr(endings.find('\n') + 1) + phrases},
      {"a speaker 28", endings + "ending 28\tx\n" + phrases},
      {"an ending twice", endings + "ending 3\ty\n" + phrases},
      {"a phrase without its spoken line", endings + phrases + "phrase X\tm\n"},
  };
  for (const auto& c : refused) {
    std::vector<TextSource> out;
    EXPECT_FALSE(ParseChatPhraseSource(c.source, &out, &error)) << c.what;
  }
  std::vector<TextSource> out;
  // The unspoiled source must parse; otherwise the refusals above could come from a fault in the
  // common part and would prove nothing.
  EXPECT_TRUE(ParseChatPhraseSource(endings + phrases, &out, &error)) << error;
}

}  // namespace
