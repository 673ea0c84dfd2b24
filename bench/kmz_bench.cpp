// kmz_bench: the Google Earth export of the example office survey with every
// option on and each access point graphed (besides the SSID groups and all
// access points combined, both spectrum channel sets, the map image), timed
// in its parts:
//   document   buildGoogleEarthDocument: coverage grids, tents, labels,
//              contour pictures, data points, the KML text
//   packaging  the rest of exportGoogleEarth: the temporary KML written, the
//              archive deflated, synced and renamed, the temporary files
//              removed
// and the sizes of the KML text, of the contour pictures and of the archive.
// Each time is the median of the runs, in milliseconds of wall-clock time.
//
//   kmz_bench [RUNS] [SURVEY.cvs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/survey_file.h"
#include "survey/googleearth/export_options.h"
#include "survey/googleearth/google_earth_export.h"
#include "survey/googleearth/kml_document.h"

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
  const Survey& survey = read.value().survey;

  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "corvanta-kmz-bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "tmp");
  const std::string output = folder / "office.kmz";

  GoogleEarthExportRequest request;
  request.survey = &survey;
  request.options = everyOption();
  request.unit = DisplayUnit::Feet;
  request.temporaryDirectory = folder / "tmp";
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
    const auto timedBuilder = [&](const Survey& s, const GoogleEarthExportOptions& o, const KmlExportContext& c) {
      const auto start = Clock::now();
      auto document = buildGoogleEarthDocument(s, o, c);
      documentTime = Clock::now() - start;
      if (document) {
        pictureCount = document.value().pictures.size();
        for (const std::string& picture : document.value().pictures) {
          std::error_code ignored;
          pictureBytes += std::filesystem::file_size(picture, ignored);
        }
      }
      return document;
    };
    const auto start = Clock::now();
    const GoogleEarthExportOutcome outcome = exportGoogleEarth(output, timedBuilder, request);
    const auto total = Clock::now() - start;
    if (outcome.status != GoogleEarthExportStatus::Exported) {
      std::fprintf(stderr, "kmz_bench: %s %s\n", outcome.message.c_str(), outcome.reason.c_str());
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
  std::printf("pictures         %10zu files, %.1f KiB\n", pictureCount, static_cast<double>(pictureBytes) / 1024.0);
  std::printf("archive size     %10.1f MiB (%ju bytes, %.1f%% of KML and pictures)\n",
              static_cast<double>(archiveBytes) / 1048576.0, static_cast<std::uintmax_t>(archiveBytes),
              100.0 * static_cast<double>(archiveBytes) / static_cast<double>(kmlBytes + pictureBytes));
  std::filesystem::remove_all(folder);
  return 0;
}
