#pragma once
// Reads control lines from a file descriptor (the standard input), one at a time.
//
// Threads: one reader thread.

#include <string>

namespace zavro::livetap {

class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line without its line feed. False at the end of the input or on a read error; a last
  // line with no line feed before the end still counts as a line.
  bool next(std::string& line);

 private:
  int fd_;
  std::string pending_;
  bool ended_ = false;
};

}  // namespace zavro::livetap
