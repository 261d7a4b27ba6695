#include "tools/headless-host/AppLink.h"

#include <stdlib.h>

#include <filesystem>
#include <utility>

#include "common/Json.h"
#include "tools/reference-app/Server.h"

namespace zavro::host {

AppLink::AppLink(refapp::Options options) : options_(std::move(options)) {}

AppLink::~AppLink() {
  Stop();
  if (!outDir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(outDir_, ignored);
  }
}

bool AppLink::Start(std::string& error) {
  char dir[] = "/tmp/zavro-host-app-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    error = "cannot create a temporary folder";
    return false;
  }
  outDir_ = dir;
  options_.bridgeDir.clear();  // the plug-in's default folder
  options_.outDir = outDir_;
  auto server = std::make_unique<refapp::Server>(options_);
  if (!server->Setup(error)) return false;
  server_ = std::move(server);
  thread_ = std::thread([this] { server_->Run(); });
  return true;
}

AppReport AppLink::Stop() {
  AppReport r;
  if (!server_) return r;
  server_->RequestStop();
  if (thread_.joinable()) thread_.join();
  summary_ = server_->Summary();
  const Json audio = AnyField(summary_, "audio");
  if (HasNumber(audio, "wavFrames")) r.liveFrames = audio["wavFrames"].get<int64_t>();
  const Json sessions = AnyField(summary_, "sessions");
  if (sessions.is_array()) {
    r.sessions = static_cast<int64_t>(sessions.size());
    if (!sessions.empty()) r.hostInGreeting = StringField(AnyField(AnyField(sessions[0], "hello"), "host"), "name");
  }
  server_.reset();
  return r;
}

}  // namespace zavro::host
