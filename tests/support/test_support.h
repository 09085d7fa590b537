// Helpers shared by the platform tests: a headless PC for the duration of a test, and a
// temporary directory to work in.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "platform/machine.h"

// Starts a headless PC (virtual clock) and stops it at the end of the test.
class HeadlessPc : public ::testing::Test {
 protected:
  void start(std::vector<pc::KeyScriptItem> script = {}) {
    auto backend = std::make_unique<pc::HeadlessBackend>(std::move(script));
    headless = backend.get();
    pc::start_with(std::move(backend));
  }
  void SetUp() override { start(); }
  void TearDown() override { pc::stop(); }
  pc::HeadlessBackend* headless = nullptr;
};

// A fresh directory that the test runs in; the old working directory comes back afterwards.
class TempDir {
 public:
  TempDir() {
    old_ = std::filesystem::current_path();
    char tmpl[] = "/tmp/pctest.XXXXXX";
    path_ = mkdtemp(tmpl);
    std::filesystem::current_path(path_);
  }
  ~TempDir() {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::filesystem::path old_;
  std::string path_;
};

struct ProgramExit {
  int status;
};

// Makes pc_exit throw ProgramExit instead of ending the test process.
inline void throw_on_exit(int status) { throw ProgramExit{status}; }
