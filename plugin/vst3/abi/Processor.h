#pragma once
// The audio processor: set-up, the per-block ProcessData with its buffers and the host's
// transport (ProcessContext).

#include "plugin/vst3/abi/Base.h"

namespace zavro::vst3 {

enum ProcessMode : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
enum SymbolicSampleSize : int32 { kSample32 = 0, kSample64 = 1 };
inline constexpr uint32 kNoTail = 0;
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFF;

struct ProcessSetup {
  int32 processMode;
  int32 symbolicSampleSize;
  int32 maxSamplesPerBlock;
  double sampleRate;
};
static_assert(sizeof(ProcessSetup) == 24 && alignof(ProcessSetup) == 8);
static_assert(offsetof(ProcessSetup, maxSamplesPerBlock) == 8 && offsetof(ProcessSetup, sampleRate) == 16);

// One bus's channels for one block. Which union member is valid follows the block's
// symbolicSampleSize. Input and output channel pointers may be the same buffer (in place).
struct AudioBusBuffers {
  int32 numChannels;
  uint64 silenceFlags;  // bit n: channel n is all zeros
  union {
    float** channelBuffers32;
    double** channelBuffers64;
  };
};
static_assert(sizeof(AudioBusBuffers) == 24 && alignof(AudioBusBuffers) == 8);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8 && offsetof(AudioBusBuffers, channelBuffers32) == 16);

// ProcessContext::state bits.
enum ProcessContextState : uint32 {
  kPlaying = 1u << 1,
  kCycleActive = 1u << 2,
  kRecording = 1u << 3,
  kSystemTimeValid = 1u << 8,
  kProjectTimeMusicValid = 1u << 9,
  kTempoValid = 1u << 10,
  kBarPositionValid = 1u << 11,
  kCycleValid = 1u << 12,
  kTimeSigValid = 1u << 13,
  kSmpteValid = 1u << 14,
  kClockValid = 1u << 15,
  kContTimeValid = 1u << 17,
  kChordValid = 1u << 18,
};

struct Chord {
  uint8 keyNote;
  uint8 rootNote;
  int16 chordMask;
};
struct FrameRate {
  uint32 framesPerSecond;
  uint32 flags;
};

// The host's transport at the first sample of the block. Fields other than sampleRate and
// projectTimeSamples are meaningful only when their bit is set in `state`.
struct ProcessContext {
  uint32 state;
  double sampleRate;
  int64 projectTimeSamples;
  int64 systemTime;            // nanoseconds (some hosts send microseconds)
  int64 continousTimeSamples;  // does not jump on loops
  double projectTimeMusic;     // quarter notes
  double barPositionMusic;     // quarter notes at the last bar start
  double cycleStartMusic;
  double cycleEndMusic;
  double tempo;                // quarter notes per minute
  int32 timeSigNumerator;
  int32 timeSigDenominator;
  Chord chord;
  int32 smpteOffsetSubframes;
  FrameRate frameRate;
  int32 samplesToNextClock;
};
static_assert(sizeof(ProcessContext) == 112 && alignof(ProcessContext) == 8);
static_assert(offsetof(ProcessContext, sampleRate) == 8 && offsetof(ProcessContext, projectTimeSamples) == 16 &&
              offsetof(ProcessContext, systemTime) == 24 && offsetof(ProcessContext, continousTimeSamples) == 32 &&
              offsetof(ProcessContext, projectTimeMusic) == 40 && offsetof(ProcessContext, barPositionMusic) == 48 &&
              offsetof(ProcessContext, cycleStartMusic) == 56 && offsetof(ProcessContext, cycleEndMusic) == 64 &&
              offsetof(ProcessContext, tempo) == 72 && offsetof(ProcessContext, timeSigNumerator) == 80 &&
              offsetof(ProcessContext, timeSigDenominator) == 84 && offsetof(ProcessContext, chord) == 88 &&
              offsetof(ProcessContext, smpteOffsetSubframes) == 92 && offsetof(ProcessContext, frameRate) == 96 &&
              offsetof(ProcessContext, samplesToNextClock) == 104);

// The host's parameter changes for one block: one queue of (sample offset, value) points per
// parameter. Hosts may pass them (empty) to a plug-in without parameters, notably in the calls that
// only flush parameters (numSamples 0).
class IParamValueQueue : public FUnknown {
 public:
  static constexpr Uid kIid = MakeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
  virtual ParamID getParameterId() = 0;                                               // slot 3
  virtual int32 getPointCount() = 0;                                                  // slot 4
  virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;  // slot 5
  virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;   // slot 6
};

class IParameterChanges : public FUnknown {
 public:
  static constexpr Uid kIid = MakeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
  virtual int32 getParameterCount() = 0;                                            // slot 3
  virtual IParamValueQueue* getParameterData(int32 index) = 0;                      // slot 4
  virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;  // slot 5
};

static_assert(sizeof(IParamValueQueue) == 8 && sizeof(IParameterChanges) == 8);

// Event lists come only with event buses, which an audio effect has none of: the name is enough.
class IEventList;

struct ProcessData {
  int32 processMode;
  int32 symbolicSampleSize;
  int32 numSamples;  // may be 0: a call that only flushes parameters
  int32 numInputs;   // audio input buses
  int32 numOutputs;  // audio output buses
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  ProcessContext* processContext;  // may be null
};
static_assert(sizeof(ProcessData) == 80 && alignof(ProcessData) == 8);
static_assert(offsetof(ProcessData, numOutputs) == 16 && offsetof(ProcessData, inputs) == 24 &&
              offsetof(ProcessData, outputs) == 32 && offsetof(ProcessData, inputParameterChanges) == 40 &&
              offsetof(ProcessData, outputParameterChanges) == 48 && offsetof(ProcessData, inputEvents) == 56 &&
              offsetof(ProcessData, outputEvents) == 64 && offsetof(ProcessData, processContext) == 72);

class IAudioProcessor : public FUnknown {
 public:
  static constexpr Uid kIid = MakeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
  virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                     int32 numOuts) = 0;                                  // slot 3
  virtual tresult getBusArrangement(int32 dir, int32 index, SpeakerArrangement& arr) = 0;  // slot 4
  virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;                     // slot 5
  virtual uint32 getLatencySamples() = 0;                                                 // slot 6
  virtual tresult setupProcessing(ProcessSetup& setup) = 0;                               // slot 7
  virtual tresult setProcessing(TBool state) = 0;                                         // slot 8
  virtual tresult process(ProcessData& data) = 0;                                         // slot 9
  virtual uint32 getTailSamples() = 0;                                                    // slot 10
};

// Which ProcessContext fields the plug-in reads (getProcessContextRequirements).
enum ProcessContextNeeds : uint32 {
  kNeedSystemTime = 0x001,
  kNeedContinousTimeSamples = 0x002,
  kNeedProjectTimeMusic = 0x004,
  kNeedBarPositionMusic = 0x008,
  kNeedCycleMusic = 0x010,
  kNeedSamplesToNextClock = 0x020,
  kNeedTempo = 0x040,
  kNeedTimeSignature = 0x080,
  kNeedChord = 0x100,
  kNeedFrameRate = 0x200,
  kNeedTransportState = 0x400,
};

class IProcessContextRequirements : public FUnknown {
 public:
  static constexpr Uid kIid = MakeUid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
  virtual uint32 getProcessContextRequirements() = 0;  // slot 3
};

static_assert(sizeof(IAudioProcessor) == 8 && sizeof(IProcessContextRequirements) == 8);

}  // namespace zavro::vst3
