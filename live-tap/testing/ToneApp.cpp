// zavro-tone-app: a stand-in for an app that plays through PipeWire, for the tests and the demo of
// zavro-live-tap on a Linux desktop. It plays a sine tone on each channel of one output stream
// (0.25 full scale) and obeys lines on standard input:
//   pause | play     the stream goes inactive (the node stops running) or active again
//   spawn L R        starts a helper: a child zavro-tone-app playing L and R Hz, replacing (and
//                    ending) the helper started before
//   mute | unmute    plays silence, or the tones again
//   onset            writes "onset NS": the monotonic time (ns) at which the first callback after
//                    the last "unmute" began filling its buffer with the tones (0: not yet)
//   skipped          writes "skipped N": the driver's cycles its stream was not run for so far
//   reopen           connects to PipeWire again and opens a new stream (after the server came
//                    back, as players do); "playing" again once it runs
//   quit             ends (as does the end of standard input); helpers end with it
// usage: zavro-tone-app [--name NAME] [--left HZ] [--right HZ] [--muted] [--silent] [--window]
//                       [--class INSTANCE.CLASS] [--latency FRAMES]
//   --silent         connects to PipeWire but opens no stream (a process with no audio)
//   --window         also shows a window on the X server (DISPLAY), with its _NET_WM_PID
//   --class          gives the window that WM_CLASS (instance and class name, split at the first
//                    "."); without it the window has none
//   --latency FRAMES asks the graph for cycles of FRAMES frames at 48 kHz (as games and calls do)
// It writes "playing" to standard output once its stream runs (or "connected" when silent).

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <pipewire/pipewire.h>
#include <signal.h>
#include <spa/node/io.h>
#include <spa/param/audio/format-utils.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000;
constexpr float kAmplitude = 0.25f;

struct Tone {
  pw_thread_loop* loop = nullptr;
  pw_stream* stream = nullptr;
  spa_hook listener{};
  double left = 440;
  double right = 660;
  double phaseLeft = 0;
  double phaseRight = 0;
  bool announced = false;
  std::atomic<bool> muted{false};
  std::atomic<std::int64_t> onset{0};
  std::atomic<bool> onsetWanted{false};
  std::string latency;  // frames per cycle asked for; empty: the graph's own
  // Cycles of the driver's clock this stream was not run for (its frame count jumped between two
  // of our cycles): a graph too slow to run them at all skips them for every node, the app's too.
  std::atomic<const spa_io_position*> position{nullptr};
  std::uint64_t clockId = 0;
  std::uint64_t nextFrame = 0;
  std::atomic<std::int64_t> skipped{0};
};

std::int64_t monotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void countSkipped(Tone& tone) {
  const spa_io_position* position = tone.position.load(std::memory_order_acquire);
  if (position == nullptr || position->clock.duration == 0) return;
  const spa_io_clock& clock = position->clock;
  const std::uint64_t id = (std::uint64_t{clock.id} + 1) << 32 | clock.rate.denom;
  if (id == tone.clockId && clock.position > tone.nextFrame) {
    const std::uint64_t lost = clock.position - tone.nextFrame;
    tone.skipped.fetch_add(static_cast<std::int64_t>(std::max<std::uint64_t>(1, (lost + clock.duration / 2) / clock.duration)));
  }
  tone.clockId = id;
  tone.nextFrame = clock.position + clock.duration;
}

void onIoChanged(void* data, std::uint32_t id, void* area, std::uint32_t size) {
  if (id != SPA_IO_Position) return;
  static_cast<Tone*>(data)->position.store(
      area != nullptr && size >= sizeof(spa_io_position) ? static_cast<const spa_io_position*>(area) : nullptr,
      std::memory_order_release);
}

void onProcess(void* data) {
  auto* tone = static_cast<Tone*>(data);
  countSkipped(*tone);
  pw_buffer* buffer = pw_stream_dequeue_buffer(tone->stream);
  if (buffer == nullptr) return;
  spa_data& d = buffer->buffer->datas[0];
  auto* out = static_cast<float*>(d.data);
  if (out == nullptr) return;
  const bool muted = tone->muted.load(std::memory_order_relaxed);
  if (!muted && tone->onsetWanted.exchange(false)) tone->onset.store(monotonicNs());
  const float amplitude = muted ? 0.0f : kAmplitude;
  std::uint32_t frames = d.maxsize / 8;
  if (buffer->requested != 0 && buffer->requested < frames) frames = static_cast<std::uint32_t>(buffer->requested);
  for (std::uint32_t i = 0; i < frames; ++i) {
    out[2 * i] = amplitude * static_cast<float>(std::sin(tone->phaseLeft));
    out[2 * i + 1] = amplitude * static_cast<float>(std::sin(tone->phaseRight));
    tone->phaseLeft = std::fmod(tone->phaseLeft + 2 * M_PI * tone->left / kRate, 2 * M_PI);
    tone->phaseRight = std::fmod(tone->phaseRight + 2 * M_PI * tone->right / kRate, 2 * M_PI);
  }
  d.chunk->offset = 0;
  d.chunk->stride = 8;
  d.chunk->size = frames * 8;
  pw_stream_queue_buffer(tone->stream, buffer);
}

void onState(void* data, pw_stream_state, pw_stream_state state, const char*) {
  auto* tone = static_cast<Tone*>(data);
  if (state == PW_STREAM_STATE_STREAMING && !tone->announced) {
    tone->announced = true;
    std::printf("playing\n");
    std::fflush(stdout);
  }
}

pid_t spawnHelper(const char* self, const std::string& name, const std::string& left,
                  const std::string& right) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const std::string helper = name + " helper";
    ::execl(self, self, "--name", helper.c_str(), "--left", left.c_str(), "--right", right.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// A plain window that says which process owns it, as window managers expect.
void showWindow(const std::string& name, const std::string& wmClass) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
  XStoreName(display, window, name.c_str());
  if (!wmClass.empty()) {
    const std::size_t dot = wmClass.find('.');
    std::string instance = wmClass.substr(0, dot);
    std::string className = dot == std::string::npos ? wmClass : wmClass.substr(dot + 1);
    XClassHint hint{instance.data(), className.data()};
    XSetClassHint(display, window, &hint);
  }
  const unsigned long pid = static_cast<unsigned long>(::getpid());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  XMapWindow(display, window);
  XSync(display, False);  // the connection stays open, and the window with it
}

bool connectAndPlay(Tone& tone, pw_context* context, pw_core*& core, const std::string& name,
                    bool silent);

void endHelper(pid_t& helper) {
  if (helper <= 0) return;
  ::kill(helper, SIGTERM);
  ::waitpid(helper, nullptr, 0);
  helper = -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string name = "Tone App";
  Tone tone;
  bool silent = false;
  bool window = false;
  std::string wmClass;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--silent") silent = true;
    if (arg == "--window") window = true;
    if (arg == "--muted") tone.muted.store(true);
    if (i + 1 >= argc) continue;
    if (arg == "--name") name = argv[++i];
    else if (arg == "--class") wmClass = argv[++i];
    else if (arg == "--left") tone.left = std::atof(argv[++i]);
    else if (arg == "--right") tone.right = std::atof(argv[++i]);
    else if (arg == "--latency") tone.latency = argv[++i];
  }
  ::signal(SIGPIPE, SIG_IGN);
  if (window) showWindow(name, wmClass);

  pw_init(&argc, &argv);
  tone.loop = pw_thread_loop_new("tone", nullptr);
  pw_context* context = pw_context_new(pw_thread_loop_get_loop(tone.loop), nullptr, 0);
  pw_thread_loop_start(tone.loop);
  pw_core* core = nullptr;
  if (!connectAndPlay(tone, context, core, name, silent)) return 1;

  pid_t helper = -1;
  for (std::string line; std::getline(std::cin, line);) {
    std::vector<std::string> words;
    for (std::size_t start = 0; start < line.size();) {
      const std::size_t end = std::min(line.find(' ', start), line.size());
      if (end > start) words.push_back(line.substr(start, end - start));
      start = end + 1;
    }
    if (words.empty()) continue;
    if (words[0] == "quit") break;
    if ((words[0] == "pause" || words[0] == "play") && tone.stream != nullptr) {
      pw_thread_loop_lock(tone.loop);
      pw_stream_set_active(tone.stream, words[0] == "play");
      pw_thread_loop_unlock(tone.loop);
    }
    if (words[0] == "reopen" && !connectAndPlay(tone, context, core, name, silent)) break;
    if (words[0] == "mute") tone.muted.store(true);
    if (words[0] == "unmute") {
      tone.onset.store(0);
      tone.onsetWanted.store(true);
      tone.muted.store(false);
    }
    if (words[0] == "skipped") {
      std::printf("skipped %lld\n", static_cast<long long>(tone.skipped.load()));
      std::fflush(stdout);
    }
    if (words[0] == "onset") {
      std::printf("onset %lld\n", static_cast<long long>(tone.onset.load()));
      std::fflush(stdout);
    }
    if (words[0] == "spawn" && words.size() == 3) {
      endHelper(helper);
      helper = spawnHelper(argv[0], name, words[1], words[2]);
      std::printf("helper %d\n", static_cast<int>(helper));
      std::fflush(stdout);
    }
  }
  endHelper(helper);
  ::_exit(0);  // the server drops the stream with the connection
}

namespace {

// Connects (again, letting go of an earlier connection and its stream) and opens the stream.
bool connectAndPlay(Tone& tone, pw_context* context, pw_core*& core, const std::string& name,
                    bool silent) {
  pw_thread_loop_lock(tone.loop);
  if (tone.stream != nullptr) {
    spa_hook_remove(&tone.listener);
    pw_stream_destroy(tone.stream);
    tone.stream = nullptr;
  }
  if (core != nullptr) pw_core_disconnect(core);
  tone.announced = false;
  pw_properties* clientProps = pw_properties_new(PW_KEY_APP_NAME, name.c_str(), nullptr);
  core = pw_context_connect(context, clientProps, 0);
  if (core == nullptr) {
    pw_thread_loop_unlock(tone.loop);
    std::fprintf(stderr, "zavro-tone-app: no PipeWire server\n");
    return false;
  }
  if (!silent) {
    pw_properties* props = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE, "Music",
        PW_KEY_APP_NAME, name.c_str(), PW_KEY_NODE_NAME, "zavro-tone-app", nullptr);
    if (!tone.latency.empty()) pw_properties_setf(props, PW_KEY_NODE_LATENCY, "%s/48000", tone.latency.c_str());
    tone.stream = pw_stream_new(core, name.c_str(), props);
    static const pw_stream_events events = [] {
      pw_stream_events e{};
      e.version = PW_VERSION_STREAM_EVENTS;
      e.state_changed = onState;
      e.process = onProcess;
      e.io_changed = onIoChanged;
      return e;
    }();
    pw_stream_add_listener(tone.stream, &tone.listener, &events, &tone);
    std::uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_audio_info_raw raw{};
    raw.format = SPA_AUDIO_FORMAT_F32;
    raw.channels = 2;
    raw.rate = static_cast<std::uint32_t>(kRate);
    raw.position[0] = SPA_AUDIO_CHANNEL_FL;
    raw.position[1] = SPA_AUDIO_CHANNEL_FR;
    const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &raw)};
    pw_stream_connect(tone.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT |
                                                   PW_STREAM_FLAG_MAP_BUFFERS |
                                                   PW_STREAM_FLAG_RT_PROCESS),
                      params, 1);
  } else {
    std::printf("connected\n");
    std::fflush(stdout);
  }
  pw_thread_loop_unlock(tone.loop);
  return true;
}

}  // namespace
