// Control lines as the reader cuts them from a pipe, whatever sizes the writes come in: short
// lines whole, over-long ones skipped up to their line feed.

#include "live-tap/zavro_live_tap/LineReader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace zavro::livetap {
namespace {

// Everything the reader returns for `input`, written to a pipe in pieces of `piece` bytes.
std::vector<std::string> readLines(const std::string& input, std::size_t piece) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    for (std::size_t at = 0; at < input.size(); at += piece) {
      const std::string part = input.substr(at, piece);
      EXPECT_EQ(::write(fds[1], part.data(), part.size()), static_cast<ssize_t>(part.size()));
    }
    ::close(fds[1]);
  });
  std::vector<std::string> lines;
  LineReader reader(fds[0]);
  for (std::string line; reader.next(line);) lines.push_back(line);
  writer.join();
  ::close(fds[0]);
  return lines;
}

TEST(LineReader, CutsLinesAndSkipsOverlongOnesWhole) {
  const std::string limit(LineReader::kMaxLine, 'x');
  struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> lines;
  } const cases[] = {
      {"lines", "pause\nresume\n\nstop\n", {"pause", "resume", "", "stop"}},
      {"a last line without a line feed", "pause\nstop", {"pause", "stop"}},
      {"a line of the limit", limit + "\nstop\n", {limit, "stop"}},
      {"a line one past the limit", limit + "y\nstop\n", {"stop"}},
      {"a long line, then more", "pause\n" + std::string(100000, 'z') + "stop\nresume\n",
       {"pause", "resume"}},
      {"nothing but a long line", std::string(3 * LineReader::kMaxLine, '\0'), {}},
      {"a long last line without a line feed", "stop\n" + limit + "y", {"stop"}},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{65536}}) {
      EXPECT_EQ(readLines(c.input, piece), c.lines) << c.what << ", written " << piece << " at a time";
    }
  }
}

}  // namespace
}  // namespace zavro::livetap
