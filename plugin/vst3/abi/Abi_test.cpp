// The declarations against the published facts: id bytes and vtable slots. Sizes and offsets are
// checked at compile time in the headers themselves.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "plugin/vst3/abi/Component.h"
#include "plugin/vst3/abi/Controller.h"
#include "plugin/vst3/abi/Factory.h"
#include "plugin/vst3/abi/Processor.h"
#include "plugin/vst3/abi/View.h"

namespace zavro::vst3 {
namespace {

std::string Hex(const Uid& uid) {
  std::string s;
  char b[3];
  for (char c : uid.bytes) {
    std::snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(c));
    s += b;
  }
  return s;
}

TEST(AbiTest, InterfaceIdsHaveTheirLinuxMemoryBytes) {
  const struct {
    const char* name;
    Uid uid;
    const char* bytes;
  } cases[] = {
      {"FUnknown", FUnknown::kIid, "0000000000000000C000000000000046"},
      {"IPluginBase", IPluginBase::kIid, "22888DDB156E45AE8358B34808190625"},
      {"IPluginFactory", IPluginFactory::kIid, "7A4D811C52114A1FAED9D2EE0B43BF9F"},
      {"IPluginFactory2", IPluginFactory2::kIid, "0007B650F24B4C0BA464EDB9F00B2ABB"},
      {"IPluginFactory3", IPluginFactory3::kIid, "4555A2ABC1234E579B12291036878931"},
      {"IComponent", IComponent::kIid, "E831FF31F2D54301928EBBEE25697802"},
      {"IAudioProcessor", IAudioProcessor::kIid, "42043F99B7DA453CA569E79D9AAEC33D"},
      {"IProcessContextRequirements", IProcessContextRequirements::kIid, "2A654303EF764E3D95B5FE83730EF6D0"},
      {"IEditController", IEditController::kIid, "DCD7BBE37742448DA874AACC979C759E"},
      {"IHostApplication", IHostApplication::kIid, "58E595CCDB2D49698B6AAF8C36A664E5"},
      {"IPlugInterfaceSupport", IPlugInterfaceSupport::kIid, "4FB58B9E9EAA4E0FAB361C1CCCB56FEA"},
      {"IComponentHandler", IComponentHandler::kIid, "93A0BEA30BD045DB8E890B0CC1E46AC6"},
      {"IBStream", IBStream::kIid, "C3BF6EA2309947529B6BF9901EE33E9B"},
      {"IParameterChanges", IParameterChanges::kIid, "A47796630BB64A56B44384A8466FEB9D"},
      {"IParamValueQueue", IParamValueQueue::kIid, "01263A18ED074F6F98C9D3564686F9BA"},
      {"IConnectionPoint", kIConnectionPointIid, "70A4156F6E6E4026989148BFAA60D8D1"},
      {"IPlugView", kIPlugViewIid, "5BC32507D06049EAA6151B522B755B29"},
      {"IPlugViewContentScaleSupport", IPlugViewContentScaleSupport::kIid, "65ED96908AC445258AADEF7A72EA703F"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(c.uid), c.bytes) << c.name;
}

// Under the Itanium C++ ABI a pointer to a virtual member function holds 1 + the byte offset of
// its vtable slot, which lets the test read each method's slot number.
template <typename Method>
int SlotOf(Method method) {
  static_assert(sizeof(Method) == 16);
  uint64_t raw = 0;
  std::memcpy(&raw, &method, sizeof raw);
  return static_cast<int>((raw - 1) / sizeof(void*));
}

TEST(AbiTest, MethodsSitInTheirSlots) {
  EXPECT_EQ(SlotOf(&FUnknown::queryInterface), 0);
  EXPECT_EQ(SlotOf(&FUnknown::release), 2);
  EXPECT_EQ(SlotOf(&IPluginBase::terminate), 4);
  EXPECT_EQ(SlotOf(&IPluginFactory::createInstance), 6);
  EXPECT_EQ(SlotOf(&IPluginFactory2::getClassInfo2), 7);
  EXPECT_EQ(SlotOf(&IPluginFactory3::getClassInfoUnicode), 8);
  EXPECT_EQ(SlotOf(&IPluginFactory3::setHostContext), 9);
  EXPECT_EQ(SlotOf(&IParameterChanges::addParameterData), 5);
  EXPECT_EQ(SlotOf(&IParamValueQueue::addPoint), 6);
  EXPECT_EQ(SlotOf(&IComponent::getControllerClassId), 5);
  EXPECT_EQ(SlotOf(&IComponent::getBusInfo), 8);
  EXPECT_EQ(SlotOf(&IComponent::setActive), 11);
  EXPECT_EQ(SlotOf(&IComponent::setState), 12);
  EXPECT_EQ(SlotOf(&IComponent::getState), 13);
  EXPECT_EQ(SlotOf(&IAudioProcessor::setBusArrangements), 3);
  EXPECT_EQ(SlotOf(&IAudioProcessor::setupProcessing), 7);
  EXPECT_EQ(SlotOf(&IAudioProcessor::process), 9);
  EXPECT_EQ(SlotOf(&IAudioProcessor::getTailSamples), 10);
  EXPECT_EQ(SlotOf(&IProcessContextRequirements::getProcessContextRequirements), 3);
  EXPECT_EQ(SlotOf(&IEditController::setComponentState), 5);
  EXPECT_EQ(SlotOf(&IEditController::setControllerState), 6);
  EXPECT_EQ(SlotOf(&IEditController::getControllerState), 7);
  EXPECT_EQ(SlotOf(&IEditController::getParameterCount), 8);
  EXPECT_EQ(SlotOf(&IEditController::setParamNormalized), 15);
  EXPECT_EQ(SlotOf(&IEditController::setComponentHandler), 16);
  EXPECT_EQ(SlotOf(&IEditController::createView), 17);
  EXPECT_EQ(SlotOf(&IHostApplication::getName), 3);
  EXPECT_EQ(SlotOf(&IBStream::tell), 6);
  EXPECT_EQ(SlotOf(&IComponentHandler::restartComponent), 6);
  EXPECT_EQ(SlotOf(&IPlugView::onKeyDown), 7);
  EXPECT_EQ(SlotOf(&IPlugView::onFocus), 11);
  EXPECT_EQ(SlotOf(&IPlugView::checkSizeConstraint), 14);
  EXPECT_EQ(SlotOf(&IPlugViewContentScaleSupport::setContentScaleFactor), 3);
}

}  // namespace
}  // namespace zavro::vst3
