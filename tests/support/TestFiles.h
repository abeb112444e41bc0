// Files for tests, the same on every platform: private folders under the system's
// temporary folder, whole-file reads and writes.
#pragma once

#include <string>

namespace ryxtest {

// A fresh folder under the system's temporary folder (TMPDIR on POSIX, the user's
// temporary folder on Windows), removed with everything in it by the destructor.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The folder, with forward slashes on every platform.
  const std::string& path() const { return path_; }
  // Returns path()/name.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);  // "" when unreadable

}  // namespace ryxtest
