// The HTML of the title page, text, image, details and table items over a
// fixed survey, and the statistics and grid rules behind the details and
// table blocks.
//
// The golden files tests/data/report/html/*.html hold the exact bytes of
// the reports written below. When a change of an item's HTML is intended,
// regenerate them with
//   CORVANTA_UPDATE_GOLDEN=1 ./build/default/tests/report/corvanta_report_tests --gtest_filter='ItemHtmlGolden.*'
// and review the diff line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/byte_stream.h"
#include "imaging/image.h"
#include "imaging/png_codec.h"
#include "report/output/details_item.h"
#include "graphs/graph_production.h"
#include "report/output/html_writer.h"
#include "report/document/report_document.h"
#include "report/output/report_generator.h"
#include "report/document/report_items.h"
#include "report/output/table_item.h"
#include "report_test_support.h"
#include "support/temporary_folder.h"

namespace corvanta {
namespace {

using corvanta::testing::fileText;
using corvanta::testing::TemporaryFolder;

// Ten feet in millimetres. Set as columnSizeMm it gives cells 10 ft wide, so a survey 250 ft wide
// splits into 25 columns.
constexpr std::int32_t kFootMm = 3048;  // 10 ft: positions below are in tenths of the grid

// Turns feet into the millimetres that positions hold, truncating toward zero: 10 ft gives 3048,
// 25.4 ft gives 7741.92 and so 7741, and -0.4 ft gives -121.92 and so -121.
std::int32_t feet(double value) { return static_cast<std::int32_t>(value * 304.8); }

// Builds a located Wi-Fi point whose error counts and round trip come from its channel and rate,
// so points differ in every value. Channel 6 with rate 54 gives rxErrors 0, txErrors 2 and rttMs
// 27; channel 11 with rate 11 gives 2, 3 and 5. Each index in `heard` adds one reading 10 dB below
// the point's own signal, with the same noise, channel and rate.
DataPoint wifiPoint(double xFt, double yFt, std::int16_t signal, std::int16_t noise, std::int16_t channel,
                    std::int16_t rate, std::int32_t associated, std::vector<std::int32_t> heard = {}) {
  DataPoint point;
  point.position = {feet(xFt), feet(yFt)};
  // Only the Wi-Fi flag is set here. addSpectrum ORs the spectrum flag in afterwards, so one point
  // can carry both kinds of data.
  point.flags = kFlagWifi;
  point.signalDbm = signal;
  point.noiseDbm = noise;
  point.channel = channel;
  point.rateMbps = rate;
  point.associatedAp = associated;
  point.rxErrors = static_cast<std::uint16_t>(channel % 3);
  point.txErrors = static_cast<std::uint16_t>(rate % 4);
  point.collisions = 1;
  point.multiCollisions = 0;
  point.rttMs = static_cast<std::int16_t>(rate / 2);
  for (const std::int32_t ap : heard) point.readings.push_back(ApReading{ap, signal - 10, noise, channel, 0, 0, rate});
  return point;
}

// Every bin is set to -100 dBm except the middle one, which holds the peak; with 8 bins the peak
// is at index 4. `bins` must be at least 1. The peak is narrowed to int8_t, so it must lie within
// -128 to 127.
SpectrumSweep sweep(std::size_t bins, int peakDbm) {
  SpectrumSweep result;
  result.amplitudesDbm.assign(bins, -100);
  result.amplitudesDbm[bins / 2] = static_cast<std::int8_t>(peakDbm);
  return result;
}

// Flags the point as carrying spectrum data and gives each band a sweep whose maximum is the given
// peak. Flags set earlier, such as the Wi-Fi flag, are kept.
void addSpectrum(DataPoint& point, int peak24, int peak5) {
  point.flags |= kFlagSpectrum;
  point.sweep24 = ValuePtr<SpectrumSweep>(sweep(kSweepBins24, peak24));
  point.sweep5 = ValuePtr<SpectrumSweep>(sweep(kSweepBins5, peak5));
}

// A small survey of 30 x 20 ft with user texts that need escaping, three
// access points (one with an old key without channel), located and
// unlocated entries, two segments, a repeated position and a point with
// spectrum data only.
Survey fixedSurvey() {
  Survey survey;
  SurveyProperties& p = survey.properties;
  p.name = "Plant <North> & \"Annex\"";
  p.company = "Acme & Sons";
  p.contact = "J. Doe";
  p.surveyor = "Ann <Lee>";
  p.date = "2024/03/09";
  p.time = "07:05";
  p.address = "1 Main St";
  p.building = "B2";
  p.floor = "3";
  p.area = "East wing";
  p.notes = "First line\r\n  indented <note> & more\r\nthird";

  // Keys come either as MAC plus "/Ch" and a channel, or as a bare MAC. splitAccessPointKey below
  // turns the bare form into an empty channel.
  survey.accessPoints = {
      {"00:11:22:33:44:55/Ch6", "Office <5G> & \"guest\"", 3, 1},
      {"00:11:22:33:44:66/Ch11", "Lab", 7, 0},
      {"00:11:22:33:44:77", "Old", -1, -1},
  };
  // In file order, as the report program reads them.
  survey.apLocations.append({1, {feet(10), feet(20)}, "Lobby & <hall>", 0});
  // Entries with kUnsetMarkerNumber and an empty position and name are the unlocated ones. Only
  // markers 1 and 2 carry a place.
  survey.apLocations.append({kUnsetMarkerNumber, {0, 0}, "", 1});
  survey.apLocations.append({kUnsetMarkerNumber, {0, 0}, "", 2});
  // Through feet() this place becomes 7741 by -121 mm, a y just below the lowest surveyed point at
  // 0.
  survey.apLocations.append({2, {feet(25.4), feet(-0.4)}, "Spare", -1});

  // The first two points share channel 6 and hear access points 1 and 2. The next point repeats
  // the position (10, 0) of the second.
  survey.points.push_back(wifiPoint(0, 0, -50, -90, 6, 54, 0, {1}));
  survey.points.push_back(wifiPoint(10, 0, -60, -92, 6, 48, 0, {1, 2}));
  // This point carries both Wi-Fi and spectrum data, on channel 11. It names access point 1 as
  // associated and hears access point 0.
  DataPoint both = wifiPoint(10, 0, -55, -91, 11, 11, 1, {0});
  addSpectrum(both, -40, -70);
  survey.points.push_back(both);
  // The segment end closes the first segment. TableCells below shows that such an entry sits at
  // (0, 0) yet falls into no cell.
  survey.points.push_back(DataPoint::segmentEnd());
  // This point has only the spectrum flag, so it counts as a spectrum point and not a Wi-Fi point,
  // even with signal and noise filled in. At (30, 20) ft it sets the far corner, which gives the
  // 31 x 21 ft area used by the table tests.
  DataPoint spectrumOnly;
  spectrumOnly.position = {feet(30), feet(20)};
  addSpectrum(spectrumOnly, -45, -80);
  spectrumOnly.signalDbm = -45;
  spectrumOnly.noiseDbm = -100;
  survey.points.push_back(spectrumOnly);
  // The last Wi-Fi point hears no other access point. The second segment end follows it.
  survey.points.push_back(wifiPoint(0, 20, -70, -95, 11, 11, 1));
  survey.points.push_back(DataPoint::segmentEnd());
  return survey;
}

// The header needs escaping. The item feeds the page setup and, as TheAdapterShowsTheItemsOptions
// shows, writes no HTML of its own.
PropertiesItem reportProperties() {
  PropertiesItem properties;
  properties.header = "Site <survey> - \"A\"";
  return properties;
}

// Builds the page setup from the properties item and the given units. The tests read 0 as feet and
// 1 as metres, as the "ft" and "m" results of the details tests show.
ReportPageSetup pageSetup(int units = 0) {
  ReportPageSetup program;
  program.units = units;
  return reportPageSetup(reportProperties(), program);
}

// Writes `items` as one report into `outputPath` and returns the HTML;
// `contents` receives what each item returned.
std::string writeReport(const std::vector<const ReportItem*>& items, const Survey& survey, ReportOutputMode mode,
                        const ReportPageSetup& page, const std::string& outputPath = "/reports/report.html",
                        std::vector<bool>* contents = nullptr) {
  // The report is written to memory. The output path still matters: ItemPictures shows that it
  // decides how picture sources are written.
  StringByteSink sink;
  ReportHtmlWriter writer(sink, outputPath, page);
  // In Preview the writer is left unconfigured. Every other mode calls configure with 1 and the
  // mode before the document starts.
  if (mode != ReportOutputMode::Preview) writer.configure(1, mode);
  writer.startDocument();
  for (const ReportItem* item : items) {
    // Each item gets its own shared const Survey, copy-constructed from `survey`.
    ReportItemHtml html(*item, std::make_shared<const Survey>(survey));
    // writeHtml returns whether the item wrote anything. The flags are gathered in item order.
    const bool content = html.writeHtml(writer, mode, "");
    if (contents != nullptr) contents->push_back(content);
  }
  writer.endDocument();
  return sink.take();
}

// The HTML of one item alone, without the document frame, at 96 dpi.
std::string itemHtml(const ReportItem& item, const Survey& survey, ReportOutputMode mode = ReportOutputMode::Html,
                     const ReportPageSetup& page = pageSetup(), bool* content = nullptr) {
  // Unlike writeReport, the writer is never configured, started or ended. The result is only the
  // item's own markup, and it is empty when the item has nothing to show.
  StringByteSink sink;
  ReportHtmlWriter writer(sink, "/reports/report.html", page);
  ReportItemHtml html(item, std::make_shared<const Survey>(survey));
  const bool wrote = html.writeHtml(writer, mode, "");
  if (content != nullptr) *content = wrote;
  return sink.take();
}

// Compares with the file of that name in the report/html test data folder. With
// CORVANTA_UPDATE_GOLDEN set, the file is overwritten first, so that run passes and its diff must
// be checked by hand. Binary mode keeps the CRLF line ends byte for byte.
void expectGolden(const std::string& name, const std::string& text) {
  const std::string path = std::string(CORVANTA_TEST_DATA_DIR) + "/report/html/" + name;
  if (std::getenv("CORVANTA_UPDATE_GOLDEN") != nullptr) std::ofstream(path, std::ios::binary) << text;
  EXPECT_EQ(text, fileText(path)) << "golden " << path;
}

// Counts matches that don't overlap, resuming after the end of each one: "aa" occurs twice in
// "aaaa", and "aaa" only once.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Saves a width x height PNG filled with a default Bgra value. A failed ASSERT here returns only
// from this helper, so the calling test carries on and fails later.
void savePicture(const std::string& path, int width, int height) {
  auto image = Image::create(width, height, Bgra{});
  ASSERT_TRUE(image.ok());
  ASSERT_EQ(savePng(image.value(), path), std::nullopt);
}

// --- Golden reports ---

TEST(ItemHtmlGolden, TextItems) {
  // A title and text with characters that must be escaped, a CRLF and a tab, at font size 0,
  // justify 1 and a width of 50%.
  TextItem plain;
  plain.title = "Notes & <Remarks>";
  plain.text = "Line one < two & three\r\n\tIndented \"quoted\"";
  plain.fontSize = 0;
  plain.justify = 1;
  plain.width = "50";

  // Raw HTML text with no border and a caption under figure number 0. It is copied unescaped, as
  // PlainTextIsEscapedAndHtmlIsCopied shows.
  TextItem html;
  html.isHtml = 1;
  html.text = "<b>bold</b> & <i>x</i>";
  html.noBorder = 1;
  html.fontSize = 4;
  html.justify = 2;
  html.width = "150";
  html.figNumber = 0;
  html.caption = "Raw <html>";

  TextItem afterBreak;
  afterBreak.text = "After a break";
  afterBreak.pageBreak = 1;
  // "abc" is not a number, so by the width test below this block spans 100%.
  afterBreak.width = "abc";
  afterBreak.figNumber = 0;

  // A title with no text still counts as content, as its true flag below shows.
  TextItem large;
  large.title = "Large";
  large.fontSize = 3;
  large.justify = 7;

  // A default text item has nothing to show, so its writeHtml returns false.
  const TextItem empty;
  std::vector<bool> contents;
  const std::string report = writeReport({&plain, &html, &afterBreak, &large, &empty}, fixedSurvey(),
                                         ReportOutputMode::Html, pageSetup(), "/reports/report.html", &contents);
  // One flag per item, in order: only the default item wrote nothing.
  EXPECT_EQ(contents, (std::vector<bool>{true, true, true, true, false}));
  expectGolden("text.html", report);
}

TEST(ItemHtmlGolden, ImageItems) {
  TemporaryFolder folder;
  savePicture(folder / "plan.png", 300, 200);
  // The name holds &, a space and quotes, all of which end up inside a src attribute.
  savePicture(folder / "a&b \"c\".png", 40, 30);

  ImageItem top;
  top.title = "Floor <plan>";
  top.imageFile = folder / "plan.png";

  ImageItem centre;
  centre.imageFile = folder / "a&b \"c\".png";
  centre.imageLocation = 4;
  centre.figNumber = 1;
  centre.caption = "Plan & more";

  ImageItem bottom;
  bottom.title = "Bottom";
  bottom.imageFile = folder / "plan.png";
  bottom.imageLocation = 7;
  bottom.pageBreak = 0;

  // Naming a file that doesn't exist still counts as content, as the fourth true flag shows.
  ImageItem unreadable;
  unreadable.imageFile = folder / "missing.png";
  unreadable.imageLocation = 4;

  // An image item with no file names nothing and reports no content.
  const ImageItem none;
  std::vector<bool> contents;
  const std::string report = writeReport({&top, &centre, &bottom, &unreadable, &none}, fixedSurvey(),
                                         ReportOutputMode::Pdf, pageSetup(), folder / "report.html", &contents);
  EXPECT_EQ(contents, (std::vector<bool>{true, true, true, true, false}));
  expectGolden("image.html", report);
}

// Every position with and without a picture; the first page gets the
// header and footer comments, the others leave room for them.
TEST(ItemHtmlGolden, TitlePages) {
  TemporaryFolder folder;
  savePicture(folder / "logo.png", 120, 90);
  // 18 title pages: positions 0 to 8, first with the logo and then without. Single positions also
  // change the title, turn off the author or date, set a date, or set a 65-character author.
  std::vector<std::unique_ptr<TitlePageItem>> pages;
  for (const bool picture : {true, false}) {
    for (int position = 0; position <= 8; ++position) {
      auto page = std::make_unique<TitlePageItem>();
      page->imageLocation = position;
      if (picture) page->imageFile = folder / "logo.png";
      if (position == 1) page->title = "Own title & <more>";
      if (position == 2) page->includeAuthor = 0;
      if (position == 5) page->date = "March 2024";
      if (position == 7) page->includeDate = 0;
      if (position == 8) page->author = std::string(65, 'w');
      pages.push_back(std::move(page));
    }
  }
  std::vector<const ReportItem*> items;
  for (const auto& page : pages) items.push_back(page.get());
  std::vector<bool> contents;
  const std::string report =
      writeReport(items, fixedSurvey(), ReportOutputMode::Pdf, pageSetup(), folder / "report.html", &contents);
  // All 18 pages count as content, even those without author or date, since the title is still
  // shown.
  EXPECT_EQ(std::count(contents.begin(), contents.end(), true), 18);
  expectGolden("title_page.html", report);
}

TEST(ItemHtmlGolden, DetailsInFeetWithEverything) {
  // A default details item includes every row and is written in feet, in Html mode.
  const DetailsItem details(LocalDateTime{2025, 1, 2, 3, 4});
  expectGolden("details.html", writeReport({&details}, fixedSurvey(), ReportOutputMode::Html, pageSetup(0)));
}

TEST(ItemHtmlGolden, DetailsInMetresWithItemTexts) {
  DetailsItem details(LocalDateTime{2025, 1, 2, 3, 4});
  // Name, contact and floor are left out. The company text comes from the item. The date and time
  // come from the item because dateFromSurveyFile is false. The 120-character notes take 3 rows,
  // as notesRowCount shows below. Output is in metres, in Pdf mode.
  details.name.include = false;
  details.company.text = "Item & Co <Ltd>";
  details.contact.include = false;
  details.floor.include = false;
  details.dateFromSurveyFile = false;
  details.date = "2023/12/31";
  details.time = "23:59";
  details.totalArea = false;
  details.notes.text = std::string(120, 'n');
  details.figNumber = 0;
  details.caption = "Site & details";
  expectGolden("details_metres.html", writeReport({&details}, fixedSurvey(), ReportOutputMode::Pdf, pageSetup(1)));
}

// 31 x 21 ft in cells of 10 ft, two columns to a page: two pages of two
// columns, three rows of cells, several of them empty; every value with
// its deviation.
TEST(ItemHtmlGolden, TableOfEveryValueInPagesOfColumns) {
  // The survey spans 31 x 21 ft. With 10 ft cells that gives 4 columns and 3 rows. At 2 columns
  // per page this makes 2 pages, and 0x3fff gives 16 rows per cell, as RowsPerCell shows.
  TableItem table("Cells <all> & \"more\"");
  table.maxColumns = 2;
  table.columnSizeMm = kFootMm;
  table.values = 0x3fff;
  table.stdDev = 0x3fff;
  table.caption = "Every value";
  expectGolden("table.html", writeReport({&table}, fixedSurvey(), ReportOutputMode::Html, pageSetup(0)));
}

TEST(ItemHtmlGolden, TableInMetresForThePdfConverter) {
  TableItem table;
  table.title.clear();
  // In metres, 2000 mm rows are 2 m high. Four values are shown, and deviations go to three of
  // them, but not to the data point count.
  table.rowSizeMm = 2000;
  table.values = table_values::kDataPoints | table_values::kSignalToNoise | table_values::kNoise |
                 table_values::kSpectrumMaximum;
  table.stdDev = table_values::kSignalToNoise | table_values::kNoise | table_values::kSpectrumMaximum;
  expectGolden("table_pdf.html", writeReport({&table}, fixedSurvey(), ReportOutputMode::Pdf, pageSetup(1)));
}

// --- Text item ---

TEST(TextItemHtml, WidthOutsideOneToHundredIsTheWholePage) {
  // Each width text is paired with the attribute it must produce.
  const struct {
    const char* width;
    const char* written;
  } cases[] = {
      {"0", "width=\"100%\""},  {"150", "width=\"100%\""}, {"abc", "width=\"100%\""},
      {"", "width=\"100%\""},   {"-5", "width=\"100%\""},  {"99999999999999999999", "width=\"100%\""},
      {"1", "width=\"1%\""},    {"100", "width=\"100%\""}, {" 42%", "width=\"42%\""},
  };
  // Values below 1, above 100, negative, empty, non-numeric or too large all give 100%. " 42%"
  // gives 42%, so leading spaces and a trailing % are accepted.
  for (const auto& c : cases) {
    TextItem item;
    item.text = "x";
    item.width = c.width;
    EXPECT_NE(itemHtml(item, Survey{}).find(c.written), std::string::npos) << "Width \"" << c.width << "\"";
  }
}

TEST(TextItemHtml, PlainTextIsEscapedAndHtmlIsCopied) {
  TextItem item;
  item.text = "a < b & c";
  // The plain text is escaped and written on a line indented by two tabs, ending in CRLF. With
  // isHtml set, the same text is copied as it stands.
  EXPECT_NE(itemHtml(item, Survey{}).find("\t\ta &lt; b &amp; c\r\n"), std::string::npos);
  item.isHtml = 1;
  EXPECT_NE(itemHtml(item, Survey{}).find("\t\ta < b & c\r\n"), std::string::npos);
}

// --- Image item ---

TEST(ImageItemHtml, APictureTallerThanThePageStandsAtTheTopOfAWholeTable) {
  TemporaryFolder folder;
  // The picture is three times taller than it is wide.
  savePicture(folder / "tall.png", 10, 30);
  ReportPageSetup page = pageSetup();
  page.paperHeight = 100;  // nothing printable between the margins
  ImageItem item;
  item.title = "Tall";
  item.imageFile = folder / "tall.png";
  // Location 7 asks for the bottom. With no printable height, the item still opens a
  // bottom-aligned cell, closes each row it opens and never writes a negative height.
  item.imageLocation = 7;
  const std::string html = itemHtml(item, Survey{}, ReportOutputMode::Html, page);
  EXPECT_NE(html.find("<tr>\r\n\t<td valign=bottom>\r\n"), std::string::npos) << html;
  EXPECT_EQ(occurrences(html, "<tr>"), occurrences(html, "</tr>"));
  EXPECT_EQ(html.find("height=-"), std::string::npos);
}

// --- Title page ---

TEST(TitlePageHtml, NothingToShowWritesNothing) {
  // In each case the item shows nothing, yields the empty string and reports no content.
  const Survey survey = fixedSurvey();
  TitlePageItem cleared;
  cleared.includeTitle = cleared.includeAuthor = cleared.includeDate = 0;
  // dateOnly keeps includeDate, yet a date alone is not enough for a page.
  TitlePageItem dateOnly;
  dateOnly.includeTitle = dateOnly.includeAuthor = 0;
  Survey unnamed = survey;
  unnamed.properties.name.clear();
  unnamed.properties.surveyor.clear();
  // Default texts fall back to the survey, so emptying the survey's name and surveyor empties the
  // page too.
  const TitlePageItem fromEmptySurvey;

  const struct {
    const char* what;
    const TitlePageItem& item;
    const Survey& survey;
  } cases[] = {{"include boxes cleared", cleared, survey},
               {"date only", dateOnly, survey},
               {"survey without name and surveyor", fromEmptySurvey, unnamed}};
  for (const auto& c : cases) {
    bool content = true;
    EXPECT_EQ(itemHtml(c.item, c.survey, ReportOutputMode::Html, pageSetup(), &content), "") << c.what;
    EXPECT_FALSE(content) << c.what;
  }
  std::vector<bool> contents;
  // Written inside a full document, the item still reports no content.
  writeReport({&cleared}, survey, ReportOutputMode::Html, pageSetup(), "/reports/report.html", &contents);
  EXPECT_EQ(contents, std::vector<bool>{false});
}

TEST(TitlePageHtml, EmptyTextsTakeTheSurveysValues) {
  // A default title page takes the name and surveyor from the survey, both escaped. It turns
  // 2024/03/09 at 07:05 into the long date form shown, with seconds added.
  const std::string html = itemHtml(TitlePageItem{}, fixedSurvey());
  EXPECT_NE(html.find(">Plant &lt;North&gt; &amp; \"Annex\"</font>"), std::string::npos) << html;
  EXPECT_NE(html.find(">Ann &lt;Lee&gt;</font>"), std::string::npos);
  EXPECT_NE(html.find(">Saturday, March 9, 2024, 7:05:00</font>"), std::string::npos);
}

// --- Pictures of title pages and image items ---

// A report names its pictures as it names its survey: relative to its own
// file, whatever the working folder. Opened from its file and written into
// another folder, the title page and the image items show their pictures
// at their real size, with sources relative to the output; an absolute
// name stays; a picture that cannot be read is told and shown 0 x 0, and
// its item is still written.
TEST(ItemPictures, AreFoundBesideTheReportFile) {
  // Three separate folders: the report's own, the output's, and one for a picture named by
  // absolute path.
  TemporaryFolder reportFolder;
  TemporaryFolder outputFolder;
  TemporaryFolder elsewhere;
  savePicture(reportFolder / "logo.png", 120, 90);
  std::filesystem::create_directory(reportFolder / "pictures");
  savePicture(reportFolder / "pictures/photo.png", 40, 30);
  savePicture(elsewhere / "absolute.png", 16, 12);
  // The test means something only if the working folder differs from the report folder. Otherwise
  // names resolved against the working folder would pass too.
  ASSERT_NE(std::filesystem::current_path(), std::filesystem::path(reportFolder.path()));
  // The expected sources assume the temporary folders are siblings, so the way from the output
  // folder to the report folder is "../" plus its name.
  const std::string fromOutput = "../" + std::filesystem::path(reportFolder.path()).filename().string() + "/";

  const struct {
    ReportItemKind kind;
    std::string imageFile;  // as the report file names it
    std::string source;     // as the report refers to it
    PixelSize size;
  } cases[] = {
      {ReportItemKind::TitlePage, "logo.png", fromOutput + "logo.png", {120, 90}},
      {ReportItemKind::Image, "pictures/photo.png", fromOutput + "pictures/photo.png", {40, 30}},
      {ReportItemKind::Image, elsewhere / "absolute.png",
       "../" + std::filesystem::path(elsewhere.path()).filename().string() + "/absolute.png", {16, 12}},
      {ReportItemKind::Image, "missing.png", fromOutput + "missing.png", {0, 0}},
  };
  {
    CReportDoc document;
    for (const auto& c : cases) {
      // appendNew gives the new row. The dynamic_cast calls pick whichever of the two item kinds
      // was created, and set its picture name as the report file names it.
      const std::size_t row = document.appendNew(c.kind).value();
      if (auto* page = dynamic_cast<TitlePageItem*>(&document.item(row))) page->imageFile = c.imageFile;
      if (auto* image = dynamic_cast<ImageItem*>(&document.item(row))) image->imageFile = c.imageFile;
    }
    // The document is saved and dropped in its own block, so the one opened below learns its path
    // from the file alone.
    ASSERT_EQ(document.save(reportFolder / "report.cvr"), std::nullopt);
  }
  auto opened = CReportDoc::open(reportFolder / "report.cvr");
  ASSERT_TRUE(opened.ok());
  const CReportDoc& document = opened.value();

  std::vector<std::string> messages;
  GraphSettings graphs;
  // reportPath is where relative picture names are looked for. showMessage collects messages here
  // instead of showing them.
  graphs.reportPath = document.path();
  graphs.showMessage = [&](const std::string& message) { messages.push_back(message); };
  // graphs is declared before rows, so it outlives the rows that hold its address.
  std::vector<ReportItemHtml> rows;
  for (std::size_t row = 0; row < document.rowCount(); ++row) {
    rows.emplace_back(document.item(row), document.surveySnapshot(), &graphs);
  }
  std::vector<ReportHtmlItem*> items;
  // The generator gets pointers into rows, so rows must not grow from here on.
  for (ReportItemHtml& row : rows) items.push_back(&row);

  ReportRequest request;
  request.format = ReportFormat::Html;
  request.outputPath = outputFolder / "report.html";
  request.temporaryDirectory = outputFolder.path();
  corvanta::testing::RecordingSink progress;
  // Each picture must be referenced exactly once, at its real pixel size. The missing one is given
  // 0 x 0.
  const ReportOutcome outcome = corvanta::testing::generateWith(items, request, progress);
  ASSERT_EQ(outcome.status.kind, StatusKind::Ok) << outcome.status.message;
  const std::string html = fileText(outcome.outputPath);
  for (const auto& c : cases) {
    const std::string image = "<img src=\"" + c.source + "\" width=" + std::to_string(c.size.width) +
                              " height=" + std::to_string(c.size.height) + ">";
    EXPECT_EQ(occurrences(html, image), 1u) << c.imageFile << " as " << image << " in\n" << html;
  }
  // Only one message is raised, for the missing picture, and it names the file as resolved beside
  // the report.
  EXPECT_EQ(messages, std::vector<std::string>{"The picture \"" + reportFolder / "missing.png" +
                                               "\" of the image item could not be read; it is shown 0 x 0."});

  // The converter's temporary HTML is elsewhere: it gets the picture by
  // its absolute path.
  StringByteSink sink;
  // The temporary file lies in another folder, so the source must be the absolute path under the
  // report folder rather than a relative one.
  ReportHtmlWriter writer(sink, elsewhere / "CVtmp0.html", pageSetup());
  writer.configure(1, ReportOutputMode::Pdf);
  EXPECT_TRUE(rows[1].writeHtml(writer, ReportOutputMode::Pdf, ""));
  EXPECT_NE(sink.text().find("<img src=\"" + reportFolder / "logo.png" + "\" width=120 height=90>"),
            std::string::npos)
      << sink.text();
}

// --- Details item ---

TEST(DetailsTexts, SecurityAndModeNames) {
  // Code -1 gives N/A for both names, and 0 is the only code named Ad hoc. Other unlisted codes
  // differ: 99 gives Unknown security, while 7 and -2 give Clear. All of them give Infra.
  const struct {
    std::int32_t code;
    const char* security;
    const char* mode;
  } cases[] = {{0, "Clear", "Ad hoc"}, {1, "WEP", "Infra"},    {2, "WPA", "Infra"},     {3, "WPA2", "Infra"},
               {99, "Unknown", "Infra"}, {7, "Clear", "Infra"}, {-1, "N/A", "N/A"}, {-2, "Clear", "Infra"}};
  for (const auto& c : cases) {
    EXPECT_EQ(securityName(c.code), c.security) << c.code;
    EXPECT_EQ(networkModeName(c.code), c.mode) << c.code;
  }
}

// The channel is whatever follows "/Ch", even "?". With no "/Ch", as in a bare MAC or one ending
// in "/C", the channel is empty.
TEST(DetailsTexts, AccessPointKeySplitsIntoMacAndChannel) {
  const struct {
    const char* key;
    AccessPointKeyParts parts;
  } cases[] = {
      {"00:11:22:33:44:55/Ch6", {"00:11:22:33:44:55", "6"}},
      {"00:11:22:33:44:55/Ch149", {"00:11:22:33:44:55", "149"}},
      {"00:11:22:33:44:55/Ch?", {"00:11:22:33:44:55", "?"}},
      {"00:11:22:33:44:55", {"00:11:22:33:44:55", ""}},
      {"00:11:22:33:44:55/C", {"00:11:22:33:44:55", ""}},
      {"", {"", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitAccessPointKey(c.key), c.parts) << c.key;
}

// A row ends at each line break or after 50 characters, and there are at most 8 rows. Empty notes
// take 1 row, 120 characters take 3 (50, 50 and 20), and ten short lines or 1000 characters take
// 8.
TEST(DetailsTexts, NotesRowsEndAtLineBreaksOrAfterFiftyCharacters) {
  const struct {
    std::string notes;
    int rows;
  } cases[] = {
      {"", 1},
      {"short", 1},
      {std::string(50, 'a'), 1},
      {std::string(51, 'a'), 2},
      {std::string(120, 'a'), 3},
      {"one\r\ntwo\r\nthree", 3},
      {std::string(50, 'a') + "\r\nb", 2},
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10", 8},
      {std::string(1000, 'a'), 8},
  };
  for (const auto& c : cases) EXPECT_EQ(notesRowCount(c.notes), c.rows) << c.notes;
}

// A valid date and time give weekday, month, day, year and H:MM:SS with the hour unpadded. A date
// with no such day or an hour of 25 is shown as typed, with date and time joined by a space. An
// empty time leaves the date alone.
TEST(DetailsTexts, LongDateAndTime) {
  const struct {
    const char* date;
    const char* time;
    const char* shown;
  } cases[] = {
      {"2024/03/09", "07:05", "Saturday, March 9, 2024, 7:05:00"},
      {"2000/02/29", "23:59", "Tuesday, February 29, 2000, 23:59:00"},
      {"1999/12/31", "00:00", "Friday, December 31, 1999, 0:00:00"},
      {"2023/02/29", "07:05", "2023/02/29 07:05"},  // no such day: shown as typed
      {"2024/03/09", "25:00", "2024/03/09 25:00"},
      {"yesterday", "", "yesterday"},
      {"", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(longDateTimeText(c.date, c.time), c.shown) << c.date << " " << c.time;
}

// The row of `label` in a details block: its value cell's text.
std::string detailsValue(const std::string& html, const std::string& label) {
  // Finds the bold label and then the next value cell, which opens with three tabs and is indented
  // by four. It returns that cell's text up to the line end. A missing label returns a readable
  // marker, so the failing row shows in the EXPECT message.
  const std::size_t at = html.find("<b>" + label + "</b>");
  if (at == std::string::npos) return "(no row " + label + ")";
  const std::string open = "\t\t\t<td>\r\n\t\t\t\t";
  const std::size_t value = html.find(open, at) + open.size();
  return html.substr(value, html.find("\r\n", value) - value);
}

TEST(DetailsHtml, StatisticsInTheWritersUnit) {
  Survey rectangle;
  // The four corners span 10 x 20 ft. The inner point at (4, 7) leaves the area at 200 sq ft.
  for (const auto& [x, y] : {std::pair{0, 0}, {10, 0}, {10, 20}, {0, 20}, {4, 7}}) {
    rectangle.points.push_back(wifiPoint(x, y, -50, -90, 1, 1, -1));
  }
  Survey trail;
  // Positions here are raw millimetres, and (-1, -1) stands for a segment end in this list.
  for (const auto& [x, y] : {std::pair{0, 0}, {3000, 0}, {-1, -1}, {0, 4000}, {0, 0}}) {
    if (x < 0) {
      trail.points.push_back(DataPoint::segmentEnd());
      continue;
    }
    DataPoint point = wifiPoint(0, 0, -50, -90, 1, 1, -1);
    point.position = {x, y};
    trail.points.push_back(point);
  }
  // Copies the first point to index 1. It adds a survey point but no stride.
  trail.points.insert(trail.points.begin() + 1, trail.points.front());  // same place: no stride

  DetailsItem item;
  const std::string area = itemHtml(item, rectangle, ReportOutputMode::Html, pageSetup(0));
  EXPECT_EQ(detailsValue(area, "Total&nbsp;Area:"), "200 sq ft");
  const std::string length = itemHtml(item, trail, ReportOutputMode::Html, pageSetup(0));
  // The strides are 3000 mm from (0, 0) to (3000, 0), then, after the segment end, 4000 mm from
  // (0, 4000) back to (0, 0). The 7000 mm total is 22.97 ft, shown as 23. The average is 3500 mm,
  // about 11.48 ft, shown as 11.5. Five points over two strides give 2.5, and in metres the length
  // shows as 7.
  EXPECT_EQ(detailsValue(length, "Survey&nbsp;Trail&nbsp;Length:"), "23 ft");
  EXPECT_EQ(detailsValue(length, "Number&nbsp;of&nbsp;Strides:"), "2");
  EXPECT_EQ(detailsValue(length, "Ave.&nbsp;Stride&nbsp;Length:"), "11.5 ft");
  EXPECT_EQ(detailsValue(length, "Number&nbsp;of&nbsp;Survey&nbsp;Points:"), "5");
  EXPECT_EQ(detailsValue(length, "Ave.&nbsp;Points&nbsp;per&nbsp;Stride:"), "2.5");
  const std::string metres = itemHtml(item, trail, ReportOutputMode::Html, pageSetup(1));
  EXPECT_EQ(detailsValue(metres, "Survey&nbsp;Trail&nbsp;Length:"), "7 m");

  // Without strides the averages are 0.0; without the trail length its
  // average is left out.
  item.surveyTrailLength = false;
  const std::string empty = itemHtml(item, Survey{}, ReportOutputMode::Html, pageSetup(0));
  EXPECT_EQ(detailsValue(empty, "Ave.&nbsp;Points&nbsp;per&nbsp;Stride:"), "0.0");
  EXPECT_EQ(empty.find("Stride&nbsp;Length"), std::string::npos);
}

TEST(DetailsHtml, AnItemThatIncludesNothingWritesNothing) {
  DetailsItem item;
  // Every one of the nine texts is excluded here.
  for (IncludedText* text : {&item.name, &item.company, &item.contact, &item.surveyor, &item.address, &item.building,
                             &item.floor, &item.area, &item.notes}) {
    text->include = false;
  }
  // All five switches are off too, so nothing is left to show.
  item.includeDateTime = item.totalArea = item.numPoints = item.surveyTrailLength = item.apInfo = false;
  bool content = true;
  EXPECT_EQ(itemHtml(item, fixedSurvey(), ReportOutputMode::Html, pageSetup(), &content), "");
  EXPECT_FALSE(content);

  // Any one of them is enough for a block.
  item.apInfo = true;
  // Access point info alone gives a block, even for an empty survey, which shows "None Found".
  EXPECT_NE(itemHtml(item, Survey{}, ReportOutputMode::Html, pageSetup(), &content).find("None Found"),
            std::string::npos);
  EXPECT_TRUE(content);
}

// --- Table item ---

TEST(TableGrid, RowsPerCell) {
  const struct {
    std::int32_t values;
    int rows;
  } cases[] = {{0, 0},      {0x001, 1},  {0x0ff, 8},  {0x800, 1}, {0x3000, 4}, {0x1000, 2},
               {0x3fff, 16}, {0x4000, 0}, {0x7fff, 16}, {-1, 16}};
  // From these cases, bits 0x1000 and 0x2000 take two rows each and each lower bit one row, so
  // 0x3fff gives 12 + 4 = 16. Bits from 0x4000 up add nothing, which is why 0x7fff and -1 also
  // give 16.
  for (const auto& c : cases) EXPECT_EQ(tableRowsPerCell(c.values), c.rows) << std::hex << c.values;
}

// Edges are inclusive, so a width of 95 becomes x from 0 to 94.
GraphedArea areaOf(std::int64_t width, std::int64_t height) {
  return GraphedArea{0, static_cast<std::int32_t>(width - 1), 0, static_cast<std::int32_t>(height - 1)};
}

// Cases with no usable column size fit the width into MaxCols columns. For example, 95 units in 10
// columns gives 10-unit cells, and rows take the same height: 40 / 10 = 4. With 10 ft columns, 250
// by 30 gives 25 columns and 3 rows. A 610 mm row size gives 2 ft rows, so 30 / 2 = 15 rows. In
// metres, 2000 mm cells over 9 by 4 give 5 columns and 2 rows.
TEST(TableGrid, ColumnsRowsAndPages) {
  const struct {
    const char* what;
    std::int32_t maxColumns, columnSizeMm, rowSizeMm;
    std::int64_t width, height;
    DisplayUnit unit;
    std::int64_t columnWidth, rowHeight, columns, rows, perPage;
  } cases[] = {
      {"fit into MaxCols", 10, 0, 0, 95, 40, DisplayUnit::Feet, 10, 10, 10, 4, 10},
      {"given column size", 10, kFootMm, 0, 250, 30, DisplayUnit::Feet, 10, 10, 25, 3, 10},
      {"given row size", 10, kFootMm, 610, 250, 30, DisplayUnit::Feet, 10, 2, 25, 15, 10},
      {"fewer columns than a page", 10, kFootMm, 0, 35, 10, DisplayUnit::Feet, 10, 10, 4, 1, 4},
      {"MaxCols 0 counts as 10", 0, 0, 0, 100, 10, DisplayUnit::Feet, 10, 10, 10, 1, 10},
      {"MaxCols 101 counts as 10", 101, 0, 0, 100, 10, DisplayUnit::Feet, 10, 10, 10, 1, 10},
      {"a column size above 999 units fits", 5, 1000 * 1000, 0, 100, 20, DisplayUnit::Metres, 20, 20, 5, 1, 5},
      {"a negative column size fits", 5, -3048, 0, 100, 20, DisplayUnit::Feet, 20, 20, 5, 1, 5},
      {"one unit wide", 10, 0, 0, 1, 1, DisplayUnit::Feet, 1, 1, 1, 1, 1},
      {"metres", 10, 2000, 0, 9, 4, DisplayUnit::Metres, 2, 2, 5, 2, 5},
  };
  for (const auto& c : cases) {
    TableItem item;
    item.maxColumns = c.maxColumns;
    item.columnSizeMm = c.columnSizeMm;
    item.rowSizeMm = c.rowSizeMm;
    // Pages never hold more columns than the table has: 4 columns give 4 per page.
    const TableGrid grid = computeTableGrid(item, areaOf(c.width, c.height), c.unit);
    EXPECT_EQ(grid.columnWidth, c.columnWidth) << c.what;
    EXPECT_EQ(grid.rowHeight, c.rowHeight) << c.what;
    EXPECT_EQ(grid.columns, c.columns) << c.what;
    EXPECT_EQ(grid.rows, c.rows) << c.what;
    EXPECT_EQ(grid.columnsPerPage, c.perPage) << c.what;
  }
}

// Cells grow one unit at a time until they take at most 50000 table rows:
// the result fits, and one unit less would not.
TEST(TableGrid, CellsGrowUntilTheTableIsSmallEnough) {
  const struct {
    std::int64_t width, height;
    std::int32_t columnSizeMm, values;
  } cases[] = {
      {300, 300, 305, 0x001},         // 300 x 300 cells of 1 ft
      {300, 300, 305, 0x3fff},        // 16 rows per cell
      {1000, 20000000, 0, 0x001},     // tall: MaxCols columns, the rows grow
      {2000000, 3000000, 305, 0x0ff}, // far-flung points
  };
  for (const auto& c : cases) {
    TableItem item;
    item.columnSizeMm = c.columnSizeMm;
    item.values = c.values;
    const TableGrid grid = computeTableGrid(item, areaOf(c.width, c.height), DisplayUnit::Feet);
    const std::int64_t k = tableRowsPerCell(c.values);
    EXPECT_LE(grid.columns * grid.rows * k, kMaxTableCellRows) << c.width << " x " << c.height;
    // The same counts with cells one unit narrower, using ceiling division: (w + cw - 2) / (cw -
    // 1) equals ceil(w / (cw - 1)). These must exceed the limit, which shows the grid stopped
    // growing at its first fitting size.
    const std::int64_t smallerColumns = (c.width + grid.columnWidth - 2) / (grid.columnWidth - 1);
    const std::int64_t smallerRows = (c.height + grid.rowHeight - 2) / (grid.rowHeight - 1);
    EXPECT_GT(smallerColumns * smallerRows * k, kMaxTableCellRows) << c.width << " x " << c.height;
    EXPECT_LE(grid.columnsPerPage, grid.columns);
  }
  // 300 x 300 cells of one foot with one row each grow to 2 ft: 150 x 150.
  TableItem item;
  item.columnSizeMm = 305;
  // 300 x 300 one-foot cells make 90000 rows, which is over the limit. Cells of 2 ft give 150 x
  // 150 = 22500 rows, which fits.
  const TableGrid grid = computeTableGrid(item, areaOf(300, 300), DisplayUnit::Feet);
  EXPECT_EQ(grid.columnWidth, 2);
  EXPECT_EQ(grid.columns * grid.rows, 150 * 150);
}

// The header cells of each page of a table: the left edges of its columns.
std::vector<int> columnsPerPage(const std::string& html) {
  // Each table's header row is scanned up to its first row end. Right-aligned bold cells are
  // counted there, giving one entry per page.
  std::vector<int> pages;
  std::size_t at = 0;
  while ((at = html.find("<table border=1 align=center", at)) != std::string::npos) {
    const std::size_t end = html.find("\r\n</tr>\r\n", at);
    pages.push_back(static_cast<int>(occurrences(html.substr(at, end - at), "\t<td align=right>\r\n\t\t<b>")));
    at = end;
  }
  return pages;
}

TEST(TableHtml, ColumnsComeInPagesOfMaxCols) {
  Survey survey;
  survey.points.push_back(wifiPoint(0, 0, -50, -90, 1, 1, -1));
  // With 10 ft columns, 250 ft makes 25 columns, in pages of 10, 10 and 5. With no column size, 10
  // columns fit on one page. MaxCols 4 leaves 4.
  survey.points.push_back(wifiPoint(249, 5, -50, -90, 1, 1, -1));  // 250 ft wide
  TableItem item;
  item.columnSizeMm = kFootMm;
  EXPECT_EQ(columnsPerPage(itemHtml(item, survey)), (std::vector<int>{10, 10, 5}));
  item.columnSizeMm = 0;
  EXPECT_EQ(columnsPerPage(itemHtml(item, survey)), (std::vector<int>{10}));
  item.maxColumns = 4;
  EXPECT_EQ(columnsPerPage(itemHtml(item, survey)), (std::vector<int>{4}));
}

TEST(TableHtml, NoKnownValueWritesNothing) {
  // These three values show no known value, so they give zero rows per cell, no markup and no
  // content.
  for (const std::int32_t values : {0, 0x4000, 0x10000}) {
    TableItem item;
    item.values = values;
    bool content = true;
    EXPECT_EQ(itemHtml(item, fixedSurvey(), ReportOutputMode::Html, pageSetup(), &content), "") << values;
    EXPECT_FALSE(content);
  }
}

TEST(TableHtml, SpectrumValuesAloneLeaveOutTheDataPoints) {
  TableItem item;
  // The two spectrum bits alone give 4 rows per cell with no Data Points row. Each "Spectrum Max
  // (2.4GHz)" label matches one label cell spanning those 4 rows.
  item.values = 0x3000;
  const std::string html = itemHtml(item, fixedSurvey());
  EXPECT_EQ(html.find("Data Points"), std::string::npos);
  EXPECT_NE(html.find("rowspan=4 "), std::string::npos);
  EXPECT_EQ(occurrences(html, "Spectrum Max (2.4GHz)"), occurrences(html, "rowspan=4 "));
}

// The cell's "Data Points" value for a table of `values` over one cell
// holding one Wi-Fi point, one spectrum point and one point with both.
std::string dataPointsCount(std::int32_t values) {
  Survey survey;
  survey.points.push_back(wifiPoint(0, 0, -50, -90, 1, 1, -1));
  DataPoint spectrum;
  addSpectrum(spectrum, -40, -60);
  survey.points.push_back(spectrum);
  DataPoint both = wifiPoint(0, 0, -52, -90, 1, 1, -1);
  addSpectrum(both, -42, -62);
  survey.points.push_back(both);
  TableItem item;
  item.values = values;
  // Looks for the Data Points label cell and returns the text of the value cell that follows, or
  // "(none)" when there is none.
  const std::string html = itemHtml(item, survey);
  const std::string label = "Data Points</font>\r\n\t</td>\r\n\t<td align=right>\r\n\t\t";
  const std::size_t at = html.find(label);
  if (at == std::string::npos) return "(none)";
  return html.substr(at + label.size(), html.find("\r\n", at + label.size()) - at - label.size());
}

TEST(TableHtml, DataPointsCountTheKindsShown) {
  EXPECT_EQ(dataPointsCount(0x800 | 0x001), "2");   // Wi-Fi points
  EXPECT_EQ(dataPointsCount(0x800 | 0x1000), "2");  // spectrum points
  EXPECT_EQ(dataPointsCount(0x800 | 0x1001), "4");  // both, a point with both counted in each
  EXPECT_EQ(dataPointsCount(0x800), "4");           // the counts alone: every kind
}

TEST(TableHtml, OnePointCellsHaveZeroDeviations) {
  Survey survey;
  survey.points.push_back(wifiPoint(0, 0, -50, -90, 6, 54, 2));
  TableItem item;
  // A single point has no spread, so both deviations are 0.00. The signal's σ and the noise's σ
  // are written with different markup.
  item.values = item.stdDev = table_values::kSignal | table_values::kNoise;
  const std::string html = itemHtml(item, survey);
  EXPECT_NE(html.find("\t\t-50.0\r\n\t\t<br><font size=\"-1\">&#963;=0.00</font>\r\n\t</td>\r\n"), std::string::npos)
      << html;
  EXPECT_NE(html.find("\t\t-90.0\r\n\t\t<br><font size=\"-1\"><font face=\"symbol\">&#963;</font>=0.00</font>"),
            std::string::npos);
}

TEST(TableCells, PointsFallIntoTheirCellsCountingRowsFromTheTop) {
  Survey survey;
  survey.points.push_back(wifiPoint(0, 20, -40, -90, 1, 1, 0));   // top left
  survey.points.push_back(wifiPoint(19, 0, -60, -90, 6, 2, 1));   // bottom right
  survey.points.push_back(wifiPoint(19, 1, -70, -90, 11, 5, 1));  // bottom right
  survey.points.push_back(DataPoint::segmentEnd());                // at (0, 0): no cell
  TableItem item;
  item.columnSizeMm = kFootMm;
  // The area 0..19 by 0..20 ft in 10 ft cells gives 2 columns and 3 rows. Cells are indexed as row
  // * columns + column.
  const TableGrid grid = computeTableGrid(item, areaOf(20, 21), DisplayUnit::Feet);
  ASSERT_EQ(grid.columns, 2);
  ASSERT_EQ(grid.rows, 3);
  const std::vector<CellStatistics> cells = accumulateTableCells(grid, survey, DisplayUnit::Feet);
  ASSERT_EQ(cells.size(), 6u);
  // Row 0 (y 20 down to 10): the top left point; row 2 (0 down to -10): y 0.
  EXPECT_EQ(cells[0].wifiCount(), 1u);
  EXPECT_EQ(cells[2 * 2 + 1].wifiCount(), 1u);
  EXPECT_EQ(cells[1 * 2 + 1].wifiCount(), 1u);  // y 1 lies in row 1 (10 down to 0)
  EXPECT_EQ(cells[2 * 2 + 0].wifiCount(), 0u);
  EXPECT_DOUBLE_EQ(cells[0].mean(CellWifiValue::SignalDbm), -40.0);
}

// --- User text through every item ---

TEST(ItemHtml, UserTextNeverBecomesMarkup) {
  // Every item kind gets the same text, with markup characters, both quote kinds and an ampersand.
  TemporaryFolder folder;
  savePicture(folder / "p.png", 4, 4);
  Survey survey = fixedSurvey();
  const std::string hostile = "<script>x</script>&\"'";
  // The fields are given in the same order as in fixedSurvey. Only date and time are left well
  // formed.
  survey.properties = SurveyProperties{hostile, hostile, hostile, hostile, "2024/01/01", "10:00",
                                       hostile, hostile, hostile, hostile, hostile};
  survey.accessPoints[0].ssid = hostile;
  // The first location, marker 1, gets the hostile name as well.
  survey.apLocations.markers()[0].name = hostile;

  TitlePageItem title;
  title.imageFile = folder / "p.png";
  TextItem text;
  text.title = hostile;
  text.text = hostile;
  text.caption = hostile;
  text.figNumber = 0;
  ImageItem image;
  image.title = hostile;
  image.caption = hostile;
  image.imageFile = folder / "p.png";
  DetailsItem details;
  TableItem table(hostile);
  table.caption = hostile;

  // Each item, including the title page and details fed from the survey, must write the text
  // escaped and never as a tag.
  for (const ReportItem* item : std::initializer_list<const ReportItem*>{&title, &text, &image, &details, &table}) {
    const std::string html = itemHtml(*item, survey, ReportOutputMode::Html, pageSetup());
    EXPECT_EQ(html.find("<script>"), std::string::npos) << item->typeName() << "\n" << html;
    EXPECT_NE(html.find("&lt;script&gt;x&lt;/script&gt;&amp;"), std::string::npos) << item->typeName();
  }
}

TEST(ItemHtml, TheAdapterShowsTheItemsOptions) {
  const Survey survey;
  TableItem table;
  table.figNumber = 0;
  table.pageBreak = 1;
  table.orientation = 2;
  table.caption = "c";
  table.checked = false;
  const auto snapshot = std::make_shared<const Survey>(survey);
  // The adapter reports the item's own options through kind, checked and layout.
  const ReportItemHtml html(table, snapshot);
  EXPECT_EQ(html.kind(), 5);
  EXPECT_FALSE(html.checked());
  const ReportItemLayout layout = html.layout();
  EXPECT_EQ(layout.figNumber, 0);
  EXPECT_EQ(layout.pageBreak, 1);
  EXPECT_EQ(layout.orientation, 2);
  EXPECT_EQ(layout.caption, "c");

  PropertiesItem properties;
  ReportItemHtml propertiesHtml(properties, snapshot);
  StringByteSink sink;
  ReportHtmlWriter writer(sink, "/r/out.html", pageSetup());
  // A properties item writes nothing through the adapter and reports no content.
  EXPECT_FALSE(propertiesHtml.writeHtml(writer, ReportOutputMode::Html, ""));
  EXPECT_EQ(sink.text(), "");
}

// The items of a report through the Generate Report run: the properties
// item and the items that show nothing leave the report without content;
// one item that shows something makes it.
TEST(ItemHtml, ReportsOfItemsThroughTheGenerator) {
  TemporaryFolder folder;
  const Survey survey = fixedSurvey();
  const PropertiesItem properties = reportProperties();
  TitlePageItem emptyTitle;
  emptyTitle.includeTitle = emptyTitle.includeAuthor = emptyTitle.includeDate = 0;
  const TextItem emptyText;
  DetailsItem details;

  ReportRequest request;
  request.format = ReportFormat::Html;
  request.page = pageSetup();
  request.temporaryDirectory = folder.path();
  corvanta::testing::RecordingSink progress;

  const auto snapshot = std::make_shared<const Survey>(survey);
  // The properties item and two items that show nothing make up the first run.
  std::vector<ReportItemHtml> rows = {{properties, snapshot}, {emptyTitle, snapshot}, {emptyText, snapshot}};
  const auto generate = [&](const std::string& name) {
    std::vector<ReportHtmlItem*> items;
    // Pointers are taken again on each call, because the emplace_back below can move the rows.
    for (ReportItemHtml& row : rows) items.push_back(&row);
    request.outputPath = folder / name;
    return corvanta::testing::generateWith(items, request, progress);
  };
  const ReportOutcome nothing = generate("nothing.html");
  // With no content, the run fails with OutputFailed and a message saying the report holds no
  // useful data.
  EXPECT_EQ(nothing.status.kind, StatusKind::OutputFailed);
  EXPECT_NE(nothing.status.message.find("doesn't contain any useful data"), std::string::npos)
      << nothing.status.message;

  rows.emplace_back(details, snapshot);
  const ReportOutcome generated = generate("report.html");
  ASSERT_EQ(generated.status.kind, StatusKind::Ok) << generated.status.message;
  // One details row is enough for an Ok run. Its file must match, byte for byte, writeReport in
  // Html mode over the three items that are not properties, written to the same path.
  EXPECT_EQ(fileText(generated.outputPath), writeReport({&emptyTitle, &emptyText, &details}, survey,
                                                        ReportOutputMode::Html, pageSetup(), generated.outputPath));
}

}  // namespace
}  // namespace corvanta
