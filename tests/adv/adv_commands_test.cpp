// What each command records, its fallbacks, full stores and field sizes.
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "adv_fixture.h"
#include "core/random.h"
#include "graphics/screen_fade.h"
#include "support/log_capture.h"

namespace {

// Each test feeds short scripts to the interpreter and reads back the requests it stored, the game
// variables or the fades. Do() starts a script and runs it once; tests whose commands end a run
// early call Start() and then RunOnce() as often as needed. A trailing "set" of Count often serves
// as a marker: if the variable changed, the run went on past the commands before it.
class AdvCommandsTest : public AdvScriptTest {
 protected:
  // Hands out the interpreter's own store, not a copy, so check what one script left there before
  // the next Do() changes it.
  const AdvRequests& Q() const { return script_->Requests(); }
  // Starts a script of the given lines and runs it once.
  void Do(const std::string& lines) {
    // A single run follows the start, so a command that ends its run leaves the rest of the script
    // unexecuted until another RunOnce().
    Start(lines);
    RunOnce();
  }
};

TEST_F(AdvCommandsTest, MessageWithSpeakerColourVoiceAndId) {
  Do("[msg：vasul：hi <cred>you</c>：v01：blue：12]");
  const AdvMessageRequest& m = Q().message;
  EXPECT_TRUE(script_->MessageIssued());
  // "<cred>" becomes byte 7, "c" and eight hex digits, and "</c>" becomes byte 7 and "r". The
  // literal is split after \x07 because a hex escape takes in every hex digit that follows, and
  // the "c" would be read as one.
  EXPECT_EQ(std::string(m.text),
            "hi \x07"
            "cff0000ffyou\x07r");
  int length = 0;
  EXPECT_EQ(script_->MessageText(&length), m.text);
  EXPECT_EQ(length, static_cast<int>(std::strlen(m.text)));
  EXPECT_EQ(m.speaker, 0);
  EXPECT_EQ(m.lipGroup, 5);
  EXPECT_STREQ(script_->SpeakerDisplayName(), Sj("ヴァスル").c_str());
  EXPECT_STREQ(m.voice, "v01");
  EXPECT_EQ(m.id, 12);
  EXPECT_FLOAT_EQ(m.colour[0], 0.0f);
  EXPECT_FLOAT_EQ(m.colour[2], 1.0f);
}

TEST_F(AdvCommandsTest, MessageFallbacks) {
  struct Case {
    const char* line;
    std::string name;
    int speaker;
    // Only the red channel is compared: 1 for colour row 0 and for "red", 0 for "blue".
    float red;
  };
  const Case cases[] = {
      {"[msg：：only text]", "", -1, 1.0f},                   // no speaker, colour row 0
      {"[msg：Stranger：hi：：nope]", "Stranger", -1, 1.0f},  // literal name, unknown colour: row 0
      {"[msg：palo：hi：：red：x]", Sj("パロリナ"), 1, 1.0f},
      {"[msg：palo：hi：：blue]", Sj("パロリナ"), 1, 0.0f},
  };
  for (const Case& c : cases) {
    Do(c.line);
    const AdvMessageRequest& m = Q().message;
    EXPECT_EQ(std::string(m.speakerName), c.name) << c.line;
    EXPECT_EQ(m.speaker, c.speaker) << c.line;
    // A speaker without a table row has no lip group either, so both fields are -1 together;
    // palo's group is 6.
    EXPECT_EQ(m.lipGroup, c.speaker < 0 ? -1 : 6) << c.line;
    // No case gives a usable id: it is left out, or is the word "x", and both end as -1.
    EXPECT_EQ(m.id, -1) << c.line;
    EXPECT_STREQ(m.voice, "") << c.line;
    EXPECT_FLOAT_EQ(m.colour[0], c.red) << c.line;
  }
}

// Text fields keep 31, 63 and 511 bytes, cut where a character ends.
TEST_F(AdvCommandsTest, TextFieldsAreCutAtCharacterBoundaries) {
  // The wide name is 20 single-byte characters and then two-byte ones. Five of those make 20 + 10
  // = 30 bytes; a sixth would need 32, past the limit of 31, so 30 bytes remain instead of half a
  // character.
  const std::string x40(40, 'x'), x70(70, 'x'), wide = std::string(20, 'a') + "あいうえおかきくけこ";
  struct Case {
    std::string line;
    // A function and not a pointer, since the field must be read from the store after the case's
    // script has run.
    std::function<const char*(const AdvRequests&)> field;
    std::size_t length;
  };
  const Case cases[] = {
      {"[msg：" + x40 + "：t]", [](const AdvRequests& q) { return q.message.speakerName; }, 31},
      {"[msg：" + wide + "：t]", [](const AdvRequests& q) { return q.message.speakerName; }, 30},
      {"[msg：：t：" + x40 + "]", [](const AdvRequests& q) { return q.message.voice; }, 31},
      {"[loc：" + x70 + "]", [](const AdvRequests& q) { return q.locationText; }, 63},
      {"[live：" + x70 + "]", [](const AdvRequests& q) { return q.liveWindowText; }, 63},
      {"[se：" + x40 + "]", [](const AdvRequests& q) { return q.sounds[2].name; }, 31},
      // The line keeps 511 bytes, two of them the colon before the text.
      {"[msg：：" + std::string(600, 'm') + "]", [](const AdvRequests& q) { return q.message.text; }, 509},
  };
  for (const Case& c : cases) {
    Do(c.line);
    EXPECT_EQ(std::strlen(c.field(Q())), c.length) << c.line;
  }
  // With a single name there is nothing to choose between, so the length of the stored name
  // depends on the cut alone.
  Do("[random：" + x70 + "]");
  EXPECT_EQ(std::strlen(script_->CurrentName()), 63u);
}

TEST_F(AdvCommandsTest, Backgrounds) {
  struct Case {
    const char* line;
    // -99 in mode or number means "not checked". It cannot be -1, because -1 is a result the
    // failed hold must leave in number.
    int requested, mode, number;
    float red;
  };
  const Case cases[] = {
      {"[bg：market]", 1, 0, 12, 0.0f}, {"[bg：sunset]", 1, 1, 1, 1.0f},       {"[bg：none]", 0, -99, -99, 0.0f},
      {"[hold：hold1]", 1, 2, 1, 0.0f}, {"[hold：none][nop]", 0, 2, -1, 0.0f},
  };
  for (const Case& c : cases) {
    Do(c.line);
    const AdvBackgroundRequest& b = Q().background;
    EXPECT_EQ(b.requested, c.requested) << c.line;
    EXPECT_EQ(script_->BackgroundRequested(), c.requested != 0) << c.line;
    if (c.mode != -99) {
      EXPECT_EQ(b.mode, c.mode) << c.line;
    }
    if (c.number != -99) {
      EXPECT_EQ(b.number, c.number) << c.line;
    }
    // The colour is compared for mode 1 only, the one a named colour such as "sunset" gives; the
    // other rows hold a placeholder in that column.
    if (c.mode == 1) {
      EXPECT_FLOAT_EQ(b.colour[0], c.red) << c.line;
    }
    EXPECT_EQ(script_->WaitCounter(), 0) << c.line;
  }
  // A held background that is not found lets the run go on.
  Do("[hold：none][set：Count：2]");
  EXPECT_EQ(GetGameVar("Count"), 2);
}

TEST_F(AdvCommandsTest, WindowsLocationZoomAndShake) {
  Do("[loc：Harbour：field]");
  EXPECT_STREQ(Q().locationText, "Harbour");
  EXPECT_EQ(Q().locationStyle, 1);
  EXPECT_EQ(Q().locationRequested, 1);
  Do("[loc：Harbour：nowhere]");
  EXPECT_EQ(Q().locationStyle, 0);
  // The zoom is given in percent, so 150 becomes the factor 1.5. Negative frame counts, -3 for the
  // zoom and -1 for the shake, are raised to 0.
  Do("[zoom：150：-3][shake：-1：縦][name：OFF]");
  EXPECT_EQ(Q().zoomKind, kAdvZoom);
  EXPECT_FLOAT_EQ(Q().zoomFactor, 1.5f);
  EXPECT_EQ(Q().zoomFrames, 0);
  EXPECT_EQ(Q().shakeDirection, 0);
  EXPECT_EQ(Q().shakeFrames, 0);
  EXPECT_EQ(Q().nameWindow, 0);
  Do("[zoom：150：10][zoomx：20][shake：8：横][name：maybe]");
  EXPECT_EQ(Q().zoomKind, kAdvZoomBack);
  EXPECT_FLOAT_EQ(Q().zoomFactor, 1.5f);  // zoom back keeps the factor
  EXPECT_EQ(Q().zoomFrames, 20);
  EXPECT_EQ(Q().shakeDirection, 1);
  EXPECT_EQ(Q().nameWindow, 0);  // other words change nothing
  // Direction 0 is 縦 and 1 is 横; an empty word and ランダム both give 2.
  for (const std::string word : {"", "ランダム"}) {
    Do("[shake：4：" + word + "]");
    EXPECT_EQ(Q().shakeDirection, 2);
    EXPECT_EQ(Q().shakeRequested, 1);
  }
}

TEST_F(AdvCommandsTest, PortraitCommandsAndTheirFallbacks) {
  // One run records all four commands, in script order, so the index into portraits is the
  // position in this script. An unknown placement, pose or transition does not drop the command,
  // as the last one shows.
  Do("[show：palo：stand：right：12：slide][hide：vasul：5：fade][move：palo：centre：-2]["
     "show：kai：nope：nope：x：nope]");
  ASSERT_EQ(Q().CountPortraitCommands(), 4);
  const AdvPortraitCommand& show = Q().portraits[0];
  EXPECT_EQ(show.kind, kAdvShowPortrait);
  EXPECT_EQ(show.slot, 1);
  EXPECT_EQ(show.chara, 1);
  EXPECT_EQ(show.poseKey, 0);
  EXPECT_EQ(show.placement, 2);
  EXPECT_EQ(show.frames, 12);
  EXPECT_EQ(show.transition, 2);
  EXPECT_EQ(Q().portraits[1].kind, kAdvHidePortrait);
  EXPECT_EQ(Q().portraits[1].frames, 5);
  EXPECT_EQ(Q().portraits[1].transition, 1);
  EXPECT_EQ(Q().portraits[2].placement, 1);
  EXPECT_EQ(Q().portraits[2].frames, 0);
  const AdvPortraitCommand& fallback = Q().portraits[3];  // character 2 has no table: every key falls back
  EXPECT_EQ(fallback.slot, 2);
  EXPECT_EQ(fallback.poseKey, 0);
  EXPECT_EQ(fallback.placement, 0);
  EXPECT_EQ(fallback.transition, 0);
  EXPECT_EQ(fallback.frames, 0);
  EXPECT_EQ(script_->WaitCounter(), 0);
}

TEST_F(AdvCommandsTest, PortraitCommandsOfUnknownOrOutOfRangeCharactersAreIgnored) {
  // Must exist before the script runs, or the warning about badnum would be missed.
  LogCapture log;
  Do("[show：nobody][show：badnum][set：Count：1]");
  EXPECT_EQ(Q().CountPortraitCommands(), 0);
  EXPECT_EQ(GetGameVar("Count"), 1);
  EXPECT_TRUE(log.Has(LogLevel::Warn, {"number 30", "outside 0-25"})) << log.All();
  // Character rows past 25 are refused as well: row 26 of a longer table.
  std::vector<std::string> t = TestTableSources();
  // The 26 extra rows push "late" down to row 30, the row the second warning has to name.
  for (int i = 0; i < 26; ++i) t[3] += "c" + std::to_string(i) + ",0\n";
  t[3] += "late,0\n";
  SetTableSources(t);
  // Drops the messages of the first script, so the check below can only be met by the commands on
  // "late".
  log.Clear();
  Do("[show：late][pose：late：smile][parts：late：casual][attach：late：sweat][set：Count：2]");
  // The sum is 0 only if all four stores are empty, so one check covers the show, pose, parts and
  // attach commands.
  EXPECT_EQ(Q().CountPortraitCommands() + Q().poseVariants.Count() + Q().partSets.Count() + Q().attachments.Count(), 0);
  EXPECT_EQ(GetGameVar("Count"), 2);
  EXPECT_TRUE(log.Has(LogLevel::Warn, {"row 30"})) << log.All();
}

TEST_F(AdvCommandsTest, FullStoresDropTheCommand) {
  std::string shows, parts, poses, mobs;
  // Nine commands of each kind, one more than the eight each store holds.
  for (int i = 0; i < 9; ++i) {
    shows += "[show：vasul]";
    parts += "[parts：vasul：battle：" + std::to_string(i) + "]";
    poses += "[posekey：vasul：arms]";
    mobs += "[mob：guard]";
  }
  // Portrait commands: the ninth ends the run and is dropped.
  Do(shows + "[set：Count：1]");
  EXPECT_EQ(Q().CountPortraitCommands(), 8);
  EXPECT_EQ(script_->CurrentLine(), 8);
  RunOnce();
  EXPECT_EQ(GetGameVar("Count"), 1);
  // The part-set queue drops the ninth and goes on.
  Do(parts + "[set：Count：2]");
  EXPECT_EQ(Q().partSets.Count(), 8);
  EXPECT_EQ(GetGameVar("Count"), 2);
  // The variant queue ends the run.
  Do(poses + "[set：Count：3]");
  EXPECT_EQ(Q().variants.Count(), 8);
  EXPECT_EQ(script_->CurrentLine(), 8);
  // Still the 2 of the part-set step: the full variant queue ended the run before "set" could
  // store 3. The mob step below relies on the same value.
  EXPECT_EQ(GetGameVar("Count"), 2);
  // Mob commands run one per run (first only); the ninth finds none free and ends the run.
  Start(mobs + "[set：Count：4]");
  // Eight runs fill the store with one command each, and the ninth meets it full.
  for (int i = 0; i < 9; ++i) RunOnce();
  EXPECT_EQ(Q().CountMobCommands(), 8);
  EXPECT_EQ(script_->CurrentLine(), 8);
  EXPECT_EQ(GetGameVar("Count"), 2);
}

TEST_F(AdvCommandsTest, QueuedPortraitChanges) {
  // Three poses are asked for but two are queued, since "nope" names none. The entries are sorted
  // by delay: "shut" comes second in the script, but its -1 becomes 0 and puts it ahead of
  // "surprised" with 9.
  Do("[pose：vasul：surprised：stand：9][pose：vasul：shut：arms：-1][pose：vasul：nope][parts：palo：uniform：4]"
     "[parts：vasul：nope][posekey：vasul：arms：2][posekey：vasul：nope][attach：palo：sweat：1]["
     "attach：palo：anger]");
  ASSERT_EQ(Q().poseVariants.Count(), 2);
  EXPECT_EQ(Q().poseVariants.entries[0].delay, 0);  // negative delay: 0, ordered first
  EXPECT_EQ(Q().poseVariants.entries[0].value, 1);
  EXPECT_EQ(Q().poseVariants.entries[0].poseKey, 1);
  EXPECT_EQ(Q().poseVariants.entries[1].value, 2);
  EXPECT_EQ(Q().poseVariants.entries[1].delay, 9);
  ASSERT_EQ(Q().partSets.Count(), 1);
  EXPECT_EQ(Q().partSets.entries[0].slot, 1);
  // 0 is a real value here, so an unknown set such as "nope" shows in the count above and not in
  // the value.
  EXPECT_EQ(Q().partSets.entries[0].value, 0);
  ASSERT_EQ(Q().variants.Count(), 1);
  EXPECT_EQ(Q().variants.entries[0].value, 1);
  ASSERT_EQ(Q().attachments.Count(), 1);  // "anger" has no number
  EXPECT_EQ(Q().attachments.entries[0].value, 4);
  EXPECT_EQ(Q().attachments.entries[0].delay, 1);
}

// Short rows of a table end in empty cells (character 0's third row here):
// a parameter left empty must not find them, nor a group row of the speaker
// table, nor a colour row without a name.
TEST_F(AdvCommandsTest, EmptyKeysFindNoRow) {
  std::vector<std::string> t = TestTableSources();
  // Both added rows start with an empty cell, which a plain comparison with an empty key would
  // match. The colour row's 65280 differs from the white of row 0, so a wrong match would show in
  // the text checked below.
  t[1] += ",7,8\n";
  t[11] += ",65280\n";
  SetTableSources(t);
  // The closing "hide" proves that the commands with empty keys were skipped without ending the
  // run: it must be the second portrait command.
  Do("[show：vasul][parts：vasul：：3][posekey：vasul：：3][pose：vasul：：arms：3][hide：palo]");
  ASSERT_EQ(Q().CountPortraitCommands(), 2);
  EXPECT_EQ(Q().portraits[0].poseKey, 0) << "no pose key: the first";
  EXPECT_EQ(Q().portraits[1].kind, kAdvHidePortrait);
  EXPECT_EQ(Q().portraits[1].frames, 0) << "no frames: none, as shows and moves take it";
  EXPECT_EQ(Q().partSets.Count(), 0);
  EXPECT_EQ(Q().variants.Count(), 0);
  EXPECT_EQ(Q().poseVariants.Count(), 0);

  Do("[msg：：text <c>x]");
  EXPECT_EQ(Q().message.speaker, -1);
  EXPECT_EQ(Q().message.lipGroup, -1);
  EXPECT_STREQ(script_->SpeakerDisplayName(), "");
  EXPECT_EQ(std::string(Q().message.text),
            "text \x07"
            "cffffffffx")
      << "an empty colour name takes row 0";
}

TEST_F(AdvCommandsTest, MobCommands) {
  Start("[mob：guard：right：6][mobx：villager][mobmove：guard：nope：-5][mob：nobody][set：Count：1]");
  // One run for each of the five commands. "nobody" records nothing and still lets the script
  // reach the "set", which leaves three mob commands.
  for (int i = 0; i < 5; ++i) RunOnce();
  ASSERT_EQ(Q().CountMobCommands(), 3);
  EXPECT_EQ(Q().mobs[0].mob, 9);
  EXPECT_EQ(Q().mobs[0].placement, 2);
  EXPECT_EQ(Q().mobs[0].frames, 6);
  EXPECT_EQ(Q().mobs[1].kind, kAdvHideMob);
  EXPECT_EQ(Q().mobs[1].mob, 7);
  // A hide has no placement, which is kept as -1; the unknown word in the move after it gives
  // placement 0 instead.
  EXPECT_EQ(Q().mobs[1].placement, -1);
  EXPECT_EQ(Q().mobs[2].placement, 0);
  EXPECT_EQ(Q().mobs[2].frames, 0);
  EXPECT_EQ(GetGameVar("Count"), 1);
}

TEST_F(AdvCommandsTest, FadesAndCrossFade) {
  struct Case {
    const char* line;
    int mode;
    float shade, frames;
  };
  // A missing or negative length gives a fade-out 30 frames, while a fade-in without a length gets
  // 0 and is over at once.
  const Case cases[] = {
      {"[fob：]", kFadeOutMode, 0.0f, 30.0f},  {"[fow：-4]", kFadeOutMode, 1.0f, 30.0f},
      {"[fib：12]", kFadeInMode, 0.0f, 12.0f}, {"[fiw：8]", kFadeInMode, 1.0f, 8.0f},
      {"[fiw：]", kFadeIdle, 1.0f, 0.0f},  // no frames: at its end at once
  };
  for (const Case& c : cases) {
    // Clears the fade of the case before, so that mode and duration can only come from this line.
    script_->ScriptFade().Reset();
    Do(c.line);
    const CFadeInst& f = script_->ScriptFade();
    EXPECT_EQ(f.mode(), c.mode) << c.line;
    EXPECT_FLOAT_EQ(f.red(), c.shade) << c.line;
    EXPECT_FLOAT_EQ(f.duration(), c.frames) << c.line;
    EXPECT_FLOAT_EQ(f.maximum(), 1.0f) << c.line;
    EXPECT_EQ(script_->IsScriptFadeRunning(), c.mode != kFadeIdle) << c.line;
  }
  script_->ScriptFade().Reset();
  Do("[cross：]");
  EXPECT_EQ(Q().portraitRefresh, 0);
  // The cross fade lives in the global screen fade and not in the script's own, so it has to be
  // cleared at the end or it would outlast this test.
  EXPECT_EQ(GetScreenFadeState().cross_fade, 1);
  EXPECT_FLOAT_EQ(GetScreenFadeState().duration, 30.0f);
  ClearScreenFade();
}

TEST_F(AdvCommandsTest, SetVariableByWord) {
  struct Case {
    const char* variable;
    int before;
    const char* word;
    int after;
  };
  // Pair tells the four words apart, ending at 3, 2, 0 and 1, while Count only gets 1 for ON and
  // UNLOCK and 0 for OFF and LOCK. Words that are no number store -1. Small keeps 16 bits: 70000 -
  // 65536 = 4464.
  const Case cases[] = {
      {"Pair", 1, "ON", 3},    {"Pair", 3, "LOCK", 2},   {"Pair", 2, "OFF", 0},       {"Pair", 0, "UNLOCK", 1},
      {"Pair", 0, "2", 2},     {"Count", 0, "ON", 1},    {"Count", 9, "OFF", 0},      {"Count", 0, "UNLOCK", 1},
      {"Count", 3, "LOCK", 0}, {"Count", 0, "42", 42},   {"Count", 0, "-7", -7},      {"Count", 0, "abc", -1},
      {"Count", 5, "", -1},    {"Flag", 0, "UNLOCK", 1}, {"Small", 0, "70000", 4464},
  };
  for (const Case& c : cases) {
    SetGameVar(c.variable, c.before);
    Do(std::string("[set：") + c.variable + "：" + c.word + "]");
    EXPECT_EQ(GetGameVar(c.variable), c.after) << c.variable << " " << c.word;
  }
  Do("[set：Undefined：1][set：Count：8]");  // an undefined name is ignored
  EXPECT_EQ(GetGameVar("Count"), 8);
}

TEST_F(AdvCommandsTest, VariableArithmetic) {
  struct Case {
    const char* variable;
    int before;
    const char* op;
    const char* operand;
    int after;
  };
  // Division drops the fraction towards zero, so -7 / 2 is -3, and dividing by 0 or using an
  // unknown operator leaves the value alone. Other holds 7, hence 5 + 7 = 12. Flag and Pair accept
  // "=" only; arithmetic on them changes nothing.
  const Case cases[] = {
      {"Count", 5, "+", "3", 8},
      {"Count", 5, "-", "7", -2},
      {"Count", 5, "*", "-3", -15},
      {"Count", 7, "/", "2", 3},
      {"Count", -7, "/", "2", -3},
      {"Count", 5, "/", "0", 5},
      {"Count", 5, "=", "", -1},
      {"Count", 5, "+", "Other", 12},  // the operand names a variable
      {"Count", 5, "%", "2", 5},
      {"Count", INT_MAX, "+", "1", INT_MIN},  // wraps at 32 bits
      {"Count", INT_MIN, "-", "1", INT_MAX},
      {"Count", 65536, "*", "65536", 0},
      {"Count", INT_MIN, "/", "-1", INT_MIN},  // the one division that does not fit is left out
      {"Flag", 0, "+", "1", 0},
      {"Flag", 0, "=", "1", 1},
      {"Pair", 1, "*", "2", 1},
      {"Pair", 1, "=", "2", 2},
  };
  for (const Case& c : cases) {
    SetGameVar(c.variable, c.before);
    Do(std::string("[calc：") + c.variable + "：" + c.op + "：" + c.operand + "]");
    EXPECT_EQ(GetGameVar(c.variable), c.after) << c.variable << " " << c.before << c.op << c.operand;
  }
  // Assigning to an undefined name must not create the variable.
  Do("[calc：Undefined：=：1]");
  EXPECT_FALSE(IsGameVarDefined("Undefined"));
}

TEST_F(AdvCommandsTest, SoundSlots) {
  Do("[se：wave：PLAY：10：80：3][se：bird][bgm：theme：PLAY：-1][voice：amb：VOL：4：-2]");
  const AdvSoundSlot& wave = Q().sounds[2];
  EXPECT_STREQ(wave.name, "wave");
  EXPECT_EQ(wave.verb, 0);
  // Times are stored doubled, 10 as 20, and negative ones become 0. Further down, the largest int
  // stays INT_MAX instead of overflowing.
  EXPECT_EQ(wave.time, 20);
  EXPECT_EQ(wave.volume, 80);
  EXPECT_EQ(wave.loops, 3);
  EXPECT_EQ(wave.dirty, 1);
  EXPECT_EQ(wave.handle, -1);
  EXPECT_EQ(wave.counter, 0);
  EXPECT_STREQ(Q().sounds[3].name, "bird");
  EXPECT_EQ(Q().sounds[3].volume, 100);
  EXPECT_EQ(Q().sounds[3].loops, 1);
  EXPECT_STREQ(Q().sounds[0].name, "theme");
  EXPECT_EQ(Q().sounds[0].time, 0);
  EXPECT_EQ(Q().sounds[0].loops, 0);
  // Volume of a name no voice slot holds: nothing changes.
  EXPECT_EQ(Q().CountDirtySounds(AdvSoundGroup::kVoice), 0);

  // Puts the slot in the state of a sound already taken up, with a handle other than -1; otherwise
  // the check that STOP keeps the handle could not fail.
  script_->Requests().sounds[2].dirty = 0;
  script_->Requests().sounds[2].handle = 7;
  // The slots filled by the script before are still in use: wave and bird are found again by name,
  // "a" takes the second music slot, and "x" gets the next free effect slot, 4.
  Start("[se：wave：STOP：5][se：bird：VOL：1：30][bgm：a][bgm：b][bgm：c][se：x：PLAY：2147483647]");
  RunOnce();
  EXPECT_EQ(Q().sounds[2].verb, 1);
  EXPECT_EQ(Q().sounds[2].handle, 7);  // only a play clears the handle
  EXPECT_EQ(Q().sounds[2].time, 10);
  EXPECT_EQ(Q().sounds[3].verb, 2);
  EXPECT_EQ(Q().sounds[3].volume, 30);
  EXPECT_STREQ(Q().sounds[0].name, "theme");  // both music slots named: "b" and "c" play nowhere
  EXPECT_STREQ(Q().sounds[1].name, "a");
  EXPECT_EQ(Q().sounds[4].time, INT_MAX);
  EXPECT_EQ(AdvScript::SoundVerb("PLAY"), 0);
  EXPECT_EQ(AdvScript::SoundVerb("VOL"), 2);
  EXPECT_EQ(AdvScript::SoundVerb("play"), 0);
}

TEST_F(AdvCommandsTest, FlowAndWindowRequests) {
  // Each of these must be first in its run: one runs per run.
  Start("[pause：-1][winset：0][live：][noeffect：vasul][pause：3]");
  for (int i = 0; i < 4; ++i) RunOnce();
  EXPECT_EQ(Q().pause, 3);
  EXPECT_EQ(Q().windowSetRequested, 0);
  EXPECT_EQ(Q().liveWindowRequested, 0);
  Do("[winset：3]");
  // The script counts window sets from 1 and the request from 0, so 3 becomes 2, and "winset" with
  // 0 above asks for nothing.
  EXPECT_EQ(Q().windowSet, 2);
  EXPECT_EQ(Q().windowSetRequested, 1);
  Do("[live：Break]");
  EXPECT_EQ(Q().liveWindowCode, kAdvShowLiveWindow);
  EXPECT_STREQ(Q().liveWindowText, "Break");
  Do("[livex]");
  EXPECT_EQ(Q().liveWindowCode, kAdvHideLiveWindow);
  Do("[locx]");
  EXPECT_EQ(Q().closeLocation, 1);
  Do("[allclose]");
  EXPECT_EQ(Q().closeBoth, 1);
  Do("[ending]");
  EXPECT_EQ(GetGameVar("Ending"), 1);
  EXPECT_EQ(Q().endRequested, 1);
  Do("[endscene][set：Count：1]");
  EXPECT_TRUE(script_->IsAtEnd());
  EXPECT_EQ(script_->Level(), -1);
  // Count would be 1 if the "set" behind "endscene" had still run.
  EXPECT_EQ(GetGameVar("Count"), 5);
}

TEST_F(AdvCommandsTest, RandomNextScriptChoosesBothAndOnlyTheFirstWithoutASecond) {
  bool seen[2] = {false, false};
  // Tries up to 63 fixed seeds and stops once both names have come up, so the result is the same
  // each time the test runs.
  for (std::uint32_t seed = 1; seed < 64 && !(seen[0] && seen[1]); ++seed) {
    GetRandomGen().Seed(seed * 0x9E3779B9u);
    Do("[random：North：South]");
    EXPECT_TRUE(script_->IsNextScriptPending());
    const std::string name = script_->CurrentName();
    ASSERT_TRUE(name == "North" || name == "South") << name;
    seen[name == "South"] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1]);
  // Several seeds, because a draw that could still pick the missing second name might happen to
  // give North once.
  for (std::uint32_t seed = 1; seed < 8; ++seed) {
    GetRandomGen().Seed(seed * 0x9E3779B9u);
    Do("[random：North]");
    EXPECT_STREQ(script_->CurrentName(), "North");
  }
  script_->ClearNextScript();
  EXPECT_FALSE(script_->IsNextScriptPending());
}

}  // namespace
