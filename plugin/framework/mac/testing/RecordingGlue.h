#pragma once
// A stand-in for the Mac editor's glue (MacGlue.h) that records every call as one line of text, in
// order, and keeps what PostToMain was given until the test runs it (the main queue, played by the
// test), and what PostToMainAfter was given until the test says its time has come. It answers like AppKit would: a null parent view gets no container, and the web view comes
// up unless the test says otherwise. Test-only.
//
// Threads: PostToMain from any thread (a mutex guards the posted work); everything else on the
// test's thread, which plays the host's main thread.

#include <mutex>
#include <string>
#include <vector>

#include "plugin/framework/mac/MacGlue.h"

namespace zavro::framework::mac::testing {

class RecordingGlue;

// What the glues a test's editor makes have seen, across Attach and Detach (each Attach makes a
// new glue).
struct GlueRecord {
  std::vector<std::string> calls;
  bool failWebView = false;
  MacGlueEvents* events = nullptr;  // the editor's, while a glue is alive
  RecordingGlue* glue = nullptr;    // the live one

  // The posted work not yet run, and running it (the main queue's turn). Returns how many ran.
  size_t Pending();
  size_t RunPosted();
  // The delayed work (PostToMainAfter) not yet run, and running it (its delay over).
  size_t PendingDelayed() const { return delayed.size(); }
  size_t RunDelayed();

  std::mutex mutex;
  std::vector<std::pair<void (*)(void*), void*>> posted;
  std::vector<std::pair<void (*)(void*), void*>> delayed;  // the test's thread only
  ~GlueRecord();  // runs what is still posted, so that nothing leaks
};

class RecordingGlue final : public MacGlue {
 public:
  RecordingGlue(GlueRecord& record, MacGlueEvents& events);
  ~RecordingGlue() override;

  bool CreateContainer(void* parentView, EditorSize size, std::string& error) override;
  bool CreateWebView(const std::string& userScript, const std::vector<std::string>& handlers) override;
  void LoadFile(const std::string& pagePath, const std::string& readAccessFolder) override;
  void EvaluateScript(const std::string& script) override;
  void SetSize(EditorSize size) override;
  void ShowNotice(const std::string& text) override;
  void TakeKeyboard() override;
  void ReturnKeyboard() override;
  void TearDown() override;
  void PostToMain(void (*work)(void*), void* context) override;
  void PostToMainAfter(int delayMs, void (*work)(void*), void* context) override;

  std::string userScript;

 private:
  void Record(const std::string& line);
  GlueRecord& record_;
};

}  // namespace zavro::framework::mac::testing
