#include "live-tap/testing/StreamPipes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zavro::livetap::testing {
namespace {

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

StreamPipes::StreamPipes(const Options& options) {
  int in[2], out[2] = {-1, -1}, err[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  if (::pipe2(err, O_CLOEXEC) != 0) return;
  farIn_ = in[0];
  input_ = in[1];
  errorFd_ = err[0];
  farErr_ = err[1];
  if (!options.stdoutFile.empty()) {
    farOut_ = ::open(options.stdoutFile.c_str(), O_WRONLY | O_CLOEXEC);
    if (farOut_ < 0) return;
    outEnded_ = true;
  } else {
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    outputFd_ = out[0];
    farOut_ = out[1];
    if (options.outputClosed) {
      closeFd(outputFd_);
      outEnded_ = true;
    } else if (!options.holdOutput) {
      releaseOutput();
    }
  }
  errReader_ = std::thread([this] { drain(errorFd_, err_, errEnded_); });
  ok_ = true;
}

StreamPipes::~StreamPipes() {
  closeInput();
  closeFar();
  releaseOutput();
  finish();
  closeFd(outputFd_);
  closeFd(errorFd_);
}

void StreamPipes::closeFar() {
  closeFd(farIn_);
  closeFd(farOut_);
  closeFd(farErr_);
}

void StreamPipes::finish() {
  if (outReader_.joinable()) outReader_.join();
  if (errReader_.joinable()) errReader_.join();
}

void StreamPipes::drain(int fd, std::string& into, bool& ended) {
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    std::lock_guard guard(mutex_);
    if (n <= 0) {
      ended = true;
      changed_.notify_all();
      return;
    }
    into.append(buffer, static_cast<std::size_t>(n));
    changed_.notify_all();
  }
}

std::vector<std::string> StreamPipes::lines(int fd) const {
  std::lock_guard guard(mutex_);
  return splitLines(fd == kOut ? out_ : err_);
}

std::vector<Json> StreamPipes::events(int fd) const {
  std::vector<Json> result;
  for (const std::string& line : lines(fd)) {
    Json event = ParseJson(line);
    if (event.is_object()) result.push_back(std::move(event));
  }
  return result;
}

std::vector<std::string> StreamPipes::eventNames(int fd) const {
  std::vector<std::string> names;
  for (const Json& event : events(fd)) names.push_back(StringField(event, "event"));
  return names;
}

std::optional<Json> StreamPipes::waitForEvent(int fd, std::string_view name,
                                              std::chrono::milliseconds timeout, int count) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  while (true) {
    int seen = 0;
    for (const std::string& line : splitLines(fd == kOut ? out_ : err_)) {
      Json event = ParseJson(line);
      if (StringField(event, "event") == name && ++seen == count) return event;
    }
    if (fd == kOut ? outEnded_ : errEnded_) return std::nullopt;
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) return std::nullopt;
  }
}

bool StreamPipes::waitForLines(int fd, std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    return splitLines(fd == kOut ? out_ : err_).size() >= count || (fd == kOut ? outEnded_ : errEnded_);
  }) && splitLines(fd == kOut ? out_ : err_).size() >= count;
}

std::optional<std::string> StreamPipes::waitForLine(
    int fd, const std::function<bool(const std::string&)>& matches,
    std::chrono::milliseconds timeout, int count) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  while (true) {
    int seen = 0;
    for (const std::string& line : splitLines(fd == kOut ? out_ : err_)) {
      if (matches(line) && ++seen == count) return line;
    }
    if (fd == kOut ? outEnded_ : errEnded_) return std::nullopt;
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) return std::nullopt;
  }
}

std::string StreamPipes::output() const {
  std::lock_guard guard(mutex_);
  return out_;
}

std::string StreamPipes::errorText() const {
  std::lock_guard guard(mutex_);
  return err_;
}

bool StreamPipes::waitForOutput(std::size_t bytes, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return out_.size() >= bytes || outEnded_; }) &&
         out_.size() >= bytes;
}

void StreamPipes::releaseOutput() {
  if (outputFd_ >= 0 && !outReader_.joinable()) {
    outReader_ = std::thread([this] { drain(outputFd_, out_, outEnded_); });
  }
}

void StreamPipes::send(std::string_view text) {
  while (!text.empty() && input_ >= 0) {
    const ssize_t n = ::write(input_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void StreamPipes::closeInput() { closeFd(input_); }

std::vector<float> samplesOf(std::string_view bytes) {
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

bool hasSanitizerReport(const std::string& text) {
  for (const char* marker : {"ThreadSanitizer", "AddressSanitizer", "LeakSanitizer",
                             "runtime error:"}) {
    if (text.find(marker) != std::string::npos) return true;
  }
  return false;
}

}  // namespace zavro::livetap::testing
