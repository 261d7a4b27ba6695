#include "tools/reference-app/TestClient.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "plugin/link/Proof.h"
#include "common/RandomHex.h"

namespace zavro::refapp {

TestClient::~TestClient() { Close(); }

void TestClient::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool TestClient::Connect(const std::string& bridgeDir) {
  Close();
  char key[65] = {};
  const int kfd = open((bridgeDir + "/token").c_str(), O_RDONLY | O_CLOEXEC);
  if (kfd < 0) return false;
  const ssize_t n = read(kfd, key, 64);
  close(kfd);
  if (n != 64) return false;
  key_.assign(key, 64);

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = bridgeDir + "/bridge.sock";
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    Close();
    return false;
  }
  return true;
}

bool TestClient::SendBytes(const ByteBuffer& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool TestClient::SendJson(const Json& message) {
  ByteBuffer b;
  AppendJsonFrame(b, DumpJson(message));
  return SendBytes(b);
}

bool TestClient::SendAudio(const AudioBlock& block) {
  ByteBuffer b;
  AppendAudioFrame(b, block);
  return SendBytes(b);
}

bool TestClient::Fill(int timeoutMs) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  uint8_t buf[65536];
  const ssize_t n = recv(fd_, buf, sizeof buf, 0);
  if (n <= 0) return false;
  std::vector<Frame> got;
  const bool ok = decoder_.Push(buf, static_cast<size_t>(n), got);
  for (Frame& f : got) frames_.push_back(std::move(f));
  return ok;
}

bool TestClient::NextFrame(Frame& frame, int timeoutMs) {
  while (frames_.empty())
    if (!Fill(timeoutMs)) return false;
  frame = std::move(frames_.front());
  frames_.pop_front();
  return true;
}

bool TestClient::NextJson(Json& message, int timeoutMs) {
  Frame f;
  while (NextFrame(f, timeoutMs)) {
    if (f.type != kFrameJson) continue;
    message = ParseJson(f.payload);
    return true;
  }
  return false;
}

bool TestClient::NextOfType(const std::string& t, Json& message, int timeoutMs) {
  while (NextJson(message, timeoutMs))
    if (StringField(message, "t") == t) return true;
  return false;
}

bool TestClient::ReadRaw(size_t n, ByteBuffer& bytes, int timeoutMs) {
  while (raw_.size() < n) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    uint8_t buf[4096];
    const ssize_t got = recv(fd_, buf, sizeof buf, 0);
    if (got <= 0) return false;
    raw_.insert(raw_.end(), buf, buf + got);
  }
  bytes.assign(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(n));
  raw_.erase(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(n));
  return true;
}

bool TestClient::WaitClosed(int timeoutMs) {
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    uint8_t buf[65536];
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    if (n < 0) return false;
  }
}

bool TestClient::SendHello(const Json& challenge, const std::string& instanceId, bool rightProof) {
  serverNonce_ = StringField(challenge, "nonce");
  clientNonce_ = RandomHex32();
  const std::string key = rightProof ? key_ : RandomHex32();
  return SendJson({{"t", "hello"},
                   {"v", 1},
                   {"minor", 1},
                   {"instanceId", instanceId},
                   {"clientNonce", clientNonce_},
                   {"proof", ClientProof(key, serverNonce_, clientNonce_, instanceId)},
                   {"plugin", {{"version", "0.1.0"}, {"format", "VST3"}}},
                   {"host", {{"name", "Test Host"}, {"version", "1.0"}}},
                   {"sampleRate", 48000.0},
                   {"channels", 2}});
}

bool TestClient::Handshake(Json& welcome, const std::string& instanceId) {
  Json challenge;
  if (!NextJson(challenge) || StringField(challenge, "t") != "challenge") return false;
  if (!SendHello(challenge, instanceId)) return false;
  if (!NextJson(welcome) || StringField(welcome, "t") != "welcome") return false;
  return ConstantTimeEquals(ServerProof(key_, serverNonce_, clientNonce_), StringField(welcome, "serverProof"));
}

AudioBlock CountingBlock(uint64_t streamFrame, int frames, float first) {
  AudioBlock b;
  b.streamFrame = streamFrame;
  b.frames = frames;
  b.channels = 2;
  b.discontinuity = streamFrame == 0;
  b.playhead.playing = true;
  b.playhead.sampleRate = 48000;
  b.playhead.bpm = 120;
  b.playhead.tsNum = 4;
  b.playhead.tsDen = 4;
  b.playhead.samplePos = static_cast<double>(streamFrame);
  b.playhead.ppq = static_cast<double>(streamFrame) / 24000.0;
  for (int i = 0; i < frames * 2; ++i) b.samples[i] = first + static_cast<float>(i);
  return b;
}

}  // namespace zavro::refapp
