#pragma once
// Taking prints: the plug-in writes each print into the private print folder the app announced and
// names it in "print.ready"; the app moves the file out of that folder into its own.
//
// The file name comes from the link, so it is checked before it touches a path: a plain name (no
// "/", not "." or ".."), beginning with "ZAVRO Print " and ending with ".wav". The file itself must
// be a regular file of the current user (a planted link is not followed), start as a RIFF/WAVE
// file, and be long enough for the frames announced. An existing file in the app's folder is
// never replaced: a free name is chosen instead. One thread at a time.

#include <cstdint>
#include <string>

namespace zavro::refapp {

class PrintInbox {
 public:
  struct Result {
    bool ok = false;
    std::string path;    // where the print now is, when ok
    std::string reason;  // a sentence for "print.rejected", when not ok
  };

  // `printDir`: the announced folder; `takenDir`: the app's own folder (both must exist).
  PrintInbox(std::string printDir, std::string takenDir);

  // `frames`: the frame count announced with the print, stereo; negative when unknown.
  Result Take(const std::string& fileName, int64_t frames) const;

  static bool IsPrintName(const std::string& fileName);

 private:
  std::string printDir_;
  std::string takenDir_;
};

}  // namespace zavro::refapp
