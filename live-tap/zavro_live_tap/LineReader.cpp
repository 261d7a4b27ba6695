#include "live-tap/zavro_live_tap/LineReader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zavro::livetap {

bool LineReader::scan(std::string& line) {
  while (at_ < filled_) {
    const char* from = buffer_ + at_;
    const std::size_t left = filled_ - at_;
    const auto* feed = static_cast<const char*>(std::memchr(from, '\n', left));
    const std::size_t taken = feed == nullptr ? left : static_cast<std::size_t>(feed - from);
    if (!overlong_ && pending_.size() + taken > kMaxLine) {
      overlong_ = true;
      pending_.clear();
    }
    if (!overlong_) pending_.append(from, taken);
    at_ += taken;
    if (feed == nullptr) break;
    ++at_;  // the line feed
    const bool skipped = overlong_;
    overlong_ = false;
    if (!skipped) {
      line.swap(pending_);
      pending_.clear();
      return true;
    }
  }
  return false;
}

bool LineReader::next(std::string& line) {
  while (true) {
    if (scan(line)) return true;
    if (ended_) {
      if (pending_.empty() || overlong_) return false;
      line.swap(pending_);
      pending_.clear();
      return true;
    }
    const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
    if (n < 0 && errno == EINTR) continue;
    at_ = 0;
    filled_ = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (n <= 0) ended_ = true;
  }
}

}  // namespace zavro::livetap
