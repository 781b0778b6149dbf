// Fixtures for the listing tests: a temporary database directory that the
// lister is pointed at directly, and calls made the way ZYT_LIST makes them.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "list/list_state.h"
#include "test_support.h"

namespace zyt_list_test {

struct Listing {
  int ierr = -999;
  int count = -999;
  std::vector<std::string> names;  // the stored elements, trailing blanks removed
};

// Runs one request like the exported entry: a stop comes back as code 100
// with its text filed.
void CallList(std::string_view db, int xkey, int fkey, int ckey, char* names, int len, int max, int& count,
              int& ierr);

// Convenience form: names of width `len` into a buffer of `max` elements.
Listing List(std::string_view db, int xkey = 0, int fkey = 0, int ckey = 0, int max = 50, int len = 20);

// Points the lister at a directory (with its trailing separator).
void UseDirectory(const std::string& dir);
// Forgets the directory, so that the next call searches again.
void ForgetDirectory();

// The error file in the current directory, split into lines.
std::vector<std::string> ErrorFileLines();

// Header lines the error file gets for a message filed with the routine
// chain `tags` (outermost first, the running routine last).
std::vector<std::string> Header(const std::vector<std::string>& tags);

// Tags saved by the entry on this call: the name the last call left, if any.
std::vector<std::string> EntryChain();

// A temporary directory that is the current directory and the lister's
// database directory for the duration of a test.
class ListTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void Write(std::string_view name, std::string_view content) { dir_.write(name, content); }
  const zyt_test::TempDir& dir() const { return dir_; }

 private:
  zyt_test::TempDir dir_;
  std::unique_ptr<zyt_test::ScopedCwd> cwd_;
};

}  // namespace zyt_list_test
