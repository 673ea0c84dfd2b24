/*
 * Tests a writer that replaces a file by writing a temporary file beside it and only then
 * committing it over the target. Each test works in its own temporary folder and checks the
 * resulting content, the permissions, that no temporary file is left behind, writes through
 * symbolic links, a missing folder, and a save that fails part-way. That last test runs in a
 * forked child, so the file size limit it sets applies to the child alone.
 */
#include "common/atomic_file.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/survey_file.h"
#include "support/temporary_folder.h"

namespace corvanta {
namespace {

class AtomicFile : public ::testing::Test {
 protected:

  // Skips "." and "..", and sorts the names so that comparisons do not depend on readdir order. If
  // the folder cannot be opened, the list is empty.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder_.c_str());
    while (dirent* entry = dir ? ::readdir(dir) : nullptr) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    if (dir) ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
  }

  // A file that cannot be opened reads as an empty string.
  static std::string content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  corvanta::testing::TemporaryFolder temporary_;
  // Members initialise in declaration order, so temporary_ exists before folder_ asks it for its
  // path.
  const std::string folder_ = temporary_.path();
};

TEST_F(AtomicFile, ReplacesTheFileAndLeavesNothingBehind) {
  const std::string path = folder_ + "/survey.cvs";
  // The chmod sets a mode of its own, so the check at the end can tell whether replacing the file
  // kept it.
  ASSERT_EQ(replaceFileAtomically(path, "old"), std::nullopt);
  ::chmod(path.c_str(), 0640);
  ASSERT_EQ(replaceFileAtomically(path, "new content"), std::nullopt);
  EXPECT_EQ(content(path), "new content");
  EXPECT_EQ(entries(), std::vector<std::string>{"survey.cvs"});
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);  // the permissions stay the user's
}

TEST_F(AtomicFile, UncommittedWriteLeavesTheOldFile) {
  const std::string path = folder_ + "/survey.cvs";
  ASSERT_EQ(replaceFileAtomically(path, "old"), std::nullopt);
  {
    auto writer = AtomicFileWriter::create(path);
    ASSERT_TRUE(writer.ok());
    writer.value()->write("half of the new");
    EXPECT_EQ(entries().size(), 2u);  // the temporary file sits beside the target
  }
  // The writer was destroyed at the closing brace without a commit, which must drop the temporary
  // file.
  EXPECT_EQ(content(path), "old");
  EXPECT_EQ(entries(), std::vector<std::string>{"survey.cvs"});
}

TEST_F(AtomicFile, WritesThroughSymbolicLinks) {
  const std::string real = folder_ + "/real.cvs";
  const std::string link = folder_ + "/link.cvs";
  ASSERT_EQ(replaceFileAtomically(real, "old"), std::nullopt);
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  ASSERT_EQ(replaceFileAtomically(link, "new"), std::nullopt);
  struct stat info {};
  // lstat looks at the link itself, so this shows the link was kept and its target rewritten.
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(content(real), "new");
}

TEST_F(AtomicFile, MissingFolderIsReported) {
  const auto failure = replaceFileAtomically(folder_ + "/no/such/folder/x.cvs", "x");
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->find("No such file or directory"), std::string::npos);
}

// A save that fails half-way (here: the file size limit, as a full disk
// would) must leave the previous survey as it was and no temporary file.
TEST_F(AtomicFile, SaveFailingHalfWayKeepsThePreviousSurvey) {
  const std::string path = folder_ + "/survey.cvs";
  ASSERT_EQ(replaceFileAtomically(path, "the previous survey\n"), std::nullopt);

  // Ignoring SIGXFSZ makes a write past the limit fail with "File too large" instead of killing
  // the process.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit is 102400 bytes, and the 20000 points make the save write past it.
    const rlimit limit{100 * 1024, 100 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Survey survey;
    for (int i = 0; i < 20000; ++i) {
      DataPoint point;
      point.position = {i, -i};
      point.flags = kFlagWifi;
      survey.appendPoint(point);
    }
    const auto failure = saveSurveyFile(survey, path, SurveyFlavour::SurveyProgram);
    const bool reported = failure.has_value() && failure->find("File too large") != std::string::npos;
    ::_exit(reported ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal fails here rather than at the exit code check.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save was not reported";
  EXPECT_EQ(content(path), "the previous survey\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"survey.cvs"});
}

}  // namespace
}  // namespace corvanta
