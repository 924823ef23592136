/*
 * Keeps a temporary directory for the lifetime of an object and reads and writes whole files.
 * Paths handed out by the object are remembered, and its destructor deletes them before the
 * directory. Failures to set up the directory or write a file abort the process, while a failed
 * read gives an empty optional.
 */
#include "test_support/temp_dir.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>

namespace kiv::test_support {

TempDir::TempDir() {
  // An empty TMPDIR counts as unset, so the pattern becomes "/tmp/kiv-XXXXXX".
  const char* base = ::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kiv-XXXXXX";
  // mkdtemp replaces the X's in place, so path_ can be taken from the pattern only afterwards.
  if (::mkdtemp(&pattern[0]) == nullptr) {
    ::fprintf(stderr, "cannot make a directory from %s: %s\n", pattern.c_str(), ::strerror(errno));
    ::abort();
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // rmdir removes only an empty directory, so a file created there without going through file()
  // would keep it in place.
  for (const std::string& file : files_) ::unlink(file.c_str());
  ::rmdir(path_.c_str());
}

// Creates nothing on disk; it only registers the path for removal.
std::string TempDir::file(const std::string& name) {
  std::string path = path_ + "/" + name;
  files_.push_back(path);
  return path;
}

std::string TempDir::write_file(const std::string& name, const std::string& bytes) {
  const std::string path = file(name);
  FILE* out = ::fopen(path.c_str(), "wb");
  // The close is checked too, because buffered bytes may fail to reach the file only then.
  if (out == nullptr || ::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
      ::fclose(out) != 0) {
    ::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), ::strerror(errno));
    ::abort();
  }
  return path;
}

std::optional<std::string> read_file(const std::string& path) {
  FILE* in = ::fopen(path.c_str(), "rb");
  if (in == nullptr) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  std::size_t got = 0;
  while ((got = ::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.append(chunk, got);
  // fread gives 0 both at the end and on an error; the flag tells them apart and must be read
  // before the stream is closed.
  const bool failed = ::ferror(in) != 0;
  ::fclose(in);
  if (failed) return std::nullopt;
  return bytes;
}

}  // namespace kiv::test_support
