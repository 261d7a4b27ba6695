#pragma once
// A scripted host transport: the ProcessContext a DAW would send with each block.
//
// Script text: comma-separated "SECONDS:ACTION" items, SECONDS being host time since the first
// block (events take effect at the first block that starts at or after them). Actions:
//   play | stop | tempo=BPM | sig=NUM/DEN | loop=START-END (quarter notes) | noloop | locate=QN
// Example: "0:play,2:tempo=140,3:sig=3/4,4:loop=8-16,8:noloop,9:stop".
//
// While playing, the position moves at the current tempo; in a loop it wraps from the loop end
// back to its start. Bars start at the position of the last time-signature change (0 at first).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/vst3/abi/Processor.h"

namespace zavro::host {

struct TransportEvent {
  enum class Kind { Play, Stop, Tempo, TimeSig, Loop, NoLoop, Locate };
  int64_t frame = 0;  // host frame at which it applies
  Kind kind = Kind::Play;
  double a = 0;  // tempo, numerator, loop start or position
  double b = 0;  // denominator or loop end
};

// Parses a script; false with `error` set on the first bad item.
bool ParseTransportScript(std::string_view text, double sampleRate, std::vector<TransportEvent>& events,
                          std::string& error);

class Transport {
 public:
  Transport(double sampleRate, std::vector<TransportEvent> events);

  // Applies the events due at host frame `elapsed` and describes the block that starts there.
  void Fill(vst3::ProcessContext& context, int64_t elapsed);
  // Moves the transport by one block of `frames` frames.
  void Advance(int frames);

  bool Playing() const { return playing_; }
  double Ppq() const { return ppq_; }
  double Tempo() const { return tempo_; }

 private:
  void Apply(const TransportEvent& e);
  double BarStart() const;

  double sampleRate_;
  std::vector<TransportEvent> events_;
  size_t next_ = 0;
  bool playing_ = false;
  double tempo_ = 120;
  int num_ = 4, den_ = 4;
  double ppq_ = 0;
  double samplePos_ = 0;
  bool looping_ = false;
  double loopStart_ = 0, loopEnd_ = 0;
  double barOrigin_ = 0;
};

}  // namespace zavro::host
