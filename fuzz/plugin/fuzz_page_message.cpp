// Arbitrary bytes as messages from the editor's page, through the framework Instance (envelope and
// base64 decoding) into the plug-in's OnMessage and HandleUI, with the editor open so that every
// answer is rendered for the page. Whatever the page sent, the plug-in must not crash, and what it
// keeps must save and restore again unchanged.
//
// Input: byte 0 bit 0 chooses the form of the rest, which '\n' cuts into messages:
//   set    each piece is a command's bytes, posted as the page posts it ({"msg":"SAMFUI",
//          "msgTag":1,"ctrlTag":0,"data":<base64>}), so that the commands are reached quickly;
//   clear  each piece is the text of a page message itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/Json.h"
#include "fuzz/plugin/FuzzHost.h"
#include "plugin/framework/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zavro;
  if (size == 0) return 0;
  const bool wrap = data[0] & 1;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  static fuzz::FuzzHost host;
  host.Reset();
  host.Process();
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('\n', start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view piece = rest.substr(start, end - start);
    if (wrap) {
      const Json msg = {{"msg", "SAMFUI"}, {"msgTag", 1}, {"ctrlTag", 0}, {"data", framework::EncodeBase64(piece)}};
      host.instance.PostPageMessage(DumpJson(msg));
    } else {
      host.instance.PostPageMessage(piece);
    }
    start = end + 1;
  }
  fuzz::CheckStateRoundTrip(host.instance);
  return 0;
}
