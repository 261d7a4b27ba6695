#pragma once
// Scratch folders for tests and tools.
//
// A TempDir is a fresh private folder (mode 0700) directly under /tmp, named "<prefix>-XXXXXX":
// short on purpose, so that Unix socket paths inside it fit in sockaddr_un, and private, so that
// the plug-in and the app accept it where they insist on a folder only its owner can enter. It is
// removed with everything in it when the object goes, even after a test narrowed modes inside.
// Path() is empty when no folder could be made; tests check that before relying on it.
//
// One thread at a time.

#include <string>
#include <vector>

namespace zavro::testing {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "zavro-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // The path of `name` inside the folder.
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // The names in the folder, sorted; "." and ".." left out.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

// Removes a file, or a folder with everything in it, first giving the owner full access to every
// folder on the way. Whatever cannot be removed stays; a missing path is no error.
void RemoveTree(const std::string& path);

// The whole content of a file, or "" when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace zavro::testing
