#include "tools/headless-host/RealEditor.h"

#include "common/Json.h"

namespace zavro::host {

RealEditor::~RealEditor() { Close(); }

bool RealEditor::Open(IEditController& controller, std::string& error, double beforeAttach, float hostScale) {
  Close();
  probe_ = PageProbe::Get();
  if (!probe_) {
    error = "the page probe could not listen";
    return false;
  }
  probe_->Poll();
  connectionsBefore_ = probe_->Connections();
  view_ = controller.createView("editor");
  if (!view_) {
    error = "createView(\"editor\") gave no view";
    return false;
  }
  if (view_->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue) {
    error = "the view does not take X11EmbedWindowID";
    return false;
  }
  if (hostScale > 0 && SetScale(hostScale) != kResultTrue) {
    error = "the view refused the content scale";
    return false;
  }
  ViewRect size{};
  view_->getSize(&size);
  if (!window_.Open(size.Width(), size.Height(), error)) return false;
  view_->setFrame(&loop_);
  loop_.onResize = [this](IPlugView* view, const ViewRect& r) {
    window_.Resize(r.Width(), r.Height());
    ViewRect copy = r;
    view->onSize(&copy);
  };
  if (beforeAttach > 0) Run(beforeAttach);
  probe_->Poll();
  connectionsBefore_ = probe_->Connections();
  attachedAt_ = std::chrono::steady_clock::now();
  if (view_->attached(reinterpret_cast<void*>(window_.Id()), kPlatformTypeX11EmbedWindowID) != kResultOk) {
    error = "attached() refused the window";
    return false;
  }
  return true;
}

bool RealEditor::RunUntil(double seconds, const std::function<bool()>& done) {
  return loop_.RunUntil(seconds, [&] {
    if (probe_) probe_->Poll();
    return done();
  });
}

bool RealEditor::PagePainted() const {
  return probe_ && probe_->Connections() > connectionsBefore_ && probe_->Loaded() > 0 && probe_->Painted() > 0;
}

bool RealEditor::WaitForPage(double seconds) {
  return RunUntil(seconds, [&] { return PagePainted(); });
}

void RealEditor::Close() {
  if (view_) {
    view_->removed();
    view_->setFrame(nullptr);
    view_->release();
    view_ = nullptr;
  }
  window_.Close();
}

std::string RealEditor::Eval(const std::string& script, double seconds, const std::string& fallback) {
  if (!probe_) return fallback;
  probe_->Poll();
  const int64_t id = probe_->Evaluate(script);
  std::string value = fallback;
  RunUntil(seconds, [&] {
    if (auto r = probe_->Result(id)) {
      value = *r;
      return true;
    }
    return false;
  });
  return value;
}

bool RealEditor::WaitForValue(const std::string& script, const std::string& expected, double seconds) {
  return RunUntil(seconds, [&] { return Eval(script, 5) == expected; });
}

bool RealEditor::Click(const std::string& selector, double fx, double fy, int button) {
  // The point in the window's pixels: the page's are devicePixelRatio of them each.
  const std::string rect =
      Eval("(function(){const e=document.querySelector(" + DumpJson(Json(selector)) +
           ");if(!e)return '';const r=e.getBoundingClientRect(),s=devicePixelRatio;"
           "return JSON.stringify([(r.left+r.width*" + std::to_string(fx) + ")*s,(r.top+r.height*" + std::to_string(fy) +
           ")*s,r.width,r.height]);})()");
  const Json r = ParseJson(rect);
  if (!r.is_array() || r.size() != 4 || !r[2].is_number() || r[2].get<double>() <= 0) return false;
  const bool clicked =
      window_.Click(static_cast<int>(r[0].get<double>()), static_cast<int>(r[1].get<double>()), button);
  Run(0.05);
  Eval("0");  // a round trip through the helper's loop, which has seen the click by then
  return clicked;
}

bool RealEditor::FieldHasTheKeyboard(const std::string& id) {
  return RunUntil(5, [&] {
    const uint64_t focus = window_.FocusWindow();
    return focus != 0 && focus != window_.Id() && Eval("document.activeElement.id", 2) == id;
  });
}

tresult RealEditor::SetScale(float factor) {
  if (!view_) return kResultFalse;
  void* scaling = nullptr;
  if (view_->queryInterface(IPlugViewContentScaleSupport::kIid.bytes, &scaling) != kResultOk || !scaling) {
    return kNoInterface;
  }
  auto* support = static_cast<IPlugViewContentScaleSupport*>(scaling);
  const tresult r = support->setContentScaleFactor(factor);
  support->release();
  return r;
}

std::string RealEditor::PageGeometry() {
  const std::string g = Eval(
      "(function(){const s=devicePixelRatio;return Math.round(innerWidth*s)+'x'+Math.round(innerHeight*s)+' / '+"
      "innerWidth+'x'+innerHeight;})()",
      5, "");
  return g;
}

ViewRect RealEditor::Resize(int width, int height, double settle) {
  ViewRect r{0, 0, width, height};
  if (!view_) return r;
  view_->checkSizeConstraint(&r);
  window_.Resize(r.Width(), r.Height());
  view_->onSize(&r);
  Run(settle);
  return r;
}

}  // namespace zavro::host
