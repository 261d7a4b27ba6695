#pragma once
// The private desktop stack (scripts/livetap-stack.sh) of the desktop benchmarks: started in a
// scratch folder of its own, its variables taken into this process so that it and its children use
// it, and stopped (and its folder removed) when the object goes.

#include <sys/types.h>

#include <string>
#include <vector>

namespace zavro::livetap::bench {

class BenchStack {
 public:
  // `tag` names the scratch folder (/tmp/bench-<tag>-XXXXXX).
  explicit BenchStack(const std::string& tag);
  ~BenchStack();
  BenchStack(const BenchStack&) = delete;
  BenchStack& operator=(const BenchStack&) = delete;

  bool started() const { return started_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  bool started_ = false;
};

// A child of the benchmark: `argv` started with pipes on its standard input (`in`, ours to write)
// and output (`out`, ours to read), its standard error into `errorFile`. Ends this program when the
// child cannot start: a benchmark without its subject has nothing to measure.
struct PipedChild {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
};
PipedChild spawnPiped(std::vector<std::string> argv, const char* errorFile = "/dev/null");

}  // namespace zavro::livetap::bench
