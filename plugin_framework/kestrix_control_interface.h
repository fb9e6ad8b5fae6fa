#pragma once
// The contract between the host and every validator plug-in (.kxl). Host and
// plug-ins compile this one header; the layout of the interfaces below is the
// binary contract: slot order as declared, no virtual destructor, no
// overloads, only fixed-width types, pointers and these interfaces in the
// signatures. Methods answer HRESULTs with the Windows values and never let an
// exception out (noexcept: an escaping exception ends the process at the
// boundary instead of unwinding into the other side).
//
// Texts cross as null-terminated UTF-16 owned by the side that made them: an
// argument is valid only during the call; the module title of GetModuleName
// stays valid while the control object lives.
#include <cstdint>

#include "platform/hresult.h"

namespace tessaly {

struct TGUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};

constexpr bool operator==(const TGUID& a, const TGUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

// {00000000-0000-0000-C000-000000000046}
inline constexpr TGUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {ED6DC234-32CA-42F2-A86A-DDBBB8E9595D}
inline constexpr TGUID IID_IKestrixControl = {0xED6DC234, 0x32CA, 0x42F2, {0xA8, 0x6A, 0xDD, 0xBB, 0xB8, 0xE9, 0x59, 0x5D}};
// {890065C3-2750-4DC2-B475-78C51D550276}
inline constexpr TGUID IID_IKestrixReportSet = {0x890065C3, 0x2750, 0x4DC2, {0xB4, 0x75, 0x78, 0xC5, 0x1D, 0x55, 0x02, 0x76}};
// {36F3C770-1711-4A72-8085-049A3B8B2E8F}
inline constexpr TGUID IID_IKestrixReset = {0x36F3C770, 0x1711, 0x4A72, {0x80, 0x85, 0x04, 0x9A, 0x3B, 0x8B, 0x2E, 0x8F}};
// {11F043FC-99FA-4746-AB2D-2069113C714A}
inline constexpr TGUID IID_IKestrixVideoControl = {0x11F043FC, 0x99FA, 0x4746, {0xAB, 0x2D, 0x20, 0x69, 0x11, 0x3C, 0x71, 0x4A}};
// {A02ED748-341A-4D36-BFC4-DA8A5A262860}
inline constexpr TGUID IID_IKestrixReport = {0xA02ED748, 0x341A, 0x4D36, {0xBF, 0xC4, 0xDA, 0x8A, 0x5A, 0x26, 0x28, 0x60}};

// Reference counting and interface lookup (slots 0 to 2). QueryInterface
// answers E_NOINTERFACE (and a null *Object) for an interface the object does
// not offer and E_INVALIDARG for a null Object; a successful answer holds one
// reference. Objects are freed by their last Release only, never deleted
// through an interface (the destructors are protected).
struct IUnknown {
  virtual HRESULT QueryInterface(const TGUID& IID, void** Object) noexcept = 0;
  virtual std::uint32_t AddRef() noexcept = 0;
  virtual std::uint32_t Release() noexcept = 0;

 protected:
  ~IUnknown() = default;
};

// The host's report sink. Called from the thread that called into the control
// object and from the plug-in's worker, possibly at the same time.
// ReportMessage already starts with the check number as "[NNN] ".
struct IKestrixReport : IUnknown {
  virtual HRESULT Report(std::int32_t Module, std::int32_t ReportType, const char16_t* ReportMessage,
                         std::int32_t StreamID) noexcept = 0;

 protected:
  ~IKestrixReport() = default;
};

// Called by the host's GUI thread only, one call at a time. Per file:
// Reset (when offered) -> LoadFile -> Play -> GetProgress until 100 -> Stop ->
// UnloadFile. Configure shows the settings dialog modally; WindowHandle is
// not used on this platform (the host passes 0).
struct IKestrixControl : IUnknown {
  virtual HRESULT GetModuleName(const char16_t** ModuleName) noexcept = 0;
  virtual HRESULT LoadFile(const char16_t* FileName) noexcept = 0;
  virtual HRESULT UnloadFile() noexcept = 0;
  virtual HRESULT GetMediaDuration(std::int64_t* Duration) noexcept = 0;
  virtual HRESULT GetMediaPosition(std::int64_t* Position) noexcept = 0;
  virtual HRESULT Play() noexcept = 0;
  virtual HRESULT Stop() noexcept = 0;
  virtual HRESULT GetProgress(double* Progress) noexcept = 0;
  virtual HRESULT Configure(std::uint32_t WindowHandle) noexcept = 0;

 protected:
  ~IKestrixControl() = default;
};

// Required. A null KestrixReport answers E_INVALIDARG and keeps the previous one.
struct IKestrixReportSet : IUnknown {
  virtual HRESULT SetKestrixReport(IKestrixReport* KestrixReport) noexcept = 0;

 protected:
  ~IKestrixReportSet() = default;
};

// Optional.
struct IKestrixReset : IUnknown {
  virtual HRESULT Reset() noexcept = 0;

 protected:
  ~IKestrixReset() = default;
};

// A video window of the host platform. No plug-in of this system offers one;
// the type only names the out-parameter below.
struct IVideoWindow;

// Part of the contract, unused by the host: every plug-in answers E_NOTIMPL,
// a Count of 0 and an empty VideoWindow (each written only when present).
struct IKestrixVideoControl : IUnknown {
  virtual HRESULT GetVideoWindowsCount(std::uint32_t* Count) noexcept = 0;
  virtual HRESULT GetVideoWindow(std::uint32_t Index, IVideoWindow** VideoWindow) noexcept = 0;

 protected:
  ~IKestrixVideoControl() = default;
};

// The one export of a plug-in: a new control object per call, stored in
// *Control with one reference; 0 on success, -1 for a null Control or a
// failure (then *Control is null).
using TGetKestrixControl = std::int32_t (*)(IKestrixControl** Control);
inline constexpr const char* kGetKestrixControlName = "GetKestrixControl";

}  // namespace tessaly

extern "C" std::int32_t GetKestrixControl(tessaly::IKestrixControl** Control) noexcept;
