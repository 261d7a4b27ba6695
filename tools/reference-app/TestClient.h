#pragma once
// Test helper: a minimal plug-in end of the link built from the link library's pieces (frames,
// decoder, proofs), for the reference app's own tests. Blocking calls with a generous time-out that
// only guards against a hang; tests assert on what arrives, never on how fast.
//
// Not part of the app: compiled into the test binaries only. One thread at a time.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "plugin/audio/BlockRing.h"
#include "common/Json.h"
#include "plugin/link/Frame.h"
#include "plugin/link/FrameDecoder.h"

namespace zavro::refapp {

class TestClient {
 public:
  static constexpr int kPatienceMs = 10000;

  TestClient() = default;
  ~TestClient();
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  // Reads the key from dir/token and connects to dir/bridge.sock.
  [[nodiscard]] bool Connect(const std::string& bridgeDir);
  void Close();

  [[nodiscard]] bool SendBytes(const ByteBuffer& bytes);
  [[nodiscard]] bool SendJson(const Json& message);
  [[nodiscard]] bool SendAudio(const AudioBlock& block);

  // The next frame (of any type); false on end of stream, a corrupt stream or time-out.
  [[nodiscard]] bool NextFrame(Frame& frame, int timeoutMs = kPatienceMs);
  // The next JSON frame, parsed; other frames are skipped.
  [[nodiscard]] bool NextJson(Json& message, int timeoutMs = kPatienceMs);
  // The next JSON message of type `t`; others are skipped.
  [[nodiscard]] bool NextOfType(const std::string& t, Json& message, int timeoutMs = kPatienceMs);
  // Exactly `n` raw bytes, bypassing the decoder (for streams that are not framed).
  [[nodiscard]] bool ReadRaw(size_t n, ByteBuffer& bytes, int timeoutMs = kPatienceMs);
  // True once the app has closed the connection (anything still arriving is discarded).
  [[nodiscard]] bool WaitClosed(int timeoutMs = kPatienceMs);

  // challenge -> hello with a correct proof -> welcome; checks the server proof. `welcome` gets
  // the welcome message.
  [[nodiscard]] bool Handshake(Json& welcome, const std::string& instanceId = "instance-1");
  // Only the hello, answering the challenge already read into `challenge`.
  [[nodiscard]] bool SendHello(const Json& challenge, const std::string& instanceId, bool rightProof = true);

  int Fd() const { return fd_; }
  const std::string& Key() const { return key_; }
  const std::string& ClientNonce() const { return clientNonce_; }
  const std::string& ServerNonce() const { return serverNonce_; }

 private:
  bool Fill(int timeoutMs);  // one read into the decoder; false on end, error or time-out

  int fd_ = -1;
  std::string key_;
  std::string serverNonce_;
  std::string clientNonce_;
  FrameDecoder decoder_;
  std::deque<Frame> frames_;
  ByteBuffer raw_;  // bytes read by ReadRaw beyond what it returned
};

// An audio block of `frames` stereo frames at `streamFrame` whose samples are a counting pattern
// starting at `first` (left = first + 2k, right = first + 2k + 1), with a playing transport.
AudioBlock CountingBlock(uint64_t streamFrame, int frames, float first);

}  // namespace zavro::refapp
