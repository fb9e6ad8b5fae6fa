#pragma once
// The interface lookup every host-side report sink shares.
#include "plugin_framework/kestrix_control_interface.h"

namespace tessaly {

// A report sink offers IUnknown and IKestrixReport, nothing else; its
// reference counting and reports are its own.
class TReportSink : public IKestrixReport {
 public:
  HRESULT QueryInterface(const TGUID& IID, void** Object) noexcept final {
    if (Object == nullptr) return E_INVALIDARG;
    if (IID == IID_IUnknown || IID == IID_IKestrixReport) {
      *Object = static_cast<IKestrixReport*>(this);
      AddRef();
      return S_OK;
    }
    *Object = nullptr;
    return E_NOINTERFACE;
  }

 protected:
  TReportSink() = default;
  ~TReportSink() = default;
};

}  // namespace tessaly
