/*
 * Fills sweep queries and answers each sweep as a miss, leaving the point, normal and index
 * outputs unwritten.
 */
#include "stage/sweep.h"

void InitSweepQuery(SweepQuery* query) {
  // A fresh value restores the member defaults, including w = 1 in both points.
  if (query) *query = SweepQuery{};
}

void SetSweepQuery(SweepQuery* query, const Vec4& start, const Vec4& end, const CCast* ignore, float radius,
                   std::uint8_t option0, std::uint8_t option1, std::uint8_t option2, float optionValue) {
  if (!query) return;
  query->start = start;
  query->end = end;
  query->ignore = ignore;
  query->radius = radius;
  query->options[0] = option0;
  query->options[1] = option1;
  query->options[2] = option2;
  query->optionValue = optionValue;
}

std::uint32_t SweepStageWall(const SweepQuery*, Vec4*, Vec4*, int*, std::uint32_t, std::uint8_t, std::uint8_t) {
  return 0;
}
std::uint32_t SweepStageCeiling(const SweepQuery*, Vec4*, Vec4*, std::uint8_t, std::uint8_t) { return 0; }
std::uint32_t SweepAgainstStage(const SweepQuery*, Vec4*, Vec4*, std::uint8_t, std::uint8_t) { return 0; }
// The lowest finite float, so a ground test against it still compares normally.
float QueryGroundHeight(const Vec4&) { return -3.4028235e38f; }
