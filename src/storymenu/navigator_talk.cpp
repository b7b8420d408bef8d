/*
 * Picks and plays the navigator's spoken lines, one pending request at a time. Request stores a
 * kind and a value, and Tick runs Step, which chooses a line id for that kind and hands it to
 * PlayLine. That single id then keys the voice cue, the lip-sync envelope and the balloon text.
 * UpdateIdle raises a request of its own after a long stretch without input. Init comes first,
 * then QueueLoad, then Build once the loads have finished.
 */
#include "storymenu/navigator_talk.h"

#include <cstdio>
#include <cstring>

#include "core/random.h"
#include "flow/asset_groups.h"
#include "gamedata/pad_layer.h"
#include "gamedata/story_unlocks.h"
#include "gamedata/text_tables.h"
#include "input/input.h"
#include "input/mouse.h"
#include "portrait/portrait_system.h"
#include "storymenu/story_menu_widgets.h"
#include "sysmenu/system_wait_handle.h"
#include "ui/named_rect_table.h"

namespace {

constexpr int kNavigatorModel = 2;
// The portrait's placement slot and the frames it takes to come and go.
constexpr int kNavigatorSlot = 34;
constexpr int kFadeFrames = 30;
constexpr float kStickDeflection = 0.2f;

// Five lines stand for six bar kinds: kinds 1 to 5 map to entries 0 to 4, and kind 6 has no line,
// so Step must not index this table with it.
constexpr const char* kBarLines[5] = {"n02sys002050", "n02sys002060", "n02sys002070", "n02sys002080", "n02sys002090"};
constexpr const char* kIdleLines[10] = {"n02sys002250", "n02sys002260", "n02sys002270", "n02sys002280", "n02sys002290",
                                        "n02sys002300", "n02sys002310", "n02sys002320", "n02sys002330", "n02sys002340"};
// Greetings for the months PickGreetingLine has no case for, such as March.
constexpr const char* kEverydayLines[10] = {"n02sys002100", "n02sys002110", "n02sys002120", "n02sys002130",
                                            "n02sys002140", "n02sys002150", "n02sys002160", "n02sys002170",
                                            "n02sys002180", "n02sys002190"};
// [progress 1-3][scene bucket][line]
constexpr const char* kProgressLines[3][3][3] = {
    {{"n02sys006320", "n02sys006330", "n02sys006340"},
     {"n02sys006350", "n02sys006360", "n02sys006370"},
     {"n02sys006380", "n02sys006390", "n02sys006400"}},
    {{"n02sys006230", "n02sys006240", "n02sys006250"},
     {"n02sys006260", "n02sys006270", "n02sys006280"},
     {"n02sys006290", "n02sys006300", "n02sys006310"}},
    {{"n02sys006140", "n02sys006150", "n02sys006160"},
     {"n02sys006170", "n02sys006180", "n02sys006190"},
     {"n02sys006200", "n02sys006210", "n02sys006220"}},
};

// Copies at most 15 characters and terminates them. A null id leaves the zeroed array as it is,
// and that empty id means "play nothing" to PlayLine.
NavigatorLine Line(const char* id, bool withText) {
  NavigatorLine line{{}, withText};
  if (id) {
    const std::size_t n = strnlen(id, sizeof line.id - 1);
    std::memcpy(line.id, id, n);
    line.id[n] = '\0';
  }
  return line;
}

NavigatorLine NoLine() { return Line(nullptr, false); }

}  // namespace

// Waiting backstage talks win over the calendar: the date is looked at when none is unseen.
NavigatorLine PickGreetingLine(const LocalDateTime& date, int unseenBackstage, RandomGen& rng) {
  if (unseenBackstage > 0) {
    const int chara = rng.RangeI(0, 13);
    const int line = rng.RangeI(0, 2);
    char id[32];
    std::snprintf(id, sizeof id, "n%02dsys0050%d0", chara, line + 1);
    return Line(id, chara == 2);
  }
  const int d = date.day;
  // A month with its own case never falls back to the everyday lines. 2 January gets the January
  // line, 5 January gets no line at all, and 5 March gets an everyday one.
  switch (date.month) {
    case 1: return d >= 1 && d <= 3 ? Line("n02sys002200", false) : NoLine();
    case 2: return d >= 10 && d <= 14 ? Line("n02sys002210", false) : NoLine();
    case 8: return Line("n02sys002220", false);
    case 10: return d >= 20 && d <= 31 ? Line("n02sys002230", false) : NoLine();
    case 12: return d >= 1 && d <= 25 ? Line("n02sys002240", false) : NoLine();
    default: return Line(kEverydayLines[rng.RangeI(0, 9)], false);
  }
}

NavigatorLine PickProgressLine(int progress, int scene, RandomGen& rng) {
  if (progress < 0 || progress > 2 || scene < 0) return NoLine();
  // Scenes 0-4, 5-7 and 8 upward form the three buckets. Progress 1 with scene 6 picks among
  // "n02sys006260", "n02sys006270" and "n02sys006280".
  const int bucket = scene <= 4 ? 0 : scene <= 7 ? 1 : 2;
  return Line(kProgressLines[progress][bucket][rng.RangeI(0, 2)], true);
}

NavigatorLine PickIdleLine(RandomGen& rng) { return Line(kIdleLines[rng.RangeI(0, 9)], true); }

void NavigatorTalk::Init() {
  lipSync_.Reset();
  portrait_.Init();
  requestKind = kNavigatorNone;
  balloon_ = nullptr;
  ResetSoundHandle(&voice);
  idleTimer_ = 0.0f;
  delay_ = 0.0f;
  value_ = -1;
  lastLine_[0] = '\0';
}

// The lip-sync group is asked for even when the portrait request fails; the result speaks for the
// portrait alone.
bool NavigatorTalk::QueueLoad() {
  portrait_.SetAnimated(true);
  const bool queued = portrait_.Request(kNavigatorModel, 0, -1);
  LoadLipSyncGroup();
  return queued;
}

void NavigatorTalk::Build() {
  // Without a queued portrait there is no pose in the load cat to build from.
  // The menu builds its talk both when its assets load and when the loader's
  // callback comes: a portrait already built is kept, never built over.
  if (portrait_.Model() >= 0 && !portrait_.HasModel()) {
    portrait_.Build();
    portrait_.ApplyPartSet(0, false);
  }
  // The lip-sync tables are loaded with or without a portrait. The temporary load data is given
  // back last, after both the portrait and the tables have been built.
  lipSync_.LoadFromCat(GetLipSyncCat(), 1, 0);
  ReleaseLoadTemp();
}

// The balloon is not owned here, so its pointer is just dropped and LinkBalloon has to be called
// again before texts can show. The tables are freed before the group they were loaded from is
// released.
void NavigatorTalk::Release() {
  value_ = -1;
  idleTimer_ = 0.0f;
  delay_ = 0.0f;
  StopVoiceLines();
  ResetSoundHandle(&voice);
  balloon_ = nullptr;
  requestKind = kNavigatorNone;
  portrait_.Release();
  lipSync_.FreeTables();
  ReleaseLipSyncGroup();
}

// `value` matters to the progress kinds alone, as their scene number. Another bar request starts
// the 12-frame wait over, and a request of kNavigatorNone cancels the pending one.
void NavigatorTalk::Request(int kind, int value) {
  requestKind = kind;
  value_ = value;
  if (kind >= kNavigatorBarFirst && kind <= kNavigatorBarSilent)
    delay_ = kBarDelay;
  else if (kind == kNavigatorGreeting || (kind >= kNavigatorIdle && kind <= kNavigatorProgressLast))
    delay_ = 0.0f;
}

// Leaves a pending request in place, which is why Step can call it before serving one.
void NavigatorTalk::Stop() {
  if (!IsSoundHandleFinished(&voice)) StopSoundHandle(&voice);
  if (balloon_ && balloon_->IsLoopMotion()) balloon_->Out();
}

void NavigatorTalk::Step(bool immediate) {
  if (requestKind == kNavigatorNone) return;
  // Runs on each call while a request is pending, so the previous line is cut off at once, even
  // while a bar comment is still waiting out its delay.
  Stop();
  RandomGen& rng = GetRandomGen();
  // Progress comments are served before the delay is looked at, so they start on the first Step.
  if (requestKind >= kNavigatorProgressFirst && requestKind <= kNavigatorProgressLast) {
    PlayLine(PickProgressLine(requestKind - kNavigatorProgressFirst, value_, rng));
    requestKind = kNavigatorNone;
    return;
  }
  // With a scaled step of 1, a delay of 12 is used up over twelve calls and the line starts on the
  // thirteenth.
  if (!immediate && delay_ > 0.0f) {
    delay_ -= GetScaledFrameStep();
    return;
  }
  if (requestKind == kNavigatorGreeting) {
    LocalDateTime date{};
    GetLocalDateTime(&date);
    PlayLine(PickGreetingLine(date, CountUnseenBackstage(), rng));
  } else if (requestKind >= kNavigatorBarFirst && requestKind < kNavigatorBarSilent) {
    PlayLine(Line(kBarLines[requestKind - kNavigatorBarFirst], true));
  } else if (requestKind == kNavigatorIdle) {
    PlayLine(PickIdleLine(rng));
  } else {
    // Bar kind 6 ends here: the portrait's motion stops and no line is started.
    portrait_.StopMotion();
    lastLine_[0] = '\0';
  }
  requestKind = kNavigatorNone;
}

void NavigatorTalk::PlayLine(const NavigatorLine& line) {
  // Written before the empty check, so an empty line also clears what LastLine reports.
  std::snprintf(lastLine_, sizeof lastLine_, "%s", line.id);
  if (line.id[0] == '\0') return;
  PlayVoiceByName(line.id, &voice);
  // A line without an envelope still sounds; the lip sync is simply not started for it.
  if (const void* env = lipSync_.FindData(line.id)) portrait_.StartLipSync(env);
  if (!balloon_) return;
  // When the text is missing from the table the balloon is left as it is. A line without text
  // closes a balloon that is still open.
  if (line.withText) {
    if (const char* text = GameTextTable5ByKey(line.id, 0)) {
      balloon_->SetText(text, 0);
      if (!balloon_->IsLoopMotion()) balloon_->In();
    }
  } else if (balloon_->IsLoopMotion()) {
    balloon_->Out();
  }
}

void NavigatorTalk::Tick(float dt, bool immediate) {
  portrait_.UpdateLayout(dt);
  Step(immediate);
  FaceAnimClockTick();
}

void NavigatorTalk::Update() { portrait_.Update(nullptr); }

void NavigatorTalk::Draw() { portrait_.Draw(); }

void NavigatorTalk::Show() {
  portrait_.SetVisible(true);
  portrait_.PlaceAtSlot(kNavigatorSlot, 0, kFadeFrames);
}

// Uses the slot of Show with a frame count of 0 in place of 30.
void NavigatorTalk::ResetFace() { portrait_.PlaceAtSlot(kNavigatorSlot, 0, 0); }

void NavigatorTalk::Hide() { portrait_.StartTransition(0, kFadeFrames); }

void NavigatorTalk::UpdateIdle() {
  Vec4 stick{};
  const NamedRectTable* rects = GetNamedRectTable();
  // Suspended input counts as activity, and so does a system wait handle that is not idle. The
  // loop stops asking for pointer events as soon as one is found.
  bool pointer = IsInputSuspended();
  for (int mode = MenuRectTable::kPointerMove; mode <= MenuRectTable::kPointerHold && !pointer; ++mode)
    pointer = rects->PointerEvent(mode, nullptr);
  pointer = pointer || MouseMiddleState() != 0 || MouseWheelState() != 0 || MouseLeftState() != 0 ||
            MouseRightState() != 0;
  const bool idle = !GetRightStick(&stick, kStickDeflection) && !GetLeftStick(&stick, kStickDeflection) &&
                    GetPadTrigger() == 0 && GetPadHold() == 0 && GetSystemWaitHandle()->IsIdle() && !pointer;
  if (!idle) {
    idleTimer_ = 0.0f;
    return;
  }
  idleTimer_ += GetScaledFrameStep();
  // With a step of 1 this takes 1200 quiet calls in a row, since a single active one restarts the
  // count. Clearing the timer makes the next chat wait just as long.
  if (idleTimer_ >= kIdleFrames) {
    Request(kNavigatorIdle, -1);
    idleTimer_ = 0.0f;
  }
}
