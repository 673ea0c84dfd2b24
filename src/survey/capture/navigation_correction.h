#pragma once

#include <cstddef>
#include <optional>

#include "common/survey.h"

namespace corvanta {

// Where the navigation unit's position was last corrected: the index of the
// survey's last data point at the last correction and at the one before.
struct SyncMarks {
  std::optional<std::size_t> syncMark;
  std::optional<std::size_t> previousSyncMark;
};

// A navigation-unit walk drifts. When the surveyor clicks the place where
// they really stand (`target`), the error between the unit's last raw
// position and the target is spread over the points since the last
// correction, in proportion to how far each stride moved along each axis:
// a point that moved 1/3 of the walk's x distance takes 1/3 of the x error.
// The points at the walk's current position move onto the target. Uses and
// trims survey.strideRecords (raw positions); updates `marks`.
void redistributeTowards(Survey& survey, SyncMarks& marks, WorldPoint target);

// The stride record a new navigation-unit point gets: its raw position is
// the point's position, or the previous record's raw position when the
// point lies exactly where the previous record's point lies (the unit has
// not moved, and the previous point may have been corrected since).
StrideRecord makeStrideRecord(const Survey& survey, std::size_t pointIndex, std::int32_t strideId);

}  // namespace corvanta
