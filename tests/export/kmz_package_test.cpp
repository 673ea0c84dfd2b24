#include "export/googleearth/kmz_package.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/temporary_folder.h"
#include "zip_entries.h"

namespace corvanta {
namespace {

TEST(KmzEntryName, KeepsOnlyTheLastComponentAndNeverADirectoryStep) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"plan.png", "plan.png"},
      {"/home/ann/My Maps/Floor plan 2.png", "Floor plan 2.png"},
      {"C:\\Surveys\\Site A\\Floor plan.png", "Floor plan.png"},
      {"C:plan.png", "plan.png"},  // drive-relative on Windows
      {"../x.png", "x.png"},
      {"..\\..\\x.png", "x.png"},
      {"/etc/x", "x"},
      {"a\\..\\b", "b"},
      {"a/b\\c", "c"},
      {"...", "..."},  // a file may be named so; it steps nowhere
      {"..png", "..png"},
      {"", "_"},
      {".", "_"},
      {"..", "__"},
      {"maps/", "_"},
      {"maps\\..", "__"},
      {"/", "_"},
      {"a/.", "_"},
      // Survey texts are 8-bit: the name becomes the UTF-8 the document
      // refers to, without characters XML forbids.
      {"C:\\Pl\xE4ne\\B\xFCro 1.png", "B\xC3\xBCro 1.png"},
      {"B\xC3\xBCro 1.png", "B\xC3\xBCro 1.png"},
      {"a\x01\x1F" "b.png", "ab.png"},
      {"\x01", "_"},
  };
  for (const auto& c : cases) EXPECT_EQ(kmzEntryName(c.path), c.name) << '"' << c.path << '"';
}

TEST(KmzEntries, TheDocumentFirstThenPicturesThenTheMapImageThenTheIcons) {
  const std::vector<KmzEntry> icons{kmzFileEntry("/usr/share/corvanta/ge/dpicon.png", "ge/dpicon.png"),
                                    kmzFileEntry("/usr/share/corvanta/ge/corvanta.png", "ge/corvanta.png")};
  const KmzEntry document = kmzMemoryEntry("CorvantaReport.kml", "<kml/>");
  const KmzEntry picture0 = kmzMemoryEntry("CVtmp0.png", "png 0");
  const KmzEntry picture1 = kmzMemoryEntry("CVtmp1.png", "png 1");
  const KmzEntry map = kmzFileEntry("/data/site/floor 1.png", "Floor 1.png");
  const struct {
    std::vector<KmzEntry> pictures;
    std::optional<KmzEntry> mapImage;
    std::vector<KmzEntry> icons;
    std::vector<KmzEntry> entries;
  } cases[] = {
      {{}, std::nullopt, {}, {document}},
      {{picture0, picture1}, map, {}, {document, picture0, picture1, map}},
      // A picture's name is packed as an entry name: its last component.
      {{kmzMemoryEntry("../x/CVtmp0.png", "png 0")}, std::nullopt, {}, {document, picture0}},
      // Icons keep their folder: the document refers to "ge/dpicon.png".
      {{}, std::nullopt, icons, {document, icons[0], icons[1]}},
      {{picture0}, map, icons, {document, picture0, map, icons[0], icons[1]}},
  };
  for (const auto& c : cases) EXPECT_EQ(kmzEntries("<kml/>", c.pictures, c.mapImage, c.icons), c.entries);
}

TEST(WriteKmzPackage, WritesTheEntriesOrLeavesTheOutputAsItWas) {
  testing::TemporaryFolder folder;
  const std::string output = folder / "site.kmz";
  std::ofstream(folder / "CVtmp0.png") << "picture";
  std::ofstream(output) << "an older export";

  // A missing file in the middle: nothing changes, nothing is left behind.
  const std::vector<KmzEntry> broken{kmzMemoryEntry("CorvantaReport.kml", "<kml/>"),
                                     kmzFileEntry(folder / "gone.png", "gone.png"),
                                     kmzFileEntry(folder / "CVtmp0.png", "CVtmp0.png")};
  EXPECT_NE(writeKmzPackage(output, broken), std::nullopt);
  std::ifstream kept(output);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an older export");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);

  // The document from memory, the picture from its file.
  const std::vector<KmzEntry> good{kmzMemoryEntry("CorvantaReport.kml", "<kml/>"),
                                   kmzFileEntry(folder / "CVtmp0.png", "CVtmp0.png")};
  ASSERT_EQ(writeKmzPackage(output, good), std::nullopt);
  const auto entries = testing::readZipEntries(output);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].name, "CorvantaReport.kml");
  EXPECT_EQ((*entries)[0].content, "<kml/>");
  EXPECT_EQ((*entries)[1].name, "CVtmp0.png");
  EXPECT_EQ((*entries)[1].content, "picture");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

TEST(WriteKmzPackage, ACancelAtAnyCheckLeavesTheOutputAsItWas) {
  testing::TemporaryFolder folder;
  const std::string output = folder / "site.kmz";
  // A document of several copy blocks, so that a cancel can come while it
  // is packed, and a picture after it.
  std::string document = "<kml>";
  while (document.size() < 300 * 1024) document += "<Placemark><name>point</name></Placemark>\n";
  document += "</kml>";
  std::ofstream(folder / "CVtmp0.png") << "picture";
  const std::vector<KmzEntry> entries{kmzMemoryEntry("CorvantaReport.kml", document),
                                      kmzFileEntry(folder / "CVtmp0.png", "CVtmp0.png")};

  // How often a whole packing asks: before each entry, between the blocks
  // of the document, and before the archive replaces the output.
  int asks = 0;
  ASSERT_EQ(writeKmzPackage(folder / "counted.kmz", entries, [&] { return ++asks, false; }), std::nullopt);
  ASSERT_GE(asks, 6);
  std::filesystem::remove(folder / "counted.kmz");

  for (const bool olderOutput : {true, false}) {
    for (int cancelAt = 1; cancelAt <= asks; ++cancelAt) {
      SCOPED_TRACE("cancelled at ask " + std::to_string(cancelAt) + (olderOutput ? ", older output" : ""));
      std::filesystem::remove(output);
      if (olderOutput) std::ofstream(output) << "an older export";
      int asked = 0;
      EXPECT_EQ(writeKmzPackage(output, entries, [&] { return ++asked == cancelAt; }),
                std::optional<std::string>(kKmzPackageCancelled));
      if (olderOutput) {
        std::ifstream kept(output);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an older export");
      } else {
        EXPECT_FALSE(std::filesystem::exists(output));
      }
      // The picture and the older output: no temporary file.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), olderOutput ? 2 : 1);
    }
  }
}

}  // namespace
}  // namespace corvanta
