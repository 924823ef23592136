// A directory of its own under $TMPDIR (or /tmp), removed with the files written through it.
#ifndef KIV_TEST_SUPPORT_TEMP_DIR_H
#define KIV_TEST_SUPPORT_TEMP_DIR_H

#include <optional>
#include <string>
#include <vector>

namespace kiv::test_support {

class TempDir {
 public:
  TempDir();  // aborts the process when no directory can be made
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` inside the directory; the file is removed with the directory.
  std::string file(const std::string& name);
  // Writes `bytes` to `name` and gives its path; aborts when it cannot.
  std::string write_file(const std::string& name, const std::string& bytes);

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// The whole content of a file, or none when it cannot be read.
std::optional<std::string> read_file(const std::string& path);

}  // namespace kiv::test_support

#endif  // KIV_TEST_SUPPORT_TEMP_DIR_H
