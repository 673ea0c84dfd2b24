// Drives the number lists of corvanta-cli heatmap (--channels 1,6,11,
// --freq 2412-2432, --area XMIN,XMAX,YMIN,YMAX, --z-range LOW,HIGH, --size
// WIDTHxHEIGHT) through the command's own checks, with arbitrary text.
//
// The first byte chooses --spectrum (bit 0), --ignore-24 (bit 1),
// --ignore-5 (bit 2) and where the text goes (bits 3 to 5): all of it into
// one option (0 --channels, 1 --freq, 2 --area, 3 --z-range, 4 --size), or,
// split at line feeds, into the five in that order (an empty field is an
// option not given).
//
// What is accepted must be what the option promises (an area and a range
// that are not empty, a size within the renderer's limits, a frequency range
// within one swept band that is not ignored, channels that exist, once each,
// of a band that is not ignored); written back as text it must be accepted
// again and give the same options. A refusal names the option it refuses.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/graph_options.h"
#include "chart/chart_renderer.h"
#include "common/number_text.h"
#include "heatmap_options.h"
#include "spectrum/channel_selection.h"

namespace {

using namespace corvanta;
using namespace corvanta::cli;

[[noreturn]] void fail(const char* what, const HeatmapOptions& in) {
  std::fprintf(stderr, "%s\n--channels \"%s\" --freq \"%s\" --area \"%s\" --z-range \"%s\" --size \"%s\"%s%s%s\n", what,
               in.channels.c_str(), in.frequencies.c_str(), in.area.c_str(), in.zRange.c_str(), in.size.c_str(),
               in.spectrum ? " --spectrum max" : "", in.ignore24 ? " --ignore-24" : "", in.ignore5 ? " --ignore-5" : "");
  std::abort();
}

std::string joined(std::initializer_list<std::int32_t> numbers, char separator) {
  std::string text;
  for (const std::int32_t number : numbers) {
    if (!text.empty()) text += separator;
    text += formatInteger(number);
  }
  return text;
}

// The options as the accepted values would be typed again.
HeatmapOptions typedAgain(const HeatmapOptions& in, const GraphOptions& options, int width, int height) {
  HeatmapOptions again = in;
  if (in.spectrum) {
    if (hasFrequencyRange(options.spectrum)) {
      again.frequencies = joined({options.spectrum.startMhz, options.spectrum.endMhz}, '-');
    } else {
      again.channels.clear();
      for (const int channel : parseChannelSelection(options.spectrum.channels)) {
        if (!again.channels.empty()) again.channels += ',';
        again.channels += formatInteger(channel);
      }
    }
  }
  if (!in.area.empty()) {
    again.area = joined({options.xAxisRangeMinMm, options.xAxisRangeMaxMm, options.yAxisRangeMinMm,
                         options.yAxisRangeMaxMm}, ',');
  }
  if (!in.zRange.empty()) again.zRange = joined({options.zAxisRangeMin, options.zAxisRangeMax}, ',');
  again.size = joined({width, height}, 'x');
  return again;
}

bool sameOptions(const GraphOptions& a, const GraphOptions& b) {
  return a.source == b.source && a.spectrum == b.spectrum && a.graphSize == b.graphSize &&
         a.xAxisRangeMinMm == b.xAxisRangeMinMm && a.xAxisRangeMaxMm == b.xAxisRangeMaxMm &&
         a.yAxisRangeMinMm == b.yAxisRangeMinMm && a.yAxisRangeMaxMm == b.yAxisRangeMaxMm &&
         a.zAxisRangeMin == b.zAxisRangeMin && a.zAxisRangeMax == b.zAxisRangeMax;
}

void checkAccepted(const HeatmapOptions& in, const GraphOptions& options, int width, int height) {
  if (width < 1 || height < 1 || width > kMaxChartSidePx || height > kMaxChartSidePx) fail("size out of range", in);
  if (!in.area.empty() && (options.graphSize != GraphSize::UserDefined || options.xAxisRangeMinMm >= options.xAxisRangeMaxMm ||
                           options.yAxisRangeMinMm >= options.yAxisRangeMaxMm)) {
    fail("an empty area was accepted", in);
  }
  if (!in.zRange.empty() && options.zAxisRangeMin >= options.zAxisRangeMax) fail("an empty value range was accepted", in);
  if (in.spectrum) {
    const SpectrumSelection& selection = options.spectrum;
    if (!selectionAcceptable(selection)) fail("a selection the dialog refuses was accepted", in);
    if (hasFrequencyRange(selection)) {
      const auto band = bandOfRange(selection.startMhz, selection.endMhz);
      if (selection.startMhz > selection.endMhz || !band || (*band == Band::Band24 && selection.ignore24) ||
          (*band == Band::Band5 && selection.ignore5)) {
        fail("a frequency range outside one swept band that is kept was accepted", in);
      }
    } else {
      const std::string typed = in.channels.empty() ? "1,6,11" : in.channels;
      const auto numbers = parseIntegers(typed, ',', static_cast<std::size_t>(std::count(typed.begin(), typed.end(), ',') + 1));
      if (!numbers || parseChannelSelection(selection.channels) != std::vector<int>(numbers->begin(), numbers->end())) {
        fail("the channels kept differ from the channels typed", in);
      }
    }
  }
  const HeatmapOptions again = typedAgain(in, options, width, height);
  GraphOptions optionsAgain;
  int widthAgain = 0;
  int heightAgain = 0;
  if (const auto problem = buildGraphOptions(again, optionsAgain, widthAgain, heightAgain)) {
    std::fprintf(stderr, "%s\n", problem->c_str());
    fail("the accepted options typed again are refused", again);
  }
  if (!sameOptions(options, optionsAgain) || width != widthAgain || height != heightAgain) {
    fail("the accepted options typed again differ", again);
  }
}

// Which options a refusal may be about when only `option` was typed.
bool namesOption(const std::string& message, std::string_view option) {
  return message.find(option) != std::string::npos || message == "the spectrum selection leaves no channel to graph" ||
         message.find("need --spectrum") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  HeatmapOptions in;
  if ((choice & 1) != 0) in.spectrum = SpectrumReduction::Maximum;
  in.ignore24 = (choice & 2) != 0;
  in.ignore5 = (choice & 4) != 0;
  std::string* const fields[] = {&in.channels, &in.frequencies, &in.area, &in.zRange, &in.size};
  constexpr std::string_view kNames[] = {"--channels", "--freq", "--area", "--z-range", "--size"};
  const unsigned target = (choice >> 3) & 7u;
  if (target < 5) {
    *fields[target] = std::string(text);
  } else {
    for (std::string* field : fields) {
      const std::size_t end = text.find('\n');
      const std::string_view value = text.substr(0, end);
      if (!value.empty()) *field = std::string(value);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
  }

  GraphOptions options;
  int width = 0;
  int height = 0;
  if (const auto problem = buildGraphOptions(in, options, width, height)) {
    if (problem->empty()) fail("a refusal without a message", in);
    if (target < 5 && !namesOption(*problem, kNames[target])) {
      std::fprintf(stderr, "%s\n", problem->c_str());
      fail("the refusal does not name the option typed", in);
    }
    return 0;
  }
  checkAccepted(in, options, width, height);
  return 0;
}
