#include "tools/headless-host/HostObjects.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "plugin/vst3/abi/Component.h"
#include "plugin/vst3/abi/Processor.h"
#include "plugin/vst3/Strings.h"

namespace zavro::host {

tresult HostContext::queryInterface(const char* iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (SameUid(iid, FUnknown::kIid) || SameUid(iid, IHostApplication::kIid)) {
    *obj = static_cast<IHostApplication*>(this);
  } else if (SameUid(iid, IPlugInterfaceSupport::kIid)) {
    *obj = static_cast<IPlugInterfaceSupport*>(this);
  } else {
    return kNoInterface;
  }
  addRef();
  return kResultOk;
}

tresult HostContext::getName(char16* name) {
  if (name == nullptr) return kInvalidArgument;
  ++nameQueries_;
  Utf8ToUtf16(name, 128, name_);
  return kResultOk;
}

tresult HostContext::createInstance(const char*, const char*, void** obj) {
  if (obj != nullptr) *obj = nullptr;
  return kNotImplemented;
}

tresult HostContext::isPlugInterfaceSupported(const char* iid) {
  const bool known = SameUid(iid, IComponent::kIid) || SameUid(iid, IAudioProcessor::kIid) ||
                     SameUid(iid, IEditController::kIid) || SameUid(iid, IProcessContextRequirements::kIid);
  return known ? kResultTrue : kResultFalse;
}

tresult MemoryStream::queryInterface(const char* iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (!SameUid(iid, FUnknown::kIid) && !SameUid(iid, IBStream::kIid)) return kNoInterface;
  *obj = static_cast<IBStream*>(this);
  addRef();
  return kResultOk;
}

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  if (numBytesRead != nullptr) *numBytesRead = 0;
  if (buffer == nullptr || numBytes < 0 || pos_ < 0) return kInvalidArgument;
  const int64 size = static_cast<int64>(bytes_.size());
  const int64 n = std::clamp<int64>(std::min<int64>(Allowed(numBytes), size - pos_), 0, numBytes);
  if (n > 0) std::memcpy(buffer, bytes_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  if (numBytesRead != nullptr) *numBytesRead = static_cast<int32>(n);
  return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  if (numBytesWritten != nullptr) *numBytesWritten = 0;
  if (buffer == nullptr || numBytes < 0 || pos_ < 0) return kInvalidArgument;
  const int32 n = Allowed(numBytes);
  if (bytes_.size() < static_cast<size_t>(pos_) + static_cast<size_t>(n)) bytes_.resize(static_cast<size_t>(pos_) + n);
  if (n > 0) std::memcpy(bytes_.data() + pos_, buffer, static_cast<size_t>(n));
  pos_ += n;
  if (numBytesWritten != nullptr) *numBytesWritten = n;
  return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result) {
  int64 base = 0;
  if (mode == kSeekCur) {
    base = pos_;
  } else if (mode == kSeekEnd) {
    base = static_cast<int64>(bytes_.size());
  } else if (mode != kSeekSet) {
    return kInvalidArgument;
  }
  if (base + pos < 0) return kInvalidArgument;
  pos_ = base + pos;
  if (result != nullptr) *result = pos_;
  return kResultOk;
}

tresult MemoryStream::tell(int64* pos) {
  if (pos == nullptr) return kInvalidArgument;
  *pos = pos_;
  return kResultOk;
}

tresult ComponentHandler::queryInterface(const char* iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (!SameUid(iid, FUnknown::kIid) && !SameUid(iid, IComponentHandler::kIid)) return kNoInterface;
  *obj = static_cast<IComponentHandler*>(this);
  addRef();
  return kResultOk;
}

}  // namespace zavro::host
