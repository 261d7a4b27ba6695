#include "bench/livetap/BenchStack.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace zavro::livetap::bench {
namespace {

// stack.env holds `export NAME='value'` and `unset NAME ...` lines.
void useStack(const std::string& dir) {
  std::ifstream in(dir + "/stack.env");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("export ")) {
      std::string assignment = line.substr(7);
      std::erase(assignment, '\'');
      const std::size_t eq = assignment.find('=');
      ::setenv(assignment.substr(0, eq).c_str(), assignment.substr(eq + 1).c_str(), 1);
    } else if (line.starts_with("unset ")) {
      std::istringstream names(line.substr(6));
      for (std::string name; names >> name;) ::unsetenv(name.c_str());
    }
  }
}

}  // namespace

BenchStack::BenchStack(const std::string& tag) {
  std::string pattern = "/tmp/bench-" + tag + "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) return;
  dir_ = buffer.data();
  started_ = std::system((std::string(LIVETAP_STACK_SCRIPT) + " start " + dir_ + " > /dev/null").c_str()) == 0;
  if (started_) useStack(dir_);
}

BenchStack::~BenchStack() {
  if (dir_.empty()) return;
  if (started_) (void)std::system((std::string(LIVETAP_STACK_SCRIPT) + " stop " + dir_).c_str());
  (void)std::system(("rm -rf '" + dir_ + "'").c_str());
}

}  // namespace zavro::livetap::bench
