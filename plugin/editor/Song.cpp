#include "plugin/editor/Song.h"

#include "plugin/editor/Clip.h"

namespace zavro {

Json SongFrom(const Json& fields) {
  return {{"trackId", Clip(AnyField(fields, "trackId"), 64)},
          {"versionId", Clip(AnyField(fields, "versionId"), 64)},
          {"trackTitle", Clip(AnyField(fields, "trackTitle"), 200)},
          {"versionTitle", Clip(AnyField(fields, "versionTitle"), 200)},
          {"projectTitle", Clip(AnyField(fields, "projectTitle"), 200)}};
}

}  // namespace zavro
