#include "plugin/audio/BlockRing.h"

namespace zavro {

BlockRing::BlockRing(size_t slotCount) {
  if (slotCount == 0 || (slotCount & (slotCount - 1)) != 0) return;  // no slots: every call says "none"
  slots_.reset(new AudioBlock[slotCount]);  // headers take their defaults, samples stay uninitialised
  mask_ = slotCount - 1;
}

}  // namespace zavro
