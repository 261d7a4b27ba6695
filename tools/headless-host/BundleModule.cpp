#include "tools/headless-host/BundleModule.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>

namespace zavro::host {
namespace {

std::string FixedText(const char* field, size_t capacity) { return std::string(field, strnlen(field, capacity)); }

}  // namespace

std::string BundleModule::ModulePathOf(const std::string& bundlePath) {
  std::string bundle = bundlePath;
  while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
  const size_t slash = bundle.rfind('/');
  std::string name = slash == std::string::npos ? bundle : bundle.substr(slash + 1);
  if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0) name.resize(name.size() - 5);
  return bundle + "/Contents/x86_64-linux/" + name + ".so";
}

std::unique_ptr<BundleModule> BundleModule::Open(const std::string& bundlePath, std::string& error) {
  const std::string path = ModulePathOf(bundlePath);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "no module at " + path;
    return nullptr;
  }
  std::unique_ptr<BundleModule> m(new BundleModule());
  m->handle_ = dlopen(path.c_str(), RTLD_LOCAL | RTLD_LAZY);
  if (m->handle_ == nullptr) {
    const char* why = dlerror();
    error = std::string("dlopen failed: ") + (why ? why : "unknown");
    return nullptr;
  }
  auto entry = reinterpret_cast<ModuleEntryProc>(dlsym(m->handle_, "ModuleEntry"));
  auto exit = reinterpret_cast<ModuleExitProc>(dlsym(m->handle_, "ModuleExit"));
  auto getFactory = reinterpret_cast<GetPluginFactoryProc>(dlsym(m->handle_, "GetPluginFactory"));
  if (entry == nullptr || exit == nullptr || getFactory == nullptr) {
    error = "the module lacks ModuleEntry, ModuleExit or GetPluginFactory";
    return nullptr;  // the destructor closes the handle
  }
  if (!entry(m->handle_)) {
    error = "ModuleEntry returned false";
    return nullptr;
  }
  m->exit_ = exit;
  m->factory_ = getFactory();
  if (m->factory_ == nullptr) {
    error = "GetPluginFactory returned null";
    return nullptr;
  }
  void* f = nullptr;
  if (m->factory_->queryInterface(IPluginFactory2::kIid.bytes, &f) == kResultOk && f != nullptr) {
    m->factory2_ = static_cast<IPluginFactory2*>(f);
  }
  f = nullptr;
  if (m->factory_->queryInterface(IPluginFactory3::kIid.bytes, &f) == kResultOk && f != nullptr) {
    m->factory3_ = static_cast<IPluginFactory3*>(f);
  }
  return m;
}

BundleModule::~BundleModule() {
  if (factory3_ != nullptr) factory3_->release();
  if (factory2_ != nullptr) factory2_->release();
  if (factory_ != nullptr) factory_->release();
  if (exit_ != nullptr) exit_();
  if (handle_ != nullptr) dlclose(handle_);
}

bool BundleModule::Describe(FactoryDescription& out) {
  PFactoryInfo info{};
  if (factory_->getFactoryInfo(&info) != kResultOk) return false;
  out.vendor = FixedText(info.vendor, sizeof info.vendor);
  out.url = FixedText(info.url, sizeof info.url);
  out.email = FixedText(info.email, sizeof info.email);
  out.flags = info.flags;
  return true;
}

std::vector<ClassDescription> BundleModule::Classes() {
  std::vector<ClassDescription> out;
  const int32 n = factory_->countClasses();
  for (int32 i = 0; i < n; ++i) {
    PClassInfo info{};
    if (factory_->getClassInfo(i, &info) != kResultOk) continue;
    ClassDescription c;
    std::memcpy(c.cid.bytes, info.cid, 16);
    c.cardinality = info.cardinality;
    c.category = FixedText(info.category, sizeof info.category);
    c.name = FixedText(info.name, sizeof info.name);
    PClassInfo2 info2{};
    if (factory2_ != nullptr && factory2_->getClassInfo2(i, &info2) == kResultOk) {
      c.hasInfo2 = true;
      c.classFlags = info2.classFlags;
      c.subCategories = FixedText(info2.subCategories, sizeof info2.subCategories);
      c.vendor = FixedText(info2.vendor, sizeof info2.vendor);
      c.version = FixedText(info2.version, sizeof info2.version);
      c.sdkVersion = FixedText(info2.sdkVersion, sizeof info2.sdkVersion);
    }
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace zavro::host
