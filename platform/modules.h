#pragma once
#include <string>

namespace tessaly {

// The running program's own folder (from /proc/self/exe). No trailing slash.
std::string ProgramFolder();

// The folder the program's plug-ins and adapter libraries are loaded from:
// the running program's own folder, or the folder named by TESSALY_MODULES_DIR
// (tests, packaged installs). No trailing slash.
std::string ModulesFolder();

// True when a library of this file name (its soname) is already loaded in
// the process; loads nothing.
bool LibraryLoaded(const std::string& soname);

// A shared library opened with dlopen(RTLD_NOW | RTLD_LOCAL); closed when the
// object goes.
class TDynamicLibrary {
 public:
  TDynamicLibrary() = default;
  ~TDynamicLibrary() { Close(); }
  TDynamicLibrary(const TDynamicLibrary&) = delete;
  TDynamicLibrary& operator=(const TDynamicLibrary&) = delete;
  TDynamicLibrary(TDynamicLibrary&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  TDynamicLibrary& operator=(TDynamicLibrary&& other) noexcept;

  // False with the loader's reason in *error (when given).
  bool Open(const std::string& path, std::string* error = nullptr);
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }
  // The symbol's address, null when the library lacks it.
  void* Symbol(const char* name) const;
  // Sets function (a function pointer) to the symbol's address; false, with
  // function null, when the library lacks it.
  template <typename F>
  bool Bind(F& function, const char* name) const {
    function = reinterpret_cast<F>(Symbol(name));
    return function != nullptr;
  }

 private:
  void* handle_ = nullptr;
};

}  // namespace tessaly
