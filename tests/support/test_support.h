// The GoogleTest side of the test kit (testkit/): a fixture that runs every test on a headless
// PC, and the names the tests use for the kit's scratch directory and program end.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/machine/machine.h"
#include "testkit/headless_pc.h"
#include "testkit/scratch_dir.h"

// Starts a headless PC (virtual clock) and stops it at the end of the test; a program end
// throws ProgramExit.
class HeadlessPc : public ::testing::Test {
 protected:
  void start(std::vector<pc::KeyScriptItem> script = {}) {
    pc_.reset();
    pc_.emplace(std::move(script));
    headless = &pc_->backend();
  }
  void SetUp() override { start(); }
  void TearDown() override { pc_.reset(); }
  pc::HeadlessBackend* headless = nullptr;

 private:
  std::optional<testkit::HeadlessPc> pc_;
};

// A fresh directory that the test runs in; the old working directory comes back afterwards.
using TempDir = testkit::ScratchDir;

using ProgramExit = testkit::ProgramEnded;
using testkit::throw_on_exit;
