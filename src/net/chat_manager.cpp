/*
 * Runs the fixed-phrase chat: a window state machine picks phrases, and a manager queues them for
 * sending, filters what arrives and passes it to the bound display and log. Update drives
 * everything once a frame: it ages the queue, steps the window, animates the bound parts, ages the
 * received records and refreshes the member names. A pick travels from ChatWindow::Input through
 * QueuePhrase to TakeOutgoing; a message from another machine enters at Receive. The hub holds
 * what is bound at the moment, so a null pointer there turns that part off. The Chat* functions at
 * the end forward to one shared manager.
 */
#include "net/chat_manager.h"

#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "core/timer.h"
#include "gamedata/pad_layer.h"
#include "gamedata/text_tables.h"
#include "graphics/bitmap_font.h"
#include "graphics/draw2d.h"
#include "input/input.h"
#include "net/net_members.h"
#include "net/room_chat_log.h"
#include "net/room_talk_window.h"
#include "ui/named_rect_table.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"
#include "ui/ui_text_utils.h"

namespace {

constexpr int kRoomRectScreen = 13;
constexpr int kQuestRectScreen = 10;
// Both name tables are indexed by row: kRowRects names the mouse areas and kRowParts the layout
// parts that carry the text, so entry r of each must mean the same row.
constexpr const char* kRowRects[ChatWindow::kRows] = {"chat_01", "chat_02", "chat_03", "chat_04", "chat_05",
                                                      "chat_06", "chat_07", "chat_08", "chat_09", "chat_10"};
constexpr const char* kRowParts[ChatWindow::kRows] = {"font_00", "font_01", "font_02", "font_03", "font_04",
                                                      "font_05", "font_06", "font_07", "font_08", "font_09"};
// The width a row's text is fitted to; Draw narrows longer lines horizontally and leaves their
// height alone.
constexpr float kRowTextLimit = 305.0f;
constexpr std::uint32_t kRowAlign = 0x80000008;
constexpr std::uint32_t kFooterAlign = 0x8000000a;
constexpr int kShowCue = 30;
constexpr int kSystemBank = 1;

// A part scale of exactly 1 means the layout's motion has not scaled the part
// in yet: the text waits for it.
float ShownScale(float s) { return s == 1.0f ? 0.0f : s; }

}  // namespace

// ---- CChatUI_Window ----

void CChatUI_Window::LoadMotions(const CatSlot* cat, const char* prefix) {
  CEasyUIBase3D::LoadMotions(cat, prefix);
  struct Own {
    const char* key;
    bool loop;
    int follow_up;
  };
  // The order must follow the Motion enum, whose ids start at 8: OUT_A at index 4 is kOutQuest,
  // 12. The last column is the motion that follows when one ends, -1 for none, so IN_A and the
  // quest's arrows run on into the quest's loop.
  static constexpr Own kOwn[kOwnMotions] = {
      {"R_ON", false, kUi3dLoop}, {"L_ON", false, kUi3dLoop},    {"IN_A", false, kLoopQuest},  {"LOOP_A", true, -1},
      {"OUT_A", false, -1},       {"R_ON_A", false, kLoopQuest}, {"L_ON_A", false, kLoopQuest}};
  for (int i = 0; i < kOwnMotions; ++i) {
    LoadWindowMotion(&own_[i], cat, prefix, kOwn[i].key, kOwn[i].loop);
    own_[i].followUp = kOwn[i].follow_up;
  }
  SetExtraTable(own_, kOwnMotions);
}

// ---- ChatWindow ----

void ChatWindow::Init() {
  window_.Init();
  cursor_.Init();
  ClearState();
  // -1 means no lock is saved; 0 and 1 are the saved states that Close puts back.
  saved_lock_ = -1;
}

// A lock saved by an open stays saved across a release: the close that
// restores it may still come.
void ChatWindow::Release() {
  window_.Release();
  cursor_.Release();
  ClearState();
}

// quest_ and saved_lock_ are left out on purpose of the reset: the mode is set by RoomBind, and
// the lock belongs to the pair of Open and Close. The part indices go back to -1, so Load has to
// run again before rows or footer can be drawn.
void ChatWindow::ClearState() {
  last_action_ = 0;
  state_ = kClosed;
  page_ = 0;
  row_ = 0;
  page_count_ = 0;
  for (Row& r : rows_) r = Row{};
  footer_part_ = main_part_ = -1;
}

void ChatWindow::Load(const CatSlot* cat) {
  window_.SetMemRegion(kRegion);
  cursor_.SetMemRegion(kRegion);
  window_.Load(cat, "CHAT_WIN");
  cursor_.Load(cat, "CHAT_CUR");
  // Draw skips a row or footer whose part index is negative, and Animate then leaves the cursor's
  // x at the row's own when j_main is negative.
  for (int r = 0; r < kRows; ++r) rows_[r].part = window_.FindPartByName(0, kRowParts[r]);
  footer_part_ = window_.FindPartByName(0, "font_10");
  main_part_ = window_.FindPartByName(0, "j_main");
  if (!IsLoaded()) LOG_WARN("net", "the chat window has no layout CHAT_WIN");
}

void ChatWindow::Open() {
  // Besides keeping the motion from restarting, this return protects saved_lock_: a second pass
  // would save the unlocked state set below and lose the lock that was there before the window.
  if (window_.HasPhase()) return;
  if (quest_) {
    window_.SetLayoutVisible(0, true);
    window_.PlayMotion(0, CChatUI_Window::kInQuest, 1.0f, -1);
    // The quest plays its own motion instead of calling In(), so it sets the phase itself;
    // HasPhase is what Animate and Draw test before they do anything.
    window_.SetPhase(5);
  } else {
    window_.In();
  }
  cursor_.In();
  state_ = kOpening;
  saved_lock_ = IsInputLocked() ? 1 : 0;
  SetInputLock(false);
}

void ChatWindow::Close() {
  // A window that is not open has nothing to close: playing its out motion
  // would leave it a phase that keeps the next Open from opening it (the
  // quest's HUD closes the window at its load, before any open).
  if (state_ == kClosed) return;
  if (quest_) {
    window_.PlayMotion(0, CChatUI_Window::kOutQuest, 1.0f, -1);
    window_.SetPhase(2);
  } else {
    window_.Out();
  }
  cursor_.Out();
  state_ = kClosing;
  // The lock is restored once, as the closing starts and not when it ends; a second Close during
  // the out motion finds -1 and leaves the lock as it is.
  if (saved_lock_ >= 0) {
    SetInputLock(saved_lock_ != 0);
    saved_lock_ = -1;
  }
}

// Only the pointer is kept, so the text must outlive its use by the row. A null text leaves the
// row blank.
void ChatWindow::SetRowText(int row, const char* text) {
  if (row >= 0 && row < kRows) rows_[row].text = text;
}

// The page count drops to 0 as well, so LoadPageTexts has to follow to set the count and the rows
// of page 0.
void ChatWindow::ResetPage() {
  page_ = 0;
  row_ = 0;
  page_count_ = 0;
}

// A key press is reported late: Input sets kActing, the next call moves to kReporting, and the
// call after that returns last_action_ and takes input again. Closing likewise passes through
// kClosing and kHiding, and kActionClosed is returned only from the last step.
int ChatWindow::Logic(ChatManager& chat) {
  switch (state_) {
    case kClosed: return 0;
    case kOpening:
      // The opening motion hands over to the loop in the same frame it ends:
      // a loop playing means the opening is over.
      if (window_.GetLayoutCount() <= 0 || window_.IsLayoutMotionEnd() || window_.IsMotion(kUi3dLoop) ||
          window_.IsMotion(CChatUI_Window::kLoopQuest))
        state_ = kInput;
      return 0;
    case kInput: Input(chat); return 0;
    case kActing: state_ = kReporting; return 0;
    case kReporting:
      state_ = kInput;
      // The arrow's motion has replaced the window's loop, so the loop of the current mode is
      // started again here.
      if (quest_)
        window_.PlayMotion(0, CChatUI_Window::kLoopQuest, 1.0f, -1);
      else
        window_.Loop();
      return last_action_;
    case kClosing:
      if (window_.GetLayoutCount() <= 0 || window_.IsLayoutMotionEnd()) state_ = kHiding;
      return 0;
    // Reached from kHiding. Clearing the phase lets the next Open get past its HasPhase test.
    default:
      state_ = kClosed;
      window_.SetPhase(-1);
      window_.SetLayoutVisible(0, false);
      return kActionClosed;
  }
}

// The branches form a priority list, so one call carries out one action at most: paging, then
// picking, closing, hovering and last the up and down keys. Paging and picking leave kInput, which
// blocks further input until the action is reported.
void ChatWindow::Input(ChatManager& chat) {
  ButtonMask pressed = GetPadTrigger();
  const ButtonMask repeat = GetPadRepeat();
  MenuRectTable* rects = GetNamedRectTable();
  const int screen = quest_ ? kQuestRectScreen : kRoomRectScreen;
  const char* const buttons[2] = {"chat_btn_l", "chat_btn_r"};
  int hover = -1;
  if (rects && rects->HasImage()) {
    // A click picks only when it hits the row already selected; over another row the hover branch
    // below moves the selection there first.
    if (rects->HitOnClick(screen, kRowRects, kRows) == row_) pressed |= kButtonCross;
    const int button = rects->HitOnClick(screen, buttons, 2);
    if (button == 0) pressed |= kButtonL1;
    if (button == 1) pressed |= kButtonR1;
    hover = rects->HitOnMove(screen, kRowRects, kRows);
  }
  // Counts as one page when none is set, so that wrapping stays at page 0. With 3 pages, left from
  // 0 goes to 2 and right from 2 goes to 0.
  const int pages = page_count_ > 0 ? page_count_ : 1;
  if (pressed & kButtonL1) {
    window_.PlayMotion(0, quest_ ? CChatUI_Window::kLeftOnQuest : CChatUI_Window::kLeftOn, 1.0f, -1);
    page_ = page_ <= 0 ? pages - 1 : page_ - 1;
    state_ = kActing;
    last_action_ = kActionPage;
    PlaySeCursor();
  } else if (pressed & kButtonR1) {
    window_.PlayMotion(0, quest_ ? CChatUI_Window::kRightOnQuest : CChatUI_Window::kRightOn, 1.0f, -1);
    page_ = page_ >= pages - 1 ? 0 : page_ + 1;
    state_ = kActing;
    last_action_ = kActionPage;
    PlaySeCursor();
  } else if (pressed & kButtonCross) {
    cursor_.On();
    state_ = kActing;
    last_action_ = row_ + kActionPhraseBase;
    // The phrase is queued at the press, not when the action is reported. The index runs over all
    // pages: with ten rows, page 2 and row 3 give 23.
    chat.QueuePhrase(page_ * kRows + row_);
  } else if ((pressed & kButtonCircle) || (!quest_ && (pressed & kButtonTriangle))) {
    Close();
    last_action_ = kActionClosed;
    PlaySeDecide();
  } else if (hover >= 0 && hover != row_) {
    row_ = static_cast<std::int16_t>(hover);
    PlaySeCursor();
  } else if (repeat & kButtonDown) {
    row_ = static_cast<std::int16_t>(row_ >= kRows - 1 ? 0 : row_ + 1);
    PlaySeCursor();
  } else if (repeat & kButtonUp) {
    row_ = static_cast<std::int16_t>(row_ <= 0 ? kRows - 1 : row_ - 1);
    PlaySeCursor();
  }
}

void ChatWindow::Update(float step) {
  if (state_ == kClosed) return;
  window_.Update(step);
  cursor_.Update(step);
}

void ChatWindow::Animate() {
  if (state_ == kClosed || !window_.HasPhase()) return;
  window_.Animate();
  cursor_.Animate();
  Mat44 m;
  // Part matrices are read after window_.Animate() so that they belong to this frame's pose. The
  // cursor takes its height from the selected row and its x from j_main, which keeps it in one
  // column.
  window_.GetPartWorldMatrix(m, rows_[row_].part);
  Vec4 at = m.r[3];
  if (main_part_ >= 0) {
    Mat44 main;
    window_.GetPartWorldMatrix(main, main_part_);
    at.x = main.r[3].x;
  }
  cursor_.SetPosition(Vec4(at.x, at.y, at.z, 1.0f));
  for (Row& r : rows_) {
    window_.GetPartWorldMatrix(m, r.part);
    r.position = m.r[3];
    // The length of each axis row of the matrix is the part's scale on that axis, whatever its
    // rotation: a row of (0, 2, 0) gives 2.
    r.scale = Vec4(Vec3Length(m.r[0]), Vec3Length(m.r[1]), Vec3Length(m.r[2]), 0.0f);
  }
  if (cursor_.IsPhase(4) && cursor_.IsLayoutMotionEnd()) cursor_.Loop();
}

void ChatWindow::Draw(const Mat44& view, const Mat44& proj) {
  if (!window_.HasPhase()) return;
  window_.Draw(view, proj);
  cursor_.Draw(view, proj);
  // The layouts are drawn during the opening and closing motions, but their texts are held back.
  if (state_ == kOpening || state_ == kClosing) return;
  BeginFontText(0);
  for (const Row& r : rows_) {
    if (!r.text || r.part < 0) continue;
    const float sx = ShownScale(r.scale.x);
    const float sy = ShownScale(r.scale.y);
    const float fit = sx * FitTextScale(r.text, sx, kRowTextLimit);
    // Layout y grows upward and text y downward, hence the subtraction: a part at (-200, 100) puts
    // its text at (262, 172).
    DrawUiText(r.text, r.position.x + 462.0f, 272.0f - r.position.y, 1, 1, 1, 1, fit, sy, kRowAlign, 0.0f, -64.0f,
               -64.0f);
  }
  if (footer_part_ < 0) return;
  Mat44 m;
  window_.GetPartWorldMatrix(m, footer_part_);
  const float sx = ShownScale(Vec3Length(m.r[0]));
  const float sy = ShownScale(Vec3Length(m.r[1]));
  char footer[32];
  // page_ counts from 0 and the footer from 1, so the first of 3 pages reads 1/3.
  std::snprintf(footer, sizeof footer, "%d/%d", page_ + 1, page_count_);
  DrawUiText(footer, m.r[3].x + 480.0f, 272.0f - m.r[3].y, 1, 1, 1, 1, sx, sy, kFooterAlign, 0.0f, -64.0f, -64.0f);
}

// ---- ChatManager ----

ChatManager::ChatManager(CNetRoomUI_TalkWindow* room_display, CNetRoomUI_ChatLog* room_log, ChatWindow* window,
                         const net::NetMemberTable* members)
    : room_display_(room_display), room_log_(room_log), window_(window), members_(members) {}

void ChatManager::SystemInit() {
  queue_count_ = 0;
  take_cursor_ = 0;
  quest_mode_ = 0;
  if (window_) window_->ResetPage();
  LoadPageTexts();
  if (room_log_) room_log_->Clear();
  hub_ = ChatHub{};
  // Init clears the window's rows and page count again, after LoadPageTexts has filled them;
  // OpenWindow loads them anew before the window shows. serial_ and speaker_ keep their values
  // through a SystemInit.
  if (window_) window_->Init();
  if (room_display_) room_display_->Init();
  received_count_ = 0;
  window_active_ = false;
}

void ChatManager::SystemRelease() {
  if (window_) window_->Release();
  hub_ = ChatHub{};
  if (room_log_) room_log_->Clear();
  if (room_display_) room_display_->Release();
}

// Mode 1 is the quest. It unbinds the log but leaves the display as it is, because the quest's
// display is bound separately through AttachQuestDisplay.
void ChatManager::RoomBind(int mode) {
  quest_mode_ = static_cast<std::int16_t>(mode);
  if (mode == 1) {
    hub_.log = nullptr;
  } else {
    hub_.display = room_display_;
    hub_.log = room_log_;
  }
  hub_.window = window_;
  if (window_) window_->SetQuestMode(mode == 1);
}

void ChatManager::RoomEnter() {
  quest_mode_ = 0;
  window_active_ = false;
  if (window_) {
    window_->ResetPage();
  }
  LoadPageTexts();
}

void ChatManager::QuestEnter(bool online) {
  RoomBind(1);
  if (online) {
    if (window_) window_->ResetPage();
    LoadPageTexts();
  } else {
    // Offline the window is unbound, so Update and Draw pass over it while the display stays in
    // use.
    hub_.window = nullptr;
  }
}

void ChatManager::SetSpeaker(int character) {
  speaker_ = character;
  // The row texts depend on the speaker, so a change while the window is wanted reloads them at
  // once; otherwise OpenWindow does it.
  if (texts_wanted_) LoadPageTexts();
}

void ChatManager::OpenWindow() {
  window_active_ = true;
  texts_wanted_ = true;
  LoadPageTexts();
  if (window_) window_->Open();
}

// Only starts the out motion. window_active_ stays true so that Update keeps stepping the window
// until Logic reports kActionClosed and StopWindow ends it.
void ChatManager::CloseWindow() {
  if (hub_.window) hub_.window->Close();
}

void ChatManager::StopWindow() {
  window_active_ = false;
  texts_wanted_ = false;
}

void ChatManager::OpenLog() {
  if (hub_.log) hub_.log->Open();
}

void ChatManager::CloseLog() {
  if (hub_.log) hub_.log->Close();
}

void ChatManager::HideTalk() {
  if (hub_.display) hub_.display->HideAll();
}

void ChatManager::SetTalkPosition(int member, const Vec4& position) {
  if (hub_.display) hub_.display->SetPosition(member, position);
}

void ChatManager::LoadPageTexts() {
  const int page = window_ ? window_->page() : 0;
  for (int r = 0; r < kChatRowsPerPage; ++r) {
    // The mode and the overall position select the phrase, then the speaker selects its wording:
    // with ten rows, row 3 of page 1 is position 13. A negative text index leaves the row null,
    // and Draw skips it.
    const int phrase = ChatPagePhrase(quest_mode_, page * kChatRowsPerPage + r);
    const int index = ChatMenuTextIndex(speaker_, phrase);
    page_texts_[r] = index < 0 ? nullptr : GetTextTableCell(kChatTextTable, index);
    if (window_) window_->SetRowText(r, page_texts_[r]);
  }
  if (window_) window_->SetPageCount(ChatPageCount(quest_mode_));
}

void ChatManager::QueuePhrase(int index) {
  const int phrase = ChatPagePhrase(quest_mode_, index);
  // A position without a phrase, or a full queue, drops the pick without using up a serial.
  if (phrase < 0 || queue_count_ >= kChatQueueSize) return;
  ChatEntry& e = queue_[queue_count_++];
  e.serial = serial_;
  e.speaker = static_cast<std::int8_t>(speaker_);
  e.phrase = static_cast<std::int16_t>(phrase);
  e.life = kChatEntryLife;
  // The serial tells a phrase sent twice from a repeated copy of one message. It wraps from 255 to
  // 0.
  serial_ = static_cast<std::uint8_t>(serial_ + 1);
}

int ChatManager::TakeOutgoing(ChatEntry* out, int n) {
  if (queue_count_ <= 0 || n <= 0 || !out) return 0;
  // Ageing may have shortened the queue since the last take, leaving the cursor past its end.
  if (take_cursor_ >= queue_count_) take_cursor_ = 0;
  // Taking no more than the queue holds keeps an entry from appearing twice in one packet. With 3
  // queued and n = 2, the first take gives entries 0 and 1, the next 2 and 0.
  const int k = n < queue_count_ ? n : queue_count_;
  int at = take_cursor_;
  for (int i = 0; i < k; ++i) {
    out[i] = queue_[at];
    // Packets go out unreliably and a member's packet is read only until its
    // next one arrives, so one packet may never be seen: a taken entry goes
    // out again in the packets of the next frames. Every copy carries the
    // whole life, so each receiver keeps one record of it (and plays it once)
    // for longer than it is sent.
    out[i].life = kChatEntryLife;
    if (queue_[at].life > kChatResendFrames) queue_[at].life = kChatResendFrames;
    at = at + 1 >= queue_count_ ? 0 : at + 1;
  }
  take_cursor_ = at;
  return k;
}

bool ChatManager::Receive(int member, const ChatEntry& entry) {
  // Entries come from other machines: nothing of them is looked up before it
  // is known to index the tables.
  if (member < 0 || member >= kChatMemberSlots || entry.speaker < 0 || entry.speaker >= kChatSpeakers ||
      entry.phrase < 0 || entry.phrase >= kChatPhrases) {
    char sender[32];
    std::snprintf(sender, sizeof sender, "member %d", member);
    refused_.Flush();
    refused_.Drop(sender, "a chat entry of an unknown member slot, speaker or phrase");
    return false;
  }
  // The life is clamped to 1..kChatEntryLife, so a sender can't make a record hold its place for
  // longer than a normal message: 0 becomes 1.
  const std::int16_t life = entry.life < 1                ? std::int16_t{1}
                            : entry.life > kChatEntryLife ? std::int16_t{kChatEntryLife}
                                                          : entry.life;
  if (received_count_ >= kChatReceivedMax) return false;
  // Resent copies are recognised by member, phrase, serial and speaker together, and dropped
  // before any sound or display. This works only while the first copy's record is still alive.
  for (int i = received_count_ - 1; i >= 0; --i) {
    const ChatRecord& r = received_[i];
    if (r.member == member && r.phrase == entry.phrase && r.serial == entry.serial && r.speaker == entry.speaker)
      return false;
  }
  ChatRecord& rec = received_[received_count_++];
  rec.member = static_cast<std::int16_t>(member);
  rec.serial = entry.serial;
  rec.speaker = entry.speaker;
  rec.phrase = entry.phrase;
  rec.life = life;

  char cue[32];
  // The previous voice stops even when the new phrase has no cue, so two lines never overlap
  // through this handle.
  sound_.stop_voice(&voice_);
  if (ChatVoiceCueName(entry.speaker, entry.phrase, cue, sizeof cue)) sound_.play_voice(cue, &voice_);
  const char* line = ChatSpokenLine(entry.speaker, entry.phrase);
  if (hub_.display) {
    sound_.play_system(kSystemBank, kShowCue);
    hub_.display->Show(names_[member], line, member, entry.speaker, entry.serial, entry.phrase, life);
  }
  if (hub_.log) hub_.log->Add(names_[member], line, member, entry.speaker, entry.serial, entry.phrase, life);
  return true;
}

namespace {
// Every item's life counts down by one frame; those at 0 or below leave, the
// rest keep their order. The new count.
template <class T>
int AgeOut(T* items, int count) {
  // Compacting in place works because kept never passes i. Lives of 3, 1 and 2 become 2 and 1, and
  // the count returned is 2.
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    T item = items[i];
    --item.life;
    if (item.life > 0) items[kept++] = item;
  }
  return kept;
}
}  // namespace

void ChatManager::AgeOutgoing() { queue_count_ = AgeOut(queue_, queue_count_); }

void ChatManager::AgeReceived() { received_count_ = AgeOut(received_, received_count_); }

void ChatManager::Update() {
  refused_.Flush();
  // Ageing comes before Logic, so a phrase picked in this Update keeps its full life until the
  // next one.
  AgeOutgoing();
  if (window_active_ && texts_wanted_ && hub_.window) {
    const int event = hub_.window->Logic(*this);
    if (event == ChatWindow::kActionClosed)
      StopWindow();
    else if (event == ChatWindow::kActionPage)
      LoadPageTexts();
  }
  const float step = GetFrameStep();
  if (hub_.window) hub_.window->Update(step);
  if (hub_.display) hub_.display->Update(step);
  if (hub_.log) hub_.log->Update(step);
  if (hub_.window) hub_.window->Animate();
  if (hub_.display) hub_.display->Animate();
  if (hub_.log) hub_.log->Animate();
  AgeReceived();
  const net::NetMemberTable& members = members_ ? *members_ : net::GameMemberTable();
  // Receive uses these cached names, so a message carries the name found by the latest Update, or
  // an empty one if the lookup failed.
  for (int m = 0; m < kChatMemberSlots; ++m)
    if (!members.GetMemberDisplayName(m, names_[m])) names_[m][0] = '\0';
  if (hub_.log && hub_.log->Input() != 0) hub_.log->Close();
}

void ChatManager::Draw() {
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  Set2DDrawState(kBlend2DTextured);
  if (hub_.display) hub_.display->Draw(view, proj);
  if (hub_.log) hub_.log->Draw(view, proj);
  // Drawn last so that the window lies over the talk display and the log.
  if (window_active_ && hub_.window) hub_.window->Draw(view, proj);
}

// ---- the game's chat ----

ChatWindow& GetChatWindow() {
  static ChatWindow window;
  return window;
}

ChatManager& GetChatManager() {
  // The window is built while the arguments are evaluated, before the manager, and so is destroyed
  // after it; the manager holds plain pointers to it.
  static ChatManager chat(&GetRoomTalkWindow(), &GetRoomChatLog(), &GetChatWindow());
  return chat;
}

// Plain functions without an object, so that they can be stored as function pointers in the hook
// tables.
void ChatSystemInit() { GetChatManager().SystemInit(); }
void ChatSystemRelease() { GetChatManager().SystemRelease(); }
void ChatRoomBind(int mode) { GetChatManager().RoomBind(mode); }
void ChatRoomEnter() { GetChatManager().RoomEnter(); }
void ChatAttachQuestDisplay(CChatDisp* display) { GetChatManager().AttachQuestDisplay(display); }
void ChatQuestEnter(bool online) { GetChatManager().QuestEnter(online); }
void ChatDetach() { GetChatManager().Detach(); }
void ChatSetSpeaker(int character) { GetChatManager().SetSpeaker(character); }
void ChatOpenWindow() { GetChatManager().OpenWindow(); }
void ChatCloseWindow() { GetChatManager().CloseWindow(); }
void ChatStopWindow() { GetChatManager().StopWindow(); }
bool ChatIsWindowClosed() { return GetChatManager().IsWindowClosed(); }
void ChatOpenLog() { GetChatManager().OpenLog(); }
void ChatCloseLog() { GetChatManager().CloseLog(); }
bool ChatIsLogOpen() { return GetChatManager().IsLogOpen(); }
void ChatHideTalk() { GetChatManager().HideTalk(); }
void ChatSetTalkPosition(int member, const Vec4& position) { GetChatManager().SetTalkPosition(member, position); }
void ChatQueuePhrase(int index) { GetChatManager().QueuePhrase(index); }
int ChatTakeOutgoing(ChatEntry* out, int n) { return GetChatManager().TakeOutgoing(out, n); }
bool ChatReceive(int member, const ChatEntry& entry) { return GetChatManager().Receive(member, entry); }
void ChatUpdate() { GetChatManager().Update(); }
void ChatDraw() { GetChatManager().Draw(); }
