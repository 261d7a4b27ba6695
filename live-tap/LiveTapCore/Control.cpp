#include "live-tap/LiveTapCore/Control.h"

#include "live-tap/LiveTapCore/Text.h"

namespace zavro::livetap {

Control parseControl(std::string_view line) {
  const std::string_view word = trimSpacesAndLineBreaks(line);
  if (word == "pause") return Control::pause;
  if (word == "resume") return Control::resume;
  if (word == "stop") return Control::stop;
  return Control::unknown;
}

}  // namespace zavro::livetap
