// The library's texts as the hosts read them.
#include "zyt_call.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zytcli {
namespace {

std::string Lines(const std::vector<std::string>& text) {
  std::string raw;
  for (const auto& t : text)
    raw += t + std::string(static_cast<std::size_t>(kMsgLen) - t.size(), ' ');
  return raw + std::string(static_cast<std::size_t>(kMsgLen) * (kMsgLines - text.size()), ' ');
}

TEST(ZytCall, MessageBlockKeepsInnerBlankLinesAndDropsTrailingOnes) {
  const std::string raw = Lines({"", "one", "", "two   "});
  EXPECT_EQ(MessageBlock(raw.data(), kMsgLines, kMsgLen), (std::vector<std::string>{"", "one", "", "two"}));
  const std::string blank = Lines({});
  EXPECT_TRUE(MessageBlock(blank.data(), kMsgLines, kMsgLen).empty());
  // A text in the last column of the last line, and NULs read as blanks.
  std::string last = blank;
  last.back() = 'x';
  last[0] = '\0';
  const auto block = MessageBlock(last.data(), kMsgLines, kMsgLen);
  ASSERT_EQ(block.size(), static_cast<std::size_t>(kMsgLines));
  EXPECT_EQ(block.back(), std::string(static_cast<std::size_t>(kMsgLen) - 1, ' ') + "x");
  EXPECT_EQ(block.front(), "");
}

TEST(ZytCall, FixedTexts) {
  ZytCall c;
  EXPECT_TRUE(PutText(c.code, "GaAs"));
  EXPECT_EQ(GetText(c.code), "GaAs");
  EXPECT_FALSE(PutText(c.line, "Cu-Ka1x"));
  EXPECT_TRUE(PutElem(c, 2, "Si"));
  EXPECT_EQ(ElemName(c, 2), "Si");
}

}  // namespace
}  // namespace zytcli
