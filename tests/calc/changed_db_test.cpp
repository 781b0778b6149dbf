// Database files that change between two requests of one process: the next
// request gives what the new file holds (or its error), never what the old
// one held, whatever was kept from the old one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calc/zyt1.h"
#include "core/state.h"
#include "serve/message.h"
#include "serve/stop.h"
#include "test_support.h"

namespace {

using zyt::State;
using zyt_test::Pad;
using zyt_test::TempDir;

std::string Fixture(const char* name) {
  return zyt_test::ReadFile(std::string(ZYT_SOURCE_DIR) + "/tests/fixtures/calc/" + name);
}

// Sets a file's modification time to `when` (seconds since 1970); its
// change time becomes now, as after any write.
void SetModified(const std::string& path, std::time_t when) {
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Overwrites bytes in place: same file, same size.
void OverwriteInPlace(const std::string& path, const std::string& from, const std::string& to) {
  ASSERT_EQ(from.size(), to.size());
  std::string text = zyt_test::ReadFile(path);
  auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  std::fseek(f, static_cast<long>(at), SEEK_SET);
  std::fwrite(to.data(), 1, to.size(), f);
  std::fclose(f);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

struct Result {
  int ierr = 0;
  float wave = 0, rho = 0, xr0 = 0, xi0 = 0;
  std::array<float, 6> lattice{};
  std::vector<std::string> messages;
  bool operator==(const Result&) const = default;
};

void PrintTo(const Result& r, std::ostream* os) {
  *os << "IERR " << r.ierr << " wave " << r.wave << " rho " << r.rho << " xr0 " << r.xr0 << " xi0 " << r.xi0;
  for (const auto& m : r.messages)
    if (!m.empty())
      *os << " | " << m;
}

// A request as a host makes it: mode 0 with the material and the line
// name, or mode 3 at the wavelength the previous request returned.
Result Request(const char* code, const char* line, int mode, float wave = 0) {
  State().Line = line;
  if (mode <= 0) {
    State().nComp = 0;
    for (auto& e : State().Elem)
      e.clear();
    State().Occup.fill(0);
  }
  std::string c = Pad(code, 20);
  Result r;
  r.wave = wave;
  int symmetry = 0, ierr = -99;
  zyt::ReflexOutputs out{};
  zyt::Messages().clear();
  zyt::Zyt1(r.lattice.data(), r.wave, c.data(), r.rho, 0, nullptr, nullptr, nullptr, symmetry, mode, out, r.xr0,
            r.xi0, ierr);
  r.ierr = ierr;
  for (int i = 1; i <= 5; ++i)
    r.messages.push_back(zyt_test::Trim(zyt::Messages()(i).view()));
  return r;
}

// The material and wavelength of one case, asked for in mode 0 and, when
// `mode3` is set, then once more in mode 3 at the wavelength returned.
struct Ask {
  const char* code;
  const char* line;
  bool mode3;
  Result run() const {
    Result r = Request(code, line, 0);
    if (!mode3 || r.ierr != 0)
      return r;
    // The composition stays in the exchange block, as a host passes it back.
    return Request(code, "", 3, r.wave);
  }
};

class ChangedDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = std::make_unique<TempDir>();
    dirA_ = base_->path() + "/a";
    dirB_ = base_->path() + "/b";
    ASSERT_EQ(mkdir(dirA_.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dirB_.c_str(), 0700), 0);
    ASSERT_EQ(symlink(dirA_.c_str(), Db().c_str()), 0);
    for (const char* name : {"coord.zyt", "atom.zyt", "wave.zyt"}) {
      Put(dirA_, name, Fixture(name));
      Put(dirB_, name, Fixture(name));
    }
    Fresh();
  }

  // A process that has read nothing yet, with the database directory
  // reached through the link.
  void Fresh() {
    State() = zyt::CalcState{};
    State().DbPath = Db() + "/";
    State().DbDirLen = State().DbPath.length();
    zyt::Messages().clear();
  }

  std::string Db() const { return base_->path() + "/db"; }
  std::string File(const char* name) const { return Db() + "/" + name; }

  // Writes a file whose last change lies an hour back: a settled file,
  // whose entries a request may keep.
  void Put(const std::string& dir, const char* name, const std::string& text) {
    zyt_test::WriteFile(dir + "/" + name, text);
    SetModified(dir + "/" + name, hourAgo_);
  }

  std::unique_ptr<TempDir> base_;
  std::string dirA_, dirB_;
  const std::time_t hourAgo_ = std::time(nullptr) - 3600;
};

TEST_F(ChangedDbTest, NextRequestReadsTheNewFile) {
  const std::string wave = Fixture("wave.zyt"), atom = Fixture("atom.zyt"), coord = Fixture("coord.zyt");
  const Ask silicon{"Silicon", "Mo-Ka1", false}, siliconMode3{"Silicon", "Mo-Ka1", true};
  struct Case {
    const char* what;
    Ask ask;
    std::function<void()> change;
    bool sameResult = false;  // the entry only moved
  };
  const Case cases[] = {
      {"an atom entry's number rewritten in place, its time set back as it was", siliconMode3,
       [&] {
         OverwriteInPlace(File("atom.zyt"), "28.0855", "29.0855");
         SetModified(File("atom.zyt"), hourAgo_);
       }},
      {"an atom entry's number rewritten in place, the file just written", silicon,
       [&] { OverwriteInPlace(File("atom.zyt"), "14. 28.0855", "14. 29.0855"); }},
      {"atom.zyt replaced by rename, its entries moved", siliconMode3,
       [&] {
         Put(dirA_, "atom.new", "; new first line\n;\n" + Replaced(atom, "14. 28.0855", "14. 28.5855"));
         ASSERT_EQ(std::rename((dirA_ + "/atom.new").c_str(), (dirA_ + "/atom.zyt").c_str()), 0);
       }},
      {"the directory link swapped to one whose atom.zyt differs", silicon,
       [&] {
         Put(dirB_, "atom.zyt", Replaced(atom, "14. 28.0855", "14. 30.0855"));
         const std::string next = base_->path() + "/db.new";
         ASSERT_EQ(symlink(dirB_.c_str(), next.c_str()), 0);
         ASSERT_EQ(std::rename(next.c_str(), Db().c_str()), 0);
       }},
      {"a comment line added at the top of wave.zyt", silicon,
       [&] { Put(dirA_, "wave.zyt", "; new first line\n" + wave); }, true},
      {"three lines added at the top of coord.zyt", silicon,
       [&] { Put(dirA_, "coord.zyt", "; one\n; two\n; three\n" + coord); }, true},
      {"three lines added at the top of coord.zyt, another entry asked for", Ask{"SiO2glass", "Cu-Ka1", false},
       [&] { Put(dirA_, "coord.zyt", "; one\n; two\n; three\n" + coord); }, true},
      {"the line entry removed", silicon,
       [&] { Put(dirA_, "wave.zyt", Replaced(wave, "#Mo-Ka1        0.709300\n", "")); }},
      {"the structure entry removed", silicon,
       [&] { Put(dirA_, "coord.zyt", Replaced(coord, "#Silicon\n", "; gone\n")); }},
      {"atom.zyt truncated to nothing", silicon, [&] { Put(dirA_, "atom.zyt", ""); }},
      {"coord.zyt truncated to nothing", silicon, [&] { Put(dirA_, "coord.zyt", ""); }},
      {"wave.zyt truncated to nothing", silicon, [&] { Put(dirA_, "wave.zyt", ""); }},
      {"atom.zyt removed", silicon, [&] { ASSERT_EQ(std::remove(File("atom.zyt").c_str()), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const Result before = c.ask.run();
    ASSERT_EQ(before.ierr, 0) << ::testing::PrintToString(before);
    // Asked twice, so whatever a request keeps is kept.
    ASSERT_EQ(c.ask.run(), before);
    // The file system's clock steps in ticks of a few milliseconds; a
    // change within the tick of the last one would not show in the times.
    usleep(20000);
    c.change();
    const Result after = c.ask.run();
    Fresh();
    const Result expected = c.ask.run();
    EXPECT_EQ(after, expected);
    if (c.sameResult) {
      EXPECT_EQ(after, before);
    } else {
      EXPECT_NE(after, before);
    }
  }
}

TEST_F(ChangedDbTest, WrongEntriesOfTheIssue) {
  // Mo-Ka1 after a line at the top of wave.zyt, read where it now stands.
  const Ask silicon{"Silicon", "Mo-Ka1", false};
  ASSERT_EQ(silicon.run().ierr, 0);
  Put(dirA_, "wave.zyt", "; moved\n" + Fixture("wave.zyt"));
  Result r = silicon.run();
  EXPECT_EQ(r.ierr, 0);
  EXPECT_FLOAT_EQ(r.wave, 0.7093f);

  // The silicon structure after three lines at the top of coord.zyt: still
  // its density from the cell, 2.33 g/cm3 for 8 atoms in a = 5.4309.
  Put(dirA_, "coord.zyt", "; one\n; two\n; three\n" + Fixture("coord.zyt"));
  r = silicon.run();
  EXPECT_EQ(r.ierr, 0);
  EXPECT_NEAR(r.rho, 2.329, 0.002);
  EXPECT_FLOAT_EQ(r.lattice[0], 5.4309f);
}

TEST_F(ChangedDbTest, FileJustWrittenIsReadAgainUntilSettled) {
  // Written now: the request may not keep the index or the entries, since a
  // writer may still be at work; an hour old, it keeps them.
  const Ask silicon{"Silicon", "Mo-Ka1", false};
  auto keptAtoms = [] {
    int n = 0;
    for (const auto& k : State().kept.atoms)
      n += k.tag.valid;
    return n;
  };
  auto keptStructures = [] {
    int n = 0;
    for (const auto& k : State().kept.structures)
      n += k.tag.valid;
    return n;
  };
  zyt_test::WriteFile(dirA_ + "/atom.zyt", Fixture("atom.zyt"));
  const Result first = silicon.run();
  ASSERT_EQ(first.ierr, 0);
  ASSERT_EQ(silicon.run(), first);
  EXPECT_FALSE(State().atom.Source.settled);
  EXPECT_EQ(keptAtoms(), 0);
  EXPECT_EQ(keptStructures(), 1);  // coord.zyt is an hour old

  SetModified(File("atom.zyt"), hourAgo_);
  EXPECT_EQ(silicon.run(), first);
  EXPECT_TRUE(State().atom.Source.settled);
  EXPECT_EQ(keptAtoms(), 1);
  EXPECT_EQ(silicon.run(), first);

  // A failed read is not kept.
  Put(dirA_, "coord.zyt", Replaced(Fixture("coord.zyt"), "5.4309", "5.43x9"));
  EXPECT_EQ(silicon.run().ierr, 3);
  EXPECT_EQ(keptStructures(), 1);
  for (const auto& k : State().kept.structures) {
    if (k.tag.valid) {
      EXPECT_NE(k.tag.file, State().coord.Source.file);
    }
  }
}

TEST_F(ChangedDbTest, FileThatNeverSettlesByItsTimesSettlesByObservation) {
  // Dated an hour ahead (an archive unpacked from a machine whose clock runs
  // ahead) or just written: once the library has seen the file keep its
  // identity for 2 s of its own clock, the file has settled and its index
  // and entries are kept; a change starts the wait again.
  const Ask silicon{"Silicon", "Mo-Ka1", false};
  const std::time_t hourAhead = std::time(nullptr) + 3600;
  zyt_test::WriteFile(dirA_ + "/atom.zyt", Fixture("atom.zyt"));
  SetModified(File("atom.zyt"), hourAhead);
  const Result first = silicon.run();
  ASSERT_EQ(first.ierr, 0);
  EXPECT_FALSE(State().atom.Source.settled);
  const std::int64_t seen = State().atom.Source.seenSinceMs;
  usleep(50000);
  EXPECT_EQ(silicon.run(), first);
  EXPECT_FALSE(State().atom.Source.settled);
  EXPECT_EQ(State().atom.Source.seenSinceMs, seen);  // the first sight counts

  usleep(2100000);
  EXPECT_EQ(silicon.run(), first);
  EXPECT_TRUE(State().atom.Source.settled);
  const zyt::FileIdentity settled = State().atom.Source.file;
  EXPECT_EQ(silicon.run(), first);
  EXPECT_TRUE(State().atom.Source.settled);
  EXPECT_TRUE(State().kept.atoms[0].tag.valid || State().kept.atoms[1].tag.valid || State().kept.atoms[2].tag.valid);

  // Rewritten, still in the future: provisional again, and read anew.
  OverwriteInPlace(File("atom.zyt"), "14. 28.0855", "14. 29.0855");
  SetModified(File("atom.zyt"), hourAhead);
  const Result changed = silicon.run();
  EXPECT_NE(changed, first);
  EXPECT_FALSE(State().atom.Source.settled);
  EXPECT_NE(State().atom.Source.file, settled);
}

TEST_F(ChangedDbTest, ReloadModeReadsTheStructureAgain) {
  // Mode -1 asks for coord.zyt to be read again: a kept structure entry is
  // not used, even for a file that kept its identity.
  const Ask silicon{"Silicon", "Mo-Ka1", false};
  const Result first = silicon.run();
  ASSERT_EQ(first.ierr, 0);
  for (auto& k : State().kept.structures)
    k.rec.lattice[0] = 9.0f;  // what a stale record would hold
  EXPECT_EQ(Request("Silicon", "Mo-Ka1", -1), first);
}

// Every entry of the shipped databases, asked for with its entries kept,
// gives exactly what a process that has read nothing yet gets from the
// files: the same numbers and the same messages, for failing entries too.
TEST(KeptEntries, GiveWhatTheFilesGive) {
  TempDir dir;
  const std::time_t hourAgo = std::time(nullptr) - 3600;
  for (const char* name : {"coord.zyt", "atom.zyt", "wave.zyt"}) {
    zyt_test::WriteFile(dir.file(name), zyt_test::ReadFile(zyt_test::SourceDataDir() + "/" + name));
    SetModified(dir.file(name), hourAgo);
  }
  auto fresh = [&] {
    State() = zyt::CalcState{};
    State().DbPath = dir.dir();
    State().DbDirLen = State().DbPath.length();
  };
  struct Full {
    Result r;
    float qb = 0, xrh = 0, xid = 0, xiq = 0, prh = 0;
    bool operator==(const Full&) const = default;
  };
  // Mode 0 at Cu-Ka1 with reflection 111, then mode 3 at 0.7 A.
  auto ask = [](const std::string& code) {
    std::vector<Full> out;
    for (int mode : {0, 3}) {
      if (mode == 0) {
        State().nComp = 0;
        for (auto& e : State().Elem)
          e.clear();
        State().Occup.fill(0);
      }
      State().Line = mode == 0 ? "Cu-Ka1" : "";
      std::string c = Pad(code, 20);
      Full f;
      f.r.wave = mode == 0 ? 0.0f : 0.7f;
      int h = 1, k = 1, l = 1, symmetry = 0, m = mode, ierr = -99;
      float qb = 0, xrh = 0, xid = 0, xiq = 0, prh = 0, pid = 0, piq = 0;
      zyt::ReflexOutputs o{&qb, &xrh, &xid, &xiq, &prh, &pid, &piq};
      zyt::Messages().clear();
      try {
        zyt::Zyt1(f.r.lattice.data(), f.r.wave, c.data(), f.r.rho, 1, &h, &k, &l, symmetry, m, o, f.r.xr0,
                  f.r.xi0, ierr);
      } catch (const zyt::StopRequest& stop) {
        ierr = 100;
        zyt::Messages()(1) = stop.text.view();
      }
      f.r.ierr = ierr;
      for (int i = 1; i <= 5; ++i)
        f.r.messages.push_back(zyt_test::Trim(zyt::Messages()(i).view()));
      f.qb = qb, f.xrh = xrh, f.xid = xid, f.xiq = xiq, f.prh = prh;
      out.push_back(f);
      if (ierr != 0)
        break;
    }
    return out;
  };

  fresh();
  ask("Si");
  std::vector<std::string> codes;
  for (int i = 0; i < State().coord.Count; ++i)
    codes.push_back(zyt_test::Trim(State().coord.Names[static_cast<std::size_t>(i)].view()));
  for (int i = 0; i < State().atom.Count; ++i)
    codes.push_back(zyt_test::Trim(State().atom.Names[static_cast<std::size_t>(i)].view()));
  ASSERT_GT(codes.size(), 100u);

  std::vector<std::vector<Full>> expected;
  for (const std::string& code : codes) {
    fresh();
    expected.push_back(ask(code));
  }
  fresh();
  int kept = 0;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    SCOPED_TRACE(codes[i]);
    ask(codes[i]);
    EXPECT_EQ(ask(codes[i]), expected[i]);
  }
  for (const auto& k : State().kept.atoms)
    kept += k.tag.valid;
  EXPECT_GT(kept, 50);
  for (const auto& k : State().kept.structures)
    EXPECT_TRUE(k.tag.valid);
}

}  // namespace
