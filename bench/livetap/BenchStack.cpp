#include "bench/livetap/BenchStack.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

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

PipedChild spawnPiped(std::vector<std::string> argv, const char* errorFile) {
  int inPipe[2], outPipe[2];
  if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, errorFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  PipedChild child;
  if (posix_spawn(&child.pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", args[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  child.in = inPipe[1];
  child.out = outPipe[0];
  return child;
}

}  // namespace zavro::livetap::bench
