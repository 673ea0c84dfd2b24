#include "survey/capture/navigation_correction.h"

#include <cstdint>
#include <cstdlib>

namespace corvanta {

namespace {

std::int32_t narrow(std::int64_t value) { return static_cast<std::int32_t>(value); }

// The shares of one axis: the error `error` spread over the raw steps
// `from` -> `to` with `total` the sum of the absolute steps.
std::int64_t stepShare(std::int64_t step, std::int64_t error, std::int64_t total, std::int64_t steps) {
  if (total != 0) return std::llabs(step * error / total);
  return steps == 0 ? std::llabs(error) : std::llabs(error) / steps;
}

// Drops the records up to syncMark's point. The new head is the last record
// that lies at syncMark's (corrected) position: raw positions after a
// correction count from it, so it is where the next stretch of the walk
// starts. When none lies there, the syncMark's own record is kept and
// anchored at that position.
void dropRecordsBefore(Survey& survey, std::size_t syncMark) {
  auto& records = survey.strideRecords;
  const WorldPoint syncPosition = survey.points[syncMark].position;
  std::size_t first = 0;   // first record after syncMark's point
  while (first < records.size() && records[first].pointIndex >= 0 &&
         static_cast<std::size_t>(records[first].pointIndex) <= syncMark) {
    ++first;
  }
  std::size_t head = first;
  while (head < records.size() && records[head].uncorrectedPosition == syncPosition) ++head;
  if (head > first) {
    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(head - 1));
  } else if (first > 0) {
    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(first - 1));
    records.front().uncorrectedPosition = syncPosition;
  }
}

}  // namespace

void redistributeTowards(Survey& survey, SyncMarks& marks, WorldPoint target) {
  auto& points = survey.points;
  if (points.empty() || !points.back().isData()) return;
  const std::size_t last = points.size() - 1;
  const WorldPoint runPosition = points[last].position;

  // 1. The run of points at the walk's current position.
  bool reachedSync = false;
  std::size_t runStart = last;
  for (std::size_t index = last + 1; index-- > 0;) {
    if (marks.syncMark && index == *marks.syncMark) {
      reachedSync = true;
      break;
    }
    if (!points[index].isData() || points[index].position != runPosition) break;
    runStart = index;
  }

  // 2. Nothing moved since the last correction: that correction is redone
  // from the one before it.
  if (reachedSync) {
    marks.syncMark = marks.previousSyncMark;
  } else if (marks.syncMark) {
    dropRecordsBefore(survey, *marks.syncMark);
  }

  // 3. The walk's raw length along each axis and its error at the end.
  auto& records = survey.strideRecords;
  std::int64_t totalX = 0;
  std::int64_t totalY = 0;
  for (std::size_t k = 1; k < records.size(); ++k) {
    totalX += std::llabs(static_cast<std::int64_t>(records[k].uncorrectedPosition.x) - records[k - 1].uncorrectedPosition.x);
    totalY += std::llabs(static_cast<std::int64_t>(records[k].uncorrectedPosition.y) - records[k - 1].uncorrectedPosition.y);
  }
  const std::int64_t steps = records.empty() ? 0 : static_cast<std::int64_t>(records.size()) - 1;
  std::int64_t errorX = 0;
  std::int64_t errorY = 0;
  if (!records.empty()) {
    errorX = static_cast<std::int64_t>(target.x) - records.back().uncorrectedPosition.x;
    errorY = static_cast<std::int64_t>(target.y) - records.back().uncorrectedPosition.y;
  }

  // 4. Every stride takes its share of the error.
  std::int64_t sumX = 0;
  std::int64_t sumY = 0;
  for (std::size_t k = 1; k < records.size(); ++k) {
    const WorldPoint raw = records[k].uncorrectedPosition;
    const WorldPoint before = records[k - 1].uncorrectedPosition;
    sumX += stepShare(static_cast<std::int64_t>(raw.x) - before.x, errorX, totalX, steps);
    sumY += stepShare(static_cast<std::int64_t>(raw.y) - before.y, errorY, totalY, steps);
    const std::int32_t pointIndex = records[k].pointIndex;
    if (pointIndex < 0 || static_cast<std::size_t>(pointIndex) >= points.size()) continue;
    DataPoint& point = points[static_cast<std::size_t>(pointIndex)];
    point.position.x = narrow(errorX > 0 ? raw.x + sumX : raw.x - sumX);
    point.position.y = narrow(errorY > 0 ? raw.y + sumY : raw.y - sumY);
  }

  // 5. The run lands exactly on the target (the last point always does).
  for (std::size_t index = runStart; index <= last; ++index) points[index].position = target;

  // 6.
  marks.previousSyncMark = marks.syncMark;
  marks.syncMark = last;
}

StrideRecord makeStrideRecord(const Survey& survey, std::size_t pointIndex, std::int32_t strideId) {
  StrideRecord record;
  record.pointIndex = static_cast<std::int32_t>(pointIndex);
  record.strideId = strideId;
  record.uncorrectedPosition = survey.points[pointIndex].position;
  if (!survey.strideRecords.empty()) {
    const StrideRecord& previous = survey.strideRecords.back();
    if (previous.pointIndex >= 0 && static_cast<std::size_t>(previous.pointIndex) < survey.points.size() &&
        survey.points[static_cast<std::size_t>(previous.pointIndex)].position == record.uncorrectedPosition) {
      record.uncorrectedPosition = previous.uncorrectedPosition;
    }
  }
  return record;
}

}  // namespace corvanta

