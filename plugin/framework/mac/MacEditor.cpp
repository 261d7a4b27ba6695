#include "plugin/framework/mac/MacEditor.h"

#include "plugin/framework/PageScript.h"
#include "plugin/framework/mac/PageUrl.h"

namespace zavro::framework::mac {

MacEditor::MacEditor(Instance& instance, GlueFactory makeGlue)
    : instance_(instance), makeGlue_(std::move(makeGlue)), size_(DefaultEditorSize(instance.GetConfig(), 1)) {}

MacEditor::~MacEditor() { Detach(); }

bool MacEditor::Attach(void* parent, std::string& error) {
  Detach();
  std::unique_ptr<MacGlue> glue = makeGlue_ ? makeGlue_(*this) : nullptr;
  if (!glue) {
    error = "no Objective-C runtime";
    return false;
  }
  if (!glue->CreateContainer(parent, size_, error)) {
    glue->TearDown();
    return false;
  }
  glue_ = std::move(glue);
  mailbox_ = std::make_shared<Mailbox>();
  mailbox_->owner = this;
  phase_ = Phase::Starting;
  painted_ = false;
  keyboard_ = false;
  scroll_ = true;
  loads_ = 0;
  pagePath_.clear();
  webView_ = glue_->CreateWebView(PageBridgeScript(), {kPageMessageHandler, kPaintedHandler, kKeyboardHandler});
  if (webView_) {
    SetNotice(kNoticeLoading);
  } else {
    phase_ = Phase::Failed;
    SetNotice(kNoticeFailed);
  }
  // The editor-init function asks for the page (LoadFile), which the main queue's next turn loads.
  editorOpen_ = true;
  instance_.OpenEditor(this);
  return true;
}

void MacEditor::Detach() {
  if (editorOpen_) {
    // After this returns the plug-in no longer calls this view (from any thread).
    instance_.CloseEditor();
    editorOpen_ = false;
  }
  RetireMailbox();
  if (glue_) {
    glue_->ReturnKeyboard();  // the web view may have it from a click, whatever the page reported
    glue_->TearDown();
    glue_.reset();
  }
  keyboard_ = false;
  webView_ = false;
  painted_ = false;
  phase_ = Phase::Closed;
  notice_.clear();
}

EditorSize MacEditor::Resize(EditorSize wanted) {
  size_ = ConstrainEditorSize(instance_.GetConfig(), wanted, 1);
  if (glue_) glue_->SetSize(size_);
  return size_;
}

// ---- The logical main thread's calls, handed to the main queue ----------------------------------

void MacEditor::EvaluateJavaScript(const std::string& script) { Queue({Op::Kind::Evaluate, script}); }

void MacEditor::LoadFile(const std::string& path) { Queue({Op::Kind::Load, path}); }

void MacEditor::EnableScroll(bool enable) { Queue({Op::Kind::Scroll, {}, enable}); }

// Called only between OpenEditor and CloseEditor, while `glue_` and `mailbox_` stay as Attach set
// them (the Instance's lock orders these calls after Attach and before Detach goes on).
void MacEditor::Queue(Op op) {
  const std::shared_ptr<Mailbox> mailbox = mailbox_;
  if (!mailbox || !glue_) return;
  bool post = false;
  {
    std::lock_guard lock(mailbox->mutex);
    if (mailbox->owner == nullptr) return;
    if (op.kind == Op::Kind::Evaluate) {
      if (op.text.size() > kMaxPendingScriptBytes - mailbox->scriptBytes) return;
      mailbox->scriptBytes += op.text.size();
    }
    mailbox->ops.push_back(std::move(op));
    post = !mailbox->posted;
    mailbox->posted = true;
  }
  if (post) glue_->PostToMain(&DrainPosted, new std::shared_ptr<Mailbox>(mailbox));
}

void MacEditor::DrainPosted(void* context) {
  const std::unique_ptr<std::shared_ptr<Mailbox>> held(static_cast<std::shared_ptr<Mailbox>*>(context));
  Mailbox& mailbox = **held;
  std::vector<Op> ops;
  MacEditor* owner = nullptr;
  {
    std::lock_guard lock(mailbox.mutex);
    ops.swap(mailbox.ops);
    mailbox.scriptBytes = 0;
    mailbox.posted = false;
    owner = mailbox.owner;
  }
  if (owner) owner->Drain(std::move(ops));
}

void MacEditor::Drain(std::vector<Op> ops) {
  const std::shared_ptr<Mailbox> mailbox = mailbox_;
  for (Op& op : ops) {
    if (!glue_ || mailbox_ != mailbox) return;  // detached by what ran before
    switch (op.kind) {
      case Op::Kind::Load:
        pagePath_ = std::move(op.text);
        if (!webView_) break;
        phase_ = Phase::Loading;
        painted_ = false;
        ++loads_;
        SetNotice(kNoticeLoading);
        glue_->LoadFile(pagePath_, FolderOf(pagePath_));
        break;
      case Op::Kind::Evaluate:
        if (webView_) glue_->EvaluateScript(op.text);
        break;
      case Op::Kind::Scroll:
        scroll_ = op.on;
        if (webView_ && phase_ == Phase::Loaded) glue_->EvaluateScript(ScrollScript(scroll_));
        break;
    }
  }
}

void MacEditor::RetireMailbox() {
  if (!mailbox_) return;
  {
    std::lock_guard lock(mailbox_->mutex);
    mailbox_->owner = nullptr;
    mailbox_->ops.clear();
    mailbox_->scriptBytes = 0;
  }
  mailbox_.reset();
}

// ---- The page's side, from the glue --------------------------------------------------------------

void MacEditor::SetNotice(const std::string& text) {
  if (!glue_ || text == notice_) return;
  notice_ = text;
  glue_->ShowNotice(text);
}

// Every report, changed or not: a click may have made the web view first responder meanwhile,
// which only the glue knows.
void MacEditor::KeyboardWanted(bool wanted) {
  if (!glue_) return;
  keyboard_ = wanted;
  if (wanted) {
    glue_->TakeKeyboard();
  } else {
    glue_->ReturnKeyboard();
  }
}

void MacEditor::OnScriptMessage(const ScriptMessage& message) {
  if (!glue_ || (phase_ != Phase::Loading && phase_ != Phase::Loaded)) return;
  if (!message.mainFrame || !IsPageUrl(message.frameUrl, pagePath_)) return;
  if (message.name == kPageMessageHandler) {
    if (message.body == ScriptMessage::Body::Text) instance_.PostPageMessage(message.text);
  } else if (message.name == kPaintedHandler) {
    painted_ = true;
    if (phase_ == Phase::Loaded) SetNotice("");
  } else if (message.name == kKeyboardHandler) {
    if (message.body == ScriptMessage::Body::Flag) KeyboardWanted(message.flag);
  }
}

bool MacEditor::AllowNavigation(const std::string& url) { return glue_ != nullptr && IsPageUrl(url, pagePath_); }

void MacEditor::OnPageFinished() {
  if (phase_ != Phase::Loading && phase_ != Phase::Loaded) return;
  phase_ = Phase::Loaded;
  if (!scroll_) glue_->EvaluateScript(ScrollScript(false));
  instance_.PageLoaded();
  if (painted_) {
    SetNotice("");
  } else if (notice_ == kNoticeLoading) {
    glue_->PostToMainAfter(kLoadingFallbackMs, &LoadingFallbackPosted, new LoadingFallback{mailbox_, loads_});
  }
}

void MacEditor::LoadingFallbackPosted(void* context) {
  const std::unique_ptr<LoadingFallback> fallback(static_cast<LoadingFallback*>(context));
  MacEditor* owner = nullptr;
  {
    std::lock_guard lock(fallback->mailbox->mutex);
    owner = fallback->mailbox->owner;
  }
  // Only for the load it was set for: not after Detach, nor once another load has begun.
  if (owner == nullptr || owner->loads_ != fallback->load) return;
  if (owner->phase_ == Phase::Loaded && owner->notice_ == kNoticeLoading) owner->SetNotice("");
}

void MacEditor::OnPageFailed() {
  if (phase_ != Phase::Loading) return;  // a refused navigation away from a shown page changes nothing
  phase_ = Phase::Failed;
  SetNotice(kNoticeFailed);
}

void MacEditor::OnWebContentGone() {
  if (phase_ == Phase::Closed) return;
  phase_ = Phase::Failed;
  KeyboardWanted(false);
  SetNotice(kNoticeStopped);
}

}  // namespace zavro::framework::mac
