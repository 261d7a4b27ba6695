#include "tools/headless-host/AppLink.h"

#include <utility>

#include "common/Json.h"
#include "tools/reference-app/Server.h"

namespace zavro::host {

AppLink::AppLink(refapp::Options options) : options_(std::move(options)) {}

AppLink::~AppLink() { Stop(); }  // then outDir_ goes with the folder

const std::string& AppLink::OutDir() const {
  static const std::string kNone;
  return outDir_ ? outDir_->Path() : kNone;
}

bool AppLink::Start(std::string& error) {
  outDir_.emplace("zavro-host-app");
  if (outDir_->Path().empty()) {
    outDir_.reset();
    error = "cannot create a temporary folder";
    return false;
  }
  options_.bridgeDir.clear();  // the plug-in's default folder
  options_.outDir = outDir_->Path();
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
