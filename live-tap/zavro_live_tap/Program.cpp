#include "live-tap/zavro_live_tap/Program.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "live-tap/LiveTapCore/Command.h"
#include "live-tap/zavro_live_tap/Dispatch.h"
#include "live-tap/zavro_live_tap/SystemFacts.h"
#include "live-tap/zavro_live_tap/Termination.h"
#include "live-tap/zavro_live_tap/Usage.h"

namespace zavro::livetap {

Ending runProgram(std::span<char* const> args, const Streams& streams,
                  const PlatformMaker& makePlatform) {
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  const std::vector<std::string_view> words(args.begin(), args.end());
  const Command command = parseCommand(words);
  if (command.kind == Command::Kind::help) return {usage(streams), false};
  // Before the platform, which may start threads of its own.
  if (streams.process && isSession(command)) endOnSigterm();

  int exitCode = 0;
  std::unique_ptr<Platform> platform = makePlatform(streams, exitCode);
  if (!platform) return {exitCode, false};
  const SystemFacts facts = readSystemFacts(*platform);
  const int code = dispatch(*platform, facts, command, streams);
  if (!isSession(command)) return {code, false};
  // The session's threads use the platform until the process ends.
  (void)platform.release();
  return {code, true};
}

}  // namespace zavro::livetap
