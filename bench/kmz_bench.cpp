// kmz_bench: the Google Earth export of the example office survey with every
// option on and each access point graphed (besides the SSID groups and all
// access points combined, both spectrum channel sets, the map image), timed
// in its parts:
//   document   buildGoogleEarthDocument: coverage grids, tents, labels,
//              contour pictures (encoded as PNG in memory), data points, the
//              KML text deflated into the archive as it is written
//   packaging  the rest of exportGoogleEarth: the pictures deflated from
//              memory and the icon files, synced and renamed
// and the sizes of the KML text, of the contour pictures (their PNG bytes)
// and of the archive. Run it under /usr/bin/time -v for its peak memory.
// Each time is the median of the runs, in milliseconds of wall-clock time.
//
//   kmz_bench [RUNS] [SURVEY.cvs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/survey_file.h"
#include "export/googleearth/export_options.h"
#include "export/googleearth/google_earth_export.h"
#include "export/googleearth/kml_document.h"

namespace {

using namespace corvanta;
using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Every switch on, each access point graphed, both spectrum channel sets.
GoogleEarthExportOptions everyOption() {
  std::map<std::string, std::string> settings;
  for (std::string_view key : googleEarthExportOptionKeys()) settings[std::string(key)] = "1";
  settings["GEAPsToInclude"] = "";
  settings["GEIconHost"] = "";
  settings["GESAChannels"] = "2";
  settings["GESAInterference"] = "0";
  settings["GEMinSignalStrength"] = "-99";
  settings["GEMinSignalStrengthSA"] = "-99";
  settings["GEAltitudeScale"] = "0";
  settings["GEDetailLevel"] = "50";
  return readGoogleEarthExportOptions(settings);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::filesystem::path surveyPath = argc > 2 ? argv[2] : CORVANTA_EXAMPLES_DIR "/office/office.cvs";
  auto read = readSurveyFile(surveyPath, SurveyFlavour::SurveyProgram);
  if (!read) {
    std::fprintf(stderr, "kmz_bench: %s: %s\n", surveyPath.c_str(), read.error().message.c_str());
    return 1;
  }
  const auto snapshot = std::make_shared<const Survey>(std::move(read.value().survey));
  const Survey& survey = *snapshot;

  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "corvanta-kmz-bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string output = folder / "office.kmz";

  GoogleEarthExportRequest request;
  request.survey = snapshot;
  request.options = everyOption();
  request.unit = DisplayUnit::Feet;
  request.mapImageFile = surveyPath.parent_path() / survey.calibration.image;
  request.dataDirectory = CORVANTA_DATA_DIR;

  std::vector<double> documentTimes;
  std::vector<double> packagingTimes;
  std::uintmax_t pictureBytes = 0;
  std::size_t pictureCount = 0;
  std::size_t kmlBytes = 0;
  for (int run = 0; run < runs; ++run) {
    Clock::duration documentTime{};
    pictureBytes = 0;
    const auto timedBuilder = [&](std::shared_ptr<const Survey> s, const GoogleEarthExportOptions& o,
                                  const KmlExportContext& c, ByteSink& kml, Job& job) {
      const auto start = Clock::now();
      auto document = buildGoogleEarthDocument(std::move(s), o, c, kml, job);
      documentTime = Clock::now() - start;
      if (document) {
        pictureCount = document.value().pictures.size();
        for (const KmlPicture& picture : document.value().pictures) pictureBytes += picture.png.size();
      }
      return document;
    };
    const auto start = Clock::now();
    Job job;
    const GoogleEarthExportOutcome outcome = exportGoogleEarth(output, timedBuilder, request, job);
    const auto total = Clock::now() - start;
    if (!outcome.status.ok()) {
      std::fprintf(stderr, "kmz_bench: %s %s\n", outcome.status.message.c_str(), outcome.reason.c_str());
      return 1;
    }
    kmlBytes = outcome.kmlBytes;
    documentTimes.push_back(milliseconds(documentTime));
    packagingTimes.push_back(milliseconds(total - documentTime));
  }

  const double document = medianOf(documentTimes);
  const double packaging = medianOf(packagingTimes);
  const auto archiveBytes = std::filesystem::file_size(output);
  std::printf("survey           %s: %zu data points, %zu access points\n", surveyPath.c_str(), survey.points.size(),
              survey.accessPoints.size());
  std::printf("runs             %d (median times)\n", runs);
  std::printf("document         %10.1f ms\n", document);
  std::printf("packaging        %10.1f ms\n", packaging);
  std::printf("export           %10.1f ms\n", document + packaging);
  std::printf("KML size         %10.1f MiB (%zu bytes)\n", static_cast<double>(kmlBytes) / 1048576.0, kmlBytes);
  std::printf("pictures         %10zu pictures, %.1f KiB of PNG\n", pictureCount,
              static_cast<double>(pictureBytes) / 1024.0);
  std::printf("archive size     %10.1f MiB (%ju bytes, %.1f%% of the KML text)\n",
              static_cast<double>(archiveBytes) / 1048576.0, static_cast<std::uintmax_t>(archiveBytes),
              100.0 * static_cast<double>(archiveBytes) / static_cast<double>(kmlBytes));
  std::filesystem::remove_all(folder);
  return 0;
}
