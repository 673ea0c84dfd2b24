#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "common/file_faults.h"

namespace corvanta::testing {

// Fails the n-th file operation (creation, write, sync, close or rename,
// counted together in the order they happen) with one errno value.
class NthFileOperationFault : public FileFaultInjector {
 public:
  NthFileOperationFault(int failAt, int error) : failAt_(failAt), error_(error) {}
  int fault(FileOperation) override { return ++count_ == failAt_ ? error_ : 0; }
  bool fired() const { return count_.load() >= failAt_; }

 private:
  const int failAt_;
  const int error_;
  std::atomic<int> count_{0};
};

// Every file of a folder (not below) by name with its bytes.
inline std::map<std::string, std::string> folderContent(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().filename().string()] = bytes.str();
  }
  return files;
}

// Runs `run` (which answers whether it reported success) with its first
// file operation failing with `error`, then its second, and so on, until a
// run gets as far without reaching the failing operation. Each failed run
// must report the failure, and `afterFailure(n)` checks what it left. The
// last run, without a fault, must succeed. Returns the number of file
// operations a whole run makes.
inline int runWithEachFileFault(int error, const std::function<bool()>& run,
                                const std::function<void(int)>& afterFailure) {
  constexpr int kMostOperations = 2000;
  for (int n = 1; n <= kMostOperations; ++n) {
    NthFileOperationFault fault(n, error);
    bool succeeded = false;
    {
      const FileFaultInjectorScope injected(fault);
      succeeded = run();
    }
    if (!fault.fired()) {
      EXPECT_TRUE(succeeded) << "the run without a fault failed";
      ::testing::Test::RecordProperty("file_operations", n - 1);
      return n - 1;
    }
    EXPECT_FALSE(succeeded) << "file operation " << n << " failed, yet the run reported success";
    afterFailure(n);
    if (::testing::Test::HasFailure()) return n;  // one broken case is enough to show
  }
  ADD_FAILURE() << "more than " << kMostOperations << " file operations";
  return kMostOperations;
}

}  // namespace corvanta::testing
