/*
 * Exercises the message channel, in which a caller fills the shared Messages() lines and
 * MESSAGE(n) appends them to the error file under a header of routine names, or stops by throwing
 * StopRequest. The fixture resets the shared control record and lines before each test and works
 * in a temporary directory, so the relative name test.err lands there. Tab expansion and the
 * routine-name stack are checked as well.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "serve/message.h"
#include "serve/platform.h"
#include "serve/stop.h"
#include "test_support.h"

namespace {

using zyt_test::SplitLines;

// Resets the channel to a known state for each test.
class Channel : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& c = zyt::Control();
    c = zyt::MessageControl{};
    c.BatchMode = 1;
    c.ErrorFile = "test.err";
    zyt::Messages().clear();
  }
  zyt_test::TempDir dir;
  // Declared after dir because it needs dir's path; being destroyed first, it also leaves the
  // directory before that is removed.
  zyt_test::ScopedCwd cwd{dir.path()};
};

std::string Expand(std::string s) {
  s.resize(80, ' ');
  zyt::Tabexpan(s.data(), 80);
  return zyt_test::Trim(s);
}

TEST(Tabexpan, Stops) {
  // A tab runs to the next multiple of 8 columns: after 1 character it gives 7 blanks, after 7
  // one, after 8 a full 8.
  EXPECT_EQ(Expand("A\tB"), "A       B");
  EXPECT_EQ(Expand("1234567\tB"), "1234567 B");
  EXPECT_EQ(Expand("12345678\tB"), "12345678        B");
  // The literal is split because a B straight after \x01 would be read as another hex digit.
  EXPECT_EQ(Expand("A\x01" "B"), "A B");
  EXPECT_EQ(Expand("\xc4\xcd"), "\xc4\xcd");  // box characters stay
  // Tab and 79 x fill the 80 characters, but expanded they need 87, so the last 7 x fall off and
  // 72 remain.
  std::string full(79, 'x');
  full.insert(0, "\t");
  EXPECT_EQ(zyt::Tabexpan(full.data(), 80), 2);
  EXPECT_EQ(full.substr(0, 8), std::string(8, ' '));
  EXPECT_EQ(full.substr(8), std::string(72, 'x'));
}

TEST_F(Channel, BatchMessageWritesHeaderAndLines) {
  auto& c = zyt::Control();
  bool saved1 = false, saved2 = false;
  zyt::RoutineScope outer("Zyt_list", saved1);
  zyt::RoutineScope inner("Zyt/BasList", saved2);
  zyt::Messages()(1) = "first\tline";
  zyt::Messages()(3) = "third";
  zyt::MESSAGE(3);
  zyt::Messages().clear();
  zyt::Messages()(1) = "again";
  zyt::MESSAGE(1);
  EXPECT_EQ(c.RoutineDepth, 2);

  auto lines = SplitLines(zyt_test::ReadFile(dir.file("test.err")));
  std::string prog = "==> " + zyt::ProgramPath();
  std::vector<std::string> expected = {
      prog, "==>                 ", "==> Zyt_list        ", "==> Zyt/BasList     ", "first   line", " ", "third",
      prog, "==>                 ", "==> Zyt_list        ", "==> Zyt/BasList     ", "again",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(Channel, TwentyLineMessageEndsWithProgramPath) {
  for (int i = 1; i <= 20; ++i)
    zyt::Messages()(i) = "line " + std::to_string(i);
  zyt::MESSAGE(20);
  auto lines = SplitLines(zyt_test::ReadFile(dir.file("test.err")));
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[20], "line 19");
  EXPECT_EQ(lines[21], zyt::ProgramPath().substr(0, 7));
  // The caller's message comes back whole.
  EXPECT_EQ(zyt::Messages()(20).trimmed(), "line 20");
}

TEST_F(Channel, ParameterChecksStop) {
  struct Case {
    std::string line;
    // Lengths 0, 2 and 79 fail with a valid count; counts 0 and 21 fail with a valid text.
    int n;
  } cases[] = {{"", 1}, {"ab", 1}, {std::string(79, 'x'), 1}, {"abc", 0}, {"abc", 21}};
  for (auto& c : cases) {
    zyt::Messages().clear();
    zyt::Messages()(1) = c.line;
    try {
      zyt::MESSAGE(c.n);
      ADD_FAILURE() << "no stop for '" << c.line << "' n=" << c.n;
    } catch (const zyt::StopRequest& stop) {
      EXPECT_EQ(stop.text.trimmed(), " MESSAGE: parameters not in range");
    }
  }
  // The check comes before any output, so no file was created.
  EXPECT_FALSE(zyt_test::Exists(dir.file("test.err")));
}

TEST_F(Channel, FinalMessageIsFiledThenStops) {
  zyt::Messages()(1) = "final";
  EXPECT_THROW(zyt::MESSAGE(1, 1), zyt::StopRequest);
  auto lines = SplitLines(zyt_test::ReadFile(dir.file("test.err")));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "final");
}

TEST_F(Channel, UnwritableErrorFileIsIgnored) {
  zyt::Control().ErrorFile = "no-such-dir/x.err";
  zyt::Messages()(1) = "still fine";
  EXPECT_NO_THROW(zyt::MESSAGE(1));
  EXPECT_NO_THROW(zyt::DeleteErrorFile());
  EXPECT_EQ(zyt::Messages()(1).trimmed(), "still fine");
}

TEST_F(Channel, DeleteErrorFile) {
  zyt_test::WriteFile(dir.file("test.err"), "old\n");
  // A nonzero unit, so that the 0 below shows the reset.
  zyt::Control().ErrorUnit = 255;
  zyt::DeleteErrorFile();
  EXPECT_FALSE(zyt_test::Exists(dir.file("test.err")));
  EXPECT_EQ(zyt::Control().ErrorUnit, 0);
  zyt::DeleteErrorFile();  // nothing there: nothing happens
}

TEST_F(Channel, ErrorFileNameFromProgramPath) {
  zyt::Control().ErrorFile = "";
  int n = zyt::ErrorFileName();
  std::string prog = zyt::ProgramPath();
  std::string base = prog.substr(prog.rfind('/') + 1);
  // The last four characters of the program name give way to .err: test_serve would become
  // test_s.err.
  std::string expected = base.substr(0, base.size() - 4) + ".err";
  EXPECT_EQ(std::string(zyt::Control().ErrorFile.trimmed()), expected);
  EXPECT_EQ(n, static_cast<int>(expected.size()));
}

TEST_F(Channel, RoutineStackProtocol) {
  auto& c = zyt::Control();
  bool entry_saved = false;
  {
    zyt::EntryScope entry("Zyt_DLL", entry_saved);  // first call: nothing to save
    EXPECT_EQ(c.RoutineDepth, 0);
    EXPECT_FALSE(entry_saved);
  }
  EXPECT_EQ(c.RoutineName.trimmed(), "Zyt_DLL");
  {
    zyt::EntryScope entry("Zyt_DLL", entry_saved);  // later calls save the old tag
    EXPECT_EQ(c.RoutineDepth, 1);
    EXPECT_TRUE(entry_saved);
  }
  EXPECT_EQ(c.RoutineDepth, 0);

  // Depth 10 is the limit; deeper routines run unrecorded and nothing overflows.
  bool flags[12] = {};
  try {
    // s0 to s9 raise the depth from 0 to 10. s10 and s11 push nothing, so their flags stay false
    // and r9 remains the current name.
    zyt::RoutineScope s0("r0", flags[0]), s1("r1", flags[1]), s2("r2", flags[2]), s3("r3", flags[3]),
        s4("r4", flags[4]), s5("r5", flags[5]), s6("r6", flags[6]), s7("r7", flags[7]), s8("r8", flags[8]),
        s9("r9", flags[9]), s10("r10", flags[10]), s11("r11", flags[11]);
    EXPECT_EQ(c.RoutineDepth, 10);
    EXPECT_EQ(c.RoutineName.trimmed(), "r9");
    EXPECT_FALSE(flags[10]);
    zyt::Stop("deep stop");
  } catch (const zyt::StopRequest& stop) {
    EXPECT_EQ(stop.text.trimmed(), "deep stop");
  }
  EXPECT_EQ(c.RoutineDepth, 0);  // unwinding restored the stack
  EXPECT_EQ(c.RoutineName.trimmed(), "Zyt_DLL");
}

}  // namespace
