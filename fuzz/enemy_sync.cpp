// A received enemy sync record from arbitrary bytes applied to an enemy
// body: whatever the row holds, the body keeps a finite place and turn and
// its gauges within their maxima, and its brain's threat values within the
// brain's range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "chara/brain/brain.h"
#include "chara/chara_data.h"
#include "chara/enemy/enemy_manager.h"

namespace {
CPlayableCharacter* g_body = nullptr;
CScriptAI* g_brain = nullptr;
CharaData g_data{};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  ClearCharaData(&g_data);
  g_body = new CPlayableCharacter;
  g_body->Init();
  g_body->SetKind(kCastEnemy);
  g_body->SetCharaData(&g_data);
  g_body->SetUp(1, nullptr, nullptr);
  g_brain = new CScriptAI;
  g_brain->Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(EnemySyncRecord)) return 0;
  EnemySyncRecord row;
  std::memcpy(&row, data, sizeof row);
  g_body->SetPosition(Vec4(0, 0, 0, 1));
  g_body->SetRotation(Vec4(0, 0, 0, 0));
  ApplyEnemySyncRecord(row, g_body, g_brain);
  for (int slot = 0; slot < CBrainAI::kThreatSlots; ++slot) {
    const float t = g_brain->GetThreat(slot);
    if (!(t >= 0.0f && t <= CBrainAI::kThreatMax)) std::abort();
  }
  const Vec4& p = *g_body->GetPosition();
  const Vec4& r = *g_body->GetRotation();
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(r.y)) std::abort();
  for (int part = 0; part < g_body->GetPartCount(); ++part)
    if (g_body->GetGauge(part) > g_body->GetPartMaximum(part) && g_body->GetPartMaximum(part) >= 0) std::abort();
  return 0;
}
