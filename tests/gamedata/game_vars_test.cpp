/*
 * Checks game variables, event selection and the small number parsers. Variable sources are built
 * into a binary table and installed; the table gives each name a kind, a bank and a slot, while
 * the banks themselves live in the run-time area, the game record and the system record. Damaged
 * tables are assembled byte by byte, since the writer rejects them. The event tests rest on the
 * same variables: conditions read them, and an event's play count or played mark is the variable
 * of the same name.
 */
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "base/log.h"
#include "gamedata/runtime_area.h"
#include "gamedata_fixture.h"

namespace {
// Two variables of every kind in every bank, so that second slots are placed too.
std::string AllKindsSource() {
  std::string s;
  const char* kinds[] = {"bit", "pair", "int32", "int16", "int8"};
  for (int bank = 0; bank < 4; ++bank)
    for (const char* k : kinds)
      for (int n = 0; n < 2; ++n)
        s += std::string(k) + " " + std::to_string(bank) + " b" + std::to_string(bank) + "_" + k + "_" +
             std::to_string(n) + " 0\n";
  return s;
}

std::string Name(int bank, const char* kind, int n) {
  return "b" + std::to_string(bank) + "_" + kind + "_" + std::to_string(n);
}

uint32_t Word(const uint8_t* bank, int offset) {
  uint32_t v;
  std::memcpy(&v, bank + offset, 4);
  return v;
}
}  // namespace

class GameVarsTest : public GameDataTest {};

TEST_F(GameVarsTest, EveryKindInEveryBankByNameLandsInItsBankSlot) {
  InstallVars(AllKindsSource());
  uint8_t* banks[4] = {GetRunTimeArea()->bank0, GetGameRecord()->storyBank, GetSystemRecord()->systemBank,
                       GetRunTimeArea()->bank3};
  for (int bank = 0; bank < 4; ++bank) {
    ASSERT_EQ(GetGameVarBank(bank), banks[bank]);
    SCOPED_TRACE(bank);
    // Second slot of each kind: bit 1 of word 0, pair bits 2-3 of word 0x40,
    // int32 at 0x204, int16 at 0x1202, int8 at 0x1A01.
    SetGameVar(Name(bank, "bit", 1).c_str(), 3);
    SetGameVar(Name(bank, "pair", 1).c_str(), 2);
    SetGameVar(Name(bank, "int32", 1).c_str(), -123456789);
    // Values wider than their slot are cut and read back with sign: 0x18001 keeps 0x8001, which is
    // -32767, and 0x1FF keeps 0xFF, which is -1.
    SetGameVar(Name(bank, "int16", 1).c_str(), 0x18001);
    SetGameVar(Name(bank, "int8", 1).c_str(), 0x1FF);
    EXPECT_EQ(GetGameVar(Name(bank, "bit", 1).c_str()), 1);
    EXPECT_EQ(GetGameVar(Name(bank, "pair", 1).c_str()), 2);
    EXPECT_EQ(GetGameVar(Name(bank, "int32", 1).c_str()), -123456789);
    EXPECT_EQ(GetGameVar(Name(bank, "int16", 1).c_str()), -32767);
    EXPECT_EQ(GetGameVar(Name(bank, "int8", 1).c_str()), -1);
    EXPECT_EQ(Word(banks[bank], 0), 2u);
    // Word 0x40 is byte 0x100, and the second pair's value 2 moves up by its two-bit position to
    // give 8.
    EXPECT_EQ(Word(banks[bank], 0x100), 2u << 2);
    EXPECT_EQ(static_cast<int32_t>(Word(banks[bank], 0x204)), -123456789);
    EXPECT_EQ(banks[bank][0x1202], 0x01);
    EXPECT_EQ(banks[bank][0x1203], 0x80);
    EXPECT_EQ(banks[bank][0x1A01], 0xFF);
    // First slots stay untouched.
    for (const char* k : {"bit", "pair", "int32", "int16", "int8"})
      EXPECT_EQ(GetGameVar(Name(bank, k, 0).c_str()), 0) << k;
  }
  // Banks do not share storage.
  EXPECT_EQ(GetGameVar("b1_int32_0"), 0);
  SetGameVar("b2_int32_0", 7);
  EXPECT_EQ(GetGameVar("b1_int32_0"), 0);
  EXPECT_EQ(GetGameVar("b3_int32_0"), 0);
  EXPECT_EQ(GetGameVarByHash(NameHash("b2_int32_0")), 7);
}

TEST_F(GameVarsTest, PairBitsAndBooleanViews) {
  InstallVars("pair 1 P 0\nbit 1 B 0\nint8 1 I 0\n");
  struct Case {
    int value;
    bool on;
    bool unlocked;
  };
  // The high bit of a pair means on and the low bit unlocked; 6 is binary 110, of which only the
  // lower two bits count, so it behaves as 2.
  const Case cases[] = {{0, false, false}, {1, false, true}, {2, true, false}, {3, true, true}, {6, true, false}};
  for (const Case& c : cases) {
    SetGameVar("P", c.value);
    EXPECT_EQ(GetGameVarBool("P"), c.on) << c.value;
    EXPECT_EQ(IsGameVarUnlocked("P"), c.unlocked) << c.value;
  }
  SetGameVar("I", -5);
  EXPECT_TRUE(GetGameVarBool("I"));
  EXPECT_TRUE(IsGameVarUnlocked("I"));
  // A name with no definition counts as unlocked, although its value reads as zero.
  EXPECT_TRUE(IsGameVarUnlocked("Undefined"));
}

TEST_F(GameVarsTest, UndefinedNamesReadZeroAndIgnoreWrites) {
  InstallVars("int32 1 Known 5\n");
  const std::vector<uint8_t> before(GetGameRecord()->storyBank, GetGameRecord()->storyBank + kGameVarBankSize);
  SetGameVar("Unknown", 99);
  SetGameVar(nullptr, 99);
  SetGameVarByHash(0, 99);
  EXPECT_EQ(GetGameVar("Unknown"), 0);
  EXPECT_EQ(GetGameVarKind("Unknown"), -1);
  EXPECT_EQ(GetGameVarByHash(0), 0);
  EXPECT_EQ(std::vector<uint8_t>(GetGameRecord()->storyBank, GetGameRecord()->storyBank + kGameVarBankSize), before);
}

TEST_F(GameVarsTest, DefinitionsAreFoundByBankInTableOrder) {
  InstallVars("bit 2 S0 0\nint8 1 G0 0\nbit 2 S1 0\nint16 2 S2 0\n");
  EXPECT_EQ(CountGameVarDefs(2), 3);
  EXPECT_EQ(CountGameVarDefs(-1), 4);
  // The index counts only definitions of the given bank, and bank -1 counts the whole table: S2 is
  // entry 2 of bank 2 but entry 3 overall.
  ASSERT_NE(GetGameVarDefAt(2, 2), nullptr);
  EXPECT_STREQ(GetGameVarDefAt(2, 2)->name, "S2");
  EXPECT_EQ(GetGameVarDefAt(3, 2), nullptr);
  EXPECT_STREQ(GetGameVarDefAt(1, -1)->name, "G0");
  // Slots are numbered per kind within a bank, so G0 takes nothing from bank 2 and S2 starts again
  // at 0.
  EXPECT_EQ(FindGameVarDef("S1")->slot, 1);  // second bit of bank 2
  EXPECT_EQ(FindGameVarDef("S2")->slot, 0);  // first int16 of bank 2
}

TEST_F(GameVarsTest, ResetBankRestoresDefaultsAndKeepsMarkedOnRequest) {
  InstallVars("int32 1 Keep 10 1\nint32 1 Plain 20\nint32 2 Other 30\n");
  SetGameVar("Keep", 1);
  SetGameVar("Plain", 2);
  SetGameVar("Other", 3);
  // Only bank 1 is reset: Keep has the mark and stays at 1, Plain returns to 20, and Other lies in
  // bank 2.
  ResetGameVarBank(1, true);
  EXPECT_EQ(GetGameVar("Keep"), 1);
  EXPECT_EQ(GetGameVar("Plain"), 20);
  EXPECT_EQ(GetGameVar("Other"), 3);
  ResetStoryBank(false);
  EXPECT_EQ(GetGameVar("Keep"), 10);
}

TEST_F(GameVarsTest, BadFlagTablesAreCutBeforeTheFirstBadDefinition) {
  // Raw blocks: the writer refuses these, so they are made by hand.
  auto block = [](std::initializer_list<std::pair<int, int>> kindBank, int count = -1) {
    std::vector<uint8_t> b(4 + kindBank.size() * sizeof(GameVarDef), 0);
    // A block is a 32-bit count followed by the definitions; passing a count lets the header claim
    // more than the block holds.
    int32_t n = count < 0 ? static_cast<int32_t>(kindBank.size()) : count;
    std::memcpy(b.data(), &n, 4);
    int i = 0;
    for (auto [kind, bank] : kindBank) {
      GameVarDef d{};
      d.kind = static_cast<int16_t>(kind);
      d.bank = static_cast<int16_t>(bank);
      std::snprintf(d.name, sizeof d.name, "v%d", i);
      std::memcpy(b.data() + 4 + i++ * sizeof d, &d, sizeof d);
    }
    return b;
  };
  struct Case {
    std::vector<uint8_t> data;
    int expectedCount;
  };
  // The third definition of the first case is valid yet lost, because the table ends at the bank 4
  // before it. A count of 1000 over two definitions is cut to 2.
  Case cases[] = {
      {block({{2, 1}, {2, 4}, {2, 1}}), 1},  // bank above 3
      {block({{2, 1}, {5, 1}}), 1},          // kind above 4
      {block({{2, -1}}), 0},                 // negative bank
      {block({{2, 1}, {2, 1}}, 1000), 2},    // count beyond the block
  };
  for (Case& c : cases) {
    LogResetErrorCount();
    InstallGameVarTable(c.data.data(), static_cast<int>(c.data.size()));
    EXPECT_EQ(CountGameVarDefs(-1), c.expectedCount);
    EXPECT_GE(LogErrorCount(), 1u);
  }
  // An unterminated name cuts the table too.
  std::vector<uint8_t> b = block({{2, 1}});
  // The first 4 skips the count and the second the bytes of kind and bank, which leaves the name
  // filled with no terminator.
  std::memset(b.data() + 4 + 4, 'x', 20);
  InstallGameVarTable(b.data(), static_cast<int>(b.size()));
  EXPECT_EQ(CountGameVarDefs(-1), 0);
}

// Lookups by name answer what the search from the first definition answers:
// a repeated name is its first definition, a cut table hides what follows the
// cut, and a new table replaces every name of the old one.
TEST_F(GameVarsTest, NameLookupsAreThoseOfTheSearchInTableOrder) {
  auto block = [](std::initializer_list<std::tuple<const char*, int, int>> defs) {
    std::vector<uint8_t> b(4 + defs.size() * sizeof(GameVarDef), 0);
    const auto n = static_cast<int32_t>(defs.size());
    std::memcpy(b.data(), &n, 4);
    int i = 0;
    for (auto [name, kind, bank] : defs) {
      GameVarDef d{};
      d.kind = static_cast<int16_t>(kind);
      d.bank = static_cast<int16_t>(bank);
      std::snprintf(d.name, sizeof d.name, "%s", name);
      std::memcpy(b.data() + 4 + i++ * sizeof d, &d, sizeof d);
    }
    return b;
  };
  // Kind 9 in the fourth entry ends the table there, leaving dup, x and the second dup, which is
  // still counted but cannot be reached by name.
  std::vector<uint8_t> first = block({{"dup", 2, 1}, {"x", 2, 1}, {"dup", 4, 2}, {"bad", 9, 1}, {"after", 2, 1}});
  InstallGameVarTable(first.data(), static_cast<int>(first.size()));
  ASSERT_EQ(CountGameVarDefs(-1), 3);
  EXPECT_EQ(FindGameVarDef("dup"), GetGameVarDefAt(0, -1));
  EXPECT_EQ(GetGameVarKind("dup"), kGameVarInt32);
  EXPECT_EQ(FindGameVarDef("x"), GetGameVarDefAt(1, -1));
  EXPECT_EQ(FindGameVarDef("after"), nullptr) << "past the cut";
  EXPECT_EQ(FindGameVarDef("bad"), nullptr);
  SetGameVar("dup", 77);
  EXPECT_EQ(GetGameVar("dup"), 77);
  std::vector<uint8_t> second = block({{"after", 3, 0}});
  InstallGameVarTable(second.data(), static_cast<int>(second.size()));
  EXPECT_EQ(FindGameVarDef("dup"), nullptr);
  EXPECT_EQ(FindGameVarDef("after"), GetGameVarDefAt(0, -1));
  // Many names: each one is found at its own definition.
  std::string many;
  // Spread over four banks this is 750 int8 variables each, within the 1024 a bank can hold.
  for (int i = 0; i < 3000; ++i) many += "int8 " + std::to_string(i % 4) + " V" + std::to_string(i) + " 0\n";
  InstallVars(many);
  ASSERT_EQ(CountGameVarDefs(-1), 3000);
  for (int i = 0; i < 3000; i += 7)
    EXPECT_EQ(FindGameVarDef(("V" + std::to_string(i)).c_str()), GetGameVarDefAt(i, -1));
  UninstallGameVarTable();
  EXPECT_EQ(FindGameVarDef("V0"), nullptr);
}

TEST_F(GameVarsTest, BankCapacityOverflowIsCutAndNeverWritesPastTheBank) {
  // 1,025 int8 variables in bank 3: the last one does not fit.
  const int n = kGameVarCapacity[kGameVarInt8] + 1;
  std::vector<uint8_t> b(4 + n * sizeof(GameVarDef), 0);
  std::memcpy(b.data(), &n, 4);
  for (int i = 0; i < n; ++i) {
    GameVarDef d{};
    d.kind = kGameVarInt8;
    d.bank = 3;
    std::snprintf(d.name, sizeof d.name, "c%d", i);
    std::memcpy(b.data() + 4 + i * sizeof d, &d, sizeof d);
  }
  InstallGameVarTable(b.data(), static_cast<int>(b.size()));
  // c1024 would need the cell at 0x1A00 + 1024, one past the last, so it gets no definition and
  // the write below is ignored like that of any unknown name.
  EXPECT_EQ(CountGameVarDefs(3), n - 1);
  SetGameVar("c1024", 5);
  EXPECT_EQ(GetGameVar("c1024"), 0);
  SetGameVar("c1023", 5);
  EXPECT_EQ(GetRunTimeArea()->bank3[0x1A00 + 1023], 5);
  // The writer refuses the same table.
  std::vector<GameVarSource> vars(n);
  for (int i = 0; i < n; ++i) vars[i] = {"c" + std::to_string(i), kGameVarInt8, 3, 0, 0};
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(BuildGameVarTable(vars, &out, &error));
}

TEST(ParseNumbers, DecimalAndHex) {
  EXPECT_EQ(ParseDecimalN("123", 3), 123);
  EXPECT_EQ(ParseDecimalN("-42", 3), -42);
  // A foreign character among the decimal digits, or a sign with no digit, gives -1 as failure.
  // The length limits what is read, so two characters of 123 give 12.
  EXPECT_EQ(ParseDecimalN("12x", 3), -1);
  EXPECT_EQ(ParseDecimalN("123", 2), 12);
  EXPECT_EQ(ParseDecimalN("-", 1), -1);
  EXPECT_EQ(ParseHexN("1aF", 3), 0x1AF);
  // Hex parsing instead stops at the first character that is no digit and keeps what it has.
  EXPECT_EQ(ParseHexN("ffz9", 4), 0xFF);
}

class EventTest : public GameDataTest {
 protected:
  void SetUp() override {
    // The base set-up uninstalls the variable table, so it has to run before this one is
    // installed.
    GameDataTest::SetUp();
    InstallVars(
        "int32 1 Count 0\nbit 1 Flag 0\npair 1 Pair 0\nint32 1 SelectChara 0\nint32 1 Quest 0\n"
        "int32 1 EvA 0\nint32 1 EvB 0\nint32 1 EvC 0\nint32 1 EvD 0\nbit 1 EvOnce 0\n");
  }
};

TEST_F(EventTest, ConditionTextsCompareAsDocumented) {
  struct Case {
    const char* var;
    int value;
    const char* text;
    bool holds;
  };
  // A pair is unlocked by its low bit and on by its high bit, so 2 is on but still locked and 1 is
  // unlocked but OFF. SelectChara is a bit mask: 8 has bit 3 set and matches 3, while 4 has only
  // bit 2.
  const Case cases[] = {
      {"Count", 10, ">=10", true},    {"Count", 9, ">=10", false},
      {"Count", 3, "<>3", false},     {"Count", 4, "!=3", true},
      {"Count", 5, "5", true},        {"Count", 5, "==6", false},
      {"Count", -2, "<-1", true},     {"Count", 2, ">1", true},
      {"Count", 1, "<=1", true},      {"Count", 7, "?7", true},  // unknown operator text with a number means equal
      {"Count", 7, "ON", true},                                  // ON on an integer means at least 1
      {"Count", 0, "ON", false},      {"Count", 0, "OFF", true},
      {"Flag", 1, "ON", true},        {"Flag", 0, "ON", false},
      {"Pair", 0, "LOCK", true},      {"Pair", 2, "LOCK", true},
      {"Pair", 1, "LOCK", false},     {"Pair", 3, "ON", true},
      {"Pair", 1, "ON", false},       {"Pair", 1, "OFF", true},
      {"Pair", 1, "UNLOCK", true},    {"SelectChara", 8, "3", true},
      {"SelectChara", 4, "3", false}, {"NSelectChara", 0, "3", true},
      {"Count", 0, "GT", true},  // no number: the slot is ignored
  };
  for (const Case& c : cases) {
    // NSelectChara is not defined, so its write is ignored and its condition sees SelectChara
    // still at 4 from the case before; character 3 is not in that mask, so the negated test holds.
    // The order of these cases matters.
    SetGameVar(c.var, c.value);
    EXPECT_EQ(EvaluateCondition(ParseEventCondition(c.var, c.text)), c.holds)
        << c.var << "=" << c.value << " " << c.text;
  }
  // A text beginning with 'a' is a quest name compared by its key.
  SetGameVar("Quest", static_cast<int32_t>(NameHash("act_s012")));
  EXPECT_TRUE(EvaluateCondition(ParseEventCondition("Quest", "act_s012")));
  EXPECT_FALSE(EvaluateCondition(ParseEventCondition("Quest", "act_s013")));
}

TEST_F(EventTest, SelectionFollowsTriggerGroupOnceConditionsAndPriority) {
  // Columns are name, trigger, group, priority, once mark, completion mark and then conditions.
  // EvOnce has the best priority for trigger 1, so only its played state keeps it from winning.
  InstallEvents(
      "EvA 1 0 5 0 1\n"
      "EvB 1 0 2 0 1 Count >=3\n"
      "EvC 2 7 1 0 0\n"
      "EvOnce 1 0 0 1 0\n");
  SetGameVar("EvOnce", 1);                                  // already played: never chosen again
  // Triggers are passed as a bit mask, 1 shifted by the trigger number, and group -1 accepts every
  // group.
  EXPECT_EQ(SelectEvent(1ull << 1, -1), FindEvent("EvA"));  // EvB's condition fails
  SetGameVar("Count", 3);
  EXPECT_EQ(SelectEvent(1ull << 1, -1), FindEvent("EvB"));  // smaller priority first
  EXPECT_EQ(SelectEvent(1ull << 2, 7), FindEvent("EvC"));
  EXPECT_EQ(SelectEvent(1ull << 2, 6), nullptr);   // wrong group
  EXPECT_EQ(SelectEvent(1ull << 3, -1), nullptr);  // no event of that trigger
  int out[4];
  EXPECT_EQ(CollectEvents(out, 4, 1ull << 1, -1, true), 3);  // conditions and once ignored
  EXPECT_EQ(out[3], -1);
  EXPECT_EQ(GetEvent(GetEventCount()), nullptr);
  EXPECT_EQ(FindEventIndex("EvC"), 2);
  EXPECT_EQ(FindEvent(nullptr), nullptr);
}

TEST_F(EventTest, EqualPriorityPrefersTheLeastPlayedAndBreaksTiesAtRandom) {
  InstallEvents("EvA 0 0 1 0 0\nEvB 0 0 1 0 0\nEvC 0 0 1 0 0\n");
  SetGameVar("EvA", 2);
  SetGameVar("EvB", 1);
  SetGameVar("EvC", 1);
  bool sawB = false, sawC = false;
  // EvA, played twice, must never come up. With an even choice between the other two, 64 draws
  // miss one of them with a chance of 2 in 2^64.
  for (int i = 0; i < 64; ++i) {
    const EventRecord* e = SelectEvent(1, -1);
    ASSERT_NE(e, FindEvent("EvA"));
    sawB |= e == FindEvent("EvB");
    sawC |= e == FindEvent("EvC");
  }
  EXPECT_TRUE(sawB && sawC);
}

TEST_F(EventTest, OnlyTheFirstFiftyCandidatesAreConsidered) {
  std::string src;
  // The first fifty get priority 9 and the last ten priority 1, so an event at index 50 or above
  // would win if the list were not cut first.
  for (int i = 0; i < 60; ++i) src += "E" + std::to_string(i) + " 0 0 " + (i < 50 ? "9" : "1") + " 0 0\n";
  InstallEvents(src);
  int out[50];
  EXPECT_EQ(CollectEvents(out, 50, 1, -1, false), 50);
  // Events 50..59 have the better priority but lie beyond the first fifty.
  for (int i = 0; i < 20; ++i) EXPECT_LT(SelectEvent(1, -1) - GetEvent(0), 50);
}

TEST_F(EventTest, CompletionCountsDistinctNamesThatAreOn) {
  // The last column marks events that count toward completion: three rows here, two of them for
  // EvA, so setting that one variable gives 2 / 3.
  InstallEvents("EvA 0 0 0 0 1\nEvB 0 0 0 0 1\nEvA 1 0 0 0 1\nEvC 0 0 0 0 0\n");
  EXPECT_FLOAT_EQ(GetEventCompletionPercent(), 0.0f);
  SetGameVar("EvA", 1);
  // EvA is listed twice and counts twice; EvC does not count.
  EXPECT_NEAR(GetEventCompletionPercent(), 200.0f / 3.0f, 1e-3);
  int n = 0;
  const char* names[8];
  // The list, unlike the percentage, names a repeated event once.
  ListCompletionEvents(&n, names, 8);
  ASSERT_EQ(n, 2);
  EXPECT_STREQ(names[0], "EvA");
  EXPECT_STREQ(names[1], "EvB");
  UninstallEventTable();
  EXPECT_FLOAT_EQ(GetEventCompletionPercent(), 0.0f);
}
