#pragma once
// The records of a simulated Mac's world that its IO threads read while the rest of the world
// changes: processes, output devices and process taps. Everything an IO thread reads is atomic
// (relaxed words: no ordering between them is relied on) or fixed at creation, so an IO thread
// never takes the world's lock. Everything else in them belongs to SimulatedWorld's mutex.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "live-tap/platform/AudioSystem.h"
#include "live-tap/platform/simulated/SystemDescription.h"

namespace zavro::livetap {

struct SimulatedProcess {
  explicit SimulatedProcess(const SystemDescription::Process& d) : described(d) {}

  const SystemDescription::Process described;
  // Under the world's mutex.
  bool alive = false;
  bool hasAudio = false;  // an audio object while alive (described "audio", or a "play" gave one)
  bool playing = false;
  // Written under the world's mutex, read by IO threads.
  std::atomic<AudioObjectID> object{0};  // 0: no audio object
  std::atomic<bool> sounding{false};     // alive, with an object, and playing
  std::atomic<double> tone{0};
};

struct SimulatedDevice {
  SimulatedDevice(const SystemDescription::Device& d, AudioObjectID objectId)
      : uid(d.uid), uidReadable(d.uidReadable), inputStreams(d.inputStreams), id(objectId),
        rate(d.rate) {}

  const std::string uid;
  const bool uidReadable;
  const std::uint32_t inputStreams;
  const AudioObjectID id;
  std::atomic<double> rate;                        // written under the world's mutex
  std::vector<PropertyListener> rateListeners;     // under the world's mutex
};

// A process tap. Its covered processes change in place (a new description) while an IO thread
// mixes them, so they are published through a sequence lock: the writer (holding the world's
// mutex) makes `sequence` odd, stores the entries, makes it even again; a reader copies the entries
// and keeps the copy only when `sequence` was the same even number before and after.
class SimulatedTap {
 public:
  // One covered process: its index in the world's process list and the audio object the
  // description named (a process that quit and started again has another one and is not covered).
  struct Covered {
    std::uint32_t process = 0;
    AudioObjectID object = 0;
  };

  SimulatedTap(AudioObjectID id, TapDescription description, double rate, std::uint32_t channels,
               bool interleaved, std::size_t capacity);

  const AudioObjectID id;
  const double rate;
  const std::uint32_t channels;
  const bool interleaved;
  const std::size_t capacity;         // the most processes a tap can cover (the world's count)
  TapDescription description;         // under the world's mutex
  std::atomic<std::int64_t> frames{0};  // frames delivered since creation (IO threads)

  // Writer: holding the world's mutex. At most `capacity` entries are kept.
  void publish(const std::vector<Covered>& covered);
  // Reader (IO thread): copies into `out` (at least `capacity` long); returns the count.
  std::size_t read(Covered* out) const;

 private:
  static std::uint64_t pack(const Covered& c) {
    return (std::uint64_t{c.process} << 32) | c.object;
  }
  std::atomic<std::uint32_t> sequence_{0};
  std::atomic<std::uint32_t> count_{0};
  std::unique_ptr<std::atomic<std::uint64_t>[]> entries_;
};

}  // namespace zavro::livetap
