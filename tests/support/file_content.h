#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace corvanta::testing {

// The bytes of the file at `path`; a file that cannot be opened fails the
// test and reads as empty.
inline std::string fileContent(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace corvanta::testing
