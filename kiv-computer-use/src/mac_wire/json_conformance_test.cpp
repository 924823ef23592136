// The JSON parsing conformance corpus, read from the shared folder beside the project: every
// y_ file accepted, every n_ file refused, and the i_ files as this reader decides them. Where the
// folder is missing the test is skipped, and under CI (CI=true) it fails.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "json_reader.h"
#include "json_writer.h"

#ifndef KIV_JSON_TEST_SUITE_DIR
#define KIV_JSON_TEST_SUITE_DIR "../shared/JSONTestSuite/test_parsing"
#endif

namespace kiv::mac_wire {
namespace {

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// y_: accepted; n_: refused. i_number_ and the 500 nested arrays are accepted; the other i_
// files (invalid UTF-8, lone surrogates, a byte order mark) are refused.
bool expected_accepted(const std::string& name) {
  if (starts_with(name, "y_")) return true;
  if (starts_with(name, "n_")) return false;
  return starts_with(name, "i_number_") || name == "i_structure_500_nested_arrays.json";
}

bool read_file(const std::string& path, std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

std::vector<std::string> corpus_files(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (starts_with(name, "y_") || starts_with(name, "n_") || starts_with(name, "i_")) {
      names.push_back(name);
    }
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(JsonConformanceTest, EveryCorpusFileIsAcceptedOrRefusedAsListed) {
  const std::string directory = KIV_JSON_TEST_SUITE_DIR;
  const std::vector<std::string> names = corpus_files(directory);
  if (names.empty()) {
    // Under CI (CI=true) a missing corpus is a failure: a skipped check would pass unseen.
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") {
      FAIL() << "no conformance corpus at " << directory << ", and CI=true";
    }
    GTEST_SKIP() << "no conformance corpus at " << directory;
  }
  std::size_t accepted = 0;
  for (const std::string& name : names) {
    std::string bytes;
    ASSERT_TRUE(read_file(directory + "/" + name, bytes)) << name;
    const JsonReadResult read = read_json(bytes);
    EXPECT_EQ(read.value.has_value(), expected_accepted(name)) << name;
    if (read.value) {
      ++accepted;
      // What was accepted writes out as JSON that reads back to the same text.
      const std::string written = write_json(*read.value);
      const JsonReadResult again = read_json(written);
      ASSERT_TRUE(again.value) << name;
      EXPECT_EQ(write_json(*again.value), written) << name;
    }
  }
  EXPECT_GT(accepted, 0u);
  EXPECT_GT(names.size(), accepted);
}

}  // namespace
}  // namespace kiv::mac_wire
