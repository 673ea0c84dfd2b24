#include "survey/googleearth/zip_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temporary_folder.h"
#include "zip_entries.h"

namespace corvanta {
namespace {

using testing::readZipEntries;
using testing::TemporaryFolder;

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

class ZipWriterTest : public ::testing::Test {
 protected:
  TemporaryFolder folder_;
};

TEST_F(ZipWriterTest, EntriesReadBackInOrderWithTheirContentDeflated) {
  std::string binary;
  for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(i));
  const std::string repetitive(200000, 'k');
  const struct {
    std::string file;
    std::string entry;
    std::string content;
  } files[] = {
      {"CVtmp0.kml", "CorvantaReport.kml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml/>\n"},
      {"bytes.bin", "CVtmp3.png", binary},
      {"big.txt", "plan with spaces.png", repetitive},
      {"empty.txt", "empty.txt", ""},
  };
  const std::string archive = folder_ / "out.kmz";
  auto zip = ZipWriter::create(archive);
  ASSERT_TRUE(zip.ok()) << zip.error();
  for (const auto& file : files) {
    writeFile(folder_ / file.file, file.content);
    EXPECT_EQ(zip.value()->addFile(folder_ / file.file, file.entry), std::nullopt);
  }
  ASSERT_EQ(zip.value()->close(), std::nullopt);

  const auto entries = readZipEntries(archive);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), std::size(files));
  for (std::size_t i = 0; i < entries->size(); ++i) {
    EXPECT_EQ((*entries)[i].name, files[i].entry);
    EXPECT_EQ((*entries)[i].content, files[i].content) << files[i].entry;
    EXPECT_TRUE((*entries)[i].deflated) << files[i].entry;
  }
  EXPECT_LT((*entries)[2].compressedSize, 10000u);  // deflate, not just stored
}

TEST_F(ZipWriterTest, MarksUtf8NamesSoThatReadersDoNotTakeThemAsCodePage437) {
  const std::string source = folder_ / "source.png";
  writeFile(source, "picture");
  const struct {
    std::string name;
    bool utf8;
  } cases[] = {
      {"plan.png", false},
      {"B\xC3\xBCro 2.png", true},       // "Büro 2.png" in UTF-8
      {"B\xFCro 2.png", false},          // the same in Windows-1252: not UTF-8, so not marked
      {"\xE6\x97\xA5\xE6\x9C\xAC.png", true},
      {"bad\xC3.png", false},            // a cut sequence
      {"\xED\xA0\x80.png", false},       // a surrogate
  };
  const std::string archive = folder_ / "names.kmz";
  auto zip = ZipWriter::create(archive);
  ASSERT_TRUE(zip.ok());
  for (const auto& c : cases) EXPECT_EQ(zip.value()->addFile(source, c.name), std::nullopt);
  ASSERT_EQ(zip.value()->close(), std::nullopt);
  const auto entries = readZipEntries(archive);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), std::size(cases));
  for (std::size_t i = 0; i < entries->size(); ++i) {
    EXPECT_EQ((*entries)[i].name, cases[i].name);
    EXPECT_EQ((*entries)[i].utf8Name, cases[i].utf8) << cases[i].name;
  }
}

TEST_F(ZipWriterTest, ReportsEveryFailure) {
  const std::string source = folder_ / "source.txt";
  writeFile(source, "text");
  writeFile(folder_ / "plain-file", "not a folder");

  EXPECT_FALSE(ZipWriter::create(folder_ / "missing-folder/out.kmz").ok());
  EXPECT_FALSE(ZipWriter::create(folder_ / "plain-file/out.kmz").ok());

  const std::string archive = folder_ / "out.kmz";
  auto zip = ZipWriter::create(archive);
  ASSERT_TRUE(zip.ok());
  EXPECT_NE(zip.value()->addFile(folder_ / "missing.png", "missing.png"), std::nullopt);
  EXPECT_NE(zip.value()->addFile(folder_.path(), "folder.png"), std::nullopt);  // a folder is no file to pack
  EXPECT_NE(zip.value()->addFile(source, ""), std::nullopt);
  EXPECT_NE(zip.value()->addFile(source, std::string("a\0b", 3)), std::nullopt);
  EXPECT_EQ(zip.value()->addFile(source, "kept.txt"), std::nullopt);
  ASSERT_EQ(zip.value()->close(), std::nullopt);
  EXPECT_NE(zip.value()->addFile(source, "late.txt"), std::nullopt);
  EXPECT_NE(zip.value()->close(), std::nullopt);

  // The refused entries left nothing behind; the good one reads back.
  const auto entries = readZipEntries(archive);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "kept.txt");
  EXPECT_EQ((*entries)[0].content, "text");
}

TEST_F(ZipWriterTest, AFullDiskIsAFailureNotASuccess) {
  std::ifstream full("/dev/full");
  if (!full) GTEST_SKIP() << "no /dev/full here";
  const std::string source = folder_ / "source.txt";
  writeFile(source, std::string(300000, 'x'));
  auto zip = ZipWriter::create("/dev/full");
  ASSERT_TRUE(zip.ok());
  const bool added = !zip.value()->addFile(source, "a.txt").has_value();
  const bool closed = !zip.value()->close().has_value();
  EXPECT_FALSE(added && closed);
}

}  // namespace
}  // namespace corvanta
