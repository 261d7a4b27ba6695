#pragma once
// Test access to the link client's link-thread members: tests, benchmarks and fuzz targets drive
// one attempt or one session on their own thread (with `running` set) instead of the link thread,
// and give a session its key without a bridge folder. Header only, so that a program needs no more
// than zavro_link to use it.
//
// Threads: whichever thread acts as the link thread; never while the client's own thread runs
// (SetRunning excepted: it may stop a Run called on another thread).

#include <cstdint>
#include <string>
#include <utility>

#include "plugin/link/BridgeClient.h"

namespace zavro::testing {

struct BridgeClientTestAccess {
  static void SetToken(BridgeClient& c, const std::string& key) { c.token = key; }
  static void SetRunning(BridgeClient& c, bool running) { c.running.store(running); }
  static void Run(BridgeClient& c) { c.Run(); }
  static bool Connect(BridgeClient& c) { return c.Connect(); }
  static void Serve(BridgeClient& c, LinkConn& conn) { c.Serve(conn); }
  static void SetLink(BridgeClient& c, BridgeClient::Link l, const std::string& detail) { c.SetLink(l, detail); }
  static void Deliver(BridgeClient& c, std::string text) { c.Deliver(std::move(text)); }
  // How many passes the link thread's sessions have made: each is one wake-up while connected.
  static uint64_t SessionPasses(const BridgeClient& c) { return c.passes.load(std::memory_order_relaxed); }
};

}  // namespace zavro::testing
