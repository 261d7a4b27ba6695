#pragma once
// A serial queue: tasks run one at a time, in the order they were queued, on a thread of the
// queue's own, so that whoever queues them never waits for them.
//
// Threads: `async` and `drain` from any thread but the queue's own. The thread runs until the
// process ends (the program never tears the queue down; the destructor serves tests).

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zavro::livetap {

class SerialQueue {
 public:
  explicit SerialQueue(std::string label);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& label() const { return label_; }

  void async(std::function<void()> task);
  // Returns once every task queued before the call has run.
  void drain();

 private:
  void loop();

  std::string label_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace zavro::livetap
