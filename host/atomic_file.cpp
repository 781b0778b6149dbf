#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zytcli {

namespace {

// The temporary file in progress, for the signal handler: an interrupted run
// must not leave it behind. One at a time is all the program writes.
char g_pending[4096];

extern "C" void RemovePendingAndReraise(int sig) {
  if (g_pending[0] != '\0')
    unlink(g_pending);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void SetPending(const std::string& path) {
  if (path.size() >= sizeof g_pending)
    return;
  std::memcpy(g_pending, path.c_str(), path.size() + 1);
  for (int sig : {SIGINT, SIGTERM, SIGHUP})
    std::signal(sig, RemovePendingAndReraise);
}

void ClearPending() {
  g_pending[0] = '\0';
  for (int sig : {SIGINT, SIGTERM, SIGHUP})
    std::signal(sig, SIG_DFL);
}

std::string ErrorText(int err) { return err != 0 ? std::strerror(err) : "write error"; }

}  // namespace

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {
  const std::size_t slash = target_.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  std::string templ = dir + "." + base + ".XXXXXX";
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    Fail("cannot create a file beside " + target_, errno);
    return;
  }
  temp_ = name.data();
  SetPending(temp_);
  // mkstemp makes the file private; give it the mode the target has, or the
  // one a new file would get.
  struct stat st {};
  mode_t mode = 0;
  if (stat(target_.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  close(fd);
  out_.open(temp_, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out_) {
    Fail("cannot write " + temp_, errno);
    return;
  }
  ok_ = true;
}

AtomicFile::~AtomicFile() {
  if (!committed_ && !temp_.empty()) {
    out_.close();
    unlink(temp_.c_str());
    ClearPending();
  }
}

void AtomicFile::Fail(const std::string& what, int err) {
  ok_ = false;
  if (!error_.empty())
    return;
  reason_ = ErrorText(err);
  error_ = what + ": " + reason_;
}

bool AtomicFile::Commit() {
  if (!ok_)
    return false;
  errno = 0;
  out_.flush();
  if (!out_) {
    Fail("cannot write " + target_, errno);
    return false;
  }
  out_.close();
  if (out_.fail()) {
    Fail("cannot write " + target_, errno);
    return false;
  }
  // On disk before it takes the target's name, so a crash leaves the old
  // file or the new one, never a cut one.
  const int fd = open(temp_.c_str(), O_RDONLY);
  if (fd < 0 || fsync(fd) != 0) {
    const int err = errno;
    if (fd >= 0)
      close(fd);
    Fail("cannot write " + target_, err);
    return false;
  }
  close(fd);
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    Fail("cannot replace " + target_, errno);
    return false;
  }
  committed_ = true;
  ClearPending();
  return true;
}

}  // namespace zytcli
