// The identity of a file: what a path names now against what was read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "serve/line_reader.h"
#include "serve/platform.h"
#include "test_support.h"

namespace {

using zyt::FileIdentity;

void SetModified(const std::string& path, std::time_t when) {
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(FileIdentity, PathAndOpenFileAgreeUntilTheFileChanges) {
  zyt_test::TempDir dir;
  const std::string path = dir.file("atom.zyt");
  dir.write("atom.zyt", "#Si\n1 1 2 1\n");
  const std::time_t hourAgo = std::time(nullptr) - 3600;
  SetModified(path, hourAgo);

  FileIdentity byPath, byFile;
  ASSERT_TRUE(zyt::PathIdentity(path, byPath));
  zyt::LineReader::Line line;
  zyt::LineReader reader(line);
  ASSERT_TRUE(reader.open(path));
  ASSERT_TRUE(reader.identity(byFile));
  EXPECT_EQ(byPath, byFile);
  EXPECT_EQ(byPath.size, 12u);
  EXPECT_TRUE(zyt::ModifiedBefore(byPath, 2));
  reader.close();

  // Same size, same modification time set back: the change time tells,
  // once the file system's clock has moved on (it steps in ticks of a few
  // milliseconds; within one tick a change does not show, which is why
  // nothing of a file that has not settled is kept).
  usleep(20000);
  dir.write("atom.zyt", "#Si\n1 1 2 2\n");
  SetModified(path, hourAgo);
  FileIdentity again;
  ASSERT_TRUE(zyt::PathIdentity(path, again));
  EXPECT_EQ(again.size, byPath.size);
  EXPECT_EQ(again.mtimeSec, byPath.mtimeSec);
  EXPECT_NE(again, byPath);

  // Just written: not settled.
  dir.write("atom.zyt", "#Si\n");
  ASSERT_TRUE(zyt::PathIdentity(path, again));
  EXPECT_FALSE(zyt::ModifiedBefore(again, 2));

  // Gone, or a directory: no identity.
  EXPECT_FALSE(zyt::PathIdentity(dir.file("none.zyt"), again));
  EXPECT_FALSE(again.known);
  EXPECT_FALSE(zyt::PathIdentity(dir.path(), again));
  EXPECT_FALSE(zyt::ModifiedBefore(FileIdentity{}, 2));
}

}  // namespace
