#include "export/googleearth/google_earth_export.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/png_codec.h"
#include "kml_xml.h"
#include "support/recording_sink.h"
#include "support/temporary_folder.h"
#include "support/write_faults.h"
#include "graphs/contour_picture.h"
#include "common/georeference.h"
#include "zip_entries.h"

namespace corvanta {
namespace {

using testing::readZipEntries;
using testing::TemporaryFolder;

std::vector<std::string> zipEntryNamesOf(const std::string& path) { return testing::zipEntryNames(path); }

constexpr const char* kDocumentText =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://earth.google.com/kml/2.1\"><Document/></kml>\n";

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::optional<std::string> contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Records what the export shows (texts, and fractions to two places), and
// cancels when told to.
class RecordingSink : public ProgressSink {
 public:
  void showText(std::string_view text) override { events.push_back("text " + std::string(text)); }
  void showFraction(double done) override {
    char at[16];
    std::snprintf(at, sizeof at, "at %.2f", done);
    events.emplace_back(at);
    fractions.push_back(done);
  }
  bool cancelRequested() const override { return cancel; }

  std::vector<std::string> events;
  std::vector<double> fractions;
  bool cancel = false;
};

// A small picture of one colour, told apart by `shade`.
Image picture(int shade) {
  return std::move(Image::create(3, 2, Bgra{static_cast<std::uint8_t>(shade), 40, 200, 255}).value());
}

// The bytes a picture is packed as.
std::string pngOf(const Image& image) { return encodePng(image, kContourPicturePngCompression).value().bytes; }

// What a fake document builder does.
struct FakeBuild {
  int pictures = 0;                   // contour pictures drawn
  bool cancelled = false;             // the builder notices a cancel and stops
  bool cancelThroughProgress = false; // the user presses Cancel while it builds
  std::optional<Status> error;        // the builder fails with this
  bool refersToIcons = false;         // the document refers to the product's icons, to be packed

  static FakeBuild writing(int pictures) { return {pictures, false, false, std::nullopt}; }
  static FakeBuild cancelling(int pictures) { return {pictures, true, false, std::nullopt}; }
  static FakeBuild cancelPressed(int pictures) { return {pictures, false, true, std::nullopt}; }
  static FakeBuild failing(Status status) { return {0, false, false, std::move(status)}; }
  static FakeBuild withIcons() { return {0, false, false, std::nullopt, true}; }
};

// What the builder was handed.
struct Seen {
  std::shared_ptr<const Survey> survey;
  KmlExportContext context;
};

// A builder that behaves as the document builder does towards the export:
// divides its job, shows a text, writes the text in pieces as it goes, draws
// numbered pictures as PNG in memory. Remembers what it was given.
GoogleEarthDocumentBuilder fakeBuilder(const FakeBuild& build, std::optional<Seen>& seen, RecordingSink* sink) {
  return [build, &seen, sink](std::shared_ptr<const Survey> survey, const GoogleEarthExportOptions&,
                              const KmlExportContext& context, ByteSink& kml,
                              Job& job) -> Result<KmlDocument, Status> {
    seen = Seen{survey, context};
    job.setSteps(std::max(build.pictures, 1));
    job.setText("All APs Combined");
    const std::string_view text = kDocumentText;
    kml.write(text.substr(0, text.size() / 2));
    KmlDocument document;
    for (int i = 0; i < build.pictures; ++i) {
      document.pictures.push_back({"CVtmp" + std::to_string(i) + ".png", pngOf(picture(i))});
      job.step();
    }
    if (build.cancelThroughProgress && sink != nullptr) sink->cancel = true;
    if (build.cancelled) return Status::cancel();
    if (build.error) return *build.error;
    kml.write(text.substr(text.size() / 2));
    document.textLength = text.size();
    if (build.refersToIcons) document.icons.assign(kProductIcons.begin(), kProductIcons.end());
    return document;
  };
}

class GoogleEarthExportTest : public ::testing::Test {
 protected:
  GoogleEarthExportTest() {
    std::filesystem::create_directory(outputFolder_);
    // A placed map, so that the document lays it on the globe when asked.
    survey_.calibration.xUpperLeft = -30000;
    survey_.calibration.yUpperLeft = 20000;
    survey_.calibration.widthMm = 60000;
    survey_.calibration.heightMm = 40000;
    request_.dataDirectory = CORVANTA_DATA_DIR;
  }

  // The export of a snapshot of survey_ as it is now.
  GoogleEarthExportOutcome run(const FakeBuild& build, const std::string& output = {},
                               RecordingSink* sink = nullptr) {
    return runWith(fakeBuilder(build, seen_, sink != nullptr ? sink : &progress_), output, sink);
  }
  GoogleEarthExportOutcome runWith(const GoogleEarthDocumentBuilder& builder, const std::string& output = {},
                                   RecordingSink* sink = nullptr) {
    request_.survey = std::make_shared<const Survey>(survey_);
    Job job(sink != nullptr ? *sink : progress_);
    return exportGoogleEarth(output.empty() ? output_ : output, builder, request_, job);
  }

  // A geo-referenced survey with twelve Wi-Fi points of two access points.
  void placeOnTheGlobeWithPoints(const std::string& mapImage) {
    survey_.calibration.image = mapImage;
    storeGeoReference(survey_.calibration, {-122.1697, 37.4275, 0, 0});
    survey_.accessPoints = {{"00:1a:2b:3c:4d:01/Ch1", "Office", 3, 1}, {"00:1a:2b:3c:4d:02/Ch6", "Office", 3, 1}};
    for (int i = 0; i < 12; ++i) {
      DataPoint point;
      point.position = {-25000 + 4000 * i, (i % 3 - 1) * 12000};
      point.id = i;
      point.flags = kFlagWifi;
      point.signalDbm = static_cast<std::int16_t>(-40 - 4 * i);
      point.noiseDbm = -95;
      point.channel = 1;
      point.rateMbps = 54;
      point.associatedAp = 0;
      point.readings = {{1, -80 + 3 * i, -95, 6, 0, 0, 54}};
      survey_.appendPoint(point);
    }
  }

  TemporaryFolder root_;
  const std::string outputFolder_ = root_ / "Google Earth files";
  const std::string output_ = outputFolder_ + "/site survey.kmz";
  Survey survey_;
  RecordingSink progress_;
  GoogleEarthExportRequest request_;
  std::optional<Seen> seen_;
};

TEST_F(GoogleEarthExportTest, PacksTheDocumentThePicturesAndTheMapImageInOrder) {
  std::filesystem::create_directory(root_ / "My Maps");
  const std::string mapImage = root_ / "My Maps/Floor plan 1.png";
  writeFile(mapImage, "map image");
  const std::string resolvedImage = root_ / "resolved.gif";
  writeFile(resolvedImage, "resolved map");
  const struct {
    const char* what;
    int pictures;
    bool includeImageMap;
    std::string surveyImage;
    std::string mapImageFile;
    bool existingOutput;
    std::vector<std::pair<std::string, std::string>> entries;  // name, content
  } cases[] = {
      {"no overlay", 0, false, "", "", false, {{"CorvantaReport.kml", kDocumentText}}},
      {"map not asked for", 0, false, mapImage, "", false, {{"CorvantaReport.kml", kDocumentText}}},
      {"map asked for but the survey has none", 0, true, "", "", false, {{"CorvantaReport.kml", kDocumentText}}},
      // The document does not lay a map named ".." on the globe, so
      // nothing is packed for it either (no "__" entry, no failure).
      {"map asked for but unusable", 0, true, root_ / "My Maps/..", "", false, {{"CorvantaReport.kml", kDocumentText}}},
      {"contour pictures",
       2,
       false,
       mapImage,
       "",
       true,
       {{"CorvantaReport.kml", kDocumentText}, {"CVtmp0.png", pngOf(picture(0))}, {"CVtmp1.png", pngOf(picture(1))}}},
      {"pictures and the map under its bare name",
       1,
       true,
       mapImage,
       "",
       false,
       {{"CorvantaReport.kml", kDocumentText}, {"CVtmp0.png", pngOf(picture(0))}, {"Floor plan 1.png", "map image"}}},
      {"map file found elsewhere by the front end, named as the document refers to it",
       0,
       true,
       "C:\\Surveys\\Plan B.gif",
       resolvedImage,
       true,
       {{"CorvantaReport.kml", kDocumentText}, {"Plan B.gif", "resolved map"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(output_);
    if (c.existingOutput) writeFile(output_, "an older export");
    survey_.calibration.image = c.surveyImage;
    request_.options.includeImageMap = c.includeImageMap;
    request_.mapImageFile = c.mapImageFile;
    progress_.events.clear();

    const GoogleEarthExportOutcome outcome = run(FakeBuild::writing(c.pictures));
    ASSERT_TRUE(outcome.status.ok()) << outcome.status.message << ' ' << outcome.reason;
    EXPECT_EQ(outcome.kmlBytes, std::string(kDocumentText).size());

    const auto entries = readZipEntries(output_);
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), c.entries.size());
    for (std::size_t i = 0; i < entries->size(); ++i) {
      EXPECT_EQ((*entries)[i].name, c.entries[i].first);
      EXPECT_EQ((*entries)[i].content, c.entries[i].second);
      EXPECT_TRUE((*entries)[i].deflated);
    }
    // Nothing but the output is left beside it.
    EXPECT_EQ(namesIn(outputFolder_), std::vector<std::string>{"site survey.kmz"});

    // A survey without data points: the document has no steps of its own
    // (its pictures move nothing), the packaging takes both halves.
    // Each text is shown at once, at the position where its step starts.
    std::vector<std::string> expected{"text Exporting Google Earth File...", "at 0.00", "text All APs Combined",
                                      "at 0.00"};
    expected.insert(expected.end(), static_cast<std::size_t>(c.pictures), "at 0.00");
    expected.insert(expected.end(),
                    {"text Creating KMZ file", "at 0.00", "at 0.50", "text Done", "at 0.50", "at 1.00"});
    EXPECT_EQ(progress_.events, expected);
  }
}

TEST_F(GoogleEarthExportTest, HandsTheBuilderTheRequestsSnapshotAndContext) {
  request_.unit = DisplayUnit::Metres;
  request_.options.iconHost = "https://icons.example.net";
  ASSERT_TRUE(run(FakeBuild::writing(1)).status.ok());
  ASSERT_TRUE(seen_.has_value());
  EXPECT_EQ(seen_->survey, request_.survey);  // the snapshot itself, not a copy
  EXPECT_EQ(seen_->context.unit, DisplayUnit::Metres);
  EXPECT_EQ(seen_->context.outputPath, output_);
  EXPECT_EQ(seen_->context.iconHost, "https://icons.example.net");
}

TEST_F(GoogleEarthExportTest, TheViewerIsAskedForOnlyAfterAnExport) {
  const struct {
    bool viewFile;
    FakeBuild build;
    bool viewRequested;
  } cases[] = {
      {true, FakeBuild::writing(0), true},
      {false, FakeBuild::writing(0), false},
      {true, FakeBuild::cancelling(0), false},
      {true, FakeBuild::failing(Status::internal("The contour picture could not be written.")), false},
  };
  for (const auto& c : cases) {
    request_.options.viewFile = c.viewFile;
    EXPECT_EQ(run(c.build).viewRequested, c.viewRequested) << c.viewFile;
  }
}

TEST_F(GoogleEarthExportTest, ACancelLeavesNoArchiveAndKeepsAnExistingOne) {
  const struct {
    const char* what;
    FakeBuild build;
    bool existingOutput;
  } cases[] = {
      {"cancelled document", FakeBuild::cancelling(2), true},
      {"cancelled document, no older output", FakeBuild::cancelling(2), false},
      {"cancel pressed while building", FakeBuild::cancelPressed(1), true},
      {"cancel pressed, no older output", FakeBuild::cancelPressed(0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(output_);
    if (c.existingOutput) writeFile(output_, "an older export");
    progress_ = {};

    const GoogleEarthExportOutcome outcome = run(c.build);
    EXPECT_EQ(outcome.status.kind, StatusKind::Cancelled);
    EXPECT_EQ(outcome.status.message, "Operation canceled.");
    EXPECT_EQ(contentOf(output_), c.existingOutput ? std::optional<std::string>("an older export") : std::nullopt);
    EXPECT_EQ(namesIn(outputFolder_).size(), c.existingOutput ? 1u : 0u);
    EXPECT_EQ(std::count(progress_.events.begin(), progress_.events.end(), "text Creating KMZ file"), 0);
  }
}

// Cancels once the archive is being made, as a signal that comes then does.
class CancelWhilePacking : public RecordingSink {
 public:
  void showText(std::string_view text) override {
    RecordingSink::showText(text);
    if (text == "Creating KMZ file") cancel = true;
  }
};

TEST_F(GoogleEarthExportTest, ACancelWhileTheArchiveIsMadeLeavesNoArchiveAndKeepsAnExistingOne) {
  for (const bool existingOutput : {true, false}) {
    SCOPED_TRACE(existingOutput ? "older output" : "no older output");
    std::filesystem::remove(output_);
    if (existingOutput) writeFile(output_, "an older export");
    CancelWhilePacking progress;

    const GoogleEarthExportOutcome outcome = run(FakeBuild::writing(2), {}, &progress);
    EXPECT_EQ(outcome.status.kind, StatusKind::Cancelled);
    EXPECT_EQ(contentOf(output_), existingOutput ? std::optional<std::string>("an older export") : std::nullopt);
    EXPECT_EQ(namesIn(outputFolder_).size(), existingOutput ? 1u : 0u);
    EXPECT_EQ(std::count(progress.events.begin(), progress.events.end(), "text Done"), 0);
  }
}

TEST_F(GoogleEarthExportTest, AFailureKeepsTheExistingOutputAndLeavesNothingBesideIt) {
  const std::string missingFolderOutput = root_ / "no such folder/out.kmz";
  const std::string folderAsOutput = outputFolder_ + "/a folder.kmz";
  const struct {
    const char* what;
    FakeBuild build;
    std::string mapImage;  // packed when set
    std::string output;    // empty: the fixture's output, which exists
    StatusKind kind;
    std::string message;
  } cases[] = {
      {"builder fails",
       FakeBuild::failing(Status::internal("The contour picture could not be written.")),
       "",
       "",
       StatusKind::Internal,
       "The contour picture could not be written."},
      {"survey refused",
       FakeBuild::failing(Status::inputRefused(std::string(kNoGeoReferenceMessage))),
       "",
       "",
       StatusKind::InputRefused,
       std::string(kNoGeoReferenceMessage)},
      {"map image missing", FakeBuild::writing(2), root_ / "gone.png", "", StatusKind::OutputFailed,
       "Error writing to output file."},
      {"map image is a folder", FakeBuild::writing(1), root_.path(), "", StatusKind::OutputFailed,
       "Error writing to output file."},
      {"output folder missing", FakeBuild::writing(1), "", missingFolderOutput, StatusKind::OutputFailed,
       "Error writing to output file."},
      {"output is a folder", FakeBuild::writing(1), "", folderAsOutput, StatusKind::OutputFailed,
       "Error writing to output file."},
  };
  std::filesystem::create_directory(folderAsOutput);
  writeFile(output_, "an older export");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> before = namesIn(outputFolder_);
    request_.options.includeImageMap = !c.mapImage.empty();
    survey_.calibration.image = c.mapImage;

    const std::string output = c.output.empty() ? output_ : c.output;
    const GoogleEarthExportOutcome outcome = run(c.build, output);
    EXPECT_EQ(outcome.status.kind, c.kind);
    EXPECT_EQ(outcome.status.message, c.message);
    // An output that failed is named; a refused survey is the caller's to name.
    EXPECT_EQ(outcome.status.subject, c.kind == StatusKind::OutputFailed ? output : std::string());
    EXPECT_EQ(contentOf(output_), "an older export");
    EXPECT_TRUE(std::filesystem::is_directory(folderAsOutput));
    EXPECT_EQ(namesIn(outputFolder_), before);
  }
}

TEST_F(GoogleEarthExportTest, PacksTheIconsTheDocumentRefersToFromTheDataFolder) {
  ASSERT_TRUE(run(FakeBuild::withIcons()).status.ok());
  const auto entries = readZipEntries(output_);
  ASSERT_TRUE(entries.has_value());
  std::vector<std::string> names;
  for (const auto& entry : *entries) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"CorvantaReport.kml", "ge/dpicon.png", "ge/GE-AP.png",
                                             "ge/GE-AP-HiLite.png", "ge/corvanta.png"}));
  for (std::size_t i = 1; i < entries->size(); ++i) {
    EXPECT_EQ(std::optional<std::string>((*entries)[i].content),
              contentOf(std::string(CORVANTA_DATA_DIR) + "/" + (*entries)[i].name))
        << (*entries)[i].name;
    EXPECT_TRUE((*entries)[i].deflated);
  }
}

TEST_F(GoogleEarthExportTest, AMissingIconIsNamedAndNothingIsWritten) {
  const std::string partial = root_ / "partial";
  std::filesystem::create_directories(partial + "/ge");
  for (const char* icon : {"ge/dpicon.png", "ge/GE-AP.png", "ge/corvanta.png"}) {
    std::filesystem::copy_file(std::string(CORVANTA_DATA_DIR) + "/" + icon, partial + "/" + icon);
  }
  const std::string folderAsIcon = root_ / "folder as icon";
  std::filesystem::create_directories(folderAsIcon + "/ge/dpicon.png");
  std::filesystem::create_directory(root_ / "empty");
  const struct {
    const char* what;
    std::string dataDirectory;
    std::string missing;
  } cases[] = {
      {"no data folder", root_ / "no such folder", root_ / "no such folder/ge/dpicon.png"},
      {"a data folder without the icons", root_ / "empty", root_ / "empty/ge/dpicon.png"},
      {"one icon missing", partial, partial + "/ge/GE-AP-HiLite.png"},
      {"an icon that is a folder", folderAsIcon, folderAsIcon + "/ge/dpicon.png"},
  };
  writeFile(output_, "an older export");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    request_.dataDirectory = c.dataDirectory;
    progress_.events.clear();
    const GoogleEarthExportOutcome outcome = run(FakeBuild::withIcons());
    EXPECT_EQ(outcome.status.kind, StatusKind::OutputFailed);
    EXPECT_EQ(outcome.status.subject, output_);
    EXPECT_EQ(outcome.status.message, missingIconMessage(c.missing));
    EXPECT_NE(outcome.status.message.find("\"" + c.missing + "\""), std::string::npos) << outcome.status.message;
    EXPECT_EQ(contentOf(output_), "an older export");
    EXPECT_EQ(namesIn(outputFolder_), std::vector<std::string>{"site survey.kmz"});
    EXPECT_EQ(std::count(progress_.events.begin(), progress_.events.end(), "text Creating KMZ file"), 0);
  }
}

// The icons scripts/make-ge-icons draws: PNG pictures of the sizes the
// document's styles are scaled for, transparent around their shape.
TEST(GoogleEarthIcons, TheShippedIconsArePngPicturesOfTheirSizes) {
  const struct {
    std::string_view icon;
    int width;
    int height;
  } cases[] = {
      {kDataPointIcon, 32, 32},
      {kAccessPointIcon, 64, 64},
      {kAccessPointHighlightIcon, 64, 64},
      {kLogoIcon, 200, 44},
  };
  ASSERT_EQ(std::size(cases), kProductIcons.size());
  for (const auto& c : cases) {
    const std::string path = std::string(CORVANTA_DATA_DIR) + "/" + std::string(c.icon);
    SCOPED_TRACE(path);
    const auto bytes = contentOf(path);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_LT(bytes->size(), 8192u);   // a few kilobytes in every archive
    const auto image = decodePng(*bytes);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image.value().width(), c.width);
    EXPECT_EQ(image.value().height(), c.height);
    // A transparent corner and a middle that shows (the logo's background
    // lets a little of the view through).
    EXPECT_EQ(image.value().pixel(0, 0).a, 0);
    EXPECT_GE(image.value().pixel(c.width / 2, c.height / 2).a, 200);
  }
}

TEST_F(GoogleEarthExportTest, TheReplacedOutputKeepsItsPermissions) {
  writeFile(output_, "an older export");
  ASSERT_EQ(::chmod(output_.c_str(), 0640), 0);
  ASSERT_TRUE(run(FakeBuild::writing(0)).status.ok());
  struct stat info {};
  ASSERT_EQ(::stat(output_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_TRUE(readZipEntries(output_).has_value());
}

// The real document builder and the packaging together: every picture, the
// map image and every product icon the document refers to is in the archive
// under exactly the name it refers to, and nothing else is. With an icon
// host the icons are the host's, and none is packed.
TEST_F(GoogleEarthExportTest, TheDocumentRefersToEveryPackedFileByItsEntryName) {
  // A map image named in Windows-1252, as surveys made on Windows name it.
  const std::string mapImage = root_ / "Gr\xFCn plan.png";
  writeFile(mapImage, "map image");
  placeOnTheGlobeWithPoints(mapImage);
  request_.options.includeContourMap = true;
  request_.options.includeImageMap = true;
  request_.options.graphEachAp = true;

  const struct {
    const char* iconHost;
    std::size_t packed;   // entries besides the document
  } cases[] = {
      // Three graph sets (each access point and the SSID group) with a
      // contour picture each, the map, and the four icons.
      {"", 8},
      {"https://icons.example.net", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iconHost);
    request_.options.iconHost = c.iconHost;
    std::filesystem::remove(output_);
    const GoogleEarthExportOutcome outcome = runWith(buildGoogleEarthDocument);
    ASSERT_TRUE(outcome.status.ok()) << outcome.status.message << ' ' << outcome.reason;
    const auto entries = readZipEntries(output_);
    ASSERT_TRUE(entries.has_value());
    ASSERT_FALSE(entries->empty());
    EXPECT_EQ(entries->front().name, "CorvantaReport.kml");
    EXPECT_EQ(outcome.kmlBytes, entries->front().content.size());

    const testing::KmlXml kml(entries->front().content);
    ASSERT_TRUE(kml.parsed());
    // Every reference that is not a web address names a packed file.
    std::vector<std::string> referred;
    std::vector<std::string> addresses;
    for (const std::string& href : kml.texts("//k:Icon/k:href")) {
      if (href.find("://") != std::string::npos) {
        addresses.push_back(href);
      } else if (std::find(referred.begin(), referred.end(), href) == referred.end()) {
        referred.push_back(href);
      }
    }
    std::vector<std::string> packed;
    for (std::size_t i = 1; i < entries->size(); ++i) packed.push_back((*entries)[i].name);
    std::sort(referred.begin(), referred.end());
    std::sort(packed.begin(), packed.end());
    EXPECT_EQ(referred, packed);
    EXPECT_EQ(packed.size(), c.packed);
    EXPECT_EQ(std::count(packed.begin(), packed.end(), "Gr\xC3\xBCn plan.png"), 1);
    const auto icons = std::count_if(packed.begin(), packed.end(),
                                     [](const std::string& name) { return name.rfind("ge/", 0) == 0; });
    EXPECT_EQ(icons, *c.iconHost == '\0' ? 4 : 0);
    // Addresses: Google Earth's own grid-point icon, and the host's icons.
    for (const std::string& address : addresses) {
      const bool own = address.rfind("http://maps.google.com/", 0) == 0;
      const bool host = *c.iconHost != '\0' && address.rfind(std::string(c.iconHost) + "/ge/", 0) == 0;
      EXPECT_TRUE(own || host) << address;
    }
    EXPECT_EQ(namesIn(outputFolder_), std::vector<std::string>{"site survey.kmz"});
  }
}

// The real builder cancelled at its first sign of progress, inside the
// first graph set: nothing is packed and an existing output stays.
TEST_F(GoogleEarthExportTest, ACancelInsideTheDocumentWritesNothing) {
  placeOnTheGlobeWithPoints("");
  request_.options.includeContourMap = true;
  request_.options.graphEachAp = true;
  writeFile(output_, "an older export");
  corvanta::testing::RecordingSink sink;
  sink.cancelPastFraction = 0.0;
  request_.survey = std::make_shared<const Survey>(survey_);
  Job job(sink);
  const GoogleEarthExportOutcome outcome = exportGoogleEarth(output_, buildGoogleEarthDocument, request_, job);
  EXPECT_EQ(outcome.status.kind, StatusKind::Cancelled);
  EXPECT_EQ(outcome.kmlBytes, 0u);
  const int sets = googleEarthProgressSteps(*request_.survey, request_.options) - 2;
  EXPECT_LT(sink.lastFraction(), 1.0 / (sets + 2));  // within the first set
  EXPECT_EQ(std::count(sink.texts.begin(), sink.texts.end(), "Creating KMZ file"), 0);
  EXPECT_EQ(contentOf(output_), "an older export");
  EXPECT_EQ(namesIn(outputFolder_), std::vector<std::string>{"site survey.kmz"});
}

// Passes bytes on to the archive's entry until it has passed `capacity`,
// then fails for good, as a disk that fills up while the document streams.
class FillingUpSink : public ByteSink {
 public:
  FillingUpSink(ByteSink& entry, std::size_t capacity) : entry_(entry), capacity_(capacity) {}
  void write(std::string_view bytes) override {
    if (failed_ || passed_ + bytes.size() > capacity_) {
      failed_ = true;
      return;
    }
    entry_.write(bytes);
    passed_ += bytes.size();
  }
  bool failed() const override { return failed_ || entry_.failed(); }

 private:
  ByteSink& entry_;
  std::size_t capacity_;
  std::size_t passed_ = 0;
  bool failed_ = false;
};

// The real builder writing into an entry that fails partway: the export
// fails as the output failing, and an existing output stays as it was with
// nothing beside it.
TEST_F(GoogleEarthExportTest, ADocumentThatCannotBeWrittenFailsAndKeepsTheExistingOutput) {
  placeOnTheGlobeWithPoints("");
  request_.options.includeContourMap = true;
  request_.options.graphEachAp = true;
  for (const std::size_t capacity : {std::size_t{0}, std::size_t{3000}, std::size_t{60000}}) {
    SCOPED_TRACE(capacity);
    writeFile(output_, "an older export");
    progress_ = {};
    const GoogleEarthDocumentBuilder fillingUp = [capacity](std::shared_ptr<const Survey> survey,
                                                            const GoogleEarthExportOptions& options,
                                                            const KmlExportContext& context, ByteSink& kml,
                                                            Job& job) {
      FillingUpSink sink(kml, capacity);
      return buildGoogleEarthDocument(std::move(survey), options, context, sink, job);
    };
    const GoogleEarthExportOutcome outcome = runWith(fillingUp);
    EXPECT_EQ(outcome.status.kind, StatusKind::OutputFailed);
    EXPECT_EQ(outcome.status.message, "Error writing to output file.");
    EXPECT_EQ(outcome.status.subject, output_);
    EXPECT_EQ(outcome.kmlBytes, 0u);
    EXPECT_EQ(std::count(progress_.events.begin(), progress_.events.end(), "text Creating KMZ file"), 0);
    EXPECT_EQ(contentOf(output_), "an older export");
    EXPECT_EQ(namesIn(outputFolder_), std::vector<std::string>{"site survey.kmz"});
  }
}

// The document streams into the archive and its pictures are made in
// memory: an export with contour pictures puts no file into the temporary
// folder, and only its output beside the output.
TEST_F(GoogleEarthExportTest, TheExportWritesNoFileButItsOutput) {
  placeOnTheGlobeWithPoints("");
  request_.options.includeContourMap = true;
  request_.options.graphEachAp = true;
  const std::string temporary = root_ / "tmp";
  std::filesystem::create_directory(temporary);
  const char* previous = std::getenv("TMPDIR");
  const std::string saved = previous != nullptr ? previous : "";
  ::setenv("TMPDIR", temporary.c_str(), 1);
  const GoogleEarthExportOutcome outcome = runWith(buildGoogleEarthDocument);
  if (previous != nullptr) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  ASSERT_TRUE(outcome.status.ok()) << outcome.status.message << ' ' << outcome.reason;
  EXPECT_EQ(namesIn(temporary), std::vector<std::string>{});
  EXPECT_EQ(namesIn(outputFolder_), std::vector<std::string>{"site survey.kmz"});
  EXPECT_EQ(zipEntryNamesOf(output_).size(), 1u + 3u + 4u);  // the document, three pictures, the icons
}

// The real export with each file operation failing in turn (a full disk):
// every failure is reported as the output failing, and the
// existing output stays byte for byte with nothing beside it.
TEST_F(GoogleEarthExportTest, EachFailingFileOperationKeepsTheExistingOutput) {
  // The points and the icons only: a contour picture would make each of
  // the many runs slow without writing differently.
  placeOnTheGlobeWithPoints("");
  // A full disk only; the package writer's own test fails it with EIO too.
  for (const int error : {ENOSPC}) {
    SCOPED_TRACE(std::strerror(error));
    writeFile(output_, "an older export");
    const auto before = corvanta::testing::folderContent(outputFolder_);
    const int operations = corvanta::testing::runWithEachFileFault(
        error,
        [&] {
          progress_ = {};
          const GoogleEarthExportOutcome outcome = runWith(buildGoogleEarthDocument);
          if (!outcome.status.ok()) {
            EXPECT_EQ(outcome.status.kind, StatusKind::OutputFailed) << outcome.status.message;
            EXPECT_EQ(outcome.status.subject, output_);
          }
          return outcome.status.ok();
        },
        [&](int n) {
          EXPECT_EQ(corvanta::testing::folderContent(outputFolder_), before) << "fault at operation " << n;
        });
    // The temporary file, the archive's writes and close, then the sync,
    // close and rename of the replacement.
    EXPECT_GE(operations, 6);
    EXPECT_NE(contentOf(output_), "an older export");
    EXPECT_EQ(namesIn(outputFolder_), std::vector<std::string>{"site survey.kmz"});
  }
}

}  // namespace
}  // namespace corvanta
