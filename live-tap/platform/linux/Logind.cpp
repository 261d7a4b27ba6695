#include "live-tap/platform/linux/Logind.h"

#include <dbus/dbus.h>

#include <chrono>

namespace zavro::livetap::linuxdesktop {
namespace {

constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kMatch =
    "type='signal',interface='org.freedesktop.login1.Manager',member='PrepareForSleep',"
    "path='/org/freedesktop/login1'";
constexpr int kReadTimeoutMs = 250;

}  // namespace

LogindSleep::LogindSleep(Post post) : post_(std::move(post)) {}

LogindSleep::~LogindSleep() {
  stopping_.store(true);
  if (thread_.joinable()) thread_.join();
}

void LogindSleep::observeWillSleep(std::function<void()> handler) {
  bool first = false;
  {
    std::lock_guard guard(mutex_);
    handlers_.push_back(std::move(handler));
    first = !thread_.joinable();
    if (first) {
      auto subscribed = std::make_shared<std::promise<void>>();
      std::future<void> ready = subscribed->get_future();
      thread_ = std::thread([this, subscribed] { listen(subscribed); });
      // A bus that never answers must not hold up the watcher.
      (void)ready.wait_for(std::chrono::seconds(3));
    }
  }
}

void LogindSleep::listen(std::shared_ptr<std::promise<void>> subscribed) {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
  if (bus == nullptr) {
    dbus_error_free(&error);
    subscribed->set_value();
    return;
  }
  dbus_connection_set_exit_on_disconnect(bus, FALSE);
  dbus_bus_add_match(bus, kMatch, &error);  // blocks until the bus has it
  const bool matched = !dbus_error_is_set(&error);
  dbus_error_free(&error);
  subscribed->set_value();
  while (matched && !stopping_.load() && dbus_connection_read_write(bus, kReadTimeoutMs)) {
    while (DBusMessage* message = dbus_connection_pop_message(bus)) {
      dbus_bool_t sleeping = FALSE;
      if (dbus_message_is_signal(message, kManager, "PrepareForSleep") &&
          dbus_message_get_args(message, nullptr, DBUS_TYPE_BOOLEAN, &sleeping,
                                DBUS_TYPE_INVALID) &&
          sleeping) {
        std::lock_guard guard(mutex_);
        for (const auto& handler : handlers_) post_(handler);
      }
      dbus_message_unref(message);
    }
  }
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
}

}  // namespace zavro::livetap::linuxdesktop
