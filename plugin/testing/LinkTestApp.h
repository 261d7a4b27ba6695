#pragma once
// Test support for the link: a scratch bridge folder, and the desktop app's side of the link on a
// real Unix socket, scriptable step by step from a test. Not part of the plug-in.

#include <sys/types.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Json.h"
#include "common/testing/TempDir.h"
#include "plugin/link/Frame.h"
#include "plugin/link/FrameDecoder.h"
#include "plugin/link/LinkConn.h"

namespace zavro::testing {

// A private folder under /tmp (a TempDir, 0700) holding a fresh key file "token" (0600). Removed
// with all its content when the object goes. Aborts the test program when the folder cannot be made.
class TempBridge {
 public:
  TempBridge();
  TempBridge(const TempBridge&) = delete;
  TempBridge& operator=(const TempBridge&) = delete;

  const std::string& dir() const { return dir_.Path(); }
  const std::string& key() const { return key_; }
  std::string Path(const std::string& name) const { return dir_.File(name); }
  // Replaces the key file's content and mode.
  void WriteToken(const std::string& content, mode_t mode = 0600) const;

 private:
  TempDir dir_{"zavro-link"};
  std::string key_;
};

// Writes a whole file with the given mode (replacing it).
void WriteFile(const std::string& path, const std::string& content, mode_t mode);

// One accepted connection, seen from the app.
class AppPeer {
 public:
  explicit AppPeer(int fd) : fd_(fd) {}
  ~AppPeer();
  AppPeer(const AppPeer&) = delete;
  AppPeer& operator=(const AppPeer&) = delete;

  int fd() const { return fd_; }
  void SendBytes(const void* data, size_t n);
  void SendFrame(uint8_t type, const std::string& payload);
  void SendText(const std::string& text) { SendFrame(kFrameJson, text); }
  void SendJson(const Json& value) { SendText(DumpJson(value)); }

  // The next frame, waiting up to timeoutMs; false on time-out, end of stream or a corrupt stream.
  bool NextFrame(Frame& f, int timeoutMs);
  // The next JSON frame; audio frames on the way are kept in `audio`.
  bool NextJson(Json& j, int timeoutMs);
  // True when the plug-in closes the connection within timeoutMs (frames before that are dropped).
  bool WaitClosed(int timeoutMs);

  // The app's whole handshake: challenge, check of the client proof, welcome with `welcome`'s
  // fields added. Returns the hello (null when it did not come or its proof was wrong).
  Json Handshake(const std::string& key, const Json& welcome = Json::object());

  std::vector<Frame> audio;

 private:
  int fd_;
  FrameDecoder decoder_;
  std::vector<Frame> pending_;
};

// The app's listening socket "bridge.sock" in a folder.
class FakeApp {
 public:
  explicit FakeApp(const std::string& folder);
  ~FakeApp();
  FakeApp(const FakeApp&) = delete;
  FakeApp& operator=(const FakeApp&) = delete;

  // The next connection, or null after timeoutMs.
  std::unique_ptr<AppPeer> Accept(int timeoutMs);

 private:
  int fd_ = -1;
};

// An in-memory connection for driving one session step by step on the test's thread. Input comes
// from `input` (one queued chunk per Read); when it is empty, Wait asks `onIdle` (default: -1, the
// connection is broken, which ends the session). Every WriteAll is recorded whole in `writes`,
// and `onWrite` may queue an answer.
class ScriptConn : public LinkConn {
 public:
  int Wait(int ms) override;
  ssize_t Read(void* buffer, size_t capacity) override;
  bool WriteAll(const void* data, size_t n) override;

  void QueueText(const std::string& text);
  void QueueJson(const Json& value) { QueueText(DumpJson(value)); }
  void QueueBytes(const ByteBuffer& bytes) { input.push_back(bytes); }
  // The frames of every write so far, in order.
  std::vector<Frame> Written() const;

  std::deque<ByteBuffer> input;
  std::vector<ByteBuffer> writes;
  std::function<int()> onIdle;
  std::function<void(const ByteBuffer&)> onWrite;
  bool failWrites = false;
};

// Answers the hello written on `conn` with the app's welcome under `key`, as the real app would.
// Install after queueing the challenge with `nonce`.
void AnswerHello(ScriptConn& conn, const std::string& key, const std::string& nonce, Json welcome = Json::object());

}  // namespace zavro::testing
