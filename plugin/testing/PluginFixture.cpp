#include "plugin/testing/PluginFixture.h"

#include "plugin/framework/Base64.h"

namespace zavro::testing {

void PluginFixture::Command(const Json& command, int msgTag) {
  const Json msg = {{"msg", "SAMFUI"}, {"msgTag", msgTag}, {"ctrlTag", 0},
                    {"data", framework::EncodeBase64(DumpJson(command))}};
  instance.PostPageMessage(DumpJson(msg));
}

void PluginFixture::Process(int frames, const framework::ITimeInfo& time) {
  std::vector<float> left(static_cast<size_t>(frames), 0.25f), right(static_cast<size_t>(frames), -0.25f);
  std::vector<float> outL(static_cast<size_t>(frames)), outR(static_cast<size_t>(frames));
  const float* in[2] = {left.data(), right.data()};
  float* out[2] = {outL.data(), outR.data()};
  instance.Process(in, 2, out, 2, frames, time);
}

}  // namespace zavro::testing
