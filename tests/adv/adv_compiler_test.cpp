// The script grammar, the classification of commands, the compiled-script
// store and the reading of compiled lines.
#include <string>
#include <utility>
#include <vector>

#include "adv_fixture.h"
#include "support/log_capture.h"

namespace {

using Lines = std::vector<std::pair<int, std::string>>;

// Checks how script text turns into compiled lines, from the class of a single command up to the
// shared record store. Each test converts UTF-8 text with Sj, then either compiles it and reads
// every line back as a code and its parameter text, or classifies one command on its own. Both
// paths use the fixture's current tables, so a test that swaps tables changes what later calls
// recognise. A compiled record keeps pointing at the caller's bytes, so the text must outlive it.
class AdvCompilerTest : public AdvScriptTest {
 protected:
  // Compiles a UTF-8 source and reads back every line as (code, parameter text in UTF-8-free bytes).
  Lines CompileLines(const std::string& utf8) {
    // CompileBytes assigns source_ to itself here, which leaves it unchanged; the member keeps the
    // bytes alive while the record points at them.
    source_ = Sj(utf8);
    return CompileBytes(source_);
  }
  Lines CompileBytes(const std::string& bytes) {
    source_ = bytes;
    const int index = script_->Compile(source_.data(), static_cast<int>(source_.size()), tablePointers_[0],
                                       tablePointers_[1], tablePointers_[2], "test");
    Lines lines;
    // A refused script gives the same empty list as a script without lines; only the log tells
    // them apart.
    if (index < 0) return lines;
    for (int l = 0; l < script_->LineCount(index); ++l) {
      char buffer[AdvScript::kLineBufferSize];
      std::int32_t offsets[AdvScript::kMaxParams + 1];
      int count = 0;
      const int code = script_->ReadCell(index, l, buffer, offsets, &count);
      // The buffer is read as a C string, so a command without parameters gives an empty text.
      lines.emplace_back(code, buffer);
    }
    // Given back once the lines are copied out; otherwise each case of a table would keep one of
    // the ten records.
    script_->ReleaseRecord(index);
    return lines;
  }
  AdvClassified Classify(const std::string& utf8, AdvScriptState state) {
    const std::string t = Sj(utf8);
    // Keywords are looked up afresh on each call, so tables set just before take effect at once.
    const AdvKeywords kw = FindAdvKeywords(tablePointers_[0], tablePointers_[1], tablePointers_[2]);
    return AdvScript::Classify(t.data(), static_cast<int>(t.size()), state, kw);
  }
  std::string source_;
};

TEST_F(AdvCompilerTest, Grammar) {
  struct Case {
    const char* what;
    std::string source;
    Lines lines;
  };
  // In these tables msg compiles to 3 and nop to 45. In the case with END inside 「, the bracket
  // starts a message, so END is not recognised and x compiles; 」 returns to the block, y compiles,
  // the next END closes it and z is dropped. The trail-byte cases use ソ (0x83 0x5C) and ー (0x81
  // 0x5B), whose second bytes look like a backslash and an opening bracket.
  const Case cases[] = {
      {"no block opener", "[msg：a：b][nop]", {}},
      {"commands before and after the block", "[msg：a][BEGIN][msg：b][END][msg：c]", {{3, Sj("b")}}},
      {"two blocks concatenate", "[BEGIN][msg：a][END]x[BEGIN][nop][END]", {{3, Sj("a")}, {45, ""}}},
      {"a command in a message; END there does not close",
       "[BEGIN]「[END][msg：x]」[msg：y][END][msg：z]",
       {{3, Sj("x")}, {3, Sj("y")}}},
      {"the other bracket inside a message is text", "[BEGIN]（」[END][msg：x]）[END][msg：z]", {{3, Sj("x")}}},
      {"parameters a and b", "[BEGIN][msg：a：b]", {{3, Sj("a：b")}}},
      {"parameterised command without colon", "[BEGIN][msg][nop：x][nop]", {{45, ""}}},
      {"escaped bracket keeps a command open", "[BEGIN][msg：a\\]b]", {{3, Sj("a\\]b")}}},
      {"escaped opener outside a command", "[BEGIN]\\[msg：a][nop]", {{45, ""}}},
      {"comments, single slashes, slashes in a command",
       "[BEGIN]// [msg：no]\n[msg：a/b]// x\n[msg：c//d]",
       {{3, Sj("a/b")}, {3, Sj("c//d")}}},
      {"an escaped line feed continues a comment", "[BEGIN]// x \\\n[msg：no]\n[msg：yes]", {{3, Sj("yes")}}},
      {"a command over several lines", "[BEGIN][msg：a\nb：c]", {{3, Sj("a\nb：c")}}},
      {"a source ending inside a command", "[BEGIN][nop][msg：a", {{45, ""}}},
      {"a trail byte 0x5C is no backslash", "[BEGIN][msg：ソ][nop]", {{3, Sj("ソ")}, {45, ""}}},
      {"a trail byte 0x5B opens no command", "[BEGIN]ーmsg：x][nop]", {{45, ""}}},
      {"stray closers and text change nothing", "]]text[BEGIN]]]「」（）[nop]", {{45, ""}}},
      {"an escaped backslash escapes nothing", "[BEGIN][msg：a\\\\][nop]", {{3, Sj("a\\\\")}, {45, ""}}},
  };
  for (const Case& c : cases) EXPECT_EQ(CompileLines(c.source), c.lines) << c.what;
}

TEST_F(AdvCompilerTest, EightColonsLeaveTheRestInTheSeventhParameter) {
  Start("[msg：1：2：3：4：5：6：7：8]");
  RunOnce();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Param(i), std::to_string(i + 1)) << i;
  // Splitting stops at seven parameters, so the last colon is plain text.
  EXPECT_EQ(Param(6), Sj("7：8"));
  // A parameter that is not there reads as an empty string, and as -1 when asked for as a number.
  EXPECT_EQ(Param(7), "");
  EXPECT_EQ(script_->ParamInt(2), 3);
  EXPECT_EQ(script_->ParamInt(7), -1);
}

TEST_F(AdvCompilerTest, ClassificationOrder) {
  using K = AdvCommandClass;
  const auto block = AdvScriptState::kInBlock, speech = AdvScriptState::kInSpeech;
  struct Case {
    const char* command;
    AdvScriptState state;
    K kind;
    int code;
  };
  // The state decides as much as the spelling: END closes a block, is unrecognised in speech and
  // is ignored outside. The colon counts too: VOICE：v1 is a mark but bare VOICE is nothing, and
  // scene needs an argument while sceneend takes none.
  const Case cases[] = {
      {"BEGIN", AdvScriptState::kOutside, K::kBegin, -1},
      {"msg：a", AdvScriptState::kOutside, K::kIgnored, -1},
      {"END", AdvScriptState::kOutside, K::kIgnored, -1},
      {"msg：a", block, K::kCommand, 3},
      {"msg：a", speech, K::kCommand, 3},
      {"if", block, K::kOpener, 25},
      {"endif", block, K::kCloser, 26},
      {"VOICE：v1", block, K::kVoiceMark, -1},
      {"VOICE", block, K::kUnrecognised, -1},
      {"WAIT：12", block, K::kTimingMark, -1},
      {"SHIFT：-3", block, K::kTimingMark, -1},
      {"scene：a", block, K::kConditionOpener, -1},
      {"sceneend", block, K::kConditionCloser, -1},
      {"memoryend", speech, K::kConditionCloser, -1},
      {"scene", block, K::kUnrecognised, -1},
      {"END", block, K::kEnd, -1},
      {"END", speech, K::kUnrecognised, -1},
      {"BEGIN", block, K::kUnrecognised, -1},
  };
  for (const Case& c : cases) {
    const AdvClassified k = Classify(c.command, c.state);
    EXPECT_EQ(k.kind, c.kind) << c.command;
    // A code of -1 in the table means that only the kind is checked.
    if (c.code >= 0) {
      EXPECT_EQ(k.code, c.code) << c.command;
    }
  }
  EXPECT_EQ(Classify("WAIT：12", block).value, 12);
  EXPECT_EQ(Classify("SHIFT：-3", block).value, -3);
}

TEST_F(AdvCompilerTest, KeywordsThatCollide) {
  std::vector<std::string> t = TestTableSources();
  // The voice word spells a command, a speaker entry spells the block closer,
  // and an opener names a partner no row has.
  t[0] = "BEGIN,BEGIN\nEND,END\nVOICE,nop\nGAME,bg：\n,x1\n,x2,none\n";
  t[1] = "END,1\n";
  SetTableSources(t);
  EXPECT_EQ(Classify("nop", AdvScriptState::kInBlock).kind, AdvCommandClass::kUnrecognised);  // not a command here
  EXPECT_EQ(Classify("x1", AdvScriptState::kInBlock).kind, AdvCommandClass::kCommand);
  EXPECT_EQ(Classify("x2", AdvScriptState::kInBlock).kind, AdvCommandClass::kUnrecognised);
  // The speaker table takes precedence over the END word.
  EXPECT_EQ(Classify("END", AdvScriptState::kInBlock).kind, AdvCommandClass::kSpeakerEntry);
  t[0] = "BEGIN,BEGIN\nVOICE,x1\nGAME,bg：\n,x1：\n";
  SetTableSources(t);
  // x1 is both the voice word and a command with parameters; the command wins.
  EXPECT_EQ(Classify("x1：v", AdvScriptState::kInBlock).kind, AdvCommandClass::kCommand);
  // A speaker entry that spells the END word keeps the block open.
  t[0] = "BEGIN,BEGIN\nEND,END\nGAME,msg：\n";
  SetTableSources(t);
  // t[1] still holds the END entry from above, so END yields no line, and msg, now the only GAME
  // row, compiles to 0 instead of 3.
  EXPECT_EQ(CompileLines("[BEGIN][END][msg：a]"), (Lines{{0, Sj("a")}}));
}

TEST_F(AdvCompilerTest, EntryTablesNarrowTheirGroupsPartByPart) {
  std::vector<std::string> t = TestTableSources();
  // An empty first cell continues the group above, so the rows stand for a：x, a：y and b：z.
  t[2] = "a,x,\n,y,\nb,z,\n";  // three columns: commands of two parts
  SetTableSources(t);
  const auto speech = AdvScriptState::kInSpeech, thought = AdvScriptState::kInThought;
  EXPECT_EQ(Classify("a：x", speech).kind, AdvCommandClass::kInlineEntry);
  EXPECT_EQ(Classify("a：y", thought).kind, AdvCommandClass::kInlineEntry);
  EXPECT_EQ(Classify("a：z", speech).kind, AdvCommandClass::kUnrecognised);  // z is in b's group
  EXPECT_EQ(Classify("b：z", speech).kind, AdvCommandClass::kInlineEntry);
  EXPECT_EQ(Classify("a", speech).kind, AdvCommandClass::kUnrecognised);  // column count does not fit
  EXPECT_EQ(Classify("a：x", AdvScriptState::kInBlock).kind, AdvCommandClass::kUnrecognised);  // table 2: messages only
  // Table 1 has five columns: four-part commands in a block are speaker entries.
  EXPECT_EQ(Classify("vasul：0：5：", AdvScriptState::kInBlock).kind, AdvCommandClass::kSpeakerEntry);
  EXPECT_EQ(Classify("vasul：0：6：", AdvScriptState::kInBlock).kind, AdvCommandClass::kUnrecognised);
}

TEST_F(AdvCompilerTest, RecordsAreSharedByTextAndFreedByTheirLastRelease) {
  const std::string a = Sj("[BEGIN][nop][nop]"), b = Sj("[BEGIN][nop]");
  auto compile = [&](const std::string& s) {
    return script_->Compile(s.data(), static_cast<int>(s.size()), tablePointers_[0], tablePointers_[1],
                            tablePointers_[2], "t");
  };
  const int first = compile(a);
  ASSERT_GE(first, 0);
  EXPECT_EQ(compile(a), first);
  // Compiling the same buffer again only raises the count of its record.
  EXPECT_EQ(script_->Record(first)->references, 2);
  const int other = compile(b);
  EXPECT_NE(other, first);
  EXPECT_EQ(script_->LineCount(first), 2);
  EXPECT_EQ(script_->LineCount(other), 1);
  script_->ReleaseRecord(first);
  // This compares pointers, not contents: the record refers to the text of a itself and holds no
  // copy.
  EXPECT_EQ(script_->Record(first)->source, a.data());
  script_->ReleaseRecord(first);
  EXPECT_EQ(script_->Record(first)->source, nullptr);
  // Ten records: the eleventh distinct script finds none free.
  std::vector<std::string> many(11);
  int failed = 0;
  for (int i = 0; i < 11; ++i) {
    // The vector has its full size from the start, so no string moves while a record points at it.
    // The i trailing spaces make the texts differ without adding lines.
    many[i] = Sj("[BEGIN][nop]") + std::string(static_cast<std::size_t>(i), ' ');
    failed += compile(many[i]) < 0 ? 1 : 0;
  }
  // Eleven compiles meet nine free records, so two fail. many[0] has the same bytes as b, but in
  // another buffer, and still needs a record of its own.
  EXPECT_EQ(failed, 2);  // `other` still holds one record
  EXPECT_EQ(script_->LineCount(-1), 0);
  EXPECT_EQ(script_->LineCount(10), 0);
}

// A record's payload holds 1365 twelve-byte lines in every build; a longer
// script is refused by name instead of being written past the payload.
TEST_F(AdvCompilerTest, ScriptBeyondTheRecordCapacityIsRefused) {
  LogCapture log;
  std::string fits = "[BEGIN]", over;
  for (int i = 0; i < 1365; ++i) fits += "[nop]";
  over = fits + "[nop]";
  EXPECT_EQ(static_cast<int>(CompileLines(fits).size()), 1365);
  EXPECT_TRUE(CompileLines(over).empty());
  EXPECT_TRUE(log.Has(LogLevel::Error, {"test", "1366 lines"})) << log.All();
  // Neither the script that fits nor the refused one may leave a reference behind.
  for (int i = 0; i < AdvScript::kStoreRecords; ++i) EXPECT_EQ(script_->Record(i)->references, 0);
}

TEST_F(AdvCompilerTest, LongParameterTextIsCutAtACharacterBoundary) {
  LogCapture log;
  std::string body = "ab";
  for (int i = 0; i < 300; ++i) body += "あ";
  const Lines lines = CompileLines("[BEGIN][msg：" + body + "]");
  ASSERT_EQ(lines.size(), 1u);
  // 510 bytes are "ab" and 254 two-byte characters (2 + 254 * 2), so no character is split.
  const std::string expected = Sj(body).substr(0, 510);
  EXPECT_EQ(lines[0].second, expected);
  EXPECT_TRUE(log.Has(LogLevel::Warn, {"cut to 510"})) << log.All();
  // A final lead byte is one character: nothing is read past the end.
  EXPECT_EQ(AdvCharLength("a\x82", 1, 2), 1);
  EXPECT_EQ(AdvCharLength("\x82\x40", 0, 2), 2);
  // Trail bytes start at 0x40, so 0x3F cannot complete the pair and the lead byte counts alone.
  EXPECT_EQ(AdvCharLength("\x82\x3F", 0, 2), 1);
  // A cut at 2 would split the two-byte character, so it moves back to 1.
  EXPECT_EQ(AdvCutAtCharacter("a\x82\xA0", 3, 2), 1);
  std::int32_t offsets[8];
  // 0x81 is the first byte of the full-width colon; alone at the end it separates nothing, so
  // there is one parameter.
  EXPECT_EQ(AdvScript::SplitParams(offsets, 7, "\x81", 1), 1);
  EXPECT_EQ(AdvScript::SplitParams(offsets, 0, "x", 1), 0);
}

TEST_F(AdvCompilerTest, AuthoringErrorsAreReportedAndTheScriptStillCompiles) {
  LogCapture log;
  const Lines lines = CompileLines("[BEGIN]\n[if]\n[msg：a]\n[scene：x]\n[memoryend]\n[if][endif]\n[END]");
  // The first if, msg, and the second if with its endif make four lines; scene and memoryend leave
  // none.
  EXPECT_EQ(lines.size(), 4u);
  EXPECT_TRUE(log.Has(LogLevel::Warn, {"test", "line 2", "without its closing command"})) << log.All();
  EXPECT_TRUE(log.Has(LogLevel::Warn, {"test", "line 5", "does not close the innermost"})) << log.All();
  // Drops the expected warnings, so the count below covers only the correctly nested script.
  log.Clear();
  CompileLines("[BEGIN][if][scene：x][if][endif][sceneend][endif]");
  EXPECT_EQ(log.Count(LogLevel::Warn), 0) << log.All();
}

}  // namespace
