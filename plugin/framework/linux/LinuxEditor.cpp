#include "plugin/framework/linux/LinuxEditor.h"

#include <dlfcn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "plugin/framework/linux/DesktopScale.h"

namespace zavro::framework::linux_editor {
namespace {

// Lines the helper has not taken yet: room for one longest line. Past this the helper is stuck, and
// more scripts are dropped; a line the helper would drop is never queued.
constexpr size_t kMaxQueued = kMaxLine + 1;

double SecondsSince(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The process's one pre-started helper and the page it has, with the page of the last editor.
struct PrestartSlot {
  std::mutex mutex;
  HelperProcess helper;
  std::string program;
  std::string page;      // what the pre-started helper loaded
  std::string lastPage;  // the page the last editor of this process loaded
};

PrestartSlot& Slot() {
  static PrestartSlot slot;  // its helper is stopped at exit, if the host exits normally
  return slot;
}

bool PrestartWanted() {
  const char* v = std::getenv("ZAVRO_EDITOR_PRESTART");
  return !(v && std::string(v) == "0");
}

}  // namespace

std::string LinuxEditor::HelperPathFor(const Instance& instance, const Options& options) {
  if (!options.helperPath.empty()) return options.helperPath;
  const std::string& bundle = instance.Info().bundlePath;
  if (!bundle.empty()) return bundle + "/Contents/x86_64-linux/zavro-editor-helper";
  // Without a bundle path: beside the module that holds this code.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&SecondsSince), &info) != 0 && info.dli_fname) {
    std::string module = info.dli_fname;
    const size_t slash = module.rfind('/');
    if (slash != std::string::npos) return module.substr(0, slash) + "/zavro-editor-helper";
  }
  return "zavro-editor-helper";
}

void LinuxEditor::Prestart(const Instance& instance, const Options& options) {
  if (!PrestartWanted()) return;
  PrestartSlot& slot = Slot();
  std::lock_guard lock(slot.mutex);
  if (slot.helper.Started() && !slot.helper.Exited()) return;
  if (slot.lastPage.empty()) return;
  std::string error;
  const std::string program = HelperPathFor(instance, options);
  const double scale = EditorScale(ReadDesktopScale());
  if (!slot.helper.Start(program, 0, DefaultEditorSize(instance.GetConfig(), scale), scale, true, error)) return;
  slot.program = program;
  slot.page = slot.lastPage;
  const std::string line = LoadLine(slot.page);
  (void)slot.helper.TryWrite(line.data(), line.size());  // an empty socket takes a short line whole
}

void LinuxEditor::DropPrestarted() {
  PrestartSlot& slot = Slot();
  std::lock_guard lock(slot.mutex);
  slot.helper.Stop(1000);
}

pid_t LinuxEditor::PrestartedPid() {
  PrestartSlot& slot = Slot();
  std::lock_guard lock(slot.mutex);
  return slot.helper.Pid();
}

bool LinuxEditor::AdoptPrestarted() {
  PrestartSlot& slot = Slot();
  std::lock_guard slotLock(slot.mutex);
  if (!slot.helper.Started() || slot.helper.Exited() || slot.program != HelperPath()) return false;
  std::lock_guard lock(outMutex_);
  helper_ = std::move(slot.helper);
  socketFd_ = helper_.Fd();
  lines_ = LineBuffer();
  helperReady_ = false;
  out_ = EmbedLine(x_.Window(), size_.width, size_.height, scale_);
  FlushLocked();
  return true;
}

LinuxEditor::LinuxEditor(Instance& instance) : LinuxEditor(instance, Options{}) {}

LinuxEditor::LinuxEditor(Instance& instance, Options options)
    : instance_(instance),
      options_(std::move(options)),
      desktopScale_(EditorScale(ReadDesktopScale())),
      scale_(desktopScale_),
      size_(DefaultEditorSize(instance.GetConfig(), scale_)) {}

LinuxEditor::~LinuxEditor() { Detach(); }

std::string LinuxEditor::HelperPath() const { return HelperPathFor(instance_, options_); }

bool LinuxEditor::Attach(void* parent, std::string& error) {
  Detach();
  if (!x_.Open(reinterpret_cast<uint64_t>(parent), size_, error)) return false;
  attachedAt_ = std::chrono::steady_clock::now();
  firstPaint_ = -1;
  sandbox_ = true;
  phase_ = Phase::Starting;
  x_.ShowNotice(kNoticeLoading);
  adopted_ = AdoptPrestarted();
  if (!adopted_ && !StartHelper(sandbox_)) {
    Fail(kNoticeNoHelper);
  }
  // The editor-init function queues the page's load; a helper that is not there drops it.
  editorOpen_ = true;
  instance_.OpenEditor(this);
  return true;
}

bool LinuxEditor::StartHelper(bool sandbox) {
  std::string error;
  std::lock_guard lock(outMutex_);
  lines_ = LineBuffer();
  helperReady_ = false;
  // A restarted helper needs the page again; what the first one was sent is void.
  out_.clear();
  if (!pagePath_.empty()) out_ = LoadLine(pagePath_) + ScrollLine(scroll_);
  const bool started = helper_.Start(HelperPath(), x_.Window(), size_, scale_, sandbox, error);
  socketFd_ = helper_.Fd();
  if (started) FlushLocked();
  return started;
}

void LinuxEditor::Detach() {
  if (editorOpen_) {
    // After this returns the plug-in no longer calls this view.
    instance_.CloseEditor();
    editorOpen_ = false;
  }
  {
    std::lock_guard lock(outMutex_);
    if (helper_.Fd() >= 0) {
      const std::string quit = QuitLine();
      (void)helper_.TryWrite(quit.data(), quit.size());
    }
    out_.clear();
    // A helper still starting up has nothing to save and would only see the quit once its
    // toolkit is up: it is killed at once.
    helper_.Stop(helperReady_ ? options_.stopGraceMs : 0);
    socketFd_ = -1;
    helperReady_ = false;
  }
  x_.Close();
  phase_ = Phase::Closed;
}

EditorSize LinuxEditor::Resize(EditorSize wanted) {
  size_ = ConstrainEditorSize(instance_.GetConfig(), wanted, scale_);
  ApplySize();
  return size_;
}

EditorSize LinuxEditor::SetHostScale(double factor) {
  hostScale_ = factor > 0 ? factor : 0;
  const double scale = EditorScale(hostScale_ > 0 ? hostScale_ : desktopScale_);
  if (scale != scale_) {
    size_ = RescaleEditorSize(instance_.GetConfig(), size_, scale_, scale);
    scale_ = scale;
    ApplySize();
  }
  return size_;
}

void LinuxEditor::ApplySize() {
  if (!x_.IsOpen()) return;
  x_.Resize(size_);
  Queue(SizeLine(size_.width, size_.height, scale_));
}

void LinuxEditor::Readable() {
  char buffer[65536];
  for (;;) {
    long n = 0;
    {
      std::lock_guard lock(outMutex_);
      n = helper_.TryRead(buffer, sizeof buffer);
    }
    if (n < 0) break;  // nothing more for now
    if (n == 0) {
      // The helper closed its end: it is exiting. Idle reaps it and shows the notice.
      std::lock_guard lock(outMutex_);
      helper_.CloseSocket();
      socketFd_ = -1;
      break;
    }
    for (const std::string& line : lines_.Append(std::string_view(buffer, static_cast<size_t>(n)))) {
      Dispatch(DecodeHelperEvent(line));
    }
  }
}

void LinuxEditor::Dispatch(const HelperEvent& e) {
  switch (e.kind) {
    case HelperEvent::Kind::Ready:
      helperReady_ = true;
      x_.Resize(size_);  // the plug opens at its toolkit's default size
      break;
    case HelperEvent::Kind::Loaded:
      if (phase_ == Phase::Failed) break;
      phase_ = Phase::Loaded;
      instance_.PageLoaded();
      break;
    case HelperEvent::Kind::Painted:
      if (firstPaint_ < 0) firstPaint_ = SecondsSince(attachedAt_);
      if (phase_ == Phase::Loaded && x_.Notice() == kNoticeLoading) x_.ShowNotice("");
      break;
    case HelperEvent::Kind::Page:
      instance_.PostPageMessage(e.text);
      break;
    case HelperEvent::Kind::Crashed:
    case HelperEvent::Kind::Unknown:
      break;
  }
}

void LinuxEditor::Idle() {
  if (!x_.IsOpen()) return;
  x_.Pump();
  {
    std::lock_guard lock(outMutex_);
    FlushLocked();
  }
  bool gone = false;
  if (helper_.Started()) {
    std::lock_guard lock(outMutex_);
    gone = helper_.Exited();
  }
  if (gone) {
    HelperGone();
  } else if (phase_ == Phase::Starting && SecondsSince(attachedAt_) * 1000 > options_.startTimeoutMs) {
    {
      std::lock_guard lock(outMutex_);
      helper_.Stop(0);
      socketFd_ = -1;
    }
    Fail(kNoticeTimeout);
  }
}

void LinuxEditor::HelperGone() {
  {
    std::lock_guard lock(outMutex_);
    helper_.CloseSocket();
    socketFd_ = -1;
    out_.clear();
  }
  if (phase_ == Phase::Starting && sandbox_) {
    sandbox_ = false;
    if (StartHelper(false)) return;
  }
  Fail(phase_ == Phase::Starting ? kNoticeTimeout : kNoticeStopped);
}

void LinuxEditor::Fail(const char* notice) {
  phase_ = Phase::Failed;
  x_.ShowNotice(notice);
}

void LinuxEditor::Queue(const std::string& line) {
  std::lock_guard lock(outMutex_);
  if (helper_.Fd() < 0 || out_.size() + line.size() > kMaxQueued) return;
  out_ += line;
  FlushLocked();
}

void LinuxEditor::FlushLocked() {
  if (out_.empty() || helper_.Fd() < 0) return;
  const long n = helper_.TryWrite(out_.data(), out_.size());
  if (n < 0) {
    out_.clear();  // the helper's end is gone; Idle notices its exit
  } else {
    out_.erase(0, static_cast<size_t>(n));
  }
}

void LinuxEditor::EvaluateJavaScript(const std::string& script) { Queue(EvalLine(script)); }

void LinuxEditor::LoadFile(const std::string& path) {
  {
    std::lock_guard lock(outMutex_);
    pagePath_ = path;
  }
  {
    PrestartSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    slot.lastPage = path;
  }
  Queue(LoadLine(path));
}

void LinuxEditor::EnableScroll(bool enable) {
  {
    std::lock_guard lock(outMutex_);
    scroll_ = enable;
  }
  Queue(ScrollLine(enable));
}

}  // namespace zavro::framework::linux_editor

// ---- The seam's entry points on this platform ----------------------------------------------------

namespace zavro::framework {

std::unique_ptr<PlatformEditor> MakePlatformEditor(Instance& instance) {
  return std::make_unique<linux_editor::LinuxEditor>(instance);
}

void PrestartEditor(const Instance& instance) { linux_editor::LinuxEditor::Prestart(instance, {}); }

void DropPrestartedEditor() { linux_editor::LinuxEditor::DropPrestarted(); }

}  // namespace zavro::framework
