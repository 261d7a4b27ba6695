#include "tools/reference-app/StreamCheck.h"

namespace zavro::refapp {

StreamCheck::Step StreamCheck::Add(uint64_t streamFrame, uint32_t frames) {
  ++blocks_;
  frames_ += frames;
  Step step;
  if (streamFrame == 0) {
    ++streams_;
    step = Step::StreamStart;
  } else if (started_ && streamFrame == next_) {
    step = Step::Continues;
  } else {
    ++gaps_;
    if (firstGaps_.size() < 16) firstGaps_.push_back({started_ ? next_ : 0, streamFrame});
    step = Step::Gap;
  }
  started_ = true;
  next_ = streamFrame + frames;
  return step;
}

Json StreamCheck::ToJson() const {
  Json gaps = Json::array();
  for (const GapSeen& g : firstGaps_) gaps.push_back({{"expected", g.expected}, {"got", g.got}});
  return Json{{"blocks", blocks_},   {"frames", frames_},           {"streams", streams_},
              {"gaps", gaps_},       {"contiguous", Contiguous()}, {"nextStreamFrame", next_},
              {"firstGaps", gaps}};
}

}  // namespace zavro::refapp
