#pragma once

#include <cstddef>
#include <optional>

#include "common/survey.h"
#include "survey/acquisition/measurement.h"

namespace corvanta {

// The rules by which collected measurements become the data points of a
// survey. The capture engine applies them as clicks and measurements
// arrive; the site simulator applies them to a simulated walk.

// Whether `point` holds exactly the values of `measurement`: signal, noise,
// channel, rate, associated AP, the four counters, the round-trip time, and
// for every reading of the measurement a reading of the point with the same
// AP number and equal signal, channel, rate, noise and attributes.
bool sameValues(const DataPoint& point, const Measurement& measurement);

// The point a new measurement merges into (its count grows by one), or
// nothing when a new point is needed. Looks back from the last point until a
// SegmentEnd or a point at another position; a measurement with spectrum
// data, or any measurement while collecting a continuous walk, never merges.
std::optional<std::size_t> findMergeTarget(const Survey& survey, const Measurement& measurement,
                                           bool collectingContinuous);

// Appends the data point that `measurement` makes (its position must be
// known), numbered from the survey's nextPointId.
void appendMeasurementPoint(Survey& survey, const Measurement& measurement);

// Continuous walks: every measurement between two clicks is recorded at the
// earlier click. At the next click the points since then are spread evenly
// along the straight line to it, in integer millimetres: the last one lands
// on the click, the oldest keeps its place. `lastClickNode` is the index of
// the last point at the previous spacing click (none for the first one) and
// becomes the last point. Returns false, changing nothing, when fewer than
// two points were collected since that click.
bool spaceToClick(Survey& survey, std::optional<std::size_t>& lastClickNode, WorldPoint click);

// Stop during a continuous walk: the points since the last click have no end
// position to be spread to and are removed; the segment is closed. Returns
// whether a SegmentEnd was appended.
bool stopContinuousWalk(Survey& survey, std::optional<std::size_t>& lastClickNode);

}  // namespace corvanta
