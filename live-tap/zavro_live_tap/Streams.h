#pragma once
// The three standard streams a command answers on, as file descriptors, and whether the command
// runs as the process itself.
//
// The program gives every command its own standard streams with `process` true: a session then
// also sets what only a process may (SIGTERM ends a session at once with 0; push-to-talk ignores
// SIGPIPE, so that a reader that went away shows as a failed write). Tests run sessions inside the
// test process on pipes of their own, with `process` false.

namespace zavro::livetap {

struct Streams {
  int in = 0;
  int out = 1;
  int err = 2;
  bool process = true;
};

}  // namespace zavro::livetap
