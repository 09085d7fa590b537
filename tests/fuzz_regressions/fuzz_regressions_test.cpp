// Every input the fuzzers keep (the crashes they found, each fixed, and the seed corpora) runs
// through the same entry functions as under the fuzzer, with the same checks, in the normal
// and the sanitized build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/entries.h"

namespace {

namespace fs = std::filesystem;

// Inputs that once broke something, by target: inputs/<target>/<name>.
const fs::path REGRESSIONS = fs::path(PROJECT_ROOT) / "tests" / "fuzz_regressions" / "inputs";
// The seed corpora, by target: fuzz/corpus/<target>/<name>.
const fs::path SEEDS = fs::path(PROJECT_ROOT) / "fuzz" / "corpus";

std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FuzzRegressions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fuzz::prepare();
    fuzz::keep_outcomes();
  }
  static void TearDownTestSuite() { fuzz::finish(); }
};

// Every kept input of every target, in name order.
struct KeptInput {
  const fuzz::Entry* entry;
  fs::path file;
  std::string bytes;
};

std::vector<KeptInput> kept_inputs() {
  std::vector<KeptInput> inputs;
  for (const fuzz::Entry& entry : fuzz::ENTRIES)
    for (const fs::path& base : {REGRESSIONS, SEEDS})
      for (const fs::path& file : files_in(base / entry.name))
        inputs.push_back({&entry, file, bytes_of(file)});
  return inputs;
}

TEST_F(FuzzRegressions, EveryKeptInputRunsClean) {
  for (const fuzz::Entry& entry : fuzz::ENTRIES) {
    for (const fs::path& base : {REGRESSIONS, SEEDS}) {
      for (const fs::path& file : files_in(base / entry.name)) {
        std::string input = bytes_of(file);
        const char* problem =
            entry.run(reinterpret_cast<const uint8_t*>(input.data()), input.size());
        EXPECT_TRUE(problem == nullptr) << entry.name << " on " << file << ": " << problem;
      }
    }
  }
}

// A run depends on its input alone: every kept input, run after all the others and then in
// the opposite order (targets mixed), gives the same result and leaves the same fingerprint.
// A crash found late in a long fuzzing run then reproduces on its own.
TEST_F(FuzzRegressions, EveryInputGivesTheSameResultInEitherOrder) {
  const std::vector<KeptInput> inputs = kept_inputs();
  ASSERT_FALSE(inputs.empty());
  struct Result {
    std::string problem;
    uint64_t outcome;
  };
  auto run = [](const KeptInput& in) {
    fuzz::last_outcome();  // forget whatever ran before
    const char* problem =
        in.entry->run(reinterpret_cast<const uint8_t*>(in.bytes.data()), in.bytes.size());
    return Result{problem ? problem : "", fuzz::last_outcome()};
  };
  std::vector<Result> forward, backward(inputs.size());
  for (const KeptInput& in : inputs) forward.push_back(run(in));
  for (size_t i = inputs.size(); i-- > 0;) backward[i] = run(inputs[i]);
  for (size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(forward[i].problem, backward[i].problem)
        << inputs[i].entry->name << " on " << inputs[i].file;
    EXPECT_EQ(forward[i].outcome, backward[i].outcome)
        << inputs[i].entry->name << " on " << inputs[i].file << " left another state";
  }
}

// Input folders are found by target name: one that names no target would never be run, and a
// target without seeds starts its fuzzing blind. The folder of found inputs is there even
// while it holds none (its README says so), so that a wrong path cannot pass unseen.
TEST_F(FuzzRegressions, InputFoldersNameTargets) {
  for (const fs::path& base : {REGRESSIONS, SEEDS}) {
    std::error_code ec;
    EXPECT_TRUE(fs::is_directory(base)) << base << " is missing";
    for (const auto& dir : fs::directory_iterator(base, ec))
      if (dir.is_directory()) {
        EXPECT_NE(fuzz::find_entry(dir.path().filename().string()), nullptr)
            << dir.path() << " belongs to no fuzz target";
      }
  }
  for (const fuzz::Entry& entry : fuzz::ENTRIES)
    EXPECT_FALSE(files_in(SEEDS / entry.name).empty()) << "no seeds for " << entry.name;
}

}  // namespace
