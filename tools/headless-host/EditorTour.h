#pragma once
// `zavro-headless-host --screenshots DIR`: the real editor view of the bundle in a private Xvfb,
// photographed in its main states, with the reference app (302 songs, titles in several scripts)
// started in this process part-way. The tour reads and clicks the page through the page probe,
// which only the test bundle's helper has (the plug-in's side of that bundle is what ships); with
// another bundle it says so and stops:
//   1-no-app.png       the editor before any app is there
//   2-linked-live.png  linked to the app and streaming live (after a click on "Go live")
//   3-song.png         a song chosen through the page's picker (the app's list, then song.get)
//   4-printing.png     a print recording while the host plays
//   5-song-list.png    the picker with the app's 302 songs
//   6-song-search.png  the same, searched ("ca": case and accents do not matter)
//   7-smallest.png     the smallest size, 480 x 320
//   8-scale-2.png      the editor reopened on a desktop scaled to 200 % (xsettingsd): 1280 x 840
// Prints one line per step; returns 0 when every state was reached and photographed.

#include <iosfwd>
#include <string>

namespace zavro::host {

int RunEditorTour(const std::string& bundle, const std::string& dir, std::ostream& out);

}  // namespace zavro::host
