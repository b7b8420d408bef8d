// The lobby's setting pages, choice list and search results without their
// layouts (every motion counts as ended), driven by scripted pad and pointer
// input over a fake net-play flow that records what the pages ask of it.
#include "net/lobby_pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gamedata/text_tables.h"
#include "input/input.h"
#include "input/mouse.h"
#include "input/mouse_view.h"
#include "lib/gamedata_tables.h"
#include "lib/menu_rect_writer.h"
#include "platform/input/scripted_input.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"
#include "ui/ui_text_utils.h"

namespace {

constexpr std::uint32_t kNone = 0, kStart = 0x2, kUp = 0x4, kRight = 0x8, kDown = 0x10, kLeft = 0x20, kTriangle = 0x100,
                        kBack = 0x200, kOk = 0x400;
using Page = net::RoomSettingPage;
using List = net::SettingChoiceList;
using Results = net::SearchResultPage;

class FakeFlow : public net::LobbyPageFlow {
 public:
  void SetRoomSettings(const net::RoomSettings& s) override {
    settings = s;
    ++sets;
  }
  net::RoomSettings GetRoomSettings() const override { return settings; }
  void UpdateRoomSettings(const net::RoomSettings& s) override {
    settings = s;
    ++updates;
  }
  void CreateRoom() override { ++creates; }
  void StartRoomSearch() override {
    ++searches;
    search_done = false;
  }
  bool IsRoomSearchDone() const override { return search_done; }
  int GetRoomListCount() const override { return static_cast<int>(rooms.size()); }
  const net::RoomListEntry* GetRoomListEntry(int i) const override {
    return i >= 0 && i < static_cast<int>(rooms.size()) && i < net::kRoomListMax ? &rooms[i] : nullptr;
  }
  void SetJoinPassword(const char* text) override { join_password = text; }
  void JoinRoom(int i) override { joins.push_back(i); }
  bool IsRoomEntered() const override { return entered; }
  bool IsNetDisconnected() const override { return disconnected; }
  void ClearNetFlowError() override {
    disconnected = false;
    ++errors_cleared;
  }
  bool IsNetNoticeIdle() const override { return notice_idle; }
  void ShowNetMessage(int text) override {
    messages.push_back(text);
    message_open = true;
  }
  bool IsNetMessageOpen() const override { return message_open; }
  bool IsNetMessageClosed() const override { return !message_open; }
  void HideNetIcon() override { ++icon_hides; }
  int OwnMultiRank() const override { return rank; }

  // A room of the list; the flow keeps the six it shows.
  void AddRoom(const char* name, int rank_min, int rank_max, bool password) {
    net::RoomListEntry e{};
    std::snprintf(e.room_name, sizeof e.room_name, "%s", name);
    std::snprintf(e.owner_name, sizeof e.owner_name, "owner of %s", name);
    e.settings.rank_min = static_cast<std::uint8_t>(rank_min);
    e.settings.rank_max = static_cast<std::uint8_t>(rank_max);
    e.has_password = password ? 1 : 0;
    e.settings.password_mode = password ? 2 : 1;
    rooms.push_back(e);
  }

  net::RoomSettings settings{};
  int sets = 0, updates = 0, creates = 0, searches = 0, errors_cleared = 0, icon_hides = 0;
  bool search_done = false, entered = false, disconnected = false, notice_idle = true, message_open = false;
  std::vector<net::RoomListEntry> rooms;
  std::vector<int> joins;
  std::vector<int> messages;
  std::string join_password;
  int rank = 0;
};

// The text the password dialog answers with, and how often it was asked.
std::string g_typed;
int g_input_requests = 0;
bool AnswerTextInput(char* destination) {
  ++g_input_requests;
  std::snprintf(destination, 9, "%s", g_typed.c_str());
  return true;
}

class LobbyPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTextTables();
    std::vector<TextSource> names = {{"NOTSEARCH", "ANY"}, {"RANKMIN", "min "}, {"RANKMAX", "max "}};
    for (int i = 0; i <= 46; ++i) names.push_back({"ROOMNAME", "word" + std::to_string(i)});
    for (int i = 0; i <= 12; ++i) names.push_back({"ROOMTARGET", "target" + std::to_string(i)});
    for (int i = 0; i <= 11; ++i) names.push_back({"ROOMPURPORT", "purport" + std::to_string(i)});
    for (int i = 0; i <= 8; ++i) names.push_back({"ROOMQUEST", "quest" + std::to_string(i)});
    for (int i = 0; i <= 9; ++i) names.push_back({"RANK", "rank" + std::to_string(i)});
    for (const char* v : {"view-any", "view-open", "view-friends"}) names.push_back({"ROOMVIEW", v});
    for (const char* v : {"pw-any", "pw-none", "pw-set"}) names.push_back({"ROOMHAVE", v});
    name_table = BuildTextTable(names);
    ASSERT_TRUE(InstallTextTable(kTextName, name_table.data(), static_cast<int>(name_table.size())));
    help_table = BuildTextTable({{"SETTING_INFRA_MAKEROOM", "make upper"},
                                 {"SETTING_INFRA_MAKEROOM", "make lower"},
                                 {"SETTING_INFRA_TARGET", "target upper"},
                                 {"SETTING_INFRA_TARGET", "target lower"},
                                 {"SEARCHSETTING_INFRA_MAKEROOM", "search upper"},
                                 {"SEARCHSETTING_INFRA_MAKEROOM", "search lower"},
                                 {"SEARCHSETTING_INFRA_PASS", "filter upper"},
                                 {"SEARCHSETTING_INFRA_PASS", "filter lower"}});
    ASSERT_TRUE(InstallTextTable(kTextHelp, help_table.data(), static_cast<int>(help_table.size())));
    g_typed.clear();
    g_input_requests = 0;
    SetTextInputRequester(AnswerTextInput);
    list.Init();
    results.Init(&flow);
  }
  void TearDown() override {
    SetTextInputRequester(nullptr);
    list.Release();
    results.Release();
    ClearTextTables();
  }

  // A page of the variant, opened and past its appearing.
  Page& OpenPage(Page::Variant variant) {
    page_ = std::make_unique<Page>(variant);
    page_->Init(&flow, &list);
    page_->Open();
    EXPECT_EQ(page_->Update(kNone, kNone), Page::kRunning);
    EXPECT_EQ(page_->state(), Page::kChoose);
    return *page_;
  }
  // One frame with one key: directions come as repeats, the others as newly
  // pressed; then the page settles (the list opened or closed).
  int Press(Page& page, std::uint32_t key) {
    const bool direction = key == kUp || key == kDown || key == kLeft || key == kRight;
    int r = page.Update(direction ? 0 : key, direction ? key : 0);
    for (int i = 0; i < 4 && r == Page::kRunning && page.state() != Page::kChoose; ++i) {
      if (page.state() == Page::kListOpen && list.state() == List::kChoose) break;
      r = page.Update(kNone, kNone);
    }
    return r;
  }
  void Keys(Page& page, const std::vector<std::uint32_t>& keys) {
    for (std::uint32_t k : keys) Press(page, k);
  }
  // Frames until the page reports; its result.
  int RunOut(Page& page) {
    for (int i = 0; i < 10; ++i)
      if (const int r = page.Update(kNone, kNone); r != Page::kRunning) return r;
    return Page::kRunning;
  }
  int RunResults(std::uint32_t trigger = kNone) { return results.Update(trigger, kNone); }
  // The results opened, the search answered with the flow's rooms.
  void OpenResults() {
    results.Open();
    flow.search_done = true;
    RunResults();  // the rooms are counted
    RunResults();  // the frame has appeared
  }

  // The tables read their texts in place.
  std::vector<std::uint8_t> name_table, help_table;
  FakeFlow flow;
  List list;
  Results results;
  std::unique_ptr<Page> page_;
};

TEST_F(LobbyPagesTest, DirectionKeysFollowEachPagesNavigationTable) {
  const struct Case {
    Page::Variant variant;
    std::uint32_t key;
    std::vector<int> rows;  // after each press, from row 0
  } cases[] = {
      {Page::kMake, kDown, {1, 4, 5, 6, 7, 9, 10, 0}},
      {Page::kMake, kUp, {10, 9, 7, 6, 5, 4, 1, 0}},
      {Page::kMake, kRight, {10, 0}},
      // The search page has no name rows to stop at.
      {Page::kSearch, kDown, {4, 5, 6, 7, 9, 10, 0}},
      {Page::kSearch, kUp, {10, 9, 7, 6, 5, 4, 10}},
      // The room's settings have no password row.
      {Page::kRoomSettings, kDown, {1, 5, 6, 7, 9, 10, 0}},
      {Page::kRoomSettings, kUp, {10, 9, 7, 6, 5, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "variant " << c.variant << " key " << c.key);
    Page& page = OpenPage(c.variant);
    for (int expected : c.rows) {
      Press(page, c.key);
      EXPECT_EQ(page.row(), expected);
    }
    EXPECT_EQ(page.state(), Page::kChoose);
  }
  // Sideways: the name words turn round among themselves, the rank limits
  // swap, any other row goes to the main button.
  const struct Side {
    std::vector<std::uint32_t> to_row;
    std::uint32_t key;
    int row;
  } sides[] = {
      {{kDown}, kLeft, 3},         {{kDown}, kRight, 2},         {{kDown, kRight}, kRight, 3},
      {{kDown, kLeft}, kRight, 1}, {{kUp, kUp, kUp}, kRight, 8}, {{kUp, kUp, kUp, kLeft}, kLeft, 7},
      {{kDown, kDown}, kLeft, 0},  {{kUp}, kRight, 0},
  };
  for (const Side& s : sides) {
    Page& page = OpenPage(Page::kMake);
    Keys(page, s.to_row);
    Press(page, s.key);
    EXPECT_EQ(page.row(), s.row) << "from row reached by " << s.to_row.size() << " keys";
  }
}

TEST_F(LobbyPagesTest, AMoveSetsTheRowsHelpLines) {
  Page& page = OpenPage(Page::kMake);
  CHelpWinUi* help = GetHelpWinUi();
  EXPECT_STREQ(help->GetText(0), "make upper");
  EXPECT_STREQ(help->GetText(1), "make lower");
  Keys(page, {kDown, kDown, kDown});  // the target row
  EXPECT_STREQ(help->GetText(0), "target upper");
  EXPECT_STREQ(help->GetText(1), "target lower");
  Page& search = OpenPage(Page::kSearch);
  EXPECT_STREQ(help->GetText(0), "search upper");
  Press(search, kDown);
  EXPECT_STREQ(help->GetText(0), "filter upper");
  EXPECT_STREQ(help->GetText(1), "filter lower");
}

TEST_F(LobbyPagesTest, StartOnAnyRowConfirmsThePageAtOnce) {
  const struct Case {
    Page::Variant variant;
    std::vector<std::uint32_t> keys;  // to a row other than the button
  } cases[] = {
      {Page::kMake, {kDown, kDown, kDown}},
      {Page::kSearch, {kUp, kUp}},
      {Page::kRoomSettings, {kDown, kDown}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "variant " << c.variant);
    flow = FakeFlow{};
    flow.settings.target = 7;  // what the room's settings start from
    Page& page = OpenPage(c.variant);
    Keys(page, c.keys);
    ASSERT_NE(page.row(), 0);
    EXPECT_EQ(page.Update(kStart, kNone), Page::kRunning);
    EXPECT_EQ(page.row(), 0);
    EXPECT_EQ(page.state(), Page::kDecided);
    EXPECT_EQ(RunOut(page), Page::kConfirmed);
    // The page's settings went to the flow, by the call its variant uses.
    EXPECT_EQ(flow.sets, c.variant == Page::kRoomSettings ? 0 : 1);
    EXPECT_EQ(flow.updates, c.variant == Page::kRoomSettings ? 1 : 0);
    EXPECT_EQ(std::memcmp(&flow.settings, &page.settings(), sizeof flow.settings), 0);
    EXPECT_EQ(flow.settings.target, c.variant == Page::kRoomSettings ? 7 : 0);
  }
}

TEST_F(LobbyPagesTest, TheMakeControllerRequestsTheRoomOnlyOnConfirm) {
  Page page(Page::kMake);
  page.Init(&flow, &list);
  net::MakeRoomController make(&flow, &page);
  make.Open();
  for (int i = 0; i < 10 && make.Update(i == 1 ? kOk : kNone, kNone) == 0; ++i) {
  }
  EXPECT_EQ(make.result(), net::MakeRoomController::kRoomRequested);
  EXPECT_EQ(flow.creates, 1);
  EXPECT_EQ(flow.settings.rank_max, 9);
  EXPECT_EQ(flow.settings.password_mode, 1);

  make.Open();
  for (int i = 0; i < 10 && make.Update(i == 1 ? kBack : kNone, kNone) == 0; ++i) {
  }
  EXPECT_EQ(make.result(), net::MakeRoomController::kBack);
  EXPECT_EQ(flow.creates, 1);
}

TEST_F(LobbyPagesTest, TheSearchPageStartsFromAnyPasswordAndAnyView) {
  Page search(Page::kSearch);
  search.Init(&flow, &list);
  EXPECT_EQ(search.settings().password_mode, 0);
  EXPECT_EQ(search.settings().view, 0);
  EXPECT_EQ(search.settings().rank_max, 9);
  Page make(Page::kMake);
  make.Init(&flow, &list);
  EXPECT_EQ(make.settings().password_mode, 1);
  EXPECT_EQ(make.settings().view, 1);
}

TEST_F(LobbyPagesTest, TheRankListsNeverLetTheLimitsCross) {
  Page& page = OpenPage(Page::kMake);
  Keys(page, {kUp, kUp, kUp, kRight});  // the highest rank
  ASSERT_EQ(page.row(), 8);
  Press(page, kOk);
  ASSERT_EQ(page.state(), Page::kListOpen);
  EXPECT_EQ(list.count(), 10);  // 0 to 9
  EXPECT_EQ(list.Value(), 9);
  Keys(page, {kUp, kUp, kUp, kUp, kUp, kOk});
  EXPECT_EQ(page.state(), Page::kChoose);
  EXPECT_EQ(page.settings().rank_max, 4);

  Press(page, kLeft);  // the lowest rank: 0 up to the highest
  Press(page, kOk);
  EXPECT_EQ(list.count(), 5);
  EXPECT_EQ(list.value_at(0), 0);
  EXPECT_EQ(list.value_at(4), 4);
  Keys(page, {kUp, kOk});  // wraps to the last value, the highest rank
  EXPECT_EQ(page.settings().rank_min, 4);

  Press(page, kRight);  // the highest rank: from the lowest up to 9
  Press(page, kOk);
  EXPECT_EQ(list.count(), 6);
  EXPECT_EQ(list.value_at(0), 4);
  EXPECT_EQ(list.value_at(5), 9);
  EXPECT_EQ(list.Value(), 4);
  Keys(page, {kUp, kBack});  // back keeps the setting
  EXPECT_EQ(page.settings().rank_max, 4);
  EXPECT_EQ(page.settings().rank_min, 4);
}

TEST_F(LobbyPagesTest, TheWordListScrollsWithTheSelectionAndWrapsToWord46) {
  list.SetKind(0, false);
  ASSERT_EQ(list.count(), 46);
  EXPECT_EQ(list.value_at(0), 1);
  EXPECT_EQ(list.value_at(45), 46);
  // Where a selection starts: the window as far down as it goes.
  const struct Selected {
    int value, first, row;
  } selections[] = {{1, 0, 0}, {10, 9, 0}, {30, 29, 0}, {37, 36, 0}, {40, 36, 3}, {46, 36, 9}, {99, 0, 0}};
  for (const Selected& s : selections) {
    list.Select(s.value);
    EXPECT_EQ(list.first_visible(), s.first) << s.value;
    EXPECT_EQ(list.visible_row(), s.row) << s.value;
  }
  // Keys: the window moves only when the selection would leave it.
  const struct Step {
    std::uint32_t key;
    int value, first, row;
  } steps[] = {
      {kUp, 46, 36, 9},                                        // up from the first wraps to the last, on the last line
      {kUp, 45, 36, 8}, {kDown, 46, 36, 9}, {kDown, 1, 0, 0},  // and back round
      {kDown, 2, 0, 1},
  };
  list.Select(1);
  list.Open();
  ASSERT_EQ(list.Update(kNone, kNone), List::kRunning);
  ASSERT_EQ(list.state(), List::kChoose);
  for (const Step& s : steps) {
    EXPECT_EQ(list.Update(kNone, s.key), List::kRunning);
    EXPECT_EQ(list.Value(), s.value);
    EXPECT_EQ(list.first_visible(), s.first) << s.value;
    EXPECT_EQ(list.visible_row(), s.row) << s.value;
  }
  for (int i = 0; i < 9; ++i) list.Update(kNone, kDown);
  EXPECT_EQ(list.Value(), 11);
  EXPECT_EQ(list.first_visible(), 1);
  EXPECT_EQ(list.visible_row(), 9);

  // Through the page: word 46 chosen for the first name word.
  Page& page = OpenPage(Page::kMake);
  Keys(page, {kDown, kOk, kUp, kOk});
  EXPECT_EQ(page.settings().name_words[0], 46);
  EXPECT_EQ(page.settings().name_words[1], 1);
}

TEST_F(LobbyPagesTest, ValueTextsOfEachKindAndNotSearchForZeroInASearch) {
  const struct Case {
    int kind;
    bool search;
    int value;
    const char* text;
  } cases[] = {
      {1, true, 0, "ANY"},       {3, true, 0, "ANY"},      {4, true, 0, "ANY"},       {1, false, 0, "target0"},
      {3, false, 0, "purport0"}, {4, false, 0, "quest0"},  {1, true, 12, "target12"}, {0, false, 46, "word46"},
      {2, false, 9, "rank9"},    {5, true, 0, "view-any"}, {6, true, 2, "pw-set"},    {4, true, 8, "quest8"},
  };
  char text[64];
  for (const Case& c : cases) {
    list.SetKind(c.kind, c.search);
    list.ValueText(c.value, text, sizeof text);
    EXPECT_STREQ(text, c.text) << "kind " << c.kind << " search " << c.search << " value " << c.value;
  }
  // The lists each kind offers.
  const struct Values {
    int kind;
    bool search;
    int count, first, last;
  } values[] = {{1, false, 13, 0, 12}, {3, true, 12, 0, 11}, {4, false, 9, 0, 8},
                {5, false, 2, 1, 2},   {5, true, 3, 0, 2},   {6, true, 3, 0, 2}};
  for (const Values& v : values) {
    list.SetKind(v.kind, v.search);
    EXPECT_EQ(list.count(), v.count) << v.kind;
    EXPECT_EQ(list.value_at(0), v.first) << v.kind;
    EXPECT_EQ(list.value_at(v.count - 1), v.last) << v.kind;
  }
}

TEST_F(LobbyPagesTest, ThePasswordPromptKeepsOnlyPasswordsOfFourCharactersOrMore) {
  Page& page = OpenPage(Page::kMake);
  Keys(page, {kDown, kDown});  // the password row
  ASSERT_EQ(page.row(), 4);
  const struct Case {
    const char* typed;
    int mode;
    const char* password;
  } cases[] = {
      {"123456", 2, "123456"}, {"", 2, "123456"},  // nothing typed: unchanged
      {"123", 1, ""},                              // too short: no password
      {"1234", 2, "1234"},     {"12345678", 2, "12345678"},
  };
  for (const Case& c : cases) {
    g_typed = c.typed;
    const int asked = g_input_requests;
    EXPECT_EQ(page.Update(kOk, kNone), Page::kRunning);
    EXPECT_EQ(page.state(), Page::kPassword);
    EXPECT_EQ(g_input_requests, asked + 1);
    page.Update(kNone, kNone);
    EXPECT_EQ(page.state(), Page::kChoose) << c.typed;
    EXPECT_EQ(page.settings().password_mode, c.mode) << c.typed;
    EXPECT_STREQ(page.settings().password, c.password) << c.typed;
  }
  // The search page's password row is the filter list instead.
  Page& search = OpenPage(Page::kSearch);
  Keys(search, {kDown, kOk});
  EXPECT_EQ(search.state(), Page::kListOpen);
  EXPECT_EQ(list.kind(), 6);
  Keys(search, {kDown, kDown, kOk});
  EXPECT_EQ(search.settings().password_mode, 2);
}

TEST_F(LobbyPagesTest, BackFromTheRoomsSettingsPutsTheKeptSettingsBack) {
  flow.settings.target = 3;
  flow.settings.view = 2;
  Page& page = OpenPage(Page::kRoomSettings);
  Keys(page, {kDown, kDown, kOk, kDown, kOk});  // target 3 -> 4
  EXPECT_EQ(page.settings().target, 4);
  EXPECT_EQ(page.Update(kBack, kNone), Page::kRunning);
  EXPECT_EQ(RunOut(page), Page::kBack);
  EXPECT_EQ(page.settings().target, 3);
  EXPECT_EQ(flow.updates, 0);
  EXPECT_EQ(flow.sets, 0);
}

TEST_F(LobbyPagesTest, ResultsShowSixRoomsAtMostAndTheCursorWraps) {
  for (int i = 0; i < 9; ++i) flow.AddRoom(("room" + std::to_string(i)).c_str(), 0, 9, false);
  OpenResults();
  EXPECT_EQ(flow.searches, 1);
  EXPECT_GE(flow.icon_hides, 1);
  EXPECT_EQ(results.state(), Results::kChoose);
  EXPECT_EQ(results.found(), 9);
  EXPECT_EQ(results.rows_shown(), 6);
  const struct Step {
    std::uint32_t trigger;
    int cursor;
  } steps[] = {{kUp, 5}, {kUp, 4}, {kDown, 5}, {kDown, 0}, {kDown, 1}};
  for (const Step& s : steps) {
    RunResults(s.trigger);
    EXPECT_EQ(results.cursor(), s.cursor);
  }
  // Holding a direction moves nothing: only newly pressed keys count.
  results.Update(kNone, kDown);
  EXPECT_EQ(results.cursor(), 1);
  // Triangle searches again.
  RunResults(kTriangle);
  EXPECT_EQ(flow.searches, 2);
  EXPECT_EQ(results.state(), Results::kSearching);
  flow.rooms.resize(2);
  flow.search_done = true;
  RunResults();
  RunResults();
  EXPECT_EQ(results.rows_shown(), 2);
  EXPECT_EQ(results.cursor(), 1);
  RunResults(kDown);
  EXPECT_EQ(results.cursor(), 0);
}

TEST_F(LobbyPagesTest, TheRankGateRefusesRoomsOutsideTheirRanks) {
  flow.AddRoom("low", 0, 2, false);
  flow.AddRoom("high", 5, 9, false);
  flow.AddRoom("mine", 3, 3, false);
  flow.rank = 3;
  OpenResults();
  for (int refused = 0; refused < 2; ++refused) {
    RunResults(kOk);
    EXPECT_EQ(results.state(), Results::kChoose) << "room " << results.cursor();
    EXPECT_TRUE(flow.joins.empty());
    RunResults(kDown);
  }
  RunResults(kOk);
  EXPECT_EQ(results.state(), Results::kJoining);
  EXPECT_EQ(flow.joins, std::vector<int>{2});
  EXPECT_EQ(g_input_requests, 0);
  flow.entered = true;
  RunResults();
  RunResults();
  EXPECT_EQ(results.state(), Results::kFinished);
  EXPECT_EQ(results.result(), Results::kJoined);
}

TEST_F(LobbyPagesTest, ARoomWithAPasswordAsksForItBeforeJoining) {
  flow.AddRoom("open", 0, 9, false);
  flow.AddRoom("locked", 0, 9, true);
  OpenResults();
  RunResults(kDown);
  g_typed = "";
  RunResults(kOk);
  EXPECT_EQ(results.state(), Results::kPassword);
  RunResults();
  // Nothing typed: no join, the list again.
  EXPECT_EQ(results.state(), Results::kChoose);
  EXPECT_TRUE(flow.joins.empty());
  g_typed = "4321";
  RunResults(kOk);
  RunResults();
  EXPECT_EQ(g_input_requests, 2);
  EXPECT_EQ(flow.join_password, "4321");
  EXPECT_EQ(flow.joins, std::vector<int>{1});
  EXPECT_EQ(results.state(), Results::kJoining);
}

TEST_F(LobbyPagesTest, NoRoomShowsMessage7AndAFailedJoinMessage6ThenTheSearchPage) {
  const struct Case {
    const char* what;
    int rooms;
    bool disconnect_while_searching;
    int message;
  } cases[] = {
      {"no room found", 0, false, net::kNetTextNoRoom},
      {"disconnected while searching", 2, true, net::kNetTextNoRoom},
      {"the join failed", 1, false, net::kNetTextJoinFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    flow = FakeFlow{};
    for (int i = 0; i < c.rooms; ++i) flow.AddRoom("room", 0, 9, false);
    Page search(Page::kSearch);
    search.Init(&flow, &list);
    net::SearchController controller(&search, &results);
    controller.Open();
    auto frame = [&](std::uint32_t trigger) { return controller.Update(trigger, kNone); };
    frame(kNone);
    ASSERT_EQ(search.state(), Page::kChoose);
    frame(kOk);  // the main button
    for (int i = 0; i < 5 && controller.state() == net::SearchController::kSearchPage; ++i) frame(kNone);
    ASSERT_EQ(controller.state(), net::SearchController::kResults);
    EXPECT_EQ(flow.sets, 1);  // the conditions went to the flow first
    if (c.disconnect_while_searching)
      flow.disconnected = true;
    else
      flow.search_done = true;
    frame(kNone);
    frame(kNone);
    if (c.message == net::kNetTextJoinFailed) {
      frame(kOk);
      ASSERT_EQ(flow.joins.size(), 1u);
      flow.notice_idle = false;
      flow.disconnected = true;
      frame(kNone);
      frame(kNone);
      EXPECT_TRUE(flow.messages.empty()) << "waits for the notice";
      flow.notice_idle = true;
      frame(kNone);
    }
    ASSERT_EQ(flow.messages, std::vector<int>{c.message});
    for (int i = 0; i < 3; ++i) frame(kNone);
    EXPECT_EQ(controller.state(), net::SearchController::kResults) << "the message stays until closed";
    flow.message_open = false;
    for (int i = 0; i < 5 && controller.state() == net::SearchController::kResults; ++i) frame(kNone);
    EXPECT_EQ(controller.state(), net::SearchController::kSearchPage);
    EXPECT_EQ(controller.result(), net::SearchController::kRunning);
    EXPECT_EQ(flow.errors_cleared, c.message == net::kNetTextJoinFailed ? 1 : 0);
    // Back on the search page, back leaves the search.
    frame(kNone);
    frame(kBack);
    for (int i = 0; i < 5 && controller.state() != net::SearchController::kFinished; ++i) frame(kNone);
    EXPECT_EQ(controller.result(), net::SearchController::kBack);
  }
}

TEST_F(LobbyPagesTest, BackOnTheResultsReturnsToTheSearchPageAndAJoinEndsTheSearch) {
  flow.AddRoom("room", 0, 9, false);
  Page search(Page::kSearch);
  search.Init(&flow, &list);
  net::SearchController controller(&search, &results);
  controller.Open();
  auto frames = [&](std::uint32_t trigger, int n = 1) {
    int r = 0;
    for (int i = 0; i < n; ++i) r = controller.Update(i == 0 ? trigger : kNone, kNone);
    return r;
  };
  frames(kNone);
  frames(kOk, 4);
  flow.search_done = true;
  frames(kNone, 2);
  ASSERT_EQ(results.state(), Results::kChoose);
  frames(kBack, 3);
  EXPECT_EQ(controller.state(), net::SearchController::kSearchPage);
  frames(kOk, 4);
  EXPECT_EQ(flow.searches, 2);
  flow.search_done = true;
  frames(kNone, 2);
  frames(kOk);
  flow.entered = true;
  EXPECT_EQ(frames(kNone, 3), net::SearchController::kJoined);
  EXPECT_EQ(flow.joins, std::vector<int>{0});
}

// ---------------------------------------------------------------- pointer

// Rectangles of screen 12 in a 1920 by 1080 pointer space: the setting rows,
// the list's lines and the result rows as the demo data places them.
class LobbyPagesPointerTest : public LobbyPagesTest {
 protected:
  void SetUp() override {
    LobbyPagesTest::SetUp();
    PointerView view;
    view.clientWidth = view.backBufferWidth = view.displayModeWidth = 1920;
    view.clientHeight = view.backBufferHeight = view.displayModeHeight = 1080;
    OverridePointerView(&view);
    InputInit();
    MouseInit();
    std::vector<MenuRectEntry> descs;
    auto rect = [&](const char* name, float x, float y) {
      MenuRectEntry s;
      s.name = name;
      s.rect = MenuRect{x, y, 200, 60, 0, 0, {0, 0}};
      descs.push_back(s);
    };
    // One column of rows 100 pixels apart.
    const char* rows[] = {"btn_start", "name01",   "name02",   "name03", "password", "target",
                          "purport",   "rank_min", "rank_max", "quest",  "view_mode"};
    for (int i = 0; i < 11; ++i) rect(rows[i], 100, 20.0f + 95.0f * i);
    for (int i = 0; i < 10; ++i) rect(("sub_sel_" + Two(i + 1)).c_str(), 1000, 20.0f + 100.0f * i);
    for (int i = 0; i < 6; ++i) rect(("room_sel_" + Two(i + 1)).c_str(), 1500, 20.0f + 100.0f * i);
    std::map<int, std::vector<MenuRectEntry>> screens;
    screens[12] = descs;
    bytes_ = WriteMenuRectFile(screens);
    words_.assign((bytes_.size() + 7) / 8, 0);
    std::memcpy(words_.data(), bytes_.data(), bytes_.size());
    GetNamedRectTable()->Init();
    ASSERT_TRUE(GetNamedRectTable()->Attach(words_.data(), bytes_.size(), "rects"));
  }
  void TearDown() override {
    GetNamedRectTable()->Detach();
    InputShutdown();
    OverridePointerView(nullptr);
    LobbyPagesTest::TearDown();
  }
  static std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
  // The pointer's place over rectangle i of a column at x.
  static int RowY(int i) { return 50 + 95 * i; }
  template <typename F>
  void Frame(int x, int y, bool button, F update) {
    in->SetMouseButton(0, button);
    SetPointerPosition(x, y);
    PollFrameInput(1.0f);
    update();
    GetNamedRectTable()->TrackPointer();
  }

  ScopedScriptedInput in;
  Bytes bytes_;
  std::vector<std::uint64_t> words_;
};

TEST_F(LobbyPagesPointerTest, HoveringSkipsTheRowsAPageDoesNotOffer) {
  const struct Case {
    Page::Variant variant;
    int hovered;
    int row;  // where the cursor ends
  } cases[] = {
      {Page::kMake, 2, 2},   {Page::kMake, 4, 4},         {Page::kSearch, 2, 0},       {Page::kSearch, 3, 0},
      {Page::kSearch, 4, 4}, {Page::kRoomSettings, 4, 0}, {Page::kRoomSettings, 1, 1}, {Page::kRoomSettings, 8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "variant " << c.variant << " row " << c.hovered);
    Page& page = OpenPage(c.variant);
    // Start away from every row, then move over the row.
    Frame(900, 1000, false, [&] { page.Update(kNone, kNone); });
    Frame(150, RowY(c.hovered), false, [&] { page.Update(kNone, kNone); });
    Frame(150, RowY(c.hovered) + 5, false, [&] { page.Update(kNone, kNone); });
    EXPECT_EQ(page.row(), c.row);
    EXPECT_EQ(page.state(), Page::kChoose);
  }
}

TEST_F(LobbyPagesPointerTest, HoveringChoosesAndAClickTakesTheChosenItem) {
  Page& page = OpenPage(Page::kMake);
  auto update = [&] { page.Update(kNone, kNone); };
  Frame(900, 1000, false, update);
  // Over a row: the cursor goes there and nothing is confirmed yet.
  Frame(150, RowY(5), false, update);
  EXPECT_EQ(page.row(), 5);
  EXPECT_EQ(page.state(), Page::kChoose);
  Frame(150, RowY(5), true, update);
  Frame(150, RowY(5), false, update);
  EXPECT_EQ(page.state(), Page::kListOpen);
  EXPECT_EQ(list.kind(), 1);
  Frame(900, 1000, false, update);  // the list has appeared
  // In the list: hovering a line selects its value, a click on it takes it.
  Frame(1050, 50 + 100 * 3, false, update);
  EXPECT_EQ(list.Value(), 3);
  EXPECT_EQ(page.state(), Page::kListOpen);
  Frame(1050, 50 + 100 * 3, true, update);
  Frame(1050, 50 + 100 * 3, false, update);
  for (int i = 0; i < 3 && page.state() != Page::kChoose; ++i) update();
  EXPECT_EQ(page.state(), Page::kChoose);
  EXPECT_EQ(page.settings().target, 3);

  // The results: hovering a row moves the cursor, a click on it joins.
  for (int i = 0; i < 4; ++i) flow.AddRoom("room", 0, 9, false);
  OpenResults();
  auto results_frame = [&] { RunResults(); };
  Frame(900, 1000, false, results_frame);
  Frame(1550, 50 + 100 * 2, false, results_frame);
  EXPECT_EQ(results.cursor(), 2);
  EXPECT_TRUE(flow.joins.empty());
  Frame(1550, 50 + 100 * 2, true, results_frame);
  Frame(1550, 50 + 100 * 2, false, results_frame);
  EXPECT_EQ(flow.joins, std::vector<int>{2});
}

}  // namespace
