#pragma once
// The objects a host hands to a plug-in: the application context given to initialize, a memory
// stream for state, and the component handler. Each is owned by the host program; the reference
// counts only record what the plug-in took, so a test can check that it gave everything back.
//
// Threads: the host's main thread, except where a method says otherwise.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/vst3/abi/Base.h"
#include "plugin/vst3/abi/Controller.h"

namespace zavro::host {

using namespace zavro::vst3;

// The bookkeeping of a host object's references: a count below zero means the plug-in released
// more than it took.
class ReleaseWatch {
 public:
  bool Underflowed() const { return underflowed_.load(); }

 protected:
  uint32 Released(int left) {
    if (left < 0) underflowed_.store(true);
    return static_cast<uint32>(left);
  }

 private:
  std::atomic<bool> underflowed_{false};
};

// Answers FUnknown, IHostApplication and IPlugInterfaceSupport. getName gives `name` as UTF-16.
class HostContext final : public IHostApplication, public IPlugInterfaceSupport, public ReleaseWatch {
 public:
  explicit HostContext(std::string name) : name_(std::move(name)) {}
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& Name() const { return name_; }
  // The object as the FUnknown a plug-in's initialize takes.
  FUnknown* Unknown() { return static_cast<IHostApplication*>(this); }
  int NameQueries() const { return nameQueries_.load(); }
  // References the plug-in holds right now (addRef minus release).
  int HeldReferences() const { return refs_.load(); }

  tresult queryInterface(const char* iid, void** obj) override;
  uint32 addRef() override { return static_cast<uint32>(++refs_); }
  uint32 release() override { return Released(--refs_); }
  tresult getName(char16* name) override;
  tresult createInstance(const char* cid, const char* iid, void** obj) override;
  tresult isPlugInterfaceSupported(const char* iid) override;

 private:
  std::string name_;
  std::atomic<int> nameQueries_{0};
  std::atomic<int> refs_{0};
};

// A seekable byte stream over memory. SetMaxTransfer limits how many bytes one read or write
// moves, as some hosts' streams do.
class MemoryStream final : public IBStream, public ReleaseWatch {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  void SetMaxTransfer(int32 bytes) { maxTransfer_ = bytes; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  int64 Position() const { return pos_; }
  void SetPosition(int64 pos) { pos_ = pos; }
  int HeldReferences() const { return refs_.load(); }

  tresult queryInterface(const char* iid, void** obj) override;
  uint32 addRef() override { return static_cast<uint32>(++refs_); }
  uint32 release() override { return Released(--refs_); }
  tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override;
  tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
  tresult seek(int64 pos, int32 mode, int64* result) override;
  tresult tell(int64* pos) override;

 private:
  int32 Allowed(int32 asked) const { return maxTransfer_ > 0 && asked > maxTransfer_ ? maxTransfer_ : asked; }

  std::vector<uint8_t> bytes_;
  int64 pos_ = 0;
  int32 maxTransfer_ = 0;
  std::atomic<int> refs_{0};
};

// Records what the plug-in reports to its host.
class ComponentHandler final : public IComponentHandler, public ReleaseWatch {
 public:
  int RestartRequests() const { return restarts_.load(); }
  int HeldReferences() const { return refs_.load(); }

  tresult queryInterface(const char* iid, void** obj) override;
  uint32 addRef() override { return static_cast<uint32>(++refs_); }
  uint32 release() override { return Released(--refs_); }
  tresult beginEdit(ParamID) override { return kResultOk; }
  tresult performEdit(ParamID, ParamValue) override { return kResultOk; }
  tresult endEdit(ParamID) override { return kResultOk; }
  tresult restartComponent(int32) override {
    ++restarts_;
    return kResultOk;
  }

 private:
  std::atomic<int> restarts_{0};
  std::atomic<int> refs_{0};
};

}  // namespace zavro::host
