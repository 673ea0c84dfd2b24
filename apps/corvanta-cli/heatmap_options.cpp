/*
 * Turns the heatmap command's option texts into GraphOptions and makes the checks CLI11 cannot.
 * buildGraphOptions runs first, on the options alone, parsing the number lists with parseIntegers
 * and placing a --freq range with bandOfRange. surveyProblem runs after the survey is read and
 * checks the built options against it, using readsBand to find the bands a spectrum graph needs.
 * Both return the message of the first problem found, or nothing when there is none.
 */
#include "heatmap_options.h"

#include <algorithm>
#include <sstream>

#include "analysis/value_extraction.h"
#include "chart/chart_renderer.h"
#include "common/number_text.h"
#include "spectrum/channel_selection.h"
#include "spectrum/channel_table.h"
#include "survey_choices.h"

namespace corvanta::cli {
namespace {

// Used in --freq messages; its upper ends agree with kEndMhz24 and kEndMhz5 in bandOfRange.
constexpr const char* kSweptBandsText = "2400-2483 MHz or 5160-5835 MHz";

// Whether the spectrum graph of `selection` reads the band: the range's band,
// or a band of its channels, unless that band is ignored.
bool readsBand(const SpectrumSelection& selection, Band band) {
  // An ignored band is never read, even when the range or the channels lie in it.
  if (band == Band::Band24 ? selection.ignore24 : selection.ignore5) return false;
  // A range that spans both bands has no band, so it matches neither.
  if (hasFrequencyRange(selection)) return bandOfRange(selection.startMhz, selection.endMhz) == band;
  const std::vector<int> channels = parseChannelSelection(selection.channels);
  // A channel counts for 2.4 GHz when isChannel24 says so and for 5 GHz otherwise, so a selection
  // holding both kinds reads both bands.
  return std::any_of(channels.begin(), channels.end(),
                     [&](int channel) { return isChannel24(channel) == (band == Band::Band24); });
}

}  // namespace


// Numbers separated by `separator`, each a whole number; nothing when the
// text is not exactly `count` of them.
std::optional<std::vector<std::int32_t>> parseIntegers(const std::string& text, char separator, std::size_t count) {
  std::vector<std::int32_t> numbers;
  std::string field;
  std::istringstream in(text);
  // Splitting "1,6,11" on ',' yields three fields, and each must parse on its own, so any bad
  // field refuses the whole text.
  while (std::getline(in, field, separator)) {
    const std::optional<std::int32_t> value = parseInteger<std::int32_t>(field);
    if (!value) return std::nullopt;
    numbers.push_back(*value);
  }
  // getline yields no empty field after a trailing separator, so without this check "1,6," would
  // pass as two numbers.
  if (!text.empty() && text.back() == separator) return std::nullopt;
  if (numbers.size() != count) return std::nullopt;
  return numbers;
}

// The band of the sweeps that hold every MHz of a range, or nothing when no
// single band does.
std::optional<Band> bandOfRange(std::int32_t startMhz, std::int32_t endMhz) {
  constexpr std::int32_t kEndMhz24 = 2483;
  constexpr std::int32_t kEndMhz5 = 5835;
  // Both ends are inclusive: 2412-2432 lies in 2.4 GHz, while 2412-5200 fits neither band and
  // gives nothing.
  if (startMhz >= kSweepStartMhz24 && endMhz <= kEndMhz24) return Band::Band24;
  if (startMhz >= kSweepStartMhz5 && endMhz <= kEndMhz5) return Band::Band5;
  return std::nullopt;
}

// What the options ask of the survey that it does not hold: an access point
// that --aps names, or sweeps of the bands a spectrum graph reads.
std::optional<std::string> surveyProblem(const GraphOptions& options, const Survey& survey) {
  if (options.source == ValueSource::Spectrum) {
    const bool band24 = readsBand(options.spectrum, Band::Band24);
    const bool band5 = readsBand(options.spectrum, Band::Band5);
    // One read band with sweeps is enough; channels 1,36 on a survey with only 2.4 GHz sweeps
    // raise no problem.
    if ((band24 && hasSweeps24(survey)) || (band5 && hasSweeps5(survey))) return std::nullopt;
    const std::string chosen = band24 && band5 ? "2.4 GHz or 5 GHz" : band24 ? "2.4 GHz" : "5 GHz";
    return "--spectrum: the survey holds no " + chosen + " sweeps for the chosen " +
           (hasFrequencyRange(options.spectrum) ? "range" : "channels") + "; it holds " + sweepBandsText(survey);
  }
  const ApFilter filter = ApFilter::parse(options.apsToInclude);
  const std::string valid =
      "give All, Associated, Non-Associated, Networked, Non-Networked or keys of the survey's access points: " +
      accessPointKeysText(survey);
  // A group word such as All must be the only entry, so "All Associated" is refused, naming "All".
  if (filter.group() != ApGroup::List) {
    if (filter.entries().size() > 1) {
      return "--aps \"" + options.apsToInclude + "\": " + filter.entries().front() +
             " stands alone, not with other words; " + valid;
    }
    return std::nullopt;
  }
  // For a list of keys, each one must match some access point of the survey through
  // accessPointKeysMatch.
  for (const std::string& entry : filter.entries()) {
    const bool named = std::any_of(survey.accessPoints.begin(), survey.accessPoints.end(),
                                   [&](const AccessPoint& ap) { return accessPointKeysMatch(entry, ap.key); });
    if (!named) return "--aps: \"" + entry + "\" names no access point of the survey; " + valid;
  }
  return std::nullopt;
}

// The option values that CLI11 cannot check alone; a message for the first
// that is wrong.
std::optional<std::string> buildGraphOptions(const HeatmapOptions& in, GraphOptions& options, int& width, int& height) {
  options.displayUnit = in.units;
  options.valueToPlot = in.value;
  options.apsToInclude = in.aps;
  options.dataPointsIncluded = in.cells;
  options.detailLevel = in.detail;
  options.contour.regions = in.regions;
  if (in.spectrum) {
    options.source = ValueSource::Spectrum;
    options.spectrumReduction = *in.spectrum;
    options.spectrum.ignore24 = in.ignore24;
    options.spectrum.ignore5 = in.ignore5;
    if (!in.channels.empty() && !in.frequencies.empty()) return "--channels and --freq cannot be used together";
    if (!in.frequencies.empty()) {
      const auto range = parseIntegers(in.frequencies, '-', 2);
      // Because '-' is the separator, a bound can never be negative; zero is refused here as well.
      if (!range || (*range)[0] <= 0 || (*range)[1] <= 0) {
        return "--freq must be a range of MHz such as 2412-2432, not \"" + in.frequencies + "\"";
      }
      const auto [startMhz, endMhz] = std::pair((*range)[0], (*range)[1]);
      if (startMhz > endMhz) {
        return "--freq " + in.frequencies + " starts above its end; give the lower frequency first";
      }
      const auto band = bandOfRange(startMhz, endMhz);
      if (!band) {
        // When each end lies in some band but the pair does not share one, as in 2412-5200, the
        // range "spans the two bands"; otherwise it lies outside them.
        return "--freq " + in.frequencies + " " +
               (bandOfRange(startMhz, startMhz) && bandOfRange(endMhz, endMhz) ? "spans the two bands"
                                                                              : "lies outside the swept bands") +
               "; give a range within " + std::string(kSweptBandsText);
      }
      if ((*band == Band::Band24 && in.ignore24) || (*band == Band::Band5 && in.ignore5)) {
        return "--freq " + in.frequencies + " lies in the band that --ignore-" +
               (*band == Band::Band24 ? "24" : "5") + " leaves out";
      }
      options.spectrum.startMhz = startMhz;
      options.spectrum.endMhz = endMhz;
    } else {
      // The required count is the number of commas plus one, so any number of channels is accepted
      // but an empty field is not: "1,,6" expects three numbers and fails.
      const std::string channels = in.channels.empty() ? "1,6,11" : in.channels;
      const auto numbers = parseIntegers(channels, ',', static_cast<std::size_t>(std::count(channels.begin(), channels.end(), ',') + 1));
      if (!numbers) return "--channels must be channel numbers such as 1,6,11, not \"" + channels + "\"";
      const std::vector<int> list(numbers->begin(), numbers->end());
      // Formatting the list and parsing it back loses any unknown or repeated channel, such as the
      // second 1 of "1,1", and the shorter result is refused.
      options.spectrum.channels = formatChannelSelection(list);
      if (parseChannelSelection(options.spectrum.channels).size() != list.size()) {
        return "--channels holds a channel that does not exist or is repeated: \"" + channels + "\"";
      }
    }
    if (!selectionAcceptable(options.spectrum)) return "the spectrum selection leaves no channel to graph";
  } else if (!in.channels.empty() || !in.frequencies.empty() || in.ignore24 || in.ignore5) {
    return "--channels, --freq, --ignore-24 and --ignore-5 need --spectrum";
  }
  // The Given flags are needed here because --aps and --cells have defaults that would otherwise
  // always trigger this.
  if (in.spectrum && (in.apsGiven || in.cellsGiven || in.estimate)) {
    return "--aps, --cells and --estimate choose access points, which a spectrum graph has none of";
  }
  if (!in.area.empty()) {
    const auto area = parseIntegers(in.area, ',', 4);
    if (!area) return "--area must be XMIN,XMAX,YMIN,YMAX in millimetres, not \"" + in.area + "\"";
    // The bounds must rise strictly, so an area of zero width or height is refused.
    if ((*area)[0] >= (*area)[1] || (*area)[2] >= (*area)[3]) {
      return "--area " + in.area + " is empty: XMIN must be below XMAX and YMIN below YMAX";
    }
    options.graphSize = GraphSize::UserDefined;
    options.xAxisRangeMinMm = (*area)[0];
    options.xAxisRangeMaxMm = (*area)[1];
    options.yAxisRangeMinMm = (*area)[2];
    options.yAxisRangeMaxMm = (*area)[3];
  }
  if (!in.zRange.empty()) {
    const auto z = parseIntegers(in.zRange, ',', 2);
    if (!z) return "--z-range must be LOW,HIGH in whole units of the value, not \"" + in.zRange + "\"";
    if ((*z)[0] >= (*z)[1]) return "--z-range " + in.zRange + " is empty: LOW must be below HIGH";
    options.zAxisRangeMin = (*z)[0];
    options.zAxisRangeMax = (*z)[1];
  }
  // --size is always parsed, since it defaults to "800x800"; each side must lie from 1 to
  // kMaxChartSidePx.
  const auto size = parseIntegers(in.size, 'x', 2);
  if (!size || (*size)[0] < 1 || (*size)[1] < 1 || (*size)[0] > kMaxChartSidePx || (*size)[1] > kMaxChartSidePx) {
    return "--size must be WIDTHxHEIGHT with each side 1 to " + std::to_string(kMaxChartSidePx) + ", not \"" + in.size +
           "\"";
  }
  width = (*size)[0];
  height = (*size)[1];
  return std::nullopt;
}

}  // namespace corvanta::cli
