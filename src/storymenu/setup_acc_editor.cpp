// The setup screen's accessory placement editor: the accessory chosen for a
// slot sits at one of the preview character's 18 joints and is moved, turned
// and scaled field by field with exact values or freely with the pad, while
// the preview camera moves around the character. Every change shows on the
// preview at once; only OK keeps it in the save record, every other way out
// puts back the record taken when the accessory was chosen.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "asset/load_queue.h"
#include "chara/chara_resources.h"
#include "core/geometry.h"
#include "gamedata/inventory.h"
#include "gamedata/pad_layer.h"
#include "gamedata/text_tables.h"
#include "input/input.h"
#include "net/lounge_view.h"
#include "sound/system_voice.h"
#include "storymenu/menu_input.h"
#include "storymenu/setup_screen.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"

namespace {

constexpr int kRectScreen = 6;
// Field 0 is the joint, 1-3 the position, 4-6 the rotation and 7-9 the scale, each in x, y, z
// order, and 10 is the OK button. The rectangle names, the move table, RangeOf, FieldValue and the
// help texts all depend on this numbering.
constexpr int kFields = 11;
constexpr int kOkField = 10;
constexpr const char* kFieldRects[kFields] = {"acc_kasyo",   "acc_pos_x",   "acc_pos_y", "acc_pos_z",
                                              "acc_rot_x",   "acc_rot_y",   "acc_rot_z", "acc_scale_x",
                                              "acc_scale_y", "acc_scale_z", "acc_btn_ok"};
constexpr const char* kEasySetRect[1] = {"btn_easy_set"};
// One up and down pair for each value field, in field order. The OK button has none, hence kFields
// - 1.
constexpr const char* kArrowRects[kFields - 1][2] = {
    {"acc_arrow_u_01", "acc_arrow_d_01"}, {"acc_arrow_u_02", "acc_arrow_d_02"}, {"acc_arrow_u_03", "acc_arrow_d_03"},
    {"acc_arrow_u_04", "acc_arrow_d_04"}, {"acc_arrow_u_05", "acc_arrow_d_05"}, {"acc_arrow_u_06", "acc_arrow_d_06"},
    {"acc_arrow_u_07", "acc_arrow_d_07"}, {"acc_arrow_u_08", "acc_arrow_d_08"}, {"acc_arrow_u_09", "acc_arrow_d_09"},
    {"acc_arrow_u_10", "acc_arrow_d_10"}};
// Next field for up, down, left and right; -1 stays.
constexpr int kFieldMoves[kFields][4] = {{10, 1, -1, -1}, {0, 4, 3, 2},  {0, 5, 1, 3},  {0, 6, 2, 1},
                                         {1, 7, 6, 5},    {2, 8, 4, 6},  {3, 9, 5, 4},  {4, 10, 9, 8},
                                         {5, 10, 7, 9},   {6, 10, 8, 7}, {7, 0, -1, -1}};

constexpr float kStickThreshold = 0.2f;
constexpr float kCameraStep = 1.25f;
constexpr float kCameraTurn = 0.1f;
constexpr float kDistanceStep = 10.0f;
constexpr float kFreeMoveStep = 2.5f;
constexpr float kFreeTurn = 0.5f;
constexpr float kPi = 3.14159265358979f;
// After this many single steps AccValuePage stops waiting for the pad's repeat and changes the
// value on each call while the button is held.
constexpr int kFastAfterSteps = 20;
// This many calls in a row without a step bring the count of single steps back to 0.
constexpr int kIdleFramesToReset = 6;
constexpr int kPreviewHideAfterOk = 35;
// Far outside the side range of at most 140 either way that the stick can reach at full distance.
// AccCancelPage resets the camera afterwards.
constexpr float kSideOffStage = 5000.0f;

// Both ends belong to the range.
struct FieldRange {
  int low, high;
};
// The OK field would fall through to the scale range, but AccFieldPage handles OK before it opens
// a value, so it does not get here.
FieldRange RangeOf(int field) {
  if (field == 0) return {0, kPosInfoBones - 1};
  if (field <= 3) return {-kAccessoryPositionLimit, kAccessoryPositionLimit};
  if (field <= 6) return {0, 359};
  return {kAccessoryScaleMin, kAccessoryScaleMax};
}

// The stored value of field 0-9 of a placement.
std::int16_t* FieldValue(AccessoryPlacement& p, int field) {
  if (field <= 0) return &p.joint;
  // Each group starts again at axis 0: field 5 is rotation[1], the y angle.
  if (field <= 3) return &p.position[field - 1];
  if (field <= 6) return &p.rotation[field - 4];
  return &p.scale[field - 7];
}

// The joint is not looked at, and a scale of 0 passes as well as 100, so a slot filled with zeros
// also counts as not placed yet.
bool IsNeutral(const AccessoryPlacement& p) {
  for (int a = 0; a < 3; ++a)
    if (p.position[a] != 0 || p.rotation[a] != 0 || (p.scale[a] != 100 && p.scale[a] != 0)) return false;
  return true;
}

// Brings a stored negative angle into the 0-359 range of the rotation fields: -90 becomes 270.
int ShownAngle(int degrees) { return degrees < 0 ? degrees + 360 : degrees; }

// The placement lies in the bytes of the slot's colours entry. The assertion keeps the two sizes
// equal, which the memcpy in LoadSlotPlacement relies on as well.
AccessoryPlacement* SlotPlacement(FormHalf& form, int slot) {
  static_assert(sizeof(form.colours[0]) == sizeof(AccessoryPlacement));
  return reinterpret_cast<AccessoryPlacement*>(form.colours[slot]);
}

}  // namespace

bool IsAccessoryEditorPage(int page) {
  return (page >= kSetupPageAccFields && page <= kSetupPageAccFreeMove) || page == kSetupPageAccDefault ||
         page == kSetupPageAccEquip;
}

// ---- operations ----

bool SetupScreen::EditedSlotValid() const { return listRow_ >= 0 && listRow_ < kAccessoryCount; }

void SetupScreen::ShowEditorValues() {
  main_.SetPlacementJoint(editorPlacement_.joint);
  for (int a = 0; a < 3; ++a) {
    // The first argument picks the group: 0 position, 1 rotation, 2 scale.
    main_.SetPlacementValue(0, a, editorPlacement_.position[a]);
    main_.SetPlacementValue(1, a, ShownAngle(editorPlacement_.rotation[a]));
    main_.SetPlacementValue(2, a, editorPlacement_.scale[a]);
  }
}

void SetupScreen::LoadSlotPlacement() {
  const FormHalf* form = CurrentForm();
  // The neutral placement stays in force when there is no form or the slot is out of range.
  editorPlacement_ = kNeutralAccessoryPlacement;
  if (form && EditedSlotValid()) std::memcpy(&editorPlacement_, form->colours[listRow_], sizeof editorPlacement_);
  rememberedJoint_ = editorPlacement_.joint;
  ShowEditorValues();
}

// Writes the accessory chosen by secondRow_ and the working placement into the slot of the form
// being edited. It changes a copy of the whole record and hands that to WriteSaveRecord, so the
// other slots and the other form keep their values.
void SetupScreen::CommitAccessory() {
  const CharaSaveRecord* record = CurrentSaveRecord();
  if (!record || !EditedSlotValid()) return;
  CharaSaveRecord copy = *record;
  FormHalf& form = transformed_ ? copy.formB : copy.formA;
  form.accessoryKeys[listRow_] = static_cast<std::int32_t>(AccessoryKey(NthOwnedAccessory(secondRow_)));
  *SlotPlacement(form, listRow_) = editorPlacement_;
  WriteSaveRecord(copy);
}

void SetupScreen::ApplyEditedPreview() {
  const CharaSaveRecord* record = CurrentSaveRecord();
  const FormHalf* current = CurrentForm();
  if (!record || !current || !EditedSlotValid()) return;
  // Works on a copy of the form, so the preview shows the edit while the save record stays as it
  // is until CommitAccessory.
  FormHalf form = *current;
  *SlotPlacement(form, listRow_) = editorPlacement_;
  ApplyPreviewForm(form);
}

void SetupScreen::ApplyEditorPlacement() {
  ShowEditorValues();
  ApplyEditedPreview();
}

void SetupScreen::PlaceManipulator() {
  Mat44 joint;
  // When the joint cannot be found, the manipulator keeps its last transform.
  if (PreviewJoint(rememberedJoint_, &joint)) manipulator_.SetTransform(joint);
}

void SetupScreen::RotateAccessory(float x, float y, float z) {
  Mat44 m;
  Mat44SetRotationXYZf(m, x, y, z);
  Vec4 q;
  QuatFromMatrix(q, m);
  const float parts[3] = {q.x, q.y, q.z};
  for (int a = 0; a < 3; ++a) {
    // The turn's quaternion x, y and z are scaled by 180 / pi and cut to whole degrees before they
    // are added: a part of 0.1 gives 5.73 and adds 5. A part too small to make a whole degree adds
    // nothing.
    int value = editorPlacement_.rotation[a] + static_cast<int>(std::trunc(parts[a] * 180.0f / kPi));
    // Brings the sum back by one turn: 358 + 5 = 363 becomes 3, and 2 - 5 = -3 becomes 357.
    if (value < 0) value += 360;
    if (value > 360) value -= 360;
    editorPlacement_.rotation[a] = static_cast<std::int16_t>(value);
    main_.SetPlacementValue(1, a, value);
  }
}

void SetupScreen::AccHelpText(int field) {
  // The fields of a group share a help text: joint 0, position 1, rotation 2, scale 3, OK 4.
  static constexpr int kOccurrence[kFields] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4};
  CHelpWinUi* help = GetHelpWinUi();
  help->Open(SystemHelpText("ACCE_SETTING_HELP_U", 0), "", kUpperHelpWidth, kLowerHelpWidth);
  SetHelpText("ACCE_SETTING_HELP_D", kOccurrence[std::clamp(field, 0, kFields - 1)]);
}

void SetupScreen::PreviewCameraByStick() {
  const PadState* pad = GetPadState();
  const float* move = pad->leftStick;
  float side = PreviewCamGetSide();
  float distance = PreviewCamGetDistance();
  bool sideOrDistance = false;
  if (std::fabs(move[0]) >= kStickThreshold) {
    side -= kCameraStep * move[0];
    sideOrDistance = true;
  }
  // Height is set at once because, unlike side and distance, it has no part in the limit worked
  // out below.
  if (std::fabs(move[1]) >= kStickThreshold)
    PreviewCamSetHeight(std::clamp(PreviewCamGetHeight() + kCameraStep * move[1], 10.0f, 160.0f));
  if (std::fabs(pad->rightStick[0]) >= kStickThreshold) PreviewTurn(kCameraTurn * pad->rightStick[0]);
  if (pad->held & kButtonL1) {
    distance = std::min(distance + kDistanceStep, 300.0f);
    sideOrDistance = true;
  }
  if (pad->held & kButtonR1) {
    distance = std::max(distance - kDistanceStep, -360.0f);
    sideOrDistance = true;
  }
  if (!sideOrDistance) return;
  // The nearer the camera, the less the character may slide aside.
  const float limit = 140.0f * (distance + 400.0f) / 700.0f;
  // The limit uses the distance after this call's change: 300 allows 140 to either side, 0 allows
  // 80 and -360 allows 8. Moving closer can therefore pull the side value in without any stick
  // input.
  PreviewCamSetDistance(distance);
  PreviewCamSetSide(std::clamp(side, -limit, limit));
}

// Puts the record back once: the flag is cleared so that a second call does nothing. It also does
// nothing after OK, which clears the flag itself.
void SetupScreen::RestoreEditedRecord() {
  if (!IsAccessoryEditorPage(page_) || !savedRecordTaken_) return;
  WriteSaveRecord(savedRecord_);
  savedRecordTaken_ = false;
}

// ---- choosing an accessory (from the accessory list) ----

void SetupScreen::StartAccessoryEditor() {
  accFieldIndex_ = 0;
  HideSubWindow();
  cursor_.Hide();
  main_.PlayAccsIn();
  main_.SetAccSlot(listRow_);
  decide_.In();
  fieldCursor_.ShowMoveWide();
  // Taken before AccEquipPage writes the new accessory into the slot, so leaving without OK brings
  // back the old accessory as well as its placement.
  savedRecord_ = *CurrentSaveRecord();
  savedRecordTaken_ = true;
  const NameKey chosen = AccessoryKey(NthOwnedAccessory(secondRow_));
  main_.SetAccTitle(GetItemNameText(chosen));
  LoadSlotPlacement();
  // Another accessory than the slot holds starts from its own default; the
  // same one again keeps the slot's placement.
  const FormHalf* form = CurrentForm();
  if (form && EditedSlotValid() && static_cast<NameKey>(form->accessoryKeys[listRow_]) != chosen)
    editorPlacement_ = kNeutralAccessoryPlacement;
  ClearAccessoryPosInfo();
  // Replaces the joint that LoadSlotPlacement remembered. With firstApply_ set,
  // AccApplyDefaultPage takes the joint from the accessory's own data instead.
  rememberedJoint_ = 0;
  firstApply_ = true;
  // Opening runs through three pages: equip, then default, then the fields. returnPage_ holds the
  // page after next, and AccEquipPage moves it on.
  page_ = kSetupPageAccEquip;
  returnPage_ = kSetupPageAccDefault;
  PlayMenuSe(kSeConfirm);
  main_.MarkAccSlot(listRow_, chosen);
  CHelpWinUi* help = GetHelpWinUi();
  help->Open(SystemHelpText("ACCE_SETTING_HELP_U", 0), "", kUpperHelpWidth, kLowerHelpWidth);
  SetHelpText("ACCE_SETTING_HELP_D", 0);
  help->ShowUpperLine();
  help->ShowLowerLine();
}

// ---- pages ----

void SetupScreen::AccEquipPage() {
  // The chosen accessory goes into the record at this point, long before OK, so that the preview
  // can be rebuilt with it. savedRecord_ is what makes this reversible.
  CommitAccessory();
  RebuildPreview();
  page_ = returnPage_;
  returnPage_ = kSetupPageAccFields;
  SetInputMenuMode(0);
}

void SetupScreen::AccApplyDefaultPage() {
  // page_ is left alone while files are loading, so this page runs again until the accessory data
  // can be read.
  if (!LoaderIdle()) return;
  const CatSlot* cat = EditedSlotValid() ? PreviewAccessoryCat(listRow_) : nullptr;
  const int first = FindAccessoryJoint(ReadAccessoryPosInfo(cat));
  const bool firstTime = firstApply_;
  firstApply_ = false;
  // On opening, the joint comes from the accessory's data. After a joint change in AccValuePage it
  // is the joint picked there.
  int joint = firstTime ? first : rememberedJoint_;
  const bool neutral = IsNeutral(editorPlacement_);
  // A placed slot keeps its placement: the manipulator and the triangle
  // reset follow the joint the accessory is on.
  if (!neutral) joint = std::clamp<int>(editorPlacement_.joint, 0, kPosInfoBones - 1);
  const AccessoryPlacement defaults = GetAccessoryDefaultPlacement(joint);
  if (neutral) {
    editorPlacement_ = defaults;
    // The default values are looked up by joint, but the joint number itself is filled in here.
    editorPlacement_.joint = static_cast<std::int16_t>(joint);
  }
  rememberedJoint_ = joint;
  // Kept for the triangle button in AccFieldPage, also when the slot has a placement of its own.
  resetPlacement_ = defaults;
  ShowEditorValues();
  PlaceManipulator();
  if (firstTime) ApplyEditedPreview();
  page_ = returnPage_;
}

void SetupScreen::AccFieldPage() {
  if (cursor_.IsBusy() || main_.IsBusy()) return;
  NamedRectTable* rects = GetNamedRectTable();
  const PadState* pad = GetPadState();
  std::uint32_t pressed = pad->pressed;
  const int click = rects->HitOnClick(kRectScreen, kFieldRects, kFields);
  // A click on the field already under the cursor works like cross. A click on another field does
  // not open it here.
  if (click >= 0 && click == accFieldIndex_) pressed |= kButtonCross;
  if (!(pressed & kButtonCross) && rects->HitOnClick(kRectScreen, kEasySetRect, 1) == 0) pressed |= kButtonSquare;
  const int hovered = rects->HitOnMove(kRectScreen, kFieldRects, kFields);

  // OK has to be tested before the general cross branch, which would open a value for editing and
  // OK has none.
  if ((pressed & kButtonCross) && accFieldIndex_ == kOkField) {
    if (!IsSystemVoiceFinished()) StopSystemVoice();
    PlaySetupVoice(charaId_);
    stepCounter_ = 0;
    decide_.Press();
    PreviewCamReset();
    ApplyPreviewCamera();
    // The commit comes before PublishSetup, so the setup is published with the new placement.
    // Clearing savedRecordTaken_ gives up the way back to the old record.
    CommitAccessory();
    savedRecordTaken_ = false;
    PublishSetup();
    if (previewPose_ == 1) TogglePreviewPose();
    previewHideFrames_ = kPreviewHideAfterOk;
    page_ = kSetupPageAccDone;
    SetUpperHelp("HELP_TEXT_SETUP_DZV");
    SetInputMenuMode(1);
    PlayMenuSe(kSeConfirm);
    return;
  }
  if (pressed & kButtonCross) {
    holdSteps_ = idleFrames_ = 0;
    const int value = *FieldValue(editorPlacement_, accFieldIndex_);
    // Angles are edited in their shown form, so a stored -90 starts at 270, inside the range that
    // AccValuePage wraps in.
    editValue_ = accFieldIndex_ >= 4 && accFieldIndex_ <= 6 ? ShownAngle(value) : value;
    if (accFieldIndex_ == 0)
      fieldCursor_.ShowLockWide();
    else
      fieldCursor_.ShowLock();
    // The manipulator's handle matches the group, with axis 0-2 counted from the group's first
    // field: field 5 shows the rotation handle for axis 1. The joint field shows none.
    if (accFieldIndex_ >= 1 && accFieldIndex_ <= 3) manipulator_.ShowTranslate(accFieldIndex_ - 1);
    if (accFieldIndex_ >= 4 && accFieldIndex_ <= 6) manipulator_.ShowRotate(accFieldIndex_ - 4);
    if (accFieldIndex_ >= 7) manipulator_.ShowScale(accFieldIndex_ - 7);
    valueArrows_.ShowLoop();
    PlaceManipulator();
    page_ = kSetupPageAccValue;
    PlayMenuSe(kSeConfirm);
    return;
  }
  if (pressed & kButtonCircle) {
    stepCounter_ = 0;
    previewPose_ = 0;
    main_.PlayAccsOut();
    decide_.Out();
    fieldCursor_.Hide();
    editorPlacement_ = AccessoryPlacement{};
    // Has to run while page_ is still one of the editor's pages, because RestoreEditedRecord
    // checks that before it writes.
    RestoreEditedRecord();
    page_ = kSetupPageAccCancel;
    SetUpperHelp("HELP_TEXT_SETUP_DZV");
    PreviewCamSetSide(kSideOffStage);
    SetInputMenuMode(1);
    PlayMenuSe(kSeBack);
    return;
  }
  if (pressed & kButtonSquare) {
    page_ = kSetupPageAccFreeMove;
    PlayMenuSe(kSeCursor);
    GetHelpWinUi()->SetUpperText(SystemHelpText("ACCE_EASY_SETTING_HELP_U", 0), kUpperHelpWidth);
    SetHelpText("ACCE_EASY_SETTING_HELP_D", 0);
    return;
  }
  if (pressed & kButtonSelect) {
    TogglePreviewPose();
    PlayMenuSe(kSeCursor);
    return;
  }
  PreviewCameraByStick();
  if (pressed & kButtonTriangle) {
    // The reset placement does not carry the joint in use, so the joint is saved and put back:
    // triangle resets position, rotation and scale alone.
    const std::int16_t joint = editorPlacement_.joint;
    editorPlacement_ = resetPlacement_;
    editorPlacement_.joint = joint;
    ApplyEditorPlacement();
    PlayMenuSe(kSeCursor);
    return;
  }
  const std::uint32_t repeat = pad->repeat;
  int next = -1;
  bool sideways = false;
  // A field newly under the pointer wins over the direction buttons.
  if (hovered >= 0 && hovered != accFieldIndex_) {
    next = hovered;
  } else {
    static constexpr std::uint32_t kDirections[4] = {kButtonUp, kButtonDown, kButtonLeft, kButtonRight};
    // Directions are tried in the order up, down, left, right until one leads somewhere. From
    // field 1, down goes to field 4 and right to field 2; from field 0, left and right give -1 and
    // nothing moves.
    for (int d = 0; d < 4 && next < 0; ++d)
      if (repeat & kDirections[d]) {
        next = kFieldMoves[accFieldIndex_][d];
        sideways = d >= 2;
      }
  }
  if (next < 0) return;
  if (accFieldIndex_ == kOkField) decide_.ShowNormal();
  accFieldIndex_ = next;
  if (next == kOkField) {
    // The OK button shows its own active state, so the field cursor is hidden. Moving up from it
    // is not a sideways step and shows the cursor again.
    decide_.ShowActive();
    fieldCursor_.Hide();
  } else if (!sideways) {
    if (next == 0)
      fieldCursor_.ShowMoveWide();
    else
      fieldCursor_.ShowMove();
    AccHelpText(next);
  }
  PlayMenuSe(kSeCursor);
}

void SetupScreen::AccValuePage() {
  // Repeated on each call so that the manipulator stays on the joint while the preview character
  // moves.
  PlaceManipulator();
  if (cursor_.IsBusy() || main_.IsBusy()) return;
  const FieldRange range = RangeOf(accFieldIndex_);
  const PadState* pad = GetPadState();
  // A tilted stick holds the arrows still.
  const bool stickStill = std::fabs(pad->leftStick[1]) < kStickThreshold;
  std::uint32_t pressed = pad->pressed;
  std::uint32_t repeat = stickStill ? pad->repeat : 0;
  const std::uint32_t held = stickStill ? pad->held : 0;
  NamedRectTable* rects = GetNamedRectTable();
  // Clicking the open field closes it, like cross.
  if (rects->HitOnClick(kRectScreen, &kFieldRects[accFieldIndex_], 1) == 0) pressed |= kButtonCross;
  // Both buttons keep the value, since each change has already gone into editorPlacement_. They
  // differ in the sound played.
  if (pressed & (kButtonCross | kButtonCircle)) {
    valueArrows_.Hide();
    if (accFieldIndex_ == 0)
      fieldCursor_.ShowMoveWide();
    else
      fieldCursor_.ShowMove();
    page_ = kSetupPageAccFields;
    manipulator_.Hide();
    if ((pressed & kButtonCross) && accFieldIndex_ == 0) rememberedJoint_ = editValue_;
    PlayMenuSe((pressed & kButtonCross) ? kSeConfirm : kSeBack);
    return;
  }
  PreviewCameraByStick();
  if (accFieldIndex_ < kFields - 1) {
    const int arrow = rects->HitOnClick(kRectScreen, kArrowRects[accFieldIndex_], 2);
    if (arrow == 0) repeat |= kButtonUp;
    if (arrow == 1) repeat |= kButtonDown;
  }

  if (accFieldIndex_ == 0) {
    // The joint field runs the other way from the number fields: up lowers the value and down
    // raises it. Up and down together cancel out and leave the placement untouched.
    const int before = editValue_;
    if (repeat & kButtonUp) --editValue_;
    if (repeat & kButtonDown) ++editValue_;
    if (editValue_ == before) return;
    // An offset made for one joint is not carried to another: the placement is cleared, and
    // AccApplyDefaultPage runs next and returns to this page.
    editorPlacement_ = AccessoryPlacement{};
    page_ = kSetupPageAccDefault;
    returnPage_ = kSetupPageAccValue;
    // Wrapped here before rememberedJoint_ takes the value, because the common wrap at the end
    // comes too late for it. With 18 joints, 17 + 1 becomes 0 and 0 - 1 becomes 17.
    if (editValue_ > range.high) editValue_ = range.low;
    if (editValue_ < range.low) editValue_ = range.high;
    rememberedJoint_ = editValue_;
    PlayMenuSe(kSeCursor);
  } else if (holdSteps_ < kFastAfterSteps) {
    // Single steps follow the pad's repeat and also the clicked arrows. They may pass the end of
    // the range, and the wrap below then carries an angle of 359 + 1 to 0.
    if (repeat & (kButtonUp | kButtonDown)) {
      editValue_ += (repeat & kButtonUp) ? 1 : -1;
      ++holdSteps_;
      idleFrames_ = 0;
      PlayMenuSe(kSeCursor);
    } else if (++idleFrames_ >= kIdleFramesToReset) {
      holdSteps_ = idleFrames_ = 0;
    }
  } else if (held & kButtonUp) {
    // Fast stepping stops at the top and falls back to single steps there.
    if (++editValue_ >= range.high) {
      editValue_ = range.high;
      holdSteps_ = idleFrames_ = 0;
    } else {
      ++holdSteps_;
    }
    PlayMenuSe(kSeCursor);
  } else if (held & kButtonDown) {
    // Fast stepping down stops at the low end too. The count returns to 0 on the step that would
    // go below it, and a later single step wraps to the top.
    if (--editValue_ < range.low) {
      editValue_ = range.low;
      holdSteps_ = idleFrames_ = 0;
    } else {
      ++holdSteps_;
    }
    PlayMenuSe(kSeCursor);
  } else {
    // Letting go ends fast stepping at once, without the idle count used for single steps.
    holdSteps_ = idleFrames_ = 0;
  }
  // Reached by single steps, since fast stepping has already been held inside the range.
  if (editValue_ > range.high) editValue_ = range.low;
  if (editValue_ < range.low) editValue_ = range.high;

  *FieldValue(editorPlacement_, accFieldIndex_) = static_cast<std::int16_t>(editValue_);
  ShowEditorValues();
  ApplyEditedPreview();
}

void SetupScreen::AccFreeMovePage() {
  const PadState* pad = GetPadState();
  const bool click = GetNamedRectTable()->HitOnClick(kRectScreen, kEasySetRect, 1) == 0;
  // Leaving keeps what was moved, turned and scaled. It stays in editorPlacement_, where OK can
  // commit it or circle on the field page can drop it.
  if (click || (pad->pressed & (kButtonSquare | kButtonCircle))) {
    page_ = kSetupPageAccFields;
    AccHelpText(accFieldIndex_);
    return;
  }
  Vec4 move(0.0f, 0.0f, 0.0f, 0.0f);
  if (pad->held & kButtonUp) move.y = kFreeMoveStep;
  if (pad->held & kButtonDown) move.y = -kFreeMoveStep;
  if (pad->held & (kButtonLeft | kButtonRight)) {
    // Sideways as the camera sees it.
    const Vec4 eye = PreviewCamEye();
    const Vec4 model = PreviewModelPosition();
    const Vec4 target(model.x + PreviewCamGetSide(), model.y + PreviewCamGetHeight(), model.z + PreviewCamGetDistance(),
                      0.0f);
    const Vec4 view(target.x - eye.x, target.y - eye.y, target.z - eye.z, 0.0f);
    const Vec4 up(eye.x, eye.y + 1.0f, eye.z, 0.0f);
    Vec4 side;
    Vec3Cross(side, view, up);
    Vec3Normalize(side, side);
    // Left wins when both buttons are held.
    const float sign = (pad->held & kButtonLeft) ? -kFreeMoveStep : kFreeMoveStep;
    // Just x and z are taken from the side vector, so moving sideways leaves the height to up and
    // down.
    move.x = sign * side.x;
    move.z = sign * side.z;
  }
  const float delta[3] = {move.x, move.y, move.z};
  for (int a = 0; a < 3; ++a) {
    // Positions are whole numbers, so the sum is cut toward zero: from 10, a step of 2.5 gives 12
    // and a step of -2.5 gives 7. The clamp then keeps the result within the limit before it is
    // narrowed to 16 bits.
    const float moved = std::trunc(editorPlacement_.position[a] + delta[a]);
    const auto limit = static_cast<float>(kAccessoryPositionLimit);
    editorPlacement_.position[a] = static_cast<std::int16_t>(std::clamp(moved, -limit, limit));
    main_.SetPlacementValue(0, a, editorPlacement_.position[a]);
  }
  const float* stick = pad->leftStick;
  // Each input makes a separate turn about one axis, and each turn adds to the angles the one
  // before it left.
  if (std::fabs(stick[0]) >= kStickThreshold) RotateAccessory(0.0f, -kFreeTurn * stick[0], 0.0f);
  if (std::fabs(stick[1]) >= kStickThreshold) RotateAccessory(kFreeTurn * stick[1], 0.0f, 0.0f);
  if (pad->held & kButtonL1) RotateAccessory(0.0f, 0.0f, kFreeTurn);
  if (pad->held & kButtonR1) RotateAccessory(0.0f, 0.0f, -kFreeTurn);
  TurnPreviewByStick();
  if (pad->pressed & kButtonSelect) {
    TogglePreviewPose();
    PlayMenuSe(kSeCursor);
    // This skips scaling and the preview for one call. Moves made above are already in
    // editorPlacement_ and show on the next call.
    return;
  }
  const float grow = pad->rightStick[1];
  if (std::fabs(grow) >= kStickThreshold) {
    // Free scaling keeps the three axes together.
    const int scale = std::clamp(editorPlacement_.scale[0] + static_cast<int>(std::trunc(2.0f * grow)),
                                 kAccessoryScaleMin, kAccessoryScaleMax);
    // The x scale leads and the other two take its value: 100, 120, 80 with the stick at 1.0
    // becomes 102 on all three, if the limits allow it. A tilt below 0.5 adds nothing but still
    // evens out the axes.
    for (int a = 0; a < 3; ++a) {
      editorPlacement_.scale[a] = static_cast<std::int16_t>(scale);
      main_.SetPlacementValue(2, a, scale);
    }
  }
  ApplyEditedPreview();
}

void SetupScreen::AccDonePage() {
  // The page runs in two steps and needs stepCounter_ at 0 on entry, which the OK branch sees to.
  // First the button has to finish its press, then the window's closing motion has to settle
  // before the slot page returns.
  if (stepCounter_ == 0) {
    if (decide_.GetState() != CSetupAccKetteiButton::kPressedDone) return;
    decide_.Out();
    main_.PlayAccsOut();
    stepCounter_ = 1;
    return;
  }
  if (main_.GetState() != CSetupMainWindow::kAccsSettle) return;
  decide_.Hide();
  main_.PlayAccIn();
  cursor_.In();
  stepCounter_ = 0;
  page_ = kSetupPageAccSlots;
}

void SetupScreen::AccCancelPage() {
  // The first step waits for the window to settle, then brings back the list and the camera. The
  // record and the preview follow on the next call.
  if (stepCounter_ == 0) {
    if (main_.GetState() != CSetupMainWindow::kAccsSettle) return;
    main_.PlayAccIn();
    cursor_.In();
    sub_.ShowMainList();
    sub_.SetupScroll(listCount_);
    PreviewCamReset();
    ApplyPreviewCamera();
    stepCounter_ = 1;
    return;
  }
  stepCounter_ = 0;
  page_ = kSetupPageAccList;
  // The restored record is written once more so that the stats follow it.
  const CharaSaveRecord* record = CurrentSaveRecord();
  if (record) {
    const CharaSaveRecord copy = *record;
    WriteSaveRecord(copy);
  }
  // The preview still wears the accessory that was tried on, so it is rebuilt after the old record
  // is back in place.
  RebuildPreview();
  // Returns to the accessory list at the row and scroll position from which the editor was opened.
  SelectSubRow(kSubRows, secondRow_, listScrollTop_);
}
