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

// Collects records of len characters until a read is not Ok, so End and Error both finish the
// loop. The buffer is reused, and a record that was not padded would show a '?' or the tail of the
// one before.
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
  // One CR before the line end is dropped, also at the end of a file without a newline, while the
  // CR inside "de\rf" stays. "12345678" is cut to six characters.
  const std::vector<std::string> want = {"abc   ", "de\rf  ", "      ", "      ", "123456", "last  "};
  EXPECT_EQ(FixedLines(dir.file("a.txt"), 6), want);
}

TEST(TextFile, ACrBeyondTheRecordDoesNotMatter) {
  zyt_test::TempDir dir;
  dir.write("a.txt", "abcdef\r\nabc\r\r\n");
  // In the first line the CR lies past the four characters kept. The second ends in two CRs; one
  // is dropped and the other remains as the fourth character.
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
  // Lines are numbered from 0, so 2999 skips leave "#2999" as the next one.
  for (int i = 0; i < 2999; ++i)
    ASSERT_EQ(f.skip_line(), Read::Ok);
  char rec[8];
  ASSERT_EQ(f.read_fixed(rec, sizeof rec), Read::Ok);
  EXPECT_EQ(std::string(rec, sizeof rec), "#2999   ");
  // A cut record still consumes its whole line: the next read gives "end", not more of the 40000
  // characters.
  ASSERT_EQ(f.read_fixed(rec, sizeof rec), Read::Ok);
  EXPECT_EQ(std::string(rec, sizeof rec), "Lxxxxxxx");
  ASSERT_EQ(f.read_fixed(rec, sizeof rec), Read::Ok);
  EXPECT_EQ(std::string(rec, sizeof rec), "end     ");
  EXPECT_EQ(f.read_fixed(rec, sizeof rec), Read::End);
  EXPECT_EQ(f.skip_line(), Read::End);

  // Opening again on the same object starts over from the first line.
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
  // The failed opens leave no file open, not even the empty one opened before. Reads then give
  // Error, which differs from the End of an empty file.
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(f.read_fixed(rec, sizeof rec), Read::Error);
  EXPECT_EQ(f.skip_line(), Read::Error);
}

TEST(TextFile, AppendedLinesReadBack) {
  zyt_test::TempDir dir;
  {
    // The block closes the file by destroying f, so the second open has to append to what is
    // already there.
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

namespace {

// skip_lines(n) lands where n calls of skip_line land, whatever the line
// lengths, the buffer boundaries and the end of the file.
TEST(TextFile, SkippingManyLinesAsOneByOne) {
  zyt_test::TempDir dir;
  std::string content;
  // The lengths run through 0 to 100, empty lines included, and every seventh line ends in CR LF.
  for (int i = 0; i < 2500; ++i)
    content += std::string(static_cast<std::size_t>((i * 37) % 101), 'a' + i % 26) + (i % 7 ? "\n" : "\r\n");
  // The tails give files of 2500, 2501 and 2502 lines, the second ending without a newline.
  for (const std::string& tail : {std::string(), std::string("tail"), std::string("\n\n")}) {
    dir.write("a.txt", content + tail);
    // The counts lie around 64 and around each of the three file ends, with 0 and a count far past
    // the end.
    for (int n : {0, 1, 63, 64, 65, 200, 1000, 2499, 2500, 2501, 2502, 2503, 5000}) {
      SCOPED_TRACE(std::to_string(n) + " lines, tail " + std::to_string(tail.size()));
      TextFile bulk, single;
      ASSERT_TRUE(bulk.open_read(dir.file("a.txt")));
      ASSERT_TRUE(single.open_read(dir.file("a.txt")));
      int skipped = -1, ones = 0;
      Read want = Read::Ok;
      // ones counts successful skips alone, since the break comes before the increment. With n
      // 5000 and no tail it stops at 2500 and want is End.
      for (; ones < n; ++ones)
        if ((want = single.skip_line()) != Read::Ok)
          break;
      EXPECT_EQ(bulk.skip_lines(n, skipped), want);
      EXPECT_EQ(skipped, ones);
      char a[16], b[16];
      // Reading one more record from each shows whether both stand at the same line.
      EXPECT_EQ(bulk.read_fixed(a, sizeof a), single.read_fixed(b, sizeof b));
      EXPECT_EQ(std::string(a, sizeof a), std::string(b, sizeof b));
    }
  }
}

}  // namespace
