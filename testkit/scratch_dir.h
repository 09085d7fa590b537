// Scratch files for tests, fuzz targets and benchmarks: a private directory under $TMPDIR
// (or /tmp) made current for the life of the object, and names for files outside it.
#pragma once

#include <cstddef>
#include <string>

namespace testkit {

// The directory for temporary files: $TMPDIR when set, otherwise /tmp.
std::string temp_dir();

// A fresh directory made by mkdtemp under temp_dir() and made current; the old current
// directory comes back and the scratch directory is removed (whatever it holds) at the end.
// Without a scratch directory nothing can run: the process ends with a message.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  // Writes `bytes` to the file `name` inside the directory; false when it cannot.
  bool write(const std::string& name, const std::string& bytes) const;
  bool write(const std::string& name, const void* data, size_t size) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

}  // namespace testkit
