#pragma once
// The private desktop stack (scripts/livetap-stack.sh) of the desktop benchmarks: started in a
// scratch folder of its own, its variables taken into this process so that it and its children use
// it, and stopped (and its folder removed) when the object goes.

#include <string>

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

}  // namespace zavro::livetap::bench
