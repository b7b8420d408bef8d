// The virtual operation tables of the character classes and the brains keep
// one fixed order that the derived classes rely on: a pointer to a virtual
// member encodes its slot, so a reordering or a missed override shows here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "chara/body/character_plus.h"
#include "chara/body/playable_character.h"
#include "chara/brain/brain.h"
#include "chara/character.h"
#include "chara/party/story_playable.h"

namespace {

// The table index a pointer to a virtual member function encodes: its word
// holds one plus the byte offset into the table.
template <class M>
long Slot(M member) {
  // Under the Itanium C++ ABI a member pointer is two words, a function address or encoded offset
  // and then an adjustment to `this`. An ABI with another layout stops the build here instead of
  // giving meaningless slot numbers.
  static_assert(sizeof(M) == 2 * sizeof(std::uintptr_t));
  std::uintptr_t word = 0;
  // Copies the first word alone, so the result is an index within a table and carries no `this`
  // adjustment. memcpy reads the representation without an invalid cast, and no object is needed.
  std::memcpy(&word, &member, sizeof word);
  // The low bit tells the two forms apart: a plain function's address is even, while one plus a
  // pointer-aligned offset is odd. The -1 cannot equal an expected entry, since order 1 already
  // maps to entry 2, so an operation that stops being virtual fails its comparison.
  if ((word & 1u) == 0) return -1;  // not a virtual member
  // With 8-byte pointers, operation 1 sits at entry 2, byte offset 16, and its word is 17: (17 -
  // 1) / 8 gives 2 again.
  return static_cast<long>((word - 1) / sizeof(void*));
}

// The destructor takes the first two entries of a table (the complete and the
// deleting destructor), so operation n >= 1 sits at entry n + 1.
constexpr long Entry(int order) { return order + 1; }

// One row pairs a hand-written order with the entry measured from the class. The two count
// differently, because the order leaves the destructor out and the slot includes its two entries,
// so they are compared through Entry() and not directly.
struct Expected {
  int order;
  long slot;
  // Used only as the text of a failure message. It takes no part in the comparison.
  const char* name;
};

// The measured member and the printed name come from the same token, so they cannot drift apart
// when an operation is renamed. The member must not be overloaded, because Slot() could not deduce
// its type from an ambiguous name.
#define SLOT(n, f) \
  Expected { n, Slot(&CCharacter::f), #f }

// Pins each listed operation to an absolute entry. A virtual inserted in the middle shifts
// everything after it: one declared just before Update would move Update from entry 4 to 5 and all
// later rows by one as well, while Init and Release would still match.
TEST(CharacterTables, TheCharacterTableKeepsItsOrder) {
  // The order is a written number, not the row's position, so sorting or moving rows changes
  // nothing in the check. A deliberate insertion in the class means renumbering each row from that
  // point on.
  const Expected table[] = {
      SLOT(1, Init),
      SLOT(2, Release),
      SLOT(3, Update),
      SLOT(4, EvaluateMotions),
      SLOT(5, OnMotionStarted),
      SLOT(6, ApplyPoses),
      SLOT(7, Slot7),
      SLOT(8, Animate),
      SLOT(9, Slot9),
      SLOT(10, OnListRefresh),
      SLOT(11, Slot11),
      SLOT(12, Draw),
      SLOT(13, DrawPass2),
      SLOT(14, DrawPass3),
      SLOT(15, DrawPass4),
      SLOT(16, DrawAlternate),
      SLOT(17, DrawOutline),
      SLOT(18, CallDraw),
      SLOT(19, StoreHome),
      SLOT(20, ModelBufferSize),
      SLOT(21, CreateModelSlots),
      SLOT(22, ReleaseModelSlot),
      SLOT(23, ReleaseModels),
      SLOT(24, IsMotionEnding),
      SLOT(25, IsMotionEndingNow),
      SLOT(26, UpdateWorldMatrix),
      SLOT(27, OnSlotEvaluated),
      SLOT(28, PushAwayFromPoint),
      SLOT(29, PushAwayFromCast),
      SLOT(30, Translate),
      SLOT(31, SetPositionWithCollision),
      SLOT(32, MoveTo),
      SLOT(33, ReceiveHit),
      SLOT(34, GetLastDamage),
      SLOT(35, StartColorFade),
      SLOT(36, StartColorFadeBack),
      SLOT(37, ResetColor),
      SLOT(38, CanContact),
      SLOT(39, UpdateColorFade),
      SLOT(40, CommitPendingPosition),
      SLOT(41, PostPass),
      SLOT(42, ReleaseModelObjects),
      SLOT(43, SetBodyRadius),
      SLOT(44, GetScaledBodyRadius),
      SLOT(45, GetCapsuleBottom),
      SLOT(46, GetCapsuleTop),
      SLOT(47, GetModel),
      SLOT(48, GetModelNodeMatrix),
      SLOT(49, TestInView),
      SLOT(50, SetModelOption),
      SLOT(51, GetModelOption),
      SLOT(52, IsCountdownOver),
      SLOT(53, IsDrawable),
      SLOT(54, GetHitPartCount),
      SLOT(55, GetHitShapeCount),
      SLOT(56, GetHitShapeKind),
      SLOT(57, GetHitPartTable),
      SLOT(58, IsGaugePositive),
      SLOT(59, GetTargetPointTable),
      SLOT(60, GetTargetPointEntry),
      SLOT(61, GetTargetPointCount),
      SLOT(62, GetGauge),
      SLOT(63, AnimateAgain),
      SLOT(64, ReapplyMotion),
      SLOT(65, DrawModels),
      SLOT(66, DrawOverlay),
      SLOT(67, Spawn),
      SLOT(68, Reset),
      SLOT(69, ResetKeepGauges),
      SLOT(70, ClearRuntimeState),
      SLOT(71, RefillGauges),
      SLOT(72, StopAllCharacterEffects),
      SLOT(73, EnterState),
      SLOT(74, StartScriptedWalk),
      SLOT(75, StopScriptedWalk),
      SLOT(76, OnEventCue),
      SLOT(77, SetUpVoice),
      SLOT(78, PlayVoiceWithCaption),
      SLOT(79, PlayVoice),
      SLOT(80, PlayVoiceOfSet),
      SLOT(81, OnAttackHit),
      SLOT(82, GetMainModelSlot),
      SLOT(83, GetModelSlotB),
      SLOT(84, GetModelSlotA),
      SLOT(85, GetExtraModelSlot),
      SLOT(86, SetDisplayedModelSlot),
      SLOT(87, SpareHook),
      SLOT(88, Despawn),
      SLOT(89, SetShown),
      SLOT(90, SpareHookB),
      SLOT(91, IsOutOfPlay),
      SLOT(92, GetSpecialCost),
      SLOT(93, GetSpecialCostBase),
      SLOT(94, AddToPartGauge),
      SLOT(95, AddSkillGauge),
      SLOT(96, AddSpecialGauge),
      SLOT(97, AddPoise),
      SLOT(98, AddPhaseGauge),
      SLOT(99, IsQueryFlagA),
      SLOT(100, IsQueryFlagB),
      SLOT(101, IsQueryFlagC),
      SLOT(102, SetAltUpdate),
      SLOT(103, GetDefeatRecordRank),
      SLOT(104, PlaySound3D),
      SLOT(105, PlaySound3DAlt),
      SLOT(106, SpawnModelEffect),
      SLOT(107, SpawnEffect),
      SLOT(108, StopEffect),
      SLOT(109, CmdSetPosition),
      SLOT(110, CmdGetPosition),
      SLOT(111, CmdSetRotation),
      SLOT(112, CmdGetRotation),
      SLOT(113, CmdSetScale),
      SLOT(114, CmdGetScale),
      SLOT(115, Think),
      SLOT(116, FindAttackTarget),
      SLOT(117, ResetStats),
      SLOT(118, OnShown),
      SLOT(119, GetPartnerCharacter),
      SLOT(120, GetCommonAttackTable),
      SLOT(121, ClearState),
      SLOT(122, SetNeutral),
      SLOT(123, RequestStateNine),
      SLOT(124, RequestBitOne),
      SLOT(125, RequestMove),
      SLOT(126, RequestStrafe),
      SLOT(127, RequestTurn),
      SLOT(128, LockOn),
      SLOT(129, ReleaseLockOn),
      SLOT(130, RequestDash),
      SLOT(131, RequestJump),
      SLOT(132, RequestHold),
      SLOT(133, RequestAttack),
      SLOT(134, ForceState),
      SLOT(135, RequestStateEight),
      SLOT(136, RequestStateTen),
      SLOT(137, RequestStateEleven),
      SLOT(138, RequestPush),
      SLOT(139, RequestStep),
      SLOT(140, Struggle),
      SLOT(141, RequestRemoval),
      SLOT(142, GetHomingSpeed),
      SLOT(143, GetAirCarryFactor),
      SLOT(144, CanTurn),
      SLOT(145, CanChangeState),
      SLOT(146, FindNextAttack),
      SLOT(147, CanStartStateEight),
      SLOT(148, CanStartPairSpecial),
      SLOT(149, CanRequestBitOne),
      SLOT(150, SetIdle),
      SLOT(151, SetIdleAlt),
      SLOT(152, ChangeState),
      SLOT(153, OnStateEntered),
      SLOT(154, SetStance),
      SLOT(155, LeaveState),
      SLOT(156, ResetMotionEffects),
      SLOT(157, HasActionMotion),
      SLOT(158, HasActionCamera),
      SLOT(159, HasStateMotion),
      SLOT(160, HasStateCamera),
      SLOT(161, PlayStateAction),
      SLOT(162, UpdateTimers),
      SLOT(163, UpdateStatusEffects),
      SLOT(164, ApplyPendingDamage),
      SLOT(165, UpdateGauges),
      SLOT(166, UpdateTurning),
      SLOT(167, IntegrateVelocity),
      SLOT(168, UpdateLockOn),
      SLOT(169, UpdateState),
      SLOT(170, UpdateStateNine),
      SLOT(171, OnSpecialAttackStart),
      SLOT(172, UpdateMotionEffects),
      SLOT(173, ClearExtraMove),
      SLOT(174, UpdateMotionEvents),
      SLOT(175, UpdateLocomotion),
      SLOT(176, UpdateFallSpeed),
      SLOT(177, RecoverFallOut),
      SLOT(178, AltUpdate),
      SLOT(179, UpdateHoldInputs),
      SLOT(180, ContinueCombo),
      SLOT(181, GetHoldEndFrame),
      SLOT(182, SpawnMeleeAttack),
      SLOT(183, FireShot),
      SLOT(184, IsNotHittable),
      SLOT(185, GetDamageTakenRate),
      SLOT(186, GetAttackDownFactor),
      SLOT(187, GetAttackPower),
      SLOT(188, GetDefencePower),
      SLOT(189, GetStepTimes4),
      SLOT(190, GetShotOrigin),
      SLOT(191, GetModelSlotCount),
      SLOT(192, GetAttachedModelSlot),
      SLOT(193, IsAttachmentShown),
      SLOT(194, GetAttachMatrix),
      SLOT(195, GetKindConstant),
      SLOT(196, GetSpareObject),
      SLOT(197, GetSpareObjectB),
      SLOT(198, BindDataTables),
      SLOT(199, ApplyScaleEntries),
      SLOT(200, GetPendingLinkValue),
      SLOT(201, CheckLinkTriggers),
      SLOT(202, UseLinkEntry),
      SLOT(203, GetFacialController),
      SLOT(204, IsFacialActive),
      SLOT(205, SetAimPoints),
      SLOT(206, UpdateGlow),
      SLOT(207, UpdateViewFade),
      SLOT(208, GetCriticalRate),
      SLOT(209, ApplyPendingPhase),
      SLOT(210, SetPhase),
      SLOT(211, StepPhaseBack),
      SLOT(212, GetVoiceEmitter),
      SLOT(213, GetAttachPointMatrix),
      SLOT(214, SetPartOption),
      SLOT(215, GetPartOption),
      SLOT(216, IsReactionSuppressed),
      SLOT(217, SpawnCharacterEffect),
  };
  // EXPECT rather than ASSERT lets the loop go through the whole table, so one run lists every
  // displaced operation. With the rows in order, the first name reported is where a shift begins.
  // The last row, order 217, has to be at entry 218.
  for (const Expected& e : table) EXPECT_EQ(e.slot, Entry(e.order)) << e.name;
}
#undef SLOT

// The own operations of a class follow one another from its first one.
template <std::size_t N>
void ExpectConsecutive(const long (&slots)[N], const char* const (&names)[N]) {
  // Measures relative to slots[0], which is itself not pinned, so growth of a base table does not
  // disturb these lists. If the first operation were at entry 219, names[2] would have to be at
  // 221. N is deduced from both arrays, so a slot list and a name list of different lengths do not
  // compile.
  for (std::size_t i = 1; i < N; ++i) EXPECT_EQ(slots[i], slots[0] + static_cast<long>(i)) << names[i];
}

// New virtual members are appended in declaration order, while an override reuses the inherited
// entry. A gap or jump in a run therefore means that an operation was inserted, moved, made
// non-virtual, or has come to match a base signature and taken over the base's entry.
TEST(CharacterTables, TheBodyClassesAppendTheirOwnOperationsInOrder) {
  // Keep this list in the class's declaration order. Its eleven entries must span exactly ten
  // steps, so GetHeadMatrix is expected at the first slot plus 10.
  const long plus[] = {Slot(&CCharacterPlus::ComputeAttachMatrix), Slot(&CCharacterPlus::UpdateHeadLight),
                       Slot(&CCharacterPlus::SetMotionFrameAll),   Slot(&CCharacterPlus::DrawModelSlot),
                       Slot(&CCharacterPlus::DrawHeadModels),      Slot(&CCharacterPlus::DrawBodyModels),
                       Slot(&CCharacterPlus::PreDrawHook),         Slot(&CCharacterPlus::BeginFaceLight),
                       Slot(&CCharacterPlus::EndFaceLight),        Slot(&CCharacterPlus::DrawAttachedModels),
                       Slot(&CCharacterPlus::GetHeadMatrix)};
  // Matched to the slots by index alone. Two names swapped here would not fail the test but would
  // put the wrong name in a failure message.
  const char* const plusNames[] = {"ComputeAttachMatrix", "UpdateHeadLight",    "SetMotionFrameAll", "DrawModelSlot",
                                   "DrawHeadModels",      "DrawBodyModels",     "PreDrawHook",       "BeginFaceLight",
                                   "EndFaceLight",        "DrawAttachedModels", "GetHeadMatrix"};
  ExpectConsecutive(plus, plusNames);

  // The story checks below pick entries out of this array by index: 8 is BeginEventMode, 13 is
  // EndEventMode and 22, the last, is SetEquipRecord. Adding an operation before any of them means
  // changing those indices too.
  const long body[] = {Slot(&CPlayableCharacter::ReturnToNeutral),     Slot(&CPlayableCharacter::ReturnToNeutralAlt),
                       Slot(&CPlayableCharacter::ResetHook),           Slot(&CPlayableCharacter::ModeHook),
                       Slot(&CPlayableCharacter::SetEventWord),        Slot(&CPlayableCharacter::AnimateHook),
                       Slot(&CPlayableCharacter::GetPartner),          Slot(&CPlayableCharacter::SetPartner),
                       Slot(&CPlayableCharacter::BeginEventMode),      Slot(&CPlayableCharacter::ComputePhase),
                       Slot(&CPlayableCharacter::CheckPhaseChange),    Slot(&CPlayableCharacter::GetPhaseStep),
                       Slot(&CPlayableCharacter::TryEnterModeTwo),     Slot(&CPlayableCharacter::EndEventMode),
                       Slot(&CPlayableCharacter::GetExtraFactor),      Slot(&CPlayableCharacter::GetFirstAttachMatrix),
                       Slot(&CPlayableCharacter::GetBoneMatrixByName), Slot(&CPlayableCharacter::EnterEventState),
                       Slot(&CPlayableCharacter::StopVoicesInWindow),  Slot(&CPlayableCharacter::ProbeGround),
                       Slot(&CPlayableCharacter::AfterTimersHook),     Slot(&CPlayableCharacter::SetPhaseIndex),
                       Slot(&CPlayableCharacter::SetEquipRecord)};
  const char* const bodyNames[] = {
      "ReturnToNeutral",      "ReturnToNeutralAlt",  "ResetHook",       "ModeHook",           "SetEventWord",
      "AnimateHook",          "GetPartner",          "SetPartner",      "BeginEventMode",     "ComputePhase",
      "CheckPhaseChange",     "GetPhaseStep",        "TryEnterModeTwo", "EndEventMode",       "GetExtraFactor",
      "GetFirstAttachMatrix", "GetBoneMatrixByName", "EnterEventState", "StopVoicesInWindow", "ProbeGround",
      "AfterTimersHook",      "SetPhaseIndex",       "SetEquipRecord"};
  ExpectConsecutive(body, bodyNames);

  // The story character keeps the body's table (three of its entries
  // replaced) and appends four operations after it.
  EXPECT_EQ(Slot(&CStoryPlayable::BeginEventMode), body[8]);
  // An override has to match the base signature exactly. If its parameters or constness differed,
  // it would hide the body's operation and get a new entry of its own, and calls through a body
  // pointer would no longer reach it; the unequal slots reveal that.
  EXPECT_EQ(Slot(&CStoryPlayable::EndEventMode), body[13]);
  EXPECT_EQ(Slot(&CStoryPlayable::SetEquipRecord), body[22]);
  // Read through CStoryPlayable because these operations are its own additions. Only their order
  // among themselves is settled by the run check; where the run starts is checked separately.
  const long story[] = {Slot(&CStoryPlayable::ResetQuestCounters), Slot(&CStoryPlayable::ComputeParameters),
                        Slot(&CStoryPlayable::PlaySituationVoice), Slot(&CStoryPlayable::GetLevelRange)};
  const char* const storyNames[] = {"ResetQuestCounters", "ComputeParameters", "PlaySituationVoice", "GetLevelRange"};
  ExpectConsecutive(story, storyNames);
  // Greater than, not equal to the last body slot plus one: the story operations must come after
  // the listed body operations, but the check does not require them to follow directly.
  EXPECT_GT(story[0], body[22]);
}

// Converting to a base may shift the address, and a class that inherited CCharacter twice would
// hold two separate ones. Reaching it by two routes and comparing addresses shows that there is a
// single shared part.
TEST(CharacterTables, OneCharacterPartHoweverItIsReached) {
  // Constructed but not initialised: Init is not called, so the checks rest on what the
  // constructor alone sets up.
  CStoryPlayable story;
  // The cast fixes the first step of the route, and the assignment then converts implicitly to
  // CCharacter. Both steps are resolved at compile time with no runtime type check.
  CCharacter* viaBody = static_cast<CPlayableCharacter*>(&story);
  CCharacter* viaPlus = static_cast<CCharacterPlus*>(&story);
  EXPECT_EQ(viaBody, viaPlus);
  // Goes up to CCast and back down through the filter, which has to return the very same
  // CCharacter address. A null result fails as well, since viaBody points to a live object.
  EXPECT_EQ(FilterCharacterCast(static_cast<CCast*>(viaBody)), viaBody);
}

// The base operations take orders 1 to 12. CBrainPad and CBrainAI each continue from 13 in a table
// of their own, which is why 13 to 16 occur twice. CScriptAI keeps CBrainAI's places 15 and 17 and
// adds its own operations at 19 and 20, after CBrainAI's last listed one at 18.
TEST(CharacterTables, TheBrainsKeepTheBaseOrderAndAppendTheirOwn) {
  // The names are typed by hand here, as the rows cover several classes. A failure labelled
  // "ScriptStep" refers to CScriptAI::Plan, whereas "GetFollowUpIndex" labels both the CBrainAI
  // and the CScriptAI row, so the two are told apart only by their place in the output.
  const Expected base[] = {
      {1, Slot(&CBrainBase::Init), "Init"},
      {2, Slot(&CBrainBase::Release), "Release"},
      {3, Slot(&CBrainBase::Reset), "Reset"},
      {4, Slot(&CBrainBase::SpareHookA), "SpareHookA"},
      {5, Slot(&CBrainBase::Update), "Update"},
      {6, Slot(&CBrainBase::GetDistanceBand), "GetDistanceBand"},
      {7, Slot(&CBrainBase::SpareHookB), "SpareHookB"},
      {8, Slot(&CBrainBase::BlocksMove), "BlocksMove"},
      {9, Slot(&CBrainBase::AddThreat), "AddThreat"},
      {10, Slot(&CBrainBase::OnActionPlayed), "OnActionPlayed"},
      {11, Slot(&CBrainBase::SetTarget), "SetTarget"},
      {12, Slot(&CBrainBase::IsAutomatic), "IsAutomatic"},
      {13, Slot(&CBrainPad::PadControl), "PadControl"},
      {14, Slot(&CBrainPad::StruggleControl), "StruggleControl"},
      {15, Slot(&CBrainPad::ConstrainedControl), "ConstrainedControl"},
      {16, Slot(&CBrainPad::IdleControl), "IdleControl"},
      {13, Slot(&CBrainAI::UpdateTarget), "UpdateTarget"},
      {14, Slot(&CBrainAI::Sense), "Sense"},
      {15, Slot(&CBrainAI::Plan), "Plan"},
      {16, Slot(&CBrainAI::Act), "Act"},
      {17, Slot(&CBrainAI::GetFollowUpIndex), "GetFollowUpIndex"},
      {18, Slot(&CBrainAI::IsFollowUpOneReady), "IsFollowUpOneReady"},
      {15, Slot(&CScriptAI::Plan), "ScriptStep"},
      {17, Slot(&CScriptAI::GetFollowUpIndex), "GetFollowUpIndex"},
      {19, Slot(&CScriptAI::SetScript), "SetScript"},
      {20, Slot(&CScriptAI::Decide), "Decide"},
  };
  // Orders are absolute here, unlike in the body class runs, so a virtual added to CBrainBase
  // displaces the rows of all three derived brains too. SetScript, order 19, has to be at entry
  // 20.
  for (const Expected& e : base) EXPECT_EQ(e.slot, Entry(e.order)) << e.name;
}

}  // namespace
