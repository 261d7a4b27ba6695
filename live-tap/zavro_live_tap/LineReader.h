#pragma once
// Reads control lines from a file descriptor (the standard input), one at a time.
//
// A control line is short: one longer than `kMaxLine` bytes (its line feed not counted) is
// ignored whole, up to and including its line feed, and never held in memory beyond that limit.
// So an input without line feeds (a stray binary stream) costs a fixed amount of memory, and each
// byte is looked at once.
//
// Threads: one reader thread.

#include <cstddef>
#include <string>

namespace zavro::livetap {

class LineReader {
 public:
  static constexpr std::size_t kMaxLine = 4096;

  explicit LineReader(int fd) : fd_(fd) {}

  // The next line without its line feed. False at the end of the input or on a read error; a last
  // line with no line feed before the end still counts as a line (unless it is too long).
  bool next(std::string& line);

 private:
  // Takes the buffered bytes up to the next line feed into the current line; true when one ended
  // a line that is not too long.
  bool scan(std::string& line);

  int fd_;
  std::string pending_;     // the current line so far, at most kMaxLine bytes
  bool overlong_ = false;   // the current line passed kMaxLine: it is being skipped
  char buffer_[4096];
  std::size_t at_ = 0;      // the next unread byte of `buffer_`
  std::size_t filled_ = 0;  // bytes in `buffer_`
  bool ended_ = false;
};

}  // namespace zavro::livetap
