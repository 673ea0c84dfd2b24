/*
 * Builds a starter report for a survey. It starts with a title page and details, then adds graphs,
 * a table and interference items, chosen by whether the survey has Wi-Fi data points and spectrum
 * sweeps. Helpers in the anonymous namespace each scan survey.points to find which access points
 * were heard, the north-south middle of the Wi-Fi points, and whether any Wi-Fi or sweep data
 * exists. makeTemplateReport appends items in a fixed order to a CReportDoc built from the
 * request's unit and time. It reports three progress steps to the Job and returns a cancel status
 * when the job is found cancelled at a check.
 */
#include "report/document/report_template.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace corvanta {
namespace {

// Value bits of cross sections, stretched trails and scatter graphs.
constexpr std::int32_t kSignalToNoiseBit = 0x01;
// The bits are combined with | so that one item can show several values; e.g. kSignalBit |
// kNoiseBit is 0x06.
constexpr std::int32_t kSignalBit = 0x02;
constexpr std::int32_t kNoiseBit = 0x04;

// Gives each graph its subtype, title, unit and caption in one call; callers set the remaining
// fields on the returned item.
std::unique_ptr<GraphItem> graph(GraphSubType subType, const std::string& title, const std::string& caption,
                                 DisplayUnit unit) {
  auto item = std::make_unique<GraphItem>(subType, title, unit);
  item->caption = caption;
  return item;
}

// Access points heard anywhere: associated or in a reading.
std::vector<bool> accessPointsHeard(const Survey& survey) {
  // One flag per access point index, all false until some data point refers to that index.
  std::vector<bool> heard(survey.accessPoints.size(), false);
  const auto mark = [&heard](std::int64_t index) {
    // A negative index, or one at or past the end, is ignored instead of being written.
    if (index >= 0 && index < static_cast<std::int64_t>(heard.size())) heard[static_cast<std::size_t>(index)] = true;
  };
  for (const DataPoint& point : survey.points) {
    // Only points for which both isData() and hasWifi() hold are counted.
    if (!point.isData() || !point.hasWifi()) continue;
    mark(point.associatedAp);
    for (const ApReading& reading : point.readings) mark(reading.apNumber);
  }
  return heard;
}

// The middle of the Wi-Fi points from south to north, in millimetres; 0
// without any.
std::int32_t middleNorthSouthMm(const Survey& survey) {
  // low starts above and high below any value, so with no Wi-Fi point low > high holds and the
  // result is 0.
  std::int64_t low = std::numeric_limits<std::int64_t>::max();
  std::int64_t high = std::numeric_limits<std::int64_t>::min();
  for (const DataPoint& point : survey.points) {
    if (!point.isData() || !point.hasWifi()) continue;
    low = std::min<std::int64_t>(low, point.position.y);
    high = std::max<std::int64_t>(high, point.position.y);
  }
  if (low > high) return 0;
  // The sum is taken in 64 bits; e.g. y values from 2000 to 9000 give 5500.
  return static_cast<std::int32_t>((low + high) / 2);
}

bool hasWifi(const Survey& survey) {
  return std::any_of(survey.points.begin(), survey.points.end(),
                     [](const DataPoint& point) { return point.isData() && point.hasWifi(); });
}

bool hasSweeps(const Survey& survey) {
  return std::any_of(survey.points.begin(), survey.points.end(),
                     [](const DataPoint& point) { return point.isData() && point.hasSpectrum(); });
}

std::string apName(const Survey& survey, std::size_t index) {
  const AccessPoint& ap = survey.accessPoints[index];
  // e.g. index 3 with SSID Lobby gives "AP#3: Lobby"; without an SSID it is just "AP#3".
  std::string name = "AP#" + std::to_string(index);
  if (!ap.ssid.empty()) name += ": " + ap.ssid;
  return name;
}

}  // namespace

Result<CReportDoc, Status> makeTemplateReport(const Survey& survey, const ReportTemplateRequest& request, Job& job) {
  // Steps: the survey's access points heard, its Wi-Fi graphs, its
  // spectrum graphs.
  job.setSteps(3);
  // Checked before any work, so a job cancelled beforehand returns at once.
  if (job.cancelled()) return Status::cancel();
  ReportItemDefaults defaults;
  defaults.displayUnit = request.unit;
  defaults.now = request.now;
  CReportDoc document(defaults);
  document.properties().surveyFile = request.surveyFile;
  document.properties().mapImage = request.mapImage;
  const DisplayUnit unit = request.unit;

  // Title page and details come first in every template, with or without Wi-Fi data.
  document.appendItem(std::make_unique<TitlePageItem>());
  document.appendItem(std::make_unique<DetailsItem>(request.now));

  if (hasWifi(survey)) {
    struct ValueGraph {
      int value;
      const char* title;
    };
    // The three all-access-point contour graphs, each valueToPlot number paired with its title.
    for (const ValueGraph& value : {ValueGraph{1, "Signal Level"}, ValueGraph{0, "Signal-to-Noise Ratio"},
                                    ValueGraph{2, "Noise Level"}}) {
      auto item = graph(GraphSubType::Contour2D, value.title,
                        std::string(value.title) + " of all access points, the strongest in each cell.", unit);
      item->subtitle = "All access points";
      item->valueToPlot = value.value;
      item->apsToInclude = "All";
      document.appendItem(std::move(item));
    }

    // heard has one entry per access point, so the loop below indexes both with the same index.
    const std::vector<bool> heard = accessPointsHeard(survey);
    job.step();
    if (job.cancelled()) return Status::cancel();
    for (std::size_t index = 0; index < survey.accessPoints.size(); ++index) {
      // An access point that no data point refers to gets no graph of its own.
      if (!heard[index]) continue;
      const AccessPoint& ap = survey.accessPoints[index];
      auto item = graph(GraphSubType::Contour2D, "Signal Level of " + apName(survey, index),
                        "Signal level of access point " + ap.key + " with its estimated location.", unit);
      item->subtitle = ap.key;
      item->valueToPlot = 1;
      item->apsToInclude = ap.key;
      item->estimateApLocation = true;
      document.appendItem(std::move(item));
    }

    auto coverage = graph(GraphSubType::AreaPlot, "Coverage Area",
                          "Where the site is covered, overall and by each access point.", unit);
    coverage->coverageAreaChoice = 0;
    document.appendItem(std::move(coverage));

    auto channels = graph(GraphSubType::AreaPlot, "Channel Coverage",
                          "The area each access point covers on each channel.", unit);
    channels->apCoverage = 1;
    channels->channelCoverage = 0;
    channels->surveyTrail = 0;
    document.appendItem(std::move(channels));

    auto table = std::make_unique<TableItem>("Measured Values");
    // One table holding both signal and signal-to-noise values.
    table->values = kSignalBit | kSignalToNoiseBit;
    document.appendItem(std::move(table));

    auto section = graph(GraphSubType::CrossSection, "Cross Section",
                         "Signal level along a line across the middle of the site, with its deviation.", unit);
    section->values = kSignalBit;
    section->stdDev = kSignalBit;
    // This branch runs only when some Wi-Fi point exists, so the middle comes from a real range,
    // never the 0 fallback.
    section->crossSectionLocationMm = middleNorthSouthMm(survey);
    // Cells of 5 feet (1.5 metres) rather than 1 foot (1 metre): a survey
    // walk seldom puts points in every foot of a 10-foot band, and empty
    // cells break the line.
    section->cellSizeMm = unit == DisplayUnit::Feet ? 1524 : 1500;
    document.appendItem(std::move(section));

    auto trail = graph(GraphSubType::StretchedTrail, "Stretched Survey Trail",
                       "Signal and noise along the survey trail.", unit);
    trail->values = kSignalBit | kNoiseBit;
    document.appendItem(std::move(trail));

    auto surface = graph(GraphSubType::Contour3D, "Signal Level (3D)",
                         "Signal level of all access points as a surface.", unit);
    surface->valueToPlot = 1;
    surface->apsToInclude = "All";
    document.appendItem(std::move(surface));

    auto scatter = graph(GraphSubType::Scatter3D, "Measured Signal Levels",
                         "Every measured signal level at its place.", unit);
    scatter->values = kSignalBit;
    scatter->graphType = 0;
    document.appendItem(std::move(scatter));
  } else {
    // Without Wi-Fi, the heard-access-points step is still counted, so the job reports three steps
    // on either path.
    job.step();
  }
  // The Wi-Fi graphs step, counted whether or not those graphs were added.
  job.step();
  if (job.cancelled()) return Status::cancel();

  // Interference graphs are added only when some data point has spectrum data.
  if (hasSweeps(survey)) {
    struct SpectrumGraph {
      int reduction;
      const char* title;
    };
    for (const SpectrumGraph& spectrum :
         {SpectrumGraph{0, "Max Interference"}, SpectrumGraph{1, "Average Interference"}}) {
      auto item = graph(GraphSubType::Contour2D, spectrum.title,
                        std::string(spectrum.title) + " measured by the spectrum analyzer.", unit);
      // Both interference graphs share these settings and differ only in spectrumValueChoice,
      // paired with each title.
      item->valueSourceChoice = 1;
      item->spectrumValueChoice = spectrum.reduction;
      // The three channels that do not overlap in the 2.4 GHz band.
      item->spectrumChannels = "|1|6|11";
      document.appendItem(std::move(item));
    }
  }

  // The last step follows the spectrum graphs; no cancel check comes after it, so a cancel
  // arriving now still returns the document.
  job.step();
  document.setModified(true);
  return document;
}

CReportDoc makeTemplateReport(const Survey& survey, const ReportTemplateRequest& request) {
  Job job;
  // Runs the cancellable version with a local Job that nothing else can cancel, so value() is
  // taken on the result directly.
  return std::move(makeTemplateReport(survey, request, job)).value();
}

}  // namespace corvanta
