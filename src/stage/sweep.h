#pragma once
// The stage's sweep queries: a sphere (a ray at radius 0) moved from a start
// to an end point and tested against the stage's walls, ceilings and ground.
// The stage has no collision geometry yet, so nothing is ever hit.
#include <cstdint>

#include "core/math.h"

class CCast;

struct SweepQuery {
  Vec4 start{0, 0, 0, 1};
  Vec4 end{0, 0, 0, 1};
  const CCast* ignore = nullptr;
  float radius = 0;
  std::uint8_t options[3] = {0, 0, 0};
  float optionValue = 0;
};

void InitSweepQuery(SweepQuery* query);
void SetSweepQuery(SweepQuery* query, const Vec4& start, const Vec4& end, const CCast* ignore, float radius,
                   std::uint8_t option0, std::uint8_t option1, std::uint8_t option2, float optionValue);

// 0 when nothing is hit, else a result with 0x20000000 and the first hit point.
std::uint32_t SweepStageWall(const SweepQuery* query, Vec4* point, Vec4* normal, int* index, std::uint32_t mask,
                             std::uint8_t option0, std::uint8_t option1);
// Likewise for ceilings (0x40000000).
std::uint32_t SweepStageCeiling(const SweepQuery* query, Vec4* point, Vec4* normal, std::uint8_t option0,
                                std::uint8_t option1);
// Likewise for the ground and gimmick floors (0x10000000).
std::uint32_t SweepAgainstStage(const SweepQuery* query, Vec4* point, Vec4* normal, std::uint8_t option0,
                                std::uint8_t option1);
// The ground height below a position; -3.4028235e38 when the stage has no ground.
float QueryGroundHeight(const Vec4& position);
