// "faceanim" texts: what the parser accepts and refuses, how it reads them, and
// the replacement of a loaded model's expressions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/../portrait/facerig_test_support.h"

namespace {

using namespace facerig_test;
using facerig_tools::FaceAnimSource;
using facerig_tools::WriteFaceAnim;
using facerig_tools::WriteFaceModel;

// Builds a source whose values differ by expression and by entry, so that a swapped or shifted
// read is noticed: expression 5 has contribution 0.55, and entry 5 has group 1 and angle 0.5.
// Version 0 stands for a text without a version line. Tests below search the written text for
// pieces such as "0.61" and "0 0 0.2", so changing these constants breaks them.
FaceAnimSource AnimSource(int version, int count) {
  FaceAnimSource s;
  s.version = version;
  s.header = {{0.61f, 0.52f}, {0.39f, 0.51f}, {0.57f, 0.3f}, {0.43f, 0.29f}};
  for (int i = 0; i < count; ++i) {
    FaceExpression e{};
    e.contribution = 0.5f + 0.01f * i;
    for (int k = 0; k < kFaceExpressionEntries; ++k)
      e.entries[k] = {k % 4, 0.1f * k, 0.2f, 0.001f * i, -0.002f, 0.05f, 0.04f, static_cast<float>(k)};
    s.expressions.push_back(e);
    s.names.push_back("face" + std::to_string(i));
  }
  return s;
}

// Runs the parser and passes on just the results a test asks for. With out given, the caller owns
// the expressions and must release them with FaceRigFree; otherwise they are released here.
int Parse(const std::string& text, std::int32_t* count = nullptr, FaceExpression** out = nullptr,
          FaceFrame* frame = nullptr) {
  FaceExpression* expressions = nullptr;
  std::int32_t n = 0;
  FaceFrame header{};
  const int rc = ParseFaceAnim(text.data(), text.size(), &expressions, &n, &header);
  if (count) *count = n;
  if (frame) *frame = header;
  if (out)
    *out = expressions;
  else
    FaceRigFree(expressions);
  return rc;
}

using FaceAnimFileTest = FaceRigFixture;

TEST_F(FaceAnimFileTest, AcceptsAndRefusesByVersionAndShape) {
  const std::string v3 = WriteFaceAnim(AnimSource(3, 2));
  const std::string v0 = WriteFaceAnim(AnimSource(0, 16));
  // Changes the first match only. A pattern that is not in the text makes std::string::replace
  // throw, so a case cannot quietly test an unchanged text.
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  struct Case {
    const char* what;
    std::string text;
    int result;
    int count;
  };
  // In v3 the line after the version is the count, here 2. Raising it to 3 makes the parser run
  // out of text, and two billion has to be refused as well. Version 0 may only be expressed by
  // leaving the line out. Removing "0.61" leaves seven of the eight header numbers. Names may have
  // 255 bytes but not 256.
  const std::vector<Case> cases = {
      {"no version line, 16 expressions", v0, 1, 16},
      {"version 1 with 16", WriteFaceAnim(AnimSource(1, 16)), 1, 16},
      {"version 2 with 17", WriteFaceAnim(AnimSource(2, 17)), 1, 17},
      {"version 3 with one", WriteFaceAnim(AnimSource(3, 1)), 1, 1},
      {"version 4 with three", WriteFaceAnim(AnimSource(4, 3)), 1, 3},
      {"blank lines anywhere", "\r\n\n" + replaced(replaced(v3, "\n", "\r\n\r\n\n"), "face1\n", "face1\n\n\n"), 1, 2},
      {"version 2 with 15", WriteFaceAnim(AnimSource(2, 15)), 0, 0},
      {"version 5", replaced(v3, "faceanim:3", "faceanim:5"), 0, 0},
      {"version 0 line", replaced(v3, "faceanim:3", "faceanim:0"), 0, 0},
      {"count 0", replaced(v3, "faceanim:3\n2\n", "faceanim:3\n0\n"), 0, 0},
      {"count that is no number", replaced(v3, "faceanim:3\n2\n", "faceanim:3\nmany\n"), 0, 0},
      {"more expressions than written", replaced(v3, "faceanim:3\n2\n", "faceanim:3\n3\n"), 0, 0},
      {"a count no text could hold", replaced(v3, "faceanim:3\n2\n", "faceanim:3\n2000000000\n"), 0, 0},
      {"no version line, 15 expressions", WriteFaceAnim(AnimSource(0, 15)), 0, 0},
      {"seven header lines", replaced(v3, "0.61\n", ""), 0, 0},
      {"a name of 256 bytes", replaced(v3, "face1", std::string(256, 'n')), 0, 0},
      {"a name of 255 bytes", replaced(v3, "face1", std::string(255, 'n')), 1, 2},
      {"an entry of seven numbers", replaced(v3, "0 0 0.2 0 -0.002 0.05 0.04 0\n", "0 0 0.2 0 -0.002 0.05 0.04\n"), 0,
       0},
      {"text cut in the last expression", v3.substr(0, v3.size() - 30), 0, 0},
      {"empty", "", 0, 0},
  };
  for (const Case& c : cases) {
    std::int32_t count = 0;
    EXPECT_EQ(Parse(c.text, &count), c.result) << c.what;
    if (c.result) {
      EXPECT_EQ(count, c.count) << c.what;
    }
    // A refused text is reported by the result alone and sets no rig error. For the huge count
    // this also shows that it is not reported as memory running out.
    EXPECT_EQ(FaceRigGetError(), kFaceRigOk) << c.what;
  }
}

TEST_F(FaceAnimFileTest, ReadsHeaderEntriesAndGroupNumbering) {
  for (int version : {0, 3, 4}) {
    SCOPED_TRACE(version);
    const FaceAnimSource source = AnimSource(version, 16);
    FaceExpression* e = nullptr;
    std::int32_t n = 0;
    FaceFrame frame{};
    ASSERT_EQ(Parse(WriteFaceAnim(source), &n, &e, &frame), 1);
    // Compared byte for byte, so the numbers must survive the way through text exactly.
    EXPECT_EQ(std::memcmp(&frame, &source.header, sizeof frame), 0);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(e[i].contribution, source.expressions[i].contribution);
      // The source leaves this field at 0; the parser sets it from the expression's position, with
      // index 4 as the exception.
      EXPECT_EQ(e[i].eased, i == 4 ? 0 : 1);
      for (int k = 0; k < kFaceExpressionEntries; ++k) {
        EXPECT_EQ(e[i].entries[k].groupMask, source.expressions[i].entries[k].groupMask);
        EXPECT_EQ(e[i].entries[k].angle, source.expressions[i].entries[k].angle);
        EXPECT_EQ(e[i].entries[k].dx, source.expressions[i].entries[k].dx);
      }
    }
    FaceRigFree(e);
  }
  // Group value 4: unused in the old numbering, group 2 as a mask.
  for (int version : {3, 4}) {
    std::string text = WriteFaceAnim(AnimSource(version, 1));
    // Finds the first entry line; the + 1 below steps over the newline, so that the single digit
    // of the group is replaced.
    const std::size_t line = text.find("\n0 0 0.2");
    text.replace(line + 1, 1, "4");
    FaceExpression* e = nullptr;
    ASSERT_EQ(Parse(text, nullptr, &e), 1);
    EXPECT_EQ(e[0].entries[0].groupMask, version == 3 ? 0 : 4);
    FaceRigFree(e);
  }
}

TEST_F(FaceAnimFileTest, ReplacesTheExpressionsOfALoadedModel) {
  FaceModelSource modelSource = DemoSource();
  // One byte block is added so that its removal by a successful replacement can be seen later.
  modelSource.byteBlocks = {std::vector<std::uint8_t>(8, 1)};
  FaceRigModel* m = Load(WriteFaceModel(modelSource));
  ASSERT_NE(m, nullptr);
  // Set-up comes first because its count of 8 expressions becomes the limit for later
  // replacements.
  ASSERT_EQ(FaceRigSetup(m), 1);
  ASSERT_EQ(m->expressions[4].eased, 0);

  // More expressions than at set-up: refused, nothing changes.
  const std::string nine = WriteFaceAnim(AnimSource(4, 9));
  EXPECT_EQ(LoadFaceAnim(m, nine.c_str(), nine.size()), 0);
  EXPECT_EQ(m->expressionCount, 8);
  EXPECT_EQ(m->byteBlockCount, 1);

  const FaceAnimSource source = AnimSource(4, 6);
  const std::string text = WriteFaceAnim(source);
  EXPECT_EQ(LoadFaceAnim(m, text.c_str(), text.size()), 1);
  EXPECT_EQ(m->expressionCount, 6);
  EXPECT_EQ(m->expressions[5].contribution, source.expressions[5].contribution);
  // The header of the text becomes the model's reference frame, and the byte blocks of the old
  // expressions are dropped.
  EXPECT_EQ(std::memcmp(&m->referenceFrame, &source.header, sizeof source.header), 0);
  EXPECT_EQ(m->byteBlockCount, 0);
  EXPECT_EQ(m->poses[5].blocks[7].values[0], 0.5f);
  // Sizes derived from the expressions must follow the new count: 121 * 6 = 726 here, and 968
  // after the load of eight.
  EXPECT_EQ(m->setD.slotElements[0], 121 * 6);
  EXPECT_NE(m->currentWeights, nullptr);
  // Fewer again, then back up to the set-up's count.
  const std::string eight = WriteFaceAnim(AnimSource(4, 8));
  // Eight is accepted although the model now holds six: the limit is the count at set-up, not the
  // current one.
  EXPECT_EQ(LoadFaceAnim(m, eight.c_str(), eight.size()), 1);
  EXPECT_EQ(m->setD.slotElements[3], 121 * 8);
  FreeFaceRigModel(m);

  // A model with a baked tail keeps its precomputed deltas.
  modelSource = DemoSource();
  modelSource.hasBakedTail = true;
  modelSource.bakedTail = {0, 0};
  modelSource.bakedTail.resize(2 + 2 * 121, 0);
  modelSource.bakedTail.push_back(0);
  m = Load(WriteFaceModel(modelSource));
  ASSERT_NE(m, nullptr);
  // The result is -1, not the 0 of a refused text, so a caller can tell the two apart.
  EXPECT_EQ(LoadFaceAnim(m, text.c_str(), text.size()), -1);
  EXPECT_EQ(m->expressionCount, 8);
  FreeFaceRigModel(m);
}

TEST_F(FaceAnimFileTest, MemoryRunningOutLeavesTheModelAsItWas) {
  FaceRigModel* m = Load(WriteFaceModel(DemoSource()));
  ASSERT_NE(m, nullptr);
  const std::string text = WriteFaceAnim(AnimSource(4, 3));
  // Fails one allocation later on each round: k = 0 stops the first one, k = 1 the second, until a
  // load gets through. The same model is used throughout, so a change left by a failed round would
  // show in the next.
  for (long k = 0;; ++k) {
    // The hook counts from the start of the test, so the current total is added. It is switched
    // off right after the load, to keep the checks and the final release out of it.
    Hooks().failAfter = Hooks().allocations + k;
    const int rc = LoadFaceAnim(m, text.c_str(), text.size());
    Hooks().failAfter = -1;
    if (rc == 1) break;
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(FaceRigGetError(), kFaceRigNoMemory) << k;
    EXPECT_EQ(m->expressionCount, 8) << k;
    // Ends the loop if no load ever succeeds.
    ASSERT_LT(k, 100);
  }
  EXPECT_EQ(m->expressionCount, 3);
  FreeFaceRigModel(m);
}

}  // namespace
