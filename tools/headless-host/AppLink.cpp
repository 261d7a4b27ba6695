#include "tools/headless-host/AppLink.h"

#include <stdlib.h>

#include <filesystem>

#include "plugin/core/Json.h"
#include "tools/reference-app/Server.h"

namespace zavro::host {

AppLink::AppLink() = default;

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
  refapp::Options o;  // no bridge folder given: the plug-in's default one
  o.outDir = outDir_;
  auto server = std::make_unique<refapp::Server>(o);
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
  const Json& summary = server_->Summary();
  const Json audio = AnyField(summary, "audio");
  if (HasNumber(audio, "wavFrames")) r.liveFrames = audio["wavFrames"].get<int64_t>();
  const Json sessions = AnyField(summary, "sessions");
  if (sessions.is_array()) {
    r.sessions = static_cast<int64_t>(sessions.size());
    if (!sessions.empty()) r.hostInGreeting = StringField(AnyField(AnyField(sessions[0], "hello"), "host"), "name");
  }
  server_.reset();
  return r;
}

}  // namespace zavro::host
