#include <cstdlib>
#include <string>

#include "db_fixture.h"
#include "serve/platform.h"
#include "serve/strings.h"

using namespace zyt;
using namespace zyt_test;

namespace {

class BasIniTest : public DbTest {};

TEST_F(BasIniTest, IndexesHeadersSortedWithTheirLineNumbers) {
  // Names are columns 2..5 only; free text, comments and lines without "#"
  // in column 1 are no entries. Names differing in case are two entries,
  // kept in file order by the sort.
  Write("atom.zyt",
        "free text before the first entry\n"  // 1
        "#Si  14 silicon\n"                   // 2
        "; comment\n"                         // 3
        " #Xx not a header\n"                 // 4
        "#si\n"                               // 5
        "\n"                                  // 6
        "#Al\n"                               // 7
        "#\n");                               // 8
  int err = 0;
  BasIni("atom.zyt", State().atom, 0, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(State().atom.Loaded, 1);
  ASSERT_EQ(State().atom.Count, 4);
  EXPECT_EQ(Names(State().atom, 4), (std::vector<std::string>{"    ", "Al  ", "Si  ", "si  "}));
  EXPECT_EQ(LineNumbers(State().atom, 4), (std::vector<int>{8, 7, 2, 5}));
  ExpectMsg({});
  ExpectBareDir();
}

TEST_F(BasIniTest, LineEndsLongLinesAndHighBytes) {
  // CR LF line ends, a line far longer than 80 characters, bytes above 127
  // and a last line without its newline.
  std::string longLine(300, 'x');
  Write("wave.zyt", "#CuKa1  1.5405929\r\n" + longLine + "\r\n#\xE0\xA0Ka  0.5\r\n#MoKa1  0.70931715");
  int err = 0;
  BasIni("wave.zyt", State().wave, 0, err);
  EXPECT_EQ(err, 0);
  ASSERT_EQ(State().wave.Count, 3);
  EXPECT_EQ(Names(State().wave, 3), (std::vector<std::string>{"CuKa1 ", "MoKa1 ", "\xE0\xA0Ka  "}));
  EXPECT_EQ(LineNumbers(State().wave, 3), (std::vector<int>{1, 4, 3}));
}

TEST_F(BasIniTest, FileWithoutEntries) {
  Write("wave.zyt", "only text\n\n; and a comment\n");
  int err = 0;
  BasIni("wave.zyt", State().wave, 0, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(State().wave.Count, 0);
  EXPECT_EQ(State().wave.Loaded, 1);
}

TEST_F(BasIniTest, CompletenessCheckPutsIncompleteEntriesBehindComplete) {
  LoadCoord(
      "#Zinc\n"                   // 1
      "1 1 7.1\n"                 // 2
      "#Glass\n"                  // 3
      "\n"                        // 4: blank lines before the data line are skipped
      "; comment\n"               // 5
      "0 8 2.2\n"                 // 6: amorphous without components: complete
      "#Unfinished\n"             // 7
      "0 1 0\n"                   // 8: no components and not amorphous
      "#Alpha\n"                  // 9
      "2,3 1.0\n"                 // 10
      "#Broken\n"                 // 11
      "  0,  5\n");               // 12
  auto& c = State().coord;
  EXPECT_EQ(c.Loaded, 1);
  EXPECT_EQ(c.Complete, 3);
  EXPECT_EQ(c.Count, 3);  // as the driver leaves it
  EXPECT_EQ(Names(c, 5), (std::vector<std::string>{Pad("Alpha", 20), Pad("Glass", 20), Pad("Zinc", 20),
                                                   Pad("Broken", 20), Pad("Unfinished", 20)}));
  EXPECT_EQ(LineNumbers(c, 5), (std::vector<int>{9, 3, 1, 11, 7}));
}

TEST_F(BasIniTest, CompletenessCheckFailures) {
  struct Case {
    const char* what;
    const char* content;
    const char* element;  // the work line's first 21 characters in the message
  };
  const Case cases[] = {
      {"decimal point in the component count", "#Si\n1.0 1 2.33\n", "1.0 1 2.33           "},
      {"header at the end of the file", "#Si\n1 1 2.33\n#Ge\n\n; comment\n", "; comment            "},
      {"header as the last line", "#Si\n1 1 2.33\n#Germanium", "#Germanium           "},
      {"two headers in a row", "#Si\n#Ge\n1 1 5.3\n", "#Ge                  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Write("coord.zyt", c.content);
    int err = 0;
    BasIni("coord.zyt", State().coord, 1, err);
    EXPECT_EQ(err, 3);
    EXPECT_EQ(State().coord.Loaded, 0);
    ExpectMsg({" \"" + Dir() + "coord.zyt\"", "", std::string(" - read error at element <") + c.element + ">"});
    ExpectBareDir();
  }
}

std::string Entries(int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += "#E" + std::to_string(i) + "\n";
  return s;
}

TEST_F(BasIniTest, CapacityIsExactlyMax) {
  Write("atom.zyt", Entries(100));
  int err = 0;
  BasIni("atom.zyt", State().atom, 0, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(State().atom.Count, 100);
  EXPECT_EQ(State().atom.Loaded, 1);

  SetUp();
  Write("atom.zyt", Entries(101));
  BasIni("atom.zyt", State().atom, 0, err);
  EXPECT_EQ(err, 3);
  EXPECT_EQ(State().atom.Loaded, 0);
  EXPECT_LE(State().atom.Count, 100);
  ExpectMsg({" \"" + Dir() + "atom.zyt\"", "", " - too many elements. Buffer size exceeded"});
  ExpectBareDir();
}

TEST_F(BasIniTest, CapacityIsTheCallersMaxWithinTheBuffers) {
  Write("wave.zyt", Entries(5));
  int err = 0;
  State().wave.Max = 4;
  BasIni("wave.zyt", State().wave, 0, err);
  EXPECT_EQ(err, 3);
  // A Max beyond the buffers is cut to them.
  SetUp();
  Write("wave.zyt", Entries(51));
  State().wave.Max = 1000;
  err = 0;
  BasIni("wave.zyt", State().wave, 0, err);
  EXPECT_EQ(err, 3);
  EXPECT_EQ(State().wave.Loaded, 0);
}

TEST_F(BasIniTest, OpenErrorKeepsTheDirectory) {
  int err = 0;
  State().atom.Loaded = 1;  // a failed indexing leaves the flag clear
  BasIni("atom.zyt", State().atom, 0, err);
  EXPECT_EQ(err, 3);
  EXPECT_EQ(State().atom.Loaded, 0);
  ExpectMsg({" \"" + Dir() + "atom.zyt\"", "", " - open error"});
  ExpectBareDir();
}

TEST_F(BasIniTest, ErrorIsLeftAloneOnSuccess) {
  Write("wave.zyt", "#A 1.0\n");
  int err = 42;
  BasIni("wave.zyt", State().wave, 0, err);
  EXPECT_EQ(err, 42);
}

// The directory search: the program's directory (which has no such file),
// then "ZYT".
class DirectorySearch : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    State().DbPath.clear();
    State().DbDirLen = 0;
  }
  static constexpr const char* kFile = "search_fixture_only.zyt";
  static std::string ProgramDir() {
    Text<80> d;
    Defpat(d.span());
    return std::string(d.trimmed());
  }
};

TEST_F(DirectorySearch, FindsTheFileThroughZytWithoutTrailingSeparator) {
  Write(kFile, "#A\n");
  ScopedEnv env("ZYT", dir_.path().c_str());
  int err = 0;
  BasIni(kFile, State().wave, 0, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(State().wave.Count, 1);
  ExpectBareDir();
}

TEST_F(DirectorySearch, ZytWithTrailingSeparator) {
  Write(kFile, "#A\n");
  ScopedEnv env("ZYT", Dir().c_str());
  int err = 0;
  BasIni(kFile, State().wave, 0, err);
  EXPECT_EQ(err, 0);
  ExpectBareDir();
}

TEST_F(DirectorySearch, UnsetZytNamesTheProgramDirectoryAndKeepsIt) {
  ScopedEnv env("ZYT", nullptr);
  int err = 0;
  BasIni(kFile, State().wave, 0, err);
  EXPECT_EQ(err, 3);
  ExpectMsg({" \"" + ProgramDir() + kFile + "\"", "", " - open error"});
  EXPECT_EQ(Trim(State().DbPath.view()), ProgramDir());

  // The program directory has been taken: no new search, "ZYT" is not read.
  Write(kFile, "#A\n");
  ScopedEnv env2("ZYT", dir_.path().c_str());
  err = 0;
  BasIni(kFile, State().wave, 0, err);
  EXPECT_EQ(err, 3);
  EXPECT_EQ(Trim(State().DbPath.view()), ProgramDir());
}

TEST_F(DirectorySearch, ZytDirectoryWithoutTheFile) {
  ScopedEnv env("ZYT", dir_.path().c_str());
  int err = 0;
  BasIni(kFile, State().wave, 0, err);
  EXPECT_EQ(err, 3);
  ExpectMsg({" \"" + Dir() + kFile + "\"", "", " - open error"});
  ExpectBareDir();
}

TEST_F(DirectorySearch, OverlongDirectoryIsCutNeverOverflowed) {
  // 79 characters and a separator fill DbPath; the file name has no room
  // left, so the file is not opened even when it exists there.
  std::string dir = dir_.path() + "/";
  dir += std::string(79 - dir.size(), 'd');
  ASSERT_EQ(dir.size(), 79u);
  ScopedEnv env("ZYT", dir.c_str());
  int err = 0;
  BasIni(kFile, State().wave, 0, err);
  EXPECT_EQ(err, 3);
  EXPECT_EQ(State().DbDirLen, 80);
  EXPECT_EQ(std::string(State().DbPath.view()), dir + "/");
  // The message line is cut at its end; the reason still follows.
  ExpectMsg({" \"" + (dir + "/").substr(0, 78), "", " - open error"});

  // Longer than DbPath: the value is cut to 80 characters.
  SetUp();
  std::string longer = dir + "/more/and/more/" + kFile;
  ScopedEnv env2("ZYT", longer.c_str());
  err = 0;
  BasIni(kFile, State().wave, 0, err);
  EXPECT_EQ(err, 3);
  EXPECT_EQ(State().DbDirLen, 80);
  EXPECT_EQ(std::string(State().DbPath.view()), longer.substr(0, 80));
}

TEST_F(DirectorySearch, PathJustFittingIsOpened) {
  std::string sub = dir_.path() + "/";
  sub += std::string(80 - sub.size() - std::string(kFile).size() - 1, 's');
  ASSERT_EQ(std::system(("mkdir -p '" + sub + "'").c_str()), 0);
  WriteFile(sub + "/" + kFile, "#A\n#B\n");
  ScopedEnv env("ZYT", sub.c_str());
  int err = 0;
  BasIni(kFile, State().wave, 0, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(State().wave.Count, 2);
  EXPECT_EQ(State().DbDirLen + static_cast<int>(std::string(kFile).size()), 80);
}

TEST(SortTest, AbcIsStableOnUpperCaseKeys) {
  // Latin and code page 866 Cyrillic lower case sort as upper case; equal
  // keys keep their order.
  std::string names = std::string("b ") + "A " + "a " + "B " + "\xA0 " + "\x81 " + "\xE0 " + "\x90 ";
  int lines[] = {1, 2, 3, 4, 5, 6, 7, 8};
  Sort_ABC(names, 2, 8, lines);
  EXPECT_EQ(names, std::string("A ") + "a " + "b " + "B " + "\xA0 " + "\x81 " + "\xE0 " + "\x90 ");
  EXPECT_EQ(std::vector<int>(lines, lines + 8), (std::vector<int>{2, 3, 1, 4, 5, 6, 7, 8}));
}

TEST(SortTest, IndexIsStableDescending) {
  std::string names = "abcde";
  int lines[] = {3, -4, 7, 3, -1};
  Sort_Index(names, 1, 5, lines);
  EXPECT_EQ(names, "cadeb");
  EXPECT_EQ(std::vector<int>(lines, lines + 5), (std::vector<int>{7, 3, 3, -1, -4}));
}

TEST(SortTest, FewerThanTwoAndBlankPadding) {
  std::string one = "z";
  int l1[] = {9};
  Sort_ABC(one, 1, 1, l1);
  EXPECT_EQ(one, "z");
  // A blank sorts before letters: "Si" before "Si2".
  std::string names = "Si2Si ";
  int lines[] = {1, 2};
  Sort_ABC(names, 3, 2, lines);
  EXPECT_EQ(names, "Si Si2");
}

}  // namespace
