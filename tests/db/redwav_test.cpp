/*
 * Checks RedWav, which keeps a positive wavelength and otherwise looks up the line name in State
 * through the index of wave.zyt. The index has to be built by BasIni before a lookup, and the file
 * is read again at the indexed line, so the two can disagree. Error 7 stands for no wavelength
 * information and error 3 for a failed lookup; either way the directory in State must come back
 * unchanged.
 */
#include "db_fixture.h"

using namespace zyt;
using namespace zyt_test;

namespace {

class RedWavTest : public DbTest {
 protected:
  // The file must be written before BasIni runs, since the index records the line on which each
  // name stands.
  void LoadWave(std::string_view content) {
    Write("wave.zyt", content);
    int err = 0;
    BasIni("wave.zyt", State().wave, 0, err);
    ASSERT_EQ(err, 0);
  }
  // The entries cover names that differ only in case, a line ending with a carriage return, a name
  // without a number and a number without a decimal point.
  static constexpr const char* kWave =
      "X-ray lines, free text\n"
      "#CuKa1  1.5405929       copper\n"
      "; comment\n"
      "#cuka1  9.99\n"
      "#MoKa1  0.70931715\r\n"
      "#Blank \n"
      "#NoPt        15405929\n";
};

TEST_F(RedWavTest, PositiveWavelengthIsKeptWithoutLookingAtTheFile) {
  // No index, no file, any line name.
  for (const char* line : {"", "CuKa1", "nosuch"}) {
    State().Line = line;
    float wave = 1.5f;
    int err = 0;
    RedWav(wave, 0, err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(wave, 1.5f);
    ExpectMsg({});
    ExpectBareDir();
  }
}

TEST_F(RedWavTest, LooksTheLineUp) {
  LoadWave(kWave);
  struct Case {
    const char* line;
    float wave;
    float expected;
  };
  // A number without a decimal point is taken to have eight decimals: 15405929 / 10^8 =
  // 0.15405929. A name with no number gives 0 and no error, so a caller cannot rely on the error
  // alone to know that a wavelength was found.
  const Case cases[] = {
      {"CuKa1", 0.0f, 1.5405929f}, {"cuka1", 0.0f, 9.99f},  {"MoKa1", -1.0f, 0.70931715f},
      {"Blank", 0.0f, 0.0f},       {"NoPt", 0.0f, 0.15405929f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    State().Line = c.line;
    float wave = c.wave;
    int err = 0;
    RedWav(wave, 0, err);
    EXPECT_EQ(err, 0);
    EXPECT_FLOAT_EQ(wave, c.expected);
    EXPECT_EQ(State().Line, c.line);
    ExpectMsg({});
    ExpectBareDir();
  }
}

TEST_F(RedWavTest, NoWavelengthReport) {
  LoadWave(kWave);
  const std::vector<std::string> report = {
      "  Select X-ray wave by one of the ways:", "", "Name of characteristic line:",
      "Wave length   in  Angstroms:", "X-ray quant energy  in  Kev:", "", "No wavelength information provided!",
      "line 8 is kept"};
  // A blank line name with no wavelength, and choice 3 whatever was given.
  for (int choice : {0, 3}) {
    SCOPED_TRACE(choice);
    Messages().clear();
    Messages()(8) = "line 8 is kept";
    State().Line = choice == 3 ? "CuKa1" : "";
    float wave = choice == 3 ? 1.0f : 0.0f;
    int err = 0;
    RedWav(wave, choice, err);
    EXPECT_EQ(err, 7);
    ExpectMsg(report);
    ExpectBareDir();
  }
}

TEST_F(RedWavTest, NamesAreCaseSensitive) {
  LoadWave(kWave);
  State().Line = "CUKA1";
  float wave = 0;
  int err = 0;
  RedWav(wave, 0, err);
  EXPECT_EQ(err, 3);
  EXPECT_EQ(wave, 0.0f);
  // The name is printed at its full width of six characters, hence the blank before the bracket.
  ExpectMsg({" \"" + Dir() + "wave.zyt\"", "", " - line <CUKA1 > - not found"});
  ExpectBareDir();
}

TEST_F(RedWavTest, FileChangedSinceIndexing) {
  LoadWave(kWave);
  struct Case {
    const char* what;
    const char* content;  // nullptr: file removed
    const char* reason;
  };
  const Case cases[] = {
      {"file shorter", "#CuKa1 1.0\n", " - line <MoKa1 > - not found"},
      {"header line moved", "\n\n\n\n\n#MoKa1  0.70931715\n", " - read error"},
      {"wavelength unreadable", "\n\n\n\n#MoKa1  abc\n", " - read error"},
      {"file gone", nullptr, " - cannot open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.content)
      Write("wave.zyt", c.content);
    else
      std::remove(dir_.file("wave.zyt").c_str());
    Messages().clear();
    State().Line = "MoKa1";
    float wave = 0;
    int err = 0;
    RedWav(wave, 0, err);
    EXPECT_EQ(err, 3);
    ExpectMsg({" \"" + Dir() + "wave.zyt\"", "", c.reason});
    ExpectBareDir();
  }
}

TEST_F(RedWavTest, EmptyIndexFindsNothing) {
  // No index is loaded here, so the search runs over the empty one left by the set-up and fails
  // without needing a file.
  State().Line = "CuKa1";
  float wave = 0;
  int err = 0;
  RedWav(wave, 0, err);
  EXPECT_EQ(err, 3);
  // The routine tag is popped again.
  EXPECT_EQ(Control().RoutineDepth, 0);
}

}  // namespace
