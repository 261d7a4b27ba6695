#pragma once
// The edit controller (parameters, the host's handler, the editor view) and the handler the host
// gives it.

#include "plugin/vst3/abi/Base.h"

namespace zavro::vst3 {

struct ParameterInfo {
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  int32 stepCount;
  ParamValue defaultNormalizedValue;
  int32 unitId;
  int32 flags;
};
static_assert(sizeof(ParameterInfo) == 792 && alignof(ParameterInfo) == 8);
static_assert(offsetof(ParameterInfo, title) == 4 && offsetof(ParameterInfo, shortTitle) == 260 &&
              offsetof(ParameterInfo, units) == 516 && offsetof(ParameterInfo, stepCount) == 772 &&
              offsetof(ParameterInfo, defaultNormalizedValue) == 776 && offsetof(ParameterInfo, unitId) == 784 &&
              offsetof(ParameterInfo, flags) == 788);

// Given by the host through setComponentHandler.
class IComponentHandler : public FUnknown {
 public:
  static constexpr Uid kIid = MakeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
  virtual tresult beginEdit(ParamID id) = 0;                              // slot 3
  virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;  // slot 4
  virtual tresult endEdit(ParamID id) = 0;                                // slot 5
  virtual tresult restartComponent(int32 flags) = 0;                      // slot 6
};

class IPlugView;  // the editor view (abi/View.h)

// The controller's own state methods (slots 6 and 7) carry different C++ names from
// IComponent::setState/getState: one class implements both interfaces, and with equal names one
// function would fill both slots and could not tell the two states apart.
class IEditController : public IPluginBase {
 public:
  static constexpr Uid kIid = MakeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
  virtual tresult setComponentState(IBStream* state) = 0;                                       // slot 5
  virtual tresult setControllerState(IBStream* state) = 0;                                      // slot 6
  virtual tresult getControllerState(IBStream* state) = 0;                                      // slot 7
  virtual int32 getParameterCount() = 0;                                                        // slot 8
  virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;                  // slot 9
  virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, char16* string) = 0;  // slot 10
  virtual tresult getParamValueByString(ParamID id, char16* string, ParamValue& valueNormalized) = 0;  // slot 11
  virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;        // slot 12
  virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;             // slot 13
  virtual ParamValue getParamNormalized(ParamID id) = 0;                                        // slot 14
  virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;                         // slot 15
  virtual tresult setComponentHandler(IComponentHandler* handler) = 0;                          // slot 16
  virtual IPlugView* createView(const char* name) = 0;                                          // slot 17
};

static_assert(sizeof(IEditController) == 8 && sizeof(IComponentHandler) == 8);

}  // namespace zavro::vst3
