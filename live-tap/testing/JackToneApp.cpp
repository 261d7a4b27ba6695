// zavro-jack-tone-app: a JACK client that plays a sine tone on each of its output ports (0.25 full
// scale), for the tests of capturing JACK apps through PipeWire's JACK library: run it as
// `pw-jack zavro-jack-tone-app ...`. JACK's few calls used here are declared below and the
// library is loaded at run time (libjack.so.0, which pw-jack points at PipeWire's), so no JACK
// headers are needed to build it.
// usage: zavro-jack-tone-app [--name NAME] [--left HZ] [--right HZ] [--ports 1|2]
//   --ports 1        one output port playing the left tone
// It writes "playing" to standard output once its process callback runs, and ends at "quit" or the
// end of standard input.

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <type_traits>

namespace {

// JACK's C interface, as far as this client uses it.
struct JackClient;
struct JackPort;
using ProcessCallback = int (*)(std::uint32_t frames, void* arg);
constexpr int kJackNoStartServer = 0x01;
constexpr unsigned long kJackPortIsOutput = 0x2;
constexpr const char* kJackAudioType = "32 bit float mono audio";

struct Jack {
  JackClient* (*clientOpen)(const char*, int, int*, ...) = nullptr;
  JackPort* (*portRegister)(JackClient*, const char*, const char*, unsigned long, unsigned long) = nullptr;
  int (*setProcessCallback)(JackClient*, ProcessCallback, void*) = nullptr;
  void* (*portGetBuffer)(JackPort*, std::uint32_t) = nullptr;
  int (*activate)(JackClient*) = nullptr;
  std::uint32_t (*sampleRate)(JackClient*) = nullptr;
  int (*clientClose)(JackClient*) = nullptr;

  bool load() {
    void* library = ::dlopen("libjack.so.0", RTLD_NOW);
    if (library == nullptr) return false;
    auto get = [library](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
      return function != nullptr;
    };
    return get(clientOpen, "jack_client_open") && get(portRegister, "jack_port_register") &&
           get(setProcessCallback, "jack_set_process_callback") &&
           get(portGetBuffer, "jack_port_get_buffer") && get(activate, "jack_activate") &&
           get(sampleRate, "jack_get_sample_rate") && get(clientClose, "jack_client_close");
  }
};

struct Tone {
  Jack* jack = nullptr;
  JackPort* ports[2] = {nullptr, nullptr};
  double hz[2] = {440, 660};
  double phase[2] = {0, 0};
  double rate = 48000;
  std::atomic<bool> running{false};
};

int process(std::uint32_t frames, void* arg) {
  auto* tone = static_cast<Tone*>(arg);
  for (int p = 0; p < 2; ++p) {
    if (tone->ports[p] == nullptr) continue;
    auto* out = static_cast<float*>(tone->jack->portGetBuffer(tone->ports[p], frames));
    for (std::uint32_t i = 0; i < frames; ++i) {
      out[i] = 0.25f * static_cast<float>(std::sin(tone->phase[p]));
      tone->phase[p] = std::fmod(tone->phase[p] + 2 * M_PI * tone->hz[p] / tone->rate, 2 * M_PI);
    }
  }
  tone->running.store(true, std::memory_order_relaxed);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string name = "zavro-jack-tone";
  Tone tone;
  int ports = 2;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--name") name = argv[++i];
    else if (arg == "--left") tone.hz[0] = std::atof(argv[++i]);
    else if (arg == "--right") tone.hz[1] = std::atof(argv[++i]);
    else if (arg == "--ports") ports = std::atoi(argv[++i]);
  }
  Jack jack;
  if (!jack.load()) {
    std::fprintf(stderr, "zavro-jack-tone-app: no JACK library (run it through pw-jack)\n");
    return 1;
  }
  tone.jack = &jack;
  int status = 0;
  JackClient* client = jack.clientOpen(name.c_str(), kJackNoStartServer, &status);
  if (client == nullptr) {
    std::fprintf(stderr, "zavro-jack-tone-app: no JACK server (status %d)\n", status);
    return 1;
  }
  tone.rate = jack.sampleRate(client);
  for (int p = 0; p < ports && p < 2; ++p) {
    const std::string port = "out_" + std::to_string(p + 1);
    tone.ports[p] = jack.portRegister(client, port.c_str(), kJackAudioType, kJackPortIsOutput, 0);
  }
  jack.setProcessCallback(client, process, &tone);
  if (jack.activate(client) != 0) return 1;
  bool announced = false;
  for (std::string line;;) {
    if (!announced && tone.running.load()) {
      std::printf("playing\n");
      std::fflush(stdout);
      announced = true;
    }
    // The first callback comes a moment after activation: look again after each line, and once
    // more before waiting for the first.
    if (!announced) {
      for (int i = 0; i < 500 && !tone.running.load(); ++i) ::usleep(10000);
      continue;
    }
    if (!std::getline(std::cin, line) || line == "quit") break;
  }
  jack.clientClose(client);
  return 0;
}
