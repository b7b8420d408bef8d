// The password dialog's hidden text, driven through the edit field the way
// typing does, without a window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cmain.h"
#include "platform/window/edit_control.h"

namespace {

// Takes the place of the window behind the dialog procedure. It owns a real edit field and only
// records the two closing calls, so a test can tell a posted close from the actual end.
class FakeDialog final : public DialogHost {
 public:
  EditControl& Edit() override { return edit; }
  void PostClose() override { ++closes_posted; }
  void EndDialog(int r) override {
    ended = true;
    result = r;
  }
  EditControl edit;
  int closes_posted = 0;
  bool ended = false;
  // -99 differs from the expected 1, so a result that was not passed on shows up.
  int result = -99;
};

// One user action on the field, then the change notice the field sends.
enum class Op { Type, Backspace, Delete, Home, Left, End };
struct Step {
  Op op;
  const char* text = "";
};

// Does one action and then sends the notice on which TextInputDialogProc brings the hidden text up
// to date. Caret moves send none, and an edit sends it only if the field reports a change.
void Apply(FakeDialog& d, const Step& s) {
  bool changed = false;
  switch (s.op) {
    case Op::Type: changed = d.edit.Type(s.text); break;
    case Op::Backspace: changed = d.edit.Backspace(); break;
    case Op::Delete: changed = d.edit.Delete(); break;
    case Op::Home: d.edit.Home(); break;
    case Op::Left: d.edit.MoveCaret(-1); break;
    case Op::End: d.edit.End(); break;
  }
  if (changed) TextInputDialogProc(d, DialogCommand::EditChanged);
}

}  // namespace

// The hidden text is read through a global getter and the loop resets nothing between cases, so a
// case must not see digits left by the one before.
TEST(TextInputDialog, HiddenTextFollowsTypingInsertingAndDeleting) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* hidden;
    int caret;  // after typing it goes to the end; deleting leaves it in place
  };
  // In the middle case one step left of "123" puts the caret at 2; the 7 lands there, giving
  // "1273", and the caret is then expected at 4, not 3. In the backspace case two steps left of
  // "1234" give caret 2, so the 2 goes and the caret stays at 1.
  const Case cases[] = {
      {"typed in order", {{Op::Type, "1"}, {Op::Type, "2"}, {Op::Type, "3"}}, "123", 3},
      {"typed at the front",
       {{Op::Type, "1"}, {Op::Type, "2"}, {Op::Type, "3"}, {Op::Home}, {Op::Type, "9"}},
       "9123",
       4},
      {"typed in the middle",
       {{Op::Type, "1"}, {Op::Type, "2"}, {Op::Type, "3"}, {Op::Left}, {Op::Type, "7"}},
       "1273",
       4},
      {"last of four deleted",
       {{Op::Type, "1"}, {Op::Type, "2"}, {Op::Type, "3"}, {Op::Type, "4"}, {Op::Backspace}},
       "123",
       3},
      {"middle one backspaced",
       {{Op::Type, "1"}, {Op::Type, "2"}, {Op::Type, "3"}, {Op::Type, "4"}, {Op::Left}, {Op::Left}, {Op::Backspace}},
       "134",
       1},
      {"first one deleted forward",
       {{Op::Type, "1"}, {Op::Type, "2"}, {Op::Type, "3"}, {Op::Home}, {Op::Delete}},
       "23",
       0},
      {"letters and signs refused", {{Op::Type, "a"}, {Op::Type, "4"}, {Op::Type, "-"}, {Op::Type, "*"}}, "4", 1},
      {"ninth character refused",
       {{Op::Type, "1"},
        {Op::Type, "2"},
        {Op::Type, "3"},
        {Op::Type, "4"},
        {Op::Type, "5"},
        {Op::Type, "6"},
        {Op::Type, "7"},
        {Op::Type, "8"},
        {Op::Type, "9"},
        {Op::Home},
        {Op::Type, "0"}},
       "12345678",
       0},
      {"everything deleted", {{Op::Type, "5"}, {Op::Backspace}, {Op::Backspace}}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDialog d;
    TextInputDialogProc(d, DialogCommand::Init);
    // Eight characters plus the terminator make up the nine bytes that a request's destination
    // receives.
    EXPECT_EQ(d.edit.Limit(), 8);
    for (const Step& s : c.steps) Apply(d, s);
    EXPECT_STREQ(GetTextInputBuffer(), c.hidden);
    // The field never shows a digit: one "*" per hidden character.
    EXPECT_EQ(d.edit.Text(), std::string(std::strlen(c.hidden), '*'));
    EXPECT_EQ(d.edit.Caret(), c.caret);
  }
}

TEST(TextInputDialog, OkHandsBackNineBytesCancelNineZeros) {
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "CANCEL");
    // A request still pending from the first round would make the second round's be refused.
    ResetShellStateForTest();
    char destination[12];
    char second[12];
    std::memset(destination, 0x7F, sizeof destination);
    std::memset(second, 0x7F, sizeof second);
    ASSERT_TRUE(RequestTextInput(destination));
    EXPECT_FALSE(RequestTextInput(second)) << "a second request while one is pending";
    FakeDialog d;
    TextInputDialogProc(d, DialogCommand::Init);
    for (const char* digit : {"8", "0", "0", "8", "1", "3", "5", "7"}) Apply(d, {Op::Type, digit});
    // Both buttons post one close and leave the dialog open until Close arrives. The result is 1
    // either way, so the two outcomes differ here only in the bytes handed back.
    TextInputDialogProc(d, ok ? DialogCommand::Ok : DialogCommand::Cancel);
    EXPECT_EQ(d.closes_posted, 1);
    EXPECT_FALSE(d.ended) << "the dialog ends on the posted close";
    TextInputDialogProc(d, DialogCommand::Close);
    EXPECT_TRUE(d.ended);
    EXPECT_EQ(d.result, 1);
    const char expected_ok[9] = {'8', '0', '0', '8', '1', '3', '5', '7', 0};
    const char zeros[9] = {};
    EXPECT_EQ(std::memcmp(destination, ok ? expected_ok : zeros, 9), 0);
    EXPECT_EQ(destination[9], 0x7F) << "wrote past the 9 bytes";
    EXPECT_EQ(second[0], 0x7F) << "the first request's destination is the one used";
  }
  ResetShellStateForTest();
}
