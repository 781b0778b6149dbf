// Shared set-up of the database reader tests: a fresh calculation state whose
// database directory is a temporary directory holding the fixture files.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/state.h"
#include "db/db.h"
#include "serve/message.h"
#include "test_support.h"

namespace zyt_test {

class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zyt::State() = zyt::CalcState{};
    zyt::Messages().clear();
    UseDir(dir_.dir());
  }

  // Sets the database directory as a search would have left it.
  static void UseDir(const std::string& dir) {
    zyt::State().DbPath = dir;
    zyt::State().DbDirLen = static_cast<int>(dir.size());
  }

  void Write(std::string_view name, std::string_view content) const { dir_.write(name, content); }

  // The message lines 1..n, trimmed.
  static std::vector<std::string> Msg(int n = 20) { return Lines(zyt::Messages().data(), n, zyt::kMsgWidth); }

  // Message lines 1..n holding `expected` and blank behind it.
  static void ExpectMsg(const std::vector<std::string>& expected, int n = 20) {
    std::vector<std::string> want = expected;
    want.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(Msg(n), want);
  }

  // After every reader call DbPath holds the bare directory again.
  void ExpectBareDir() const {
    EXPECT_EQ(Trim(zyt::State().DbPath.view()), dir_.dir());
    EXPECT_EQ(zyt::State().DbDirLen, static_cast<int>(dir_.dir().size()));
  }

  // The atom index as the driver would have built it.
  static void SetAtoms(std::initializer_list<std::string_view> names) {
    auto& a = zyt::State().atom;
    a.Count = 0;
    for (std::string_view n : names) {
      a.Names[static_cast<std::size_t>(a.Count)] = n;
      a.Lines[static_cast<std::size_t>(a.Count)] = a.Count + 1;
      ++a.Count;
    }
    a.Loaded = 1;
  }

  // Indexes coord.zyt as the driver does: complete structures only.
  void LoadCoord(std::string_view content) {
    Write("coord.zyt", content);
    int err = 0;
    zyt::BasIni("coord.zyt", zyt::State().coord, 1, err);
    ASSERT_EQ(err, 0) << ::testing::PrintToString(Msg(3));
    zyt::State().coord.Count = zyt::State().coord.Complete;
  }

  std::string Dir() const { return dir_.dir(); }

  TempDir dir_;
};

template <std::size_t W, std::size_t M>
std::vector<std::string> Names(const zyt::DatabaseIndex<W, M>& index, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i)
    out.emplace_back(index.Names[static_cast<std::size_t>(i)].view());
  return out;
}
template <std::size_t W, std::size_t M>
std::vector<int> LineNumbers(const zyt::DatabaseIndex<W, M>& index, int n) {
  return std::vector<int>(index.Lines.begin(), index.Lines.begin() + n);
}

}  // namespace zyt_test
