#include "common/data_folders.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace corvanta {
namespace {

namespace fs = std::filesystem;

// An installation under a temporary prefix: <prefix>/bin/corvanta-cli and,
// when asked for, <prefix>/share/corvanta.
class DataFolder : public ::testing::Test {
 protected:
  void install(bool withData) {
    fs::create_directories(prefix_ + "/bin");
    std::ofstream(program_) << "program";
    if (withData) fs::create_directories(installedData_);
  }

  corvanta::testing::TemporaryFolder temporary_;
  const std::string prefix_ = temporary_ / "usr";
  const std::string program_ = prefix_ + "/bin/corvanta-cli";
  const std::string installedData_ = prefix_ + "/share/corvanta";
  const std::string buildTree_ = "/source/share";
};

TEST_F(DataFolder, TheFirstRuleThatAppliesDecides) {
  const struct {
    const char* what;
    std::optional<std::string> environment;
    bool installedDataExists;
    bool programKnown;
    std::string expected;
  } cases[] = {
      {"the variable wins over an installation", std::string("/elsewhere/data"), true, true, "/elsewhere/data"},
      {"the variable wins over the build tree", std::string("/elsewhere/data"), false, false, "/elsewhere/data"},
      {"an empty variable counts as not set", std::string(), true, true, installedData_},
      {"the installation beside the program", std::nullopt, true, true, installedData_},
      {"an installation without its data folder", std::nullopt, false, true, buildTree_},
      {"a program whose file is not known", std::nullopt, true, false, buildTree_},
      {"an empty variable and no installation", std::string(), false, true, buildTree_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(prefix_);
    install(c.installedDataExists);
    const DataFolderPlaces places{c.environment, c.programKnown ? program_ : std::string(), buildTree_};
    EXPECT_EQ(fs::path(chooseDataFolder(places)).lexically_normal(), fs::path(c.expected).lexically_normal());
  }
}

// A file named share/corvanta is not a data folder.
TEST_F(DataFolder, AFileWhereTheFolderShouldBeIsNotAnInstallation) {
  install(false);
  fs::create_directories(prefix_ + "/share");
  std::ofstream(installedData_) << "not a folder";
  EXPECT_EQ(chooseDataFolder({std::nullopt, program_, buildTree_}), buildTree_);
}

// The process's own lookup: the variable when set, else (a test program is
// not installed) the build tree's folder, which holds the placeholder map.
TEST(DataFolderOfThisProcess, FollowsTheVariableAndFallsBackToTheBuildTree) {
  const char* saved = std::getenv("CORVANTA_DATA_DIR");
  const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;

  ::setenv("CORVANTA_DATA_DIR", "/some/data", 1);
  EXPECT_EQ(dataFolder(), "/some/data");
  ::setenv("CORVANTA_DATA_DIR", "", 1);
  EXPECT_EQ(dataFolder(), buildTreeDataFolder());
  ::unsetenv("CORVANTA_DATA_DIR");
  EXPECT_EQ(dataFolder(), buildTreeDataFolder());
  EXPECT_TRUE(fs::is_regular_file(buildTreeDataFolder() + "/NoFloorPlan.bmp"));

  if (previous) ::setenv("CORVANTA_DATA_DIR", previous->c_str(), 1);
}

TEST(StateFolder, XdgStateHomeThenHomeNeverTheTopOfTheFileSystem) {
  const struct {
    const char* xdgStateHome;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/home/ann/.state", "/home/ann", "/home/ann/.state/corvanta"},
      {"/home/ann/.state/", "/home/ann", "/home/ann/.state/corvanta"},
      {nullptr, "/home/ann", "/home/ann/.local/state/corvanta"},
      {"", "/home/ann", "/home/ann/.local/state/corvanta"},
      {"relative/state", "/home/ann", "/home/ann/.local/state/corvanta"},
      // "/corvanta" would be a folder at the top: the home rule decides.
      {"/", "/home/ann", "/home/ann/.local/state/corvanta"},
      {"/..", "/home/ann", "/home/ann/.local/state/corvanta"},
      {"/", nullptr, ""},
      {nullptr, "/", "/.local/state/corvanta"},
      {nullptr, nullptr, ""},
      {nullptr, "not/absolute", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chooseStateFolder(c.xdgStateHome, c.home), c.expected)
        << (c.xdgStateHome ? c.xdgStateHome : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

TEST(StateFolder, OfThisProcessFollowsTheEnvironment) {
  const char* saved = std::getenv("XDG_STATE_HOME");
  const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("XDG_STATE_HOME", "/var/tmp/state-test", 1);
  EXPECT_EQ(userStateFolder(), "/var/tmp/state-test/corvanta");
  if (previous) {
    ::setenv("XDG_STATE_HOME", previous->c_str(), 1);
  } else {
    ::unsetenv("XDG_STATE_HOME");
  }
}

}  // namespace
}  // namespace corvanta
