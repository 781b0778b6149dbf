// The database line reader both libraries share, and the paths it opens:
// record widths, comment and blank lines, line numbers, and a name that does
// not fit behind its directory.
#include <gtest/gtest.h>

#include <string>

#include "serve/db_directory.h"
#include "serve/line_reader.h"
#include "test_support.h"

namespace {

using zyt::LineReader;
using Read = zyt::TextFile::Read;

TEST(LineReader, WidthsCommentsBlankLinesAndLineNumbers) {
  zyt_test::TempDir dir;
  dir.write("db.zyt", "#Name  tail\n; note\n\n  1 2\n");
  LineReader::Line line;
  LineReader in(line);
  ASSERT_TRUE(in.open(dir.file("db.zyt")));

  // A header read w+1 wide is blank behind them.
  EXPECT_EQ(in.next(5), Read::Ok);
  EXPECT_EQ(line.view(), zyt_test::Pad("#Name", 80));
  EXPECT_EQ(in.line(), 1);
  // Comments are passed over; blank lines only when asked.
  EXPECT_EQ(in.next_data(), Read::Ok);
  EXPECT_TRUE(line.blank());
  EXPECT_EQ(in.line(), 3);
  in.close();

  ASSERT_TRUE(in.open(dir.file("db.zyt")));
  EXPECT_EQ(in.skip(1), Read::Ok);
  EXPECT_EQ(in.next_data(true), Read::Ok);
  EXPECT_EQ(line.trimmed(), "  1 2");
  EXPECT_EQ(in.line(), 4);
  // The end keeps the last line read and its number.
  EXPECT_EQ(in.next_data(), Read::End);
  EXPECT_EQ(line.trimmed(), "  1 2");
  EXPECT_EQ(in.line(), 4);
  EXPECT_EQ(in.skip(1), Read::End);
}

TEST(LineReader, NameThatDoesNotFitBehindTheDirectoryIsNotOpened) {
  zyt_test::TempDir dir;
  dir.write("a.zyt", "#A\n");
  zyt::DbPathText path;
  int dirLen = 0;
  std::string d = dir.dir();
  path = d;
  dirLen = static_cast<int>(d.size());
  zyt::DbDirectory record{path, dirLen};
  LineReader::Line line;
  {
    zyt::DbFileInUse file(record, "a.zyt");
    EXPECT_EQ(file.path(), d + "a.zyt");
    LineReader in(line);
    EXPECT_TRUE(in.open(file));
  }
  // Blanked out again behind the directory.
  EXPECT_EQ(path.trimmed(), d);

  // A name as long as the room left plus one: its cut path is never tried.
  std::string longName(static_cast<std::size_t>(80 - dirLen) + 1, 'n');
  dir.write(longName.substr(0, longName.size() - 1), "#Cut\n");
  zyt::DbFileInUse file(record, longName);
  EXPECT_FALSE(file.fits());
  EXPECT_EQ(file.path().size(), 80u);
  LineReader in(line);
  EXPECT_FALSE(in.open(file));
}

}  // namespace
