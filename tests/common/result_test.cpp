#include "common/result.h"

#include <gtest/gtest.h>

#include <string>

namespace corvanta {
namespace {

TEST(Result, GetGivesTheValueOrNothing) {
  Result<int, std::string> good(7);
  Result<int, std::string> bad(std::string("refused"));
  ASSERT_NE(good.get(), nullptr);
  EXPECT_EQ(*good.get(), 7);
  EXPECT_EQ(good.errorIf(), nullptr);
  EXPECT_EQ(bad.get(), nullptr);
  ASSERT_NE(bad.errorIf(), nullptr);
  EXPECT_EQ(bad.error(), "refused");
}

TEST(ResultDeathTest, ReadingAValueThatIsNotThereEndsTheProgramInsteadOfThrowing) {
  Result<int, std::string> bad(std::string("refused"));
  EXPECT_DEATH((void)bad.value(), "without a check");
  Result<int, std::string> good(1);
  EXPECT_DEATH((void)good.error(), "without a check");
}

}  // namespace
}  // namespace corvanta
