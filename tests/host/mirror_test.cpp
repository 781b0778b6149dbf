// A mirror curve's radiation as the hosts are given it: one set of rules,
// refused in each host's own spelling of its inputs.
#include "mirror.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zytcli {
namespace {

// Checks how ApplyMirrorRadiation fills a MirrorRequest from a set of optional inputs and how it
// words a refusal. Its last argument is a function that spells an input's name, so one set of
// rules can speak to two hosts: AsGiven keeps the name and AsOption makes a command-line option of
// it. Refusal turns the thrown OpticsInputError into text, which the last test compares in both
// spellings.
std::string AsGiven(std::string_view input) { return std::string(input); }

// The prefix holds no underscore, so the loop over the whole string changes the name alone:
// angle_from becomes --angle-from.
std::string AsOption(std::string_view input) {
  std::string option = "--" + std::string(input);
  for (char& ch : option)
    if (ch == '_')
      ch = '-';
  return option;
}

std::string Refusal(const MirrorRadiation& given, std::string (*name)(std::string_view)) {
  MirrorRequest r;
  try {
    ApplyMirrorRadiation(r, given, name);
  } catch (const OpticsInputError& e) {
    return e.what();
  }
  // Empty text stands for accepted input, so a case that is taken where it should be refused fails
  // the comparison.
  return "";
}

TEST(Mirror, RadiationChoices) {
  MirrorRequest angle_curve;
  ApplyMirrorRadiation(angle_curve, {.energy = 10.0, .angle_from = 1.0, .angle_to = 8.0}, AsGiven);
  EXPECT_EQ(angle_curve.energy, 10.0);
  EXPECT_FALSE(angle_curve.angle);
  EXPECT_EQ(angle_curve.from, 1.0);
  EXPECT_EQ(angle_curve.to, 8.0);

  MirrorRequest by_line;
  ApplyMirrorRadiation(by_line, {}, AsGiven);
  EXPECT_EQ(by_line.line, std::string("Cu-Ka1"));

  MirrorRequest energy_curve;
  ApplyMirrorRadiation(energy_curve, {.angle = 3.0, .from = 5.0, .to = 30.0}, AsGiven);
  EXPECT_EQ(energy_curve.angle, 3.0);
  EXPECT_FALSE(energy_curve.energy);
  EXPECT_EQ(energy_curve.from, 5.0);
}

TEST(Mirror, RadiationRefusalsInEachHostsWords) {
  struct Case {
    MirrorRadiation given;
    const char* api;
    const char* program;
  };
  // The last case shows that a wave of 0.0 counts as given and is refused for its range, while
  // leaving everything out selects Cu-Ka1.
  const Case cases[] = {
      {{.wave = 1.0, .energy = 10.0}, "give one of line, wave and energy", "give one of --line, --wave and --energy"},
      {{.energy = 10.0, .angle = 3.0},
       "angle makes a curve against energy: give from and to, not line, wave or energy",
       "--angle makes a curve against energy: give --from and --to, not --line, --wave or --energy"},
      {{.angle = 3.0, .angle_from = 1.0}, "angle_from and angle_to belong to an angle curve, not with angle",
       "--angle-from and --angle-to belong to an angle curve, not with --angle"},
      {{.from = 5.0}, "from and to are energies of a curve against energy: give angle too",
       "--from and --to are energies of a curve against energy: give --angle too"},
      {{.wave = 0.0}, "wave: must be above 0", "--wave: must be above 0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Refusal(c.given, AsGiven), c.api);
    EXPECT_EQ(Refusal(c.given, AsOption), c.program);
  }
}

}  // namespace
}  // namespace zytcli
