#include "common/numbered_file.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace corvanta {
namespace {

class NumberedFile : public ::testing::Test {
 protected:
  void touch(const std::string& name) { std::ofstream(folder_ + "/" + name) << "x"; }

  corvanta::testing::TemporaryFolder temporary_;
  const std::string folder_ = temporary_.path();
};

TEST_F(NumberedFile, TakesOneMoreThanTheLargestNumber) {
  EXPECT_EQ(makeNumberedFile(folder_, "CVtmp", ".png"), folder_ + "/CVtmp0.png");
  // The file just made now counts: the next call moves on.
  EXPECT_EQ(makeNumberedFile(folder_, "CVtmp", ".png"), folder_ + "/CVtmp1.png");
  touch("CVtmp7.png");
  touch("CVtmp12.PNG");     // another extension
  touch("CVtmp9x.png");     // not prefix + digits
  touch("CVtmp99.html");
  std::filesystem::create_directory(folder_ + "/CVtmp50.png");  // not a plain file
  EXPECT_EQ(makeNumberedFile(folder_, "CVtmp", ".png"), folder_ + "/CVtmp8.png");
  EXPECT_EQ(makeNumberedFile(folder_, "CVtmp", ".html"), folder_ + "/CVtmp100.html");
}

TEST_F(NumberedFile, BareNameCountsAsZeroAndPrefixesAreMadeSafe) {
  touch("CVSS.tmp");
  EXPECT_EQ(makeNumberedFile(folder_, "CVSS", ".tmp"), folder_ + "/CVSS1.tmp");
  EXPECT_EQ(makeNumberedFile(folder_, "a/b:c*", ".txt"), folder_ + "/a_b_c_0.txt");
  EXPECT_TRUE(std::filesystem::is_regular_file(folder_ + "/a_b_c_0.txt"));
}

// A name the listing does not count (a folder, or a link another run
// just made) is still taken: the file is created exclusively, so the next
// number is used instead of sharing or following that name.
TEST_F(NumberedFile, NameTakenAfterTheListingMovesOn) {
  std::filesystem::create_directory(folder_ + "/CVtmp0.png");
  EXPECT_EQ(makeNumberedFile(folder_, "CVtmp", ".png"), folder_ + "/CVtmp1.png");

  std::filesystem::create_symlink(folder_ + "/elsewhere.html", folder_ + "/CVtmp0.html");
  EXPECT_EQ(makeNumberedFile(folder_, "CVtmp", ".html"), folder_ + "/CVtmp1.html");
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/elsewhere.html"));
}

// The names makeNumberedFile() makes are told apart by the same rule.
TEST(NumberedFileNumber, TheNamesMakeNumberedFileMakes) {
  const struct {
    const char* name;
    const char* prefix;
    std::optional<long long> number;
  } cases[] = {
      {"report12.png", "report", 12},
      {"report.png", "report", 0},
      {"report007.png", "report", 7},
      {"report3b.png", "report", std::nullopt},
      {"report-3.png", "report", std::nullopt},
      {"reports3.png", "report", std::nullopt},
      {"report3.PNG", "report", std::nullopt},
      {"other3.png", "report", std::nullopt},
      {"pics/report3.png", "report", std::nullopt},
      {"a_b_c_4.png", "a/b:c*", 4},
      {"a/b:c*4.png", "a/b:c*", std::nullopt},
      {"report1234567890.png", "report", std::nullopt},  // more digits than any run makes
      {"", "report", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(numberedFileNumber(c.name, c.prefix, ".png"), c.number) << c.name;
}

TEST_F(NumberedFile, MissingFolderFails) {
  EXPECT_EQ(makeNumberedFile(folder_ + "/missing", "CVtmp", ".png"), std::nullopt);
}

TEST(TemporaryDirectory, SettingThenEnvironment) {
  EXPECT_EQ(temporaryDirectory("/data/tmp"), "/data/tmp");
  ::setenv("TMPDIR", "/from/tmpdir", 1);
  EXPECT_EQ(temporaryDirectory(), "/from/tmpdir");
  ::unsetenv("TMPDIR");
  ::unsetenv("TEMP");
  ::unsetenv("TMP");
  EXPECT_EQ(temporaryDirectory(), "/tmp");
}

}  // namespace
}  // namespace corvanta
