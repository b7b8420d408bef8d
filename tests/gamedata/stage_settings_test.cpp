/*
 * Builds stage settings headers with the writer and parses them back, then feeds the parser
 * damaged ones. A header holds an optional version block, a name that only kind 3 carries, the
 * field name and two numbers, with the field data right behind it. Names are stored behind a
 * length byte, and both writer and parser refuse a kind name of 20 characters.
 */
#include "gamedata/stage_settings.h"

#include <cstring>

#include "base/log.h"
#include "gamedata/play_state.h"
#include "gamedata_fixture.h"
#include "lib/database_writer.h"

namespace {

// The negative value shows that the sign survives, and 0xF1 as the first data byte marks where the
// header ends.
StageSettingsSource Source(bool versioned, int version, int kind, const char* kindName) {
  StageSettingsSource s;
  s.versioned = versioned;
  s.version = version;
  s.kind = kind;
  s.kindName = kindName;
  s.fieldName = "fld_harbour";
  s.fieldNumber = 3;
  s.value = -8;
  s.fieldData = {0xF1, 0xF2};
  return s;
}

}  // namespace

TEST(StageSettingsTest, HeadersThroughTheirWriterReadBack) {
  const struct {
    const char* what;
    StageSettingsSource source;
    // Worked out for the last row: 13 bytes of version block, 1 + 12 for the kind name, 1 + 11 for
    // the field name and 8 for the two numbers, 46 in all.
    int headerSize;
  } cases[] = {
      {"no version block", Source(false, 0, 0, ""), 1 + 11 + 8},
      {"version 101, kind 2: no name", Source(true, 101, 2, ""), 5 + 8 + 1 + 11 + 8},
      {"kind 3 with its name", Source(true, 101, 3, "night_bridge"), 5 + 8 + 1 + 12 + 1 + 11 + 8},
  };
  for (const auto& c : cases) {
    const Bytes b = BuildStageSettings(c.source);
    StageSettings s;
    int header = 0;
    ASSERT_TRUE(ParseStageSettings(b.data(), static_cast<int>(b.size()), &s, &header)) << c.what;
    EXPECT_EQ(header, c.headerSize) << c.what;
    EXPECT_EQ(b[static_cast<size_t>(header)], 0xF1) << c.what;
    EXPECT_EQ(s.version, c.source.version) << c.what;
    EXPECT_EQ(s.kind, c.source.kind) << c.what;
    EXPECT_STREQ(s.kindName, c.source.kindName.c_str()) << c.what;
    EXPECT_STREQ(s.fieldName, "fld_harbour") << c.what;
    EXPECT_EQ(s.fieldNumber, 3) << c.what;
    EXPECT_EQ(s.value, -8) << c.what;
  }
}

TEST(StageSettingsTest, HeadersOutsideTheirLimitsAreRefused) {
  Bytes badLength = BuildStageSettings(Source(false, 0, 0, ""));
  badLength[0] = 32;
  Bytes negative = badLength;
  // 0xF0 read as a signed byte is -16, which an upper limit alone would let through.
  negative[0] = 0xF0;
  Bytes longName = BuildStageSettings(Source(true, 101, 3, "nineteen_characters"));
  longName[13] = 20;  // the kind-3 name's length byte, one over
  const Bytes good = BuildStageSettings(Source(true, 101, 3, "n"));
  const struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"length byte 32", badLength},
      {"negative length byte", negative},
      {"kind-3 name of 20 characters", longName},
      {"cut inside the version block", Bytes(good.begin(), good.begin() + 9)},
      {"cut inside the field number", Bytes(good.begin(), good.begin() + 22)},
      {"empty section", Bytes()},
  };
  for (const auto& c : cases) {
    StageSettings s;
    EXPECT_FALSE(ParseStageSettings(c.data.data(), static_cast<int>(c.data.size()), &s, nullptr)) << c.what;
  }
  EXPECT_THROW(BuildStageSettings(Source(true, 101, 3, "twenty_characters_xx")), std::runtime_error);
}
