// Reading text files line by line: line ends, cut and padded records, lines
// longer than the read buffer, and the end of the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serve/text_file.h"
#include "test_support.h"

namespace {

using zyt::TextFile;
using Read = TextFile::Read;

std::vector<std::string> FixedLines(const std::string& path, std::size_t len) {
  TextFile f;
  EXPECT_TRUE(f.open_read(path));
  std::vector<std::string> lines;
  std::string buf(len, '?');
  while (f.read_fixed(buf.data(), len) == Read::Ok)
    lines.push_back(buf);
  return lines;
}

TEST(TextFile, FixedRecordsCutPadAndDropTheFinalCr) {
  zyt_test::TempDir dir;
  dir.write("a.txt", "abc\r\nde\rf\n\r\n\n12345678\r\nlast\r");
  const std::vector<std::string> want = {"abc   ", "de\rf  ", "      ", "      ", "123456", "last  "};
  EXPECT_EQ(FixedLines(dir.file("a.txt"), 6), want);
}

TEST(TextFile, ACrBeyondTheRecordDoesNotMatter) {
  zyt_test::TempDir dir;
  dir.write("a.txt", "abcdef\r\nabc\r\r\n");
  const std::vector<std::string> want = {"abcd", "abc\r"};
  EXPECT_EQ(FixedLines(dir.file("a.txt"), 4), want);
}

TEST(TextFile, LinesLongerThanTheBufferAndManyLines) {
  zyt_test::TempDir dir;
  std::string content, longLine(40000, 'x');
  longLine[0] = 'L';
  for (int i = 0; i < 3000; ++i)
    content += "#" + std::to_string(i) + "\n";
  content += longLine + "\r\nend";
  dir.write("a.txt", content);

  TextFile f;
  ASSERT_TRUE(f.open_read(dir.file("a.txt")));
  for (int i = 0; i < 2999; ++i)
    ASSERT_EQ(f.skip_line(), Read::Ok);
  char rec[8];
  ASSERT_EQ(f.read_fixed(rec, sizeof rec), Read::Ok);
  EXPECT_EQ(std::string(rec, sizeof rec), "#2999   ");
  ASSERT_EQ(f.read_fixed(rec, sizeof rec), Read::Ok);
  EXPECT_EQ(std::string(rec, sizeof rec), "Lxxxxxxx");
  ASSERT_EQ(f.read_fixed(rec, sizeof rec), Read::Ok);
  EXPECT_EQ(std::string(rec, sizeof rec), "end     ");
  EXPECT_EQ(f.read_fixed(rec, sizeof rec), Read::End);
  EXPECT_EQ(f.skip_line(), Read::End);

  ASSERT_TRUE(f.open_read(dir.file("a.txt")));
  std::string line;
  for (int i = 0; i < 3000; ++i)
    ASSERT_EQ(f.read_line(line), Read::Ok);
  ASSERT_EQ(f.read_line(line), Read::Ok);
  EXPECT_EQ(line.size(), 4096u);  // kept to its bound, the rest passed over
  ASSERT_EQ(f.read_line(line), Read::Ok);
  EXPECT_EQ(line, "end");
  EXPECT_EQ(f.read_line(line), Read::End);
}

TEST(TextFile, EmptyFileMissingFileDirectoryAndClosedFile) {
  zyt_test::TempDir dir;
  dir.write("empty.txt", "");
  TextFile f;
  char rec[4];
  ASSERT_TRUE(f.open_read(dir.file("empty.txt")));
  EXPECT_EQ(f.read_fixed(rec, sizeof rec), Read::End);
  EXPECT_FALSE(f.open_read(dir.file("missing.txt")));
  EXPECT_FALSE(f.open_read(dir.path()));
  EXPECT_FALSE(f.open_read(""));
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(f.read_fixed(rec, sizeof rec), Read::Error);
  EXPECT_EQ(f.skip_line(), Read::Error);
}

TEST(TextFile, AppendedLinesReadBack) {
  zyt_test::TempDir dir;
  {
    TextFile f;
    ASSERT_TRUE(f.open_append(dir.file("log.txt")));
    EXPECT_TRUE(f.write_line("one"));
    EXPECT_TRUE(f.write_line(""));
  }
  {
    TextFile f;
    ASSERT_TRUE(f.open_append(dir.file("log.txt")));
    EXPECT_TRUE(f.write_line("two"));
  }
  EXPECT_EQ(zyt_test::ReadFile(dir.file("log.txt")), "one\n\ntwo\n");
}

}  // namespace
