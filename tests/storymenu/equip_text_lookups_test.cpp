// The equipment text lookups over small description and item tables: keys
// back to numbers (0 for an unknown key), numbers to descriptions with the
// empty text outside each list, the shop categories' sources, and the key
// lists' sizes and uniqueness that the data builder relies on.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "gamedata/text_tables.h"
#include "lib/gamedata_tables.h"
#include "storymenu/equip_text_lookups.h"

namespace {

// Builds two small text tables in memory and installs them for each test. The lookups then read
// known texts, and a key deliberately left out shows how a listed entry without text answers.
class EquipTextLookups : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no lookup is judged against a table
  // that failed to install.
  void SetUp() override {
    InitTextTables();
    // Rows sharing a key are told apart by their order: the second "UPD_PRG" row is what program 1
    // must find. The first and last keys of each list have rows, so an index that is off at either
    // end shows up as a wrong or absent text.
    arms_ = BuildTextTable({{"n00Wep00_00", "twin blades"},
                            {"n00Wep01_00", "long blade"},
                            {"g13Wep00_03", "last weapon"},
                            {"", "no parts"},
                            {"n00Parts00_00", "first parts"},
                            {"g13Parts09_00", "last parts"},
                            {"faceAcc00_00", "mask"},
                            {"headAcc20_00", "crown"},
                            {"n00head00_00", "first head"},
                            {"g13head00_00", "last head"},
                            {"n00Cos00_00", "first costume"},
                            {"g13Cos00_01", "last costume"},
                            {"UPD_PRG", "program 0"},
                            {"UPD_PRG", "program 1"}});
    // The first "USE_R" row is the text for no item, so shop item 0 must read the second row and
    // shop item 1 the third. The codes have no such leading row and count from 0.
    items_ = BuildTextTable({{"USE_R", "no item"},
                             {"USE_R", "heals a little"},
                             {"USE_R", "heals a lot"},
                             {"UPD_CODE_HELP", "code 0"},
                             {"UPD_CODE_HELP", "code 1"}});
    ASSERT_TRUE(InstallTextTable(kTextArmsInfo, arms_.data(), static_cast<int>(arms_.size())));
    ASSERT_TRUE(InstallTextTable(kTextItemName, items_.data(), static_cast<int>(items_.size())));
  }
  // gtest destroys the fixture after this call, so the tables are cleared while the byte vectors
  // still exist.
  void TearDown() override { ClearTextTables(); }

  std::vector<uint8_t> arms_, items_;
};

// Constructing a std::string from a null pointer is undefined, and "(null)" also keeps a missing
// text distinct from the empty one.
std::string Text(const char* t) { return t ? t : "(null)"; }

TEST_F(EquipTextLookups, KeysBackToNumbers) {
  EXPECT_EQ(FindWeaponIndex(NameHash("n00Wep00_00")), 0);
  EXPECT_EQ(FindWeaponIndex(NameHash("n00Wep01_00")), 1);
  EXPECT_EQ(FindWeaponIndex(NameHash("g13Wep00_03")), kWeaponKeyCount - 1);
  EXPECT_EQ(FindWeaponIndex(NameHash("n00Cos00_00")), 0) << "no weapon key answers 0";
  // This key has no row in the installed tables and is still found: the number comes from the key
  // list, not from the texts.
  EXPECT_EQ(FindCostumeKeyIndex(NameHash("n00Cos00_01")), 1);
  EXPECT_EQ(FindCostumeKeyIndex(NameHash("g13Cos00_01")), kCostumeKeyCount - 1);
  // As with weapons, 0 can mean either the first costume or an unknown key, so the result alone
  // does not tell them apart.
  EXPECT_EQ(FindCostumeKeyIndex(NameHash("n00Wep00_00")), 0);
}

TEST_F(EquipTextLookups, DescriptionsByNumberAndShopEntry) {
  // Two kinds of absence are kept apart: an index outside its key list gives "", while weapon 2,
  // inside the list but without a row, gives null. Programs have no upper check of that kind here:
  // number 2, past the two rows, gives null, and only -1 gives "".
  const struct {
    const char* what;
    const char* got;
    const char* want;
  } cases[] = {
      {"weapon 1", GetWeaponDescText(1), "long blade"},
      {"last weapon", GetWeaponDescText(kWeaponKeyCount - 1), "last weapon"},
      {"weapon without text", GetWeaponDescText(2), "(null)"},
      {"weapon -1", GetWeaponDescText(-1), ""},
      {"weapon past the list", GetWeaponDescText(kWeaponKeyCount), ""},
      {"parts 0 is the empty key", GetPartsDescText(0), "no parts"},
      {"parts 1", GetPartsDescText(1), "first parts"},
      {"last parts", GetPartsDescText(kPartsKeyCount - 1), "last parts"},
      {"parts past the list", GetPartsDescText(kPartsKeyCount), ""},
      {"accessory 0", GetAccessoryDescText(0), "mask"},
      {"last accessory", GetAccessoryDescText(kAccessoryKeyCount - 1), "crown"},
      {"head 0", GetHeadDescText(0), "first head"},
      {"last head", GetHeadDescText(kHeadKeyCount - 1), "last head"},
      {"head past the list", GetHeadDescText(kHeadKeyCount), ""},
      {"costume 0", GetCostumeDescText(0), "first costume"},
      {"last costume", GetCostumeDescText(kCostumeKeyCount - 1), "last costume"},
      {"costume -1", GetCostumeDescText(-1), ""},
      {"program 1", GetProgramDescText(1), "program 1"},
      {"program -1", GetProgramDescText(-1), ""},
      {"program past the texts", GetProgramDescText(2), "(null)"},
      {"shop weapon", GetShopEntryDescText(0, 1), "long blade"},
      {"shop item 0 skips the no-item text", GetShopEntryDescText(1, 0), "heals a little"},
      {"shop item 1", GetShopEntryDescText(1, 1), "heals a lot"},
      {"shop accessory", GetShopEntryDescText(2, 0), "mask"},
      {"shop program", GetShopEntryDescText(3, 0), "program 0"},
      {"shop code", GetShopEntryDescText(4, 1), "code 1"},
      {"shop entry -1", GetShopEntryDescText(0, -1), ""},
      {"shop category 5", GetShopEntryDescText(5, 0), ""},
      {"shop category -1", GetShopEntryDescText(-1, 0), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.got), c.want) << c.what;
}

// The setup pages number a character's heads and parts by a formula over its
// id; every character's every entry must land on that character's own key,
// the last transformed forms' included.
TEST(EquipKeyLists, HeadAndPartsNumbersNameTheCharactersOwnKeys) {
  // Ids 0 to 13 give 'n' codes and 14 to 27 'g' codes with the number starting over, so 14 becomes
  // "g00" and 27 becomes "g13".
  auto form = [](int id) {
    char code[8];
    std::snprintf(code, sizeof code, "%c%02d", id < 14 ? 'n' : 'g', id % 14);
    return std::string(code);
  };
  for (int id = 0; id < 28; ++id) {
    SCOPED_TRACE("character " + std::to_string(id));
    // The head count varies by id range, giving 14*3 + 8*2 + 6*1 = 64 heads; a formula with a
    // single stride would drift from id 14 on.
    const int heads = id < 14 ? 3 : (id < 22 ? 2 : 1);
    for (int b = 0; b < heads; ++b) {
      char want[32];
      std::snprintf(want, sizeof want, "%shead%02d_00", form(id).c_str(), b);
      const char* got = GetEquipKey(kEquipKeyHead, HeadDescIndex(id, b));
      EXPECT_STREQ(got ? got : "(none)", want) << "head " << b;
    }
    const int parts = id < 14 ? 8 : 10;
    // Parts choices count from 1 while the keys count from 00, hence b - 1 below: choice 10 of id
    // 27 must name "g13Parts09_00". Index 0 of the parts list is the empty key and belongs to no
    // character.
    for (int b = 1; b <= parts; ++b) {
      char want[32];
      std::snprintf(want, sizeof want, "%sParts%02d_00", form(id).c_str(), b - 1);
      const char* got = GetEquipKey(kEquipKeyParts, PartsDescIndex(id, b));
      EXPECT_STREQ(got ? got : "(none)", want) << "parts " << b;
    }
  }
  // The last character's last entry must also be the last of the list, so keys left over at the
  // end would fail here.
  EXPECT_EQ(HeadDescIndex(27, 0), kHeadKeyCount - 1);
  EXPECT_EQ(PartsDescIndex(27, 10), kPartsKeyCount - 1);
}

TEST(EquipKeyLists, SizesAndNoRepeatedKey) {
  // Indexed by kind, so the order must match the kEquipKey numbering.
  const int sizes[kEquipKeyKindCount] = {kWeaponKeyCount, kCostumeKeyCount, kAccessoryKeyCount, kHeadKeyCount,
                                         kPartsKeyCount};
  // One set spans all kinds, so a key shared by two lists is caught as well as one repeated within
  // a list.
  std::set<std::string> all;
  int total = 0;
  for (int kind = 0; kind < kEquipKeyKindCount; ++kind) {
    ASSERT_EQ(GetEquipKeyCount(kind), sizes[kind]) << "kind " << kind;
    EXPECT_EQ(GetEquipKey(kind, sizes[kind]), nullptr);
    EXPECT_EQ(GetEquipKey(kind, -1), nullptr);
    for (int i = 0; i < sizes[kind]; ++i) {
      // Has to be fatal, since the next line would build a std::string from the null pointer.
      ASSERT_NE(GetEquipKey(kind, i), nullptr);
      all.insert(GetEquipKey(kind, i));
      ++total;
    }
  }
  EXPECT_EQ(static_cast<int>(all.size()), total) << "a key is listed twice";
  EXPECT_EQ(GetEquipKeyCount(kEquipKeyKindCount), 0);
  EXPECT_STREQ(GetEquipKey(kEquipKeyAccessory, 0), "faceAcc00_00");
  EXPECT_STREQ(GetEquipKey(kEquipKeyAccessory, kAccessoryKeyCount - 1), "headAcc20_00");
  EXPECT_STREQ(GetEquipKey(kEquipKeyParts, 0), "");
}

}  // namespace
