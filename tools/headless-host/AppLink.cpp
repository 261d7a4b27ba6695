#include "tools/headless-host/AppLink.h"

#include <stdlib.h>

#include <filesystem>

#include "plugin/core/Json.h"
#include "tools/reference-app/Server.h"

namespace zavro::host {

AppLink::AppLink() = default;

AppLink::~AppLink() {
  Stop();
  if (home_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(home_, ignored);
  if (hadHome_) {
    setenv("HOME", oldHome_.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

bool AppLink::Start(std::string& error) {
  char dir[] = "/tmp/zavro-host-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    error = "cannot create a temporary folder";
    return false;
  }
  home_ = dir;
  if (const char* old = getenv("HOME")) {
    hadHome_ = true;
    oldHome_ = old;
  }
  setenv("HOME", dir, 1);
  refapp::Options o;
  o.outDir = home_ + "/app";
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
