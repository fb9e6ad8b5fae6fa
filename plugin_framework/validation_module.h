#pragma once
// One validator plug-in as a host binds it: its library, its control object,
// the optional reset interface, and the report sink handed to it. The
// Validation window and the window-less test host bind plug-ins through it.
#include <string>

#include "platform/modules.h"
#include "plugin_framework/interface_ptr.h"
#include "plugin_framework/kestrix_control_interface.h"

namespace tessaly {

class TModuleReport;

// Why a LoadValidationModule failed, for hosts that say so.
enum class TModuleLoadResult {
  Loaded,
  FileMissing,
  LibraryFailed,
  NoExport,
  NoControl,
  NoModuleName,
  NoReportSet,
  SetReportFailed,
  Fault,
};

class TValidationModule {
 public:
  // Reports of the plug-in go to host (which must outlive every module
  // created with it) until the module is unloaded.
  explicit TValidationModule(IKestrixReport* host);
  ~TValidationModule();
  TValidationModule(const TValidationModule&) = delete;
  TValidationModule& operator=(const TValidationModule&) = delete;

  // Loads the library at path (a path, never a name the loader searches),
  // binds GetKestrixControl, copies the module title, hands the plug-in the
  // report sink. False on any failure, with its debug line; a failed module
  // holds no interface and no library.
  bool LoadValidationModule(const std::string& path);
  // Releases the reset and control interfaces, then the sink, then frees the
  // library. A plug-in that still holds the sink after its control object
  // was released may still report from its threads: its sink is cut off from
  // the host and its library stays mapped to the end of the process.
  bool UnloadValidationModule();

  bool IsLoaded() const { return static_cast<bool>(FKestrixControl); }
  TModuleLoadResult LoadResult() const { return FLoadResult; }
  // The loader's reason when the library could not be loaded.
  const std::string& LibraryError() const { return FLibraryError; }
  // True after an unload that had to leave the library mapped.
  bool SinkStillHeld() const { return FSinkStillHeld; }

  const std::string& FileName() const { return FValidationModuleFileName; }
  const std::string& ModuleName() const { return FValidationModuleName; }
  IKestrixControl* Control() const { return FKestrixControl.get(); }
  // Null when the plug-in does not offer it.
  IKestrixReset* ResetInterface() const { return FKestrixReset.get(); }

 private:
  TModuleLoadResult Bind(const std::string& path);
  void ReleaseAll();

  IKestrixReport* FHost;
  std::string FValidationModuleFileName;
  std::string FValidationModuleName;
  TDynamicLibrary FValidationModuleHandle;
  TInterfacePtr<IKestrixControl> FKestrixControl;
  TInterfacePtr<TModuleReport> FKestrixReport;
  TInterfacePtr<IKestrixReset> FKestrixReset;
  TModuleLoadResult FLoadResult = TModuleLoadResult::FileMissing;
  std::string FLibraryError;
  bool FSinkStillHeld = false;
};

}  // namespace tessaly
