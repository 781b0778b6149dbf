// The plain reasons the program and its API give before the library's lines.
#include "reasons.h"

#include <gtest/gtest.h>

namespace zytcli {
namespace {

ZytCall Failed(int ierr) {
  ZytCall c;
  c.ierr = ierr;
  c.msg.fill(' ');
  return c;
}

TEST(Reasons, FailureWithoutMessageLinesStillGetsOne) {
  const NameSource none = [](const std::string&) { return std::vector<std::string>{}; };
  EXPECT_EQ(FailureReason(Failed(5), none), "the wavelength is outside what the database can compute");
  EXPECT_EQ(FailureReason(Failed(31), none), "the library gave no reason for this failure");
  // Success and "input incomplete" have no reason of this kind.
  EXPECT_EQ(FailureReason(Failed(0), none), "");
}

TEST(Reasons, CloseLineNamesIgnoreCaseAndDashes) {
  const std::vector<std::string> lines{"Cu-Ka1", "Cu-Ka2", "Mo-Ka1"};
  for (const char* asked : {"cu-ka1", "CuKa1", "CUKA1"}) {
    const std::vector<std::string> got = CloseNames(asked, lines, true);
    ASSERT_FALSE(got.empty()) << asked;
    EXPECT_EQ(got.front(), "Cu-Ka1") << asked;
  }
}

}  // namespace
}  // namespace zytcli
