// A file written whole or not at all: the text goes to a temporary file
// beside the target, which replaces the target only once all of it is on
// disk. Until then the target keeps its old contents, byte for byte.
#pragma once
#include <fstream>
#include <string>

namespace zytcli {

class AtomicFile {
 public:
  // Creates the temporary file; on failure ok() is false and error() says why.
  explicit AtomicFile(std::string target);
  // Removes the temporary file unless Commit() succeeded.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  // The system's reason of the first failure, as strerror says it.
  const std::string& reason() const { return reason_; }
  std::ostream& stream() { return out_; }

  // Flushes, syncs and renames over the target. False (with error()) when
  // any write failed; the target is then left as it was.
  bool Commit();

 private:
  void Fail(const std::string& what, int err);
  std::string target_;
  std::string temp_;
  std::ofstream out_;
  bool ok_ = false;
  bool committed_ = false;
  std::string error_;
  std::string reason_;
};

}  // namespace zytcli
