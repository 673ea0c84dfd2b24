// Survey files cut short, at every byte, through the Google Earth export:
// a cut that loads (with its warning) exports to a KMZ archive whose KML
// document is well formed, whatever the cut left of the last data point.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/georeference.h"
#include "common/survey_file.h"
#include "export/googleearth/google_earth_export.h"
#include "export/googleearth/kml_document.h"
#include "kml_xml.h"
#include "support/file_content.h"
#include "support/temporary_folder.h"
#include "zip_entries.h"

namespace corvanta {
namespace {

using corvanta::testing::fileContent;

SurveyReadResult read(std::string_view text) {
  MemoryByteSource source(text);
  return readSurvey(source, SurveyFlavour::SurveyProgram);
}

// The options a new installation exports with: coverage tents, grid-point
// labels, data points and estimated access-point locations, grouped by SSID,
// and the spectrum's interference for each channel and combined.
GoogleEarthExportOptions exportOptions() { return GoogleEarthExportOptions{}; }

struct ExportedCut {
  Status status;
  std::string kml;  // the document read back from the archive
  std::size_t kmlBytes = 0;
  bool archiveRead = false;
};

ExportedCut exportSurvey(Survey survey, const std::string& output) {
  GoogleEarthExportRequest request;
  request.survey = std::make_shared<const Survey>(std::move(survey));
  request.options = exportOptions();
  request.dataDirectory = CORVANTA_DATA_DIR;
  Job job;
  const GoogleEarthExportOutcome outcome = exportGoogleEarth(output, buildGoogleEarthDocument, request, job);
  ExportedCut exported{outcome.status, {}, outcome.kmlBytes, false};
  if (!outcome.status.ok()) return exported;
  const auto entries = testing::readZipEntries(output);
  exported.archiveRead = entries.has_value() && !entries->empty();
  if (exported.archiveRead && entries->front().name == "CorvantaReport.kml") exported.kml = entries->front().content;
  return exported;
}

// Fixtures tied to the globe: the command-line tests' survey (Wi-Fi,
// readings, both sweeps, a spectrum-only point, a point at the largest
// coordinates) and the version 12 fixture.
TEST(KmzTruncation, EveryCutThatLoadsExportsAWellFormedDocument) {
  const testing::TemporaryFolder folder;
  const std::string output = folder / "cut.kmz";
  const std::string data = CORVANTA_TEST_DATA_DIR;
  const std::vector<std::string> files = {
      data + "/cli/sample.cvs",
      data + "/versions/v12.cvs",
  };
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const std::string whole = fileContent(path);
    const SurveyReadResult wholeRead = read(whole);
    ASSERT_TRUE(wholeRead.ok()) << wholeRead.error().message;
    ASSERT_TRUE(geoReferenceOf(wholeRead.value().survey.calibration).exists());
    ASSERT_GT(wholeRead.value().survey.points.size(), 2u);

    // A cut loads the file's whole lines (the line it ends inside is left
    // out), so the cuts inside one line load one survey: it is exported once.
    std::map<std::size_t, Survey> exportedByLines;
    int exported = 0;
    for (std::size_t offset = 0; offset <= whole.size(); ++offset) {
      const std::string_view text = std::string_view(whole).substr(0, offset);
      const SurveyReadResult result = read(text);
      if (!result.ok()) {
        // Refused: the survey reader's own test checks the message.
        EXPECT_EQ(result.error().kind, SurveyReadError::Kind::Format) << "offset " << offset;
        continue;
      }
      EXPECT_EQ(result.value().truncation.has_value(), offset < whole.size()) << "offset " << offset;
      const Survey& survey = result.value().survey;
      const std::size_t wholeLines = text.rfind('\n') + 1;
      if (const auto found = exportedByLines.find(wholeLines); found != exportedByLines.end()) {
        EXPECT_TRUE(found->second == survey) << "offset " << offset << " loads another survey than its line's start";
        continue;
      }
      exportedByLines.emplace(wholeLines, survey);
      const ExportedCut cut = exportSurvey(survey, output);
      ASSERT_TRUE(cut.status.ok()) << "offset " << offset << ": " << cut.status.message;
      ASSERT_TRUE(cut.archiveRead) << "offset " << offset;
      ASSERT_EQ(cut.kml.size(), cut.kmlBytes) << "offset " << offset;
      const testing::KmlXml document(cut.kml);
      ASSERT_TRUE(document.parsed()) << "offset " << offset << ": the KML is not well formed";
      EXPECT_EQ(document.count("/k:kml/k:Document"), 1) << "offset " << offset;
      ++exported;
    }
    EXPECT_GT(exported, 0);
  }
}

}  // namespace
}  // namespace corvanta
