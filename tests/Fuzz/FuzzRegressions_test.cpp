// Replays the inputs that once made a fuzz target fail through the same entry points, so that
// a fixed fault stays fixed. Each target's inputs are the files of
// tests/data/fuzz-regressions/<target>/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/FuzzTargets.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRegressions = fs::path(QVX_TEST_DATA_DIR) / "fuzz-regressions";

std::string contentsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

namespace qvxfuzz {
void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }
}  // namespace qvxfuzz

namespace {

class FuzzRegressions : public testing::TestWithParam<qvxfuzz::Target> {};

TEST_P(FuzzRegressions, EveryInputRunsCleanly) {
  fs::path folder = kRegressions / std::string(GetParam().name);
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no inputs for " << folder;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    std::string input = contentsOf(file);
    EXPECT_EQ(GetParam().fuzzOne(reinterpret_cast<const uint8_t*>(input.data()), input.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions, testing::ValuesIn(qvxfuzz::targets()),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder whose name is no target would never be replayed.
TEST(FuzzRegressionsFolders, EachNamesATarget) {
  if (!fs::is_directory(kRegressions)) return;
  for (const auto& entry : fs::directory_iterator(kRegressions)) {
    if (!entry.is_directory()) continue;
    std::string name = entry.path().filename().string();
    bool known = std::any_of(qvxfuzz::targets().begin(), qvxfuzz::targets().end(),
                             [&](const auto& target) { return target.name == name; });
    EXPECT_TRUE(known) << name;
  }
}

}  // namespace
