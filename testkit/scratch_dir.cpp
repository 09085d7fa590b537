// Scratch files for tests, fuzz targets and benchmarks.
#include "scratch_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace testkit {

std::string temp_dir() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

ScratchDir::ScratchDir() {
  std::error_code ec;
  previous_ = std::filesystem::current_path(ec).string();
  std::string pattern = temp_dir() + "/oxil-test-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr || chdir(name.data()) != 0) {
    std::perror(("no scratch directory in " + temp_dir()).c_str());
    std::abort();
  }
  path_ = name.data();
}

ScratchDir::~ScratchDir() {
  if (!previous_.empty() && chdir(previous_.c_str()) != 0) std::perror("testkit");
  std::error_code ec;
  // A test may have taken the owner's rights away from something inside.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(path_, ec);
}

bool ScratchDir::write(const std::string& name, const std::string& bytes) const {
  return write(name, bytes.data(), bytes.size());
}

// Plain system calls: the fuzz targets write one file per input.
bool ScratchDir::write(const std::string& name, const void* data, size_t size) const {
  int fd = open((path_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const auto* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, p + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return close(fd) == 0 && done == size;
}

}  // namespace testkit
