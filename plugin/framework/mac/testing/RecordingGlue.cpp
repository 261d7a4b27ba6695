#include "plugin/framework/mac/testing/RecordingGlue.h"

#include <cstdio>

namespace zavro::framework::mac::testing {
namespace {

std::string SizeText(EditorSize s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

}  // namespace

size_t GlueRecord::Pending() {
  std::lock_guard lock(mutex);
  return posted.size();
}

size_t GlueRecord::RunPosted() {
  std::vector<std::pair<void (*)(void*), void*>> now;
  {
    std::lock_guard lock(mutex);
    now.swap(posted);
  }
  for (auto& [work, context] : now) work(context);
  return now.size();
}

size_t GlueRecord::RunDelayed() {
  std::vector<std::pair<void (*)(void*), void*>> now;
  now.swap(delayed);
  for (auto& [work, context] : now) work(context);
  return now.size();
}

GlueRecord::~GlueRecord() {
  while (RunPosted() + RunDelayed() > 0) {
  }
}

RecordingGlue::RecordingGlue(GlueRecord& record, MacGlueEvents& events) : record_(record) {
  record_.events = &events;
  record_.glue = this;
}

RecordingGlue::~RecordingGlue() {
  if (record_.glue == this) {
    record_.glue = nullptr;
    record_.events = nullptr;
  }
}

void RecordingGlue::Record(const std::string& line) { record_.calls.push_back(line); }

bool RecordingGlue::CreateContainer(void* parentView, EditorSize size, std::string& error) {
  char parent[32];
  std::snprintf(parent, sizeof parent, "%p", parentView);
  Record("CreateContainer " + std::string(parentView ? parent : "null") + " " + SizeText(size));
  if (parentView == nullptr) {
    error = "no parent view";
    return false;
  }
  return true;
}

bool RecordingGlue::CreateWebView(const std::string& script, const std::vector<std::string>& handlers) {
  userScript = script;
  std::string names;
  for (const std::string& h : handlers) names += (names.empty() ? "" : ",") + h;
  Record("CreateWebView " + names);
  return !record_.failWebView;
}

void RecordingGlue::LoadFile(const std::string& pagePath, const std::string& folder) {
  Record("LoadFile " + pagePath + " read=" + folder);
}

void RecordingGlue::EvaluateScript(const std::string& script) { Record("Evaluate " + script); }

void RecordingGlue::SetSize(EditorSize size) { Record("SetSize " + SizeText(size)); }

void RecordingGlue::ShowNotice(const std::string& text) { Record("Notice " + text); }

void RecordingGlue::TakeKeyboard() { Record("TakeKeyboard"); }

void RecordingGlue::ReturnKeyboard() { Record("ReturnKeyboard"); }

void RecordingGlue::TearDown() {
  Record("TearDown");
  record_.events = nullptr;
}

void RecordingGlue::PostToMain(void (*work)(void*), void* context) {
  std::lock_guard lock(record_.mutex);
  record_.posted.emplace_back(work, context);
}

void RecordingGlue::PostToMainAfter(int delayMs, void (*work)(void*), void* context) {
  Record("PostToMainAfter " + std::to_string(delayMs));
  record_.delayed.emplace_back(work, context);
}

}  // namespace zavro::framework::mac::testing
