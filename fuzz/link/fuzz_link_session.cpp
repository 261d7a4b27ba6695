// One link session fed with untrusted bytes from the app, in either phase: before the handshake,
// or right after a genuine one (the harness answers the hello with the right proof, then hands
// over the fuzzer's bytes). Audio blocks keep arriving in the ring and a playhead can be read, so
// every steady path (live start, live state, audio batches, playhead messages) is reachable.
//
// Input: byte 0 bit 0 = handshake first; byte 1 = size of each read; the rest = the app's bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "plugin/audio/BlockStream.h"
#include "common/Json.h"
#include "plugin/link/BridgeClient.h"
#include "plugin/link/Frame.h"
#include "plugin/link/FrameDecoder.h"
#include "plugin/link/LinkConn.h"
#include "plugin/link/Proof.h"
#include "plugin/testing/BridgeClientTestAccess.h"

namespace zavro {

namespace {

const std::string kKey(64, 'c');
const std::string kNonce(64, 'n');

class FuzzConn : public LinkConn {
 public:
  FuzzConn(BlockStream& stream, bool handshake, std::vector<ByteBuffer> chunks)
      : stream_(stream), handshake_(handshake), chunks_(std::move(chunks)) {
    if (handshake_) {
      ByteBuffer challenge;
      AppendJsonFrame(challenge, DumpJson(Json{{"t", "challenge"}, {"v", 1}, {"nonce", kNonce}}));
      input_.push_back(challenge);
    } else {
      input_.assign(chunks_.begin(), chunks_.end());
    }
  }

  int Wait(int) override {
    double silence[64] = {};
    const double* ch[1] = {silence};
    stream_.Push(ch, 1, 64, Playhead{});  // the audio thread keeps going
    return input_.empty() ? -1 : 1;
  }

  ssize_t Read(void* buffer, size_t capacity) override {
    if (input_.empty()) return 0;
    ByteBuffer& chunk = input_.front();
    const size_t n = std::min(capacity, chunk.size());
    std::memcpy(buffer, chunk.data(), n);
    chunk.erase(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    if (chunk.empty()) input_.pop_front();
    return static_cast<ssize_t>(n);
  }

  bool WriteAll(const void* data, size_t n) override {
    if (handshake_ && !answered_) {
      answered_ = true;
      FrameDecoder d;
      std::vector<Frame> frames;
      if (d.Push(data, n, frames) && !frames.empty()) {
        const Json hello = ParseJson(frames[0].payload);
        ByteBuffer welcome;
        AppendJsonFrame(welcome, DumpJson(Json{{"t", "welcome"},
                                               {"serverProof", ServerProof(kKey, kNonce, StringField(hello, "clientNonce"))}}));
        input_.push_back(welcome);
        input_.insert(input_.end(), chunks_.begin(), chunks_.end());
      }
    }
    return true;
  }

 private:
  BlockStream& stream_;
  bool handshake_;
  bool answered_ = false;
  std::vector<ByteBuffer> chunks_;
  std::deque<ByteBuffer> input_;
};

}  // namespace
}  // namespace zavro

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zavro;
  if (size < 2) return 0;
  const bool handshake = data[0] & 1;
  const size_t piece = 1 + size_t{data[1]} * 16;
  std::vector<ByteBuffer> chunks;
  for (size_t off = 2; off < size; off += piece) {
    chunks.emplace_back(data + off, data + std::min(size, off + piece));
  }

  static BlockRing ring(64);
  BlockStream stream(&ring);
  ring.Discard();
  BridgeClient client(BridgeClient::Options{});
  client.ring = &ring;
  client.SetPlayheadSource([](Playhead& p) {
    p.playing = true;
    p.bpm = 120;
    p.ppq = 1;
    return true;
  });
  testing::BridgeClientTestAccess::SetToken(client, kKey);
  testing::BridgeClientTestAccess::SetRunning(client, true);
  client.state.store(BridgeClient::Link::Connecting);
  FuzzConn conn(stream, handshake, std::move(chunks));
  testing::BridgeClientTestAccess::Serve(client, conn);
  client.Send(R"({"t":"x"})");
  std::string m;
  while (client.Poll(m)) {
  }
  return 0;
}
