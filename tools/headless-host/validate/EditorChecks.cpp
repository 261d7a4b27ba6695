// Editor: the view driven through IPlugView as a Linux host drives it — created, asked for its
// platform type and size, given the host's frame and run loop, attached to an X11 window of the
// host's, resized to nothing and to the largest, closed and opened again, opened and closed while
// the audio thread processes — and createView with names that are not "editor". Every check but the
// first needs an X server (DISPLAY).

#include <cstdlib>

#include "tools/headless-host/HostRunLoop.h"
#include "tools/headless-host/HostWindow.h"
#include "tools/headless-host/validate/Checks.h"
#include "plugin/vst3/abi/View.h"

namespace zavro::host {
namespace {

// Why the view cannot be shown here, or empty when it can.
std::string NoDisplay() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == 0) return "no X server (DISPLAY is not set)";
  return {};
}

// One editor as a host opens it: the view, the host's window of the view's size, the frame with
// its run loop.
class HostedView {
 public:
  HostedView(Subject& s, Findings& f) : s_(s), f_(f) {}
  ~HostedView() { Close(); }

  bool Open() {
    view_ = s_.Controller()->createView("editor");
    if (!f_.Expect(view_ != nullptr, "createView(\"editor\") gave no view")) return false;
    ViewRect size{};
    view_->getSize(&size);
    std::string error;
    if (!window_.Open(std::max(size.Width(), 1), std::max(size.Height(), 1), error)) {
      f_.Add("the host window: " + error);
      return false;
    }
    loop_.onResize = [this](IPlugView* view, const ViewRect& r) {
      window_.Resize(std::max(r.Width(), 1), std::max(r.Height(), 1));
      ViewRect copy = r;
      view->onSize(&copy);
    };
    f_.Expect(view_->setFrame(&loop_) == kResultOk, "setFrame refused the host's frame");
    f_.Expect(view_->attached(reinterpret_cast<void*>(window_.Id()), "HWND") != kResultOk,
              "attached() took a parent of the type \"HWND\"");
    return f_.Expect(view_->attached(reinterpret_cast<void*>(window_.Id()), kPlatformTypeX11EmbedWindowID) == kResultOk,
                     "attached() refused the host's X11 window");
  }

  void Run(double seconds) { loop_.RunFor(seconds); }
  IPlugView* View() { return view_; }
  HostWindow& Window() { return window_; }

  // removed, setFrame(nullptr), release: the view must go, and give the frame, its registrations
  // and its references back.
  void Close() {
    if (view_ == nullptr) return;
    f_.Expect(view_->removed() == kResultOk, "removed() refused");
    view_->setFrame(nullptr);
    const uint32 left = view_->release();
    view_ = nullptr;
    f_.Expect(left == 0, "the view's last release answered " + std::to_string(left));
    f_.Expect(loop_.EventHandlers() == 0 && loop_.Timers() == 0,
              "the closed view left " + std::to_string(loop_.EventHandlers()) + " event handler(s) and " +
                  std::to_string(loop_.Timers()) + " timer(s) on the host's run loop");
    f_.Expect(loop_.HeldReferences() == 0, "the closed view kept " + std::to_string(loop_.HeldReferences()) +
                                               " reference(s) to the host's frame");
    window_.Close();
  }

 private:
  Subject& s_;
  Findings& f_;
  HostRunLoop loop_;
  HostWindow window_;
  IPlugView* view_ = nullptr;
};

// A started instance, when it has an editor; otherwise the verdict to give.
std::unique_ptr<Subject> WithEditor(Target& t, Verdict& otherwise, bool needsDisplay = true) {
  if (needsDisplay && !NoDisplay().empty()) {
    otherwise = Verdict::Skipped(NoDisplay());
    return nullptr;
  }
  std::string error;
  auto s = t.StartedSubject(Setup{}, error);
  if (!s) {
    otherwise = Verdict::Failed(error);
    return nullptr;
  }
  IPlugView* view = s->Controller()->createView("editor");
  if (view == nullptr) {
    otherwise = Verdict::Skipped("the plug-in has no editor (createView(\"editor\") gives none)");
    return nullptr;
  }
  view->release();
  return s;
}

Verdict CreateView(Target& t) {
  Verdict otherwise;
  auto s = WithEditor(t, otherwise, false);
  if (!s) return otherwise;
  Findings f;
  IEditController& c = *s->Controller();
  for (const char* name : {"", "Editor", "editor ", "ed", "no such view"}) {
    IPlugView* view = c.createView(name);
    if (!f.Expect(view == nullptr, std::string("createView(\"") + name + "\") gave a view")) view->release();
  }
  if (IPlugView* view = c.createView(nullptr)) view->release();  // some hosts ask: any answer, no crash
  IPlugView* view = c.createView("editor");
  f.Expect(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) == kResultTrue,
           "the view does not take \"X11EmbedWindowID\"");
  for (const char* type : {"HWND", "NSView", "no such type"}) {
    f.Expect(view->isPlatformTypeSupported(type) != kResultTrue, std::string("the view claims to take \"") + type + "\"");
  }
  ViewRect size{};
  if (f.Expect(view->getSize(&size) == kResultOk, "getSize refused")) {
    f.Expect(size.Width() > 0 && size.Height() > 0,
             "getSize gave " + std::to_string(size.Width()) + "x" + std::to_string(size.Height()));
  }
  IPlugView* same = QueryInterface<IPlugView>(view);
  f.Expect(same == view, "the view does not answer IPlugView with itself");
  if (same) same->release();
  const uint32 left = view->release();
  f.Expect(left == 0, "an unattached view's last release answered " + std::to_string(left));
  return f.ToVerdict(std::to_string(size.Width()) + "x" + std::to_string(size.Height()));
}

Verdict Attach(Target& t) {
  Verdict otherwise;
  auto s = WithEditor(t, otherwise);
  if (!s) return otherwise;
  Findings f;
  {
    HostedView v(*s, f);
    if (v.Open()) v.Run(1.0);
  }
  return f.ToVerdict();
}

Verdict Reopen(Target& t) {
  Verdict otherwise;
  auto s = WithEditor(t, otherwise);
  if (!s) return otherwise;
  Findings f;
  for (int round = 0; round < 2; ++round) {
    HostedView v(*s, f);
    if (v.Open()) v.Run(0.5);
  }
  return f.ToVerdict("opened and closed twice");
}

Verdict Resize(Target& t) {
  Verdict otherwise;
  auto s = WithEditor(t, otherwise);
  if (!s) return otherwise;
  Findings f;
  HostedView v(*s, f);
  if (!v.Open()) return f.ToVerdict();
  IPlugView& view = *v.View();
  v.Run(0.3);
  std::string note;
  for (const ViewRect wanted : {ViewRect{0, 0, 0, 0}, ViewRect{0, 0, 100000, 100000}}) {
    const std::string asked = std::to_string(wanted.Width()) + "x" + std::to_string(wanted.Height());
    ViewRect r = wanted;
    const tresult constrained = view.checkSizeConstraint(&r);
    if (constrained == kResultOk) {
      f.Expect(r.Width() >= 0 && r.Height() >= 0, "checkSizeConstraint(" + asked + ") gave a negative size");
    }
    ViewRect raw = wanted;
    view.onSize(&raw);  // what a host that asks nothing sends: any answer, no harm
    v.Run(0.1);
    if (constrained == kResultOk && r.Width() > 0 && r.Height() > 0) {
      v.Window().Resize(r.Width(), r.Height());
      ViewRect apply = r;
      f.Expect(view.onSize(&apply) == kResultOk, "onSize with its own constrained size refused");
      v.Run(0.2);
      ViewRect now{};
      if (f.Expect(view.getSize(&now) == kResultOk, "getSize refused after a resize")) {
        f.Expect(now.Width() == r.Width() && now.Height() == r.Height(),
                 "after onSize(" + std::to_string(r.Width()) + "x" + std::to_string(r.Height()) + ") getSize gave " +
                     std::to_string(now.Width()) + "x" + std::to_string(now.Height()));
      }
      note += (note.empty() ? "" : ", ") + asked + " became " + std::to_string(r.Width()) + "x" + std::to_string(r.Height());
    }
  }
  return f.ToVerdict(note);
}

Verdict WhileProcessing(Target& t) {
  Verdict otherwise;
  auto s = WithEditor(t, otherwise);
  if (!s) return otherwise;
  Findings f;
  AudioBench bench(s->Channels(kInput), s->Channels(kOutput), 512, false);
  const PlayReport r = bench.PlayWhile(s->Processor(), t.audio, PlayingBlocks(std::vector<int32>(8, 512), 48000), [&] {
    HostedView v(*s, f);
    if (v.Open()) v.Run(0.5);
    v.Close();
  });
  for (const std::string& p : r.Problems(t.PassThrough())) f.Add("audio meanwhile: " + p);
  return f.ToVerdict("opened and closed during " + std::to_string(r.calls) + " process calls");
}

}  // namespace

std::vector<Check> EditorChecks() {
  return {
      {"editor.create-view", 30, CreateView},
      {"editor.attach", 60, Attach},
      {"editor.reopen", 60, Reopen},
      {"editor.resize", 60, Resize},
      {"editor.while-processing", 60, WhileProcessing},
  };
}

}  // namespace zavro::host
