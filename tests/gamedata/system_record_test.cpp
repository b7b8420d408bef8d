/*
 * Checks the saved system settings through free functions that share one record, and reads that
 * record or its raw area where the stored form matters. The defaults test calls no reset itself,
 * so it depends on the state the fixture leaves. Tests that need game variables install their own
 * definitions first, and the sanitizing test changes a copy of the record.
 */
#include <cstring>

#include "gamedata/key_bindings.h"
#include "gamedata_fixture.h"
#include "sound/sound_engine.h"

class SystemRecordTest : public GameDataTest {};

TEST_F(SystemRecordTest, DefaultsAfterTheFullReset) {
  const SystemRecord* r = GetSystemRecord();
  EXPECT_EQ(r->format, 100);
  EXPECT_EQ(GetLevelField(0), 4);
  EXPECT_EQ(GetBgmVolumeSetting(), 100);
  EXPECT_EQ(GetMovieVolumeSetting(), 100);
  EXPECT_EQ(GetCameraSpeed(), 1);
  EXPECT_EQ(GetTextSpeed(), 1);
  EXPECT_EQ(GetDisplayOptionA(), 1);
  EXPECT_EQ(GetShowChatText(), 1);
  EXPECT_EQ(GetPlayerNameChoice(1), 1);
  EXPECT_EQ(GetStoredFlag(), 1);
  EXPECT_EQ(GetAddOnSwitch(2), 1);
  EXPECT_EQ(GetVoiceSwitch(14), 1);
  // Slots 0 to 11 each hold a different single bit. Later ones join two, as in slot 12 with 2048 +
  // 128 = 2176, except slot 20, which holds 64 alone.
  const int masks[] = {2,    2048, 256, 512,  1024, 64,  128, 32,   4,  8,    16,   1,
                       2176, 384,  640, 1152, 2112, 320, 576, 1088, 64, 2304, 3072, 192};
  for (int s = 0; s < 24; ++s) EXPECT_EQ(GetPadBinding(s), masks[s]) << s;
  EXPECT_EQ(GetButtonCommand(20), 20);
  // Slot 21 has no command, so slot and command numbers differ after it: slot 23 holds 21. The
  // reverse search treats -1 as an ordinary value and finds slot 21.
  EXPECT_EQ(GetButtonCommand(21), -1);
  EXPECT_EQ(GetButtonCommand(23), 21);
  EXPECT_EQ(FindButtonCommand(21), 23);
  EXPECT_EQ(FindButtonCommand(-1), 21);
  // Beyond the record proper the area stays zero.
  const auto* area = reinterpret_cast<const uint8_t*>(GetSystemArea());
  for (int i = kSystemRecordSize; i < kSystemAreaSize; ++i) ASSERT_EQ(area[i], 0) << i;
}

TEST_F(SystemRecordTest, SettersClampOrRefuseOutOfRangeValues) {
  struct Case {
    void (*set)(int);
    int (*get)();
    int value;
    int expected;
  };
  // Volumes stop at the nearer end of 0 to 100, but a speed out of range ends at 1, not at the
  // nearest bound: camera speed 3 gives 1 although 2 is accepted.
  const Case cases[] = {
      {SetBgmVolumeSetting, GetBgmVolumeSetting, 150, 100},
      {SetBgmVolumeSetting, GetBgmVolumeSetting, -3, 0},
      {SetSeVolumeSetting, GetSeVolumeSetting, 55, 55},
      {SetVoiceVolumeSetting, GetVoiceVolumeSetting, 101, 100},
      {SetMovieVolumeSetting, GetMovieVolumeSetting, -1, 0},
      {SetCameraSpeed, GetCameraSpeed, 3, 1},
      {SetCameraSpeed, GetCameraSpeed, 2, 2},
      {SetTextSpeed, GetTextSpeed, -1, 1},
  };
  for (const Case& c : cases) {
    ResetSystemRecordDefaults(false);
    c.set(c.value);
    EXPECT_EQ(c.get(), c.expected) << c.value;
  }
  SetSeVolumeSetting(55);
  EXPECT_FLOAT_EQ(GetSeVolumeRate(), 0.55f);
  SetLevelField(1, 9);
  EXPECT_EQ(GetLevelField(1), 4);
  SetLevelField(1, -2);
  EXPECT_EQ(GetLevelField(1), 0);
  EXPECT_EQ(GetButtonCommand(24), -1);
  EXPECT_EQ(GetPadBinding(24), 0);
  SetPlayerNameChoices(3, -1);
  EXPECT_EQ(GetPlayerNameChoice(0), 0);
}

TEST_F(SystemRecordTest, ApplySendsVolumesToTheSoundCategories) {
  SetBgmVolumeSetting(50);
  SetSeVolumeSetting(25);
  SetVoiceVolumeSetting(80);
  SetVoiceSwitch(14, 0);
  SetVoiceSwitch(9, 0);
  // The stored percentages reach the sound engine here as rates, 25 becoming 0.25, so this call
  // must follow the setters.
  ApplySystemSettings();
  EXPECT_FLOAT_EQ(GetCategoryVolume(3), 0.5f);
  EXPECT_FLOAT_EQ(GetCategoryVolume(23), 0.25f);
  for (int c : {5, 6, 22, 7, 18}) EXPECT_FLOAT_EQ(GetCategoryVolume(c), 0.0f) << c;
  for (int c : {8, 16, 17, 19, 21}) EXPECT_FLOAT_EQ(GetCategoryVolume(c), 0.8f) << c;
}

TEST_F(SystemRecordTest, LanguageSurvivesOnlyAResetThatKeepsIt) {
  SetVoiceLanguage(1);
  ResetSystemRecordDefaults(true);
  EXPECT_EQ(GetVoiceLanguage(), 1);
  ResetSystemRecordDefaults(false);
  EXPECT_EQ(GetVoiceLanguage(), 0);
  // The reset before this already left 0, so the language is set again to give the full reset
  // something to undo.
  SetVoiceLanguage(1);
  ResetSystemArea();
  EXPECT_EQ(GetVoiceLanguage(), 0);
}

// The full reset clears the system bank and the run-time banks 0 and 3; their
// variables come back at the table's defaults (a fresh system file stores
// them), while the story bank, which the reset does not hold, keeps its value.
TEST_F(SystemRecordTest, FullResetLeavesTheClearedBanksAtTheirDefaults) {
  InstallVars("int8 0 RunA 5\nbit 2 SysB 1\nint16 3 RunC -4\nint32 2 SysD 0\nint32 1 Story 9\n");
  const struct {
    const char* name;
    int32_t changed, afterReset;
  } vars[] = {{"RunA", 1, 5}, {"SysB", 0, 1}, {"RunC", 0, -4}, {"SysD", 77, 0}, {"Story", 3, 3}};
  for (const auto& v : vars) SetGameVar(v.name, v.changed);
  ResetSystemArea();
  for (const auto& v : vars) EXPECT_EQ(GetGameVar(v.name), v.afterReset) << v.name;
}

TEST_F(SystemRecordTest, AnnouncedAddOnsReadMarksAndGallery) {
  EXPECT_TRUE(IsAddOnAnnounced(0));
  for (uint32_t k = 1; k <= 201; ++k) MarkAddOnAnnounced(k);
  EXPECT_EQ(GetSystemRecord()->announcedCount, 200);
  EXPECT_TRUE(IsAddOnAnnounced(200));
  EXPECT_FALSE(IsAddOnAnnounced(201));
  MarkLineRead(249, 159);
  EXPECT_TRUE(IsLineRead(249, 159));
  EXPECT_EQ(GetSystemRecord()->readMarks[249 * 5 + 4], 1u << 31);
  MarkLineRead(250, 0);
  EXPECT_FALSE(IsLineRead(250, 0));
  OpenGalleryEntry(16);
  OpenGalleryEntry(17);
  EXPECT_TRUE(IsGalleryEntryOpen(16));
  EXPECT_EQ(GetSystemRecord()->gallery[15], 1);
  EXPECT_FALSE(IsGalleryEntryOpen(0));
}

TEST_F(SystemRecordTest, CheatsLiveInTheSystemBank) {
  InstallVars("bit 2 Other 0\nbit 2 CheatMuteki 0\nbit 1 CheatHenshin 0\nbit 2 CheatSkill 0\n");
  // Bits are counted within the system bank in order of definition. Other takes bit 0, CheatMuteki
  // bit 1 and CheatSkill bit 2, because CheatHenshin lies in bank 1 and uses none. Setting bit 1
  // therefore makes the first byte 2.
  EXPECT_EQ(GetCheatBit(1), 1);
  EXPECT_EQ(GetCheatBit(5), 2);
  EXPECT_EQ(GetCheatBit(0), -1);  // defined, but not in the system bank
  SetCheatAvailable(1, 1);
  EXPECT_TRUE(IsCheatAvailable(1));
  EXPECT_EQ(GetSystemRecord()->systemBank[0], 2);
}

TEST_F(SystemRecordTest, SanitizeResetsBadOptionsAndBindings) {
  SystemRecord r = *GetSystemRecord();
  r.bgmVolume = 1000;
  r.cameraSpeed = -4;
  r.keyBindings[0][3] = 56;   // left Alt may not be bound
  r.keyBindings[1][2] = 999;  // no such key
  r.padActionBindings[0][1] = 77;
  r.padBindings[2] = -1;
  r.buttonCommands[4] = 400;
  r.announcedCount = 5000;
  // Bad fields are repaired in place and the call still succeeds; only the wrong format further
  // down makes it fail. Pad slot 2 returns to 256, its value in the defaults test.
  ASSERT_TRUE(SanitizeSystemRecord(&r));
  EXPECT_EQ(r.bgmVolume, 100);
  EXPECT_EQ(r.cameraSpeed, 1);
  EXPECT_EQ(r.keyBindings[0][3], 0);
  EXPECT_EQ(r.keyBindings[1][2], 0);
  EXPECT_EQ(r.padActionBindings[0][1], 24);
  EXPECT_EQ(r.padBindings[2], 256);
  EXPECT_EQ(r.buttonCommands[4], 4);
  EXPECT_EQ(r.announcedCount, 200);
  r.format = 0;
  EXPECT_FALSE(SanitizeSystemRecord(&r));
}
