// zavro-reference-app: the desktop app's side of the plug-in link, for tests, the demo and by hand.
// Everything but the command line and the signals lives in the library (Server and friends).

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "common/Json.h"
#include "tools/reference-app/Options.h"
#include "tools/reference-app/Server.h"

namespace {

zavro::refapp::Server* g_server = nullptr;

extern "C" void OnSignal(int) {
  if (g_server) g_server->RequestStop();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zavro::refapp;
  Options options;
  std::string error;
  if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "zavro-reference-app: %s (see --help)\n", error.c_str());
    return 64;
  }
  if (options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }

  Server server(options);
  if (!server.Setup(error)) {
    std::fprintf(stderr, "zavro-reference-app: %s\n", error.c_str());
    return 1;
  }
  g_server = &server;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  std::printf("%s\n", zavro::DumpJson(server.ReadyInfo()).c_str());
  std::fflush(stdout);

  const std::string reason = server.Run();
  g_server = nullptr;
  if (options.printSummary) std::printf("%s\n", zavro::DumpJson(server.Summary()).c_str());
  if (options.verbose) std::fprintf(stderr, "zavro-reference-app: exit (%s)\n", reason.c_str());
  return reason.rfind("error", 0) == 0 ? 1 : 0;
}
