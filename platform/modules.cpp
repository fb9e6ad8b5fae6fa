/*
 * Finds the folders that libraries are loaded from and wraps a dlopen handle so that one object
 * owns it and closes it once.
 */
#include "platform/modules.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tessaly {

std::string ProgramFolder() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return ".";
  return exe.parent_path().string();
}

std::string ModulesFolder() {
  // An empty variable counts as unset.
  if (const char* folder = std::getenv("TESSALY_MODULES_DIR"); folder != nullptr && *folder != '\0') {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  }
  return ProgramFolder();
}

bool LibraryLoaded(const std::string& soname) {
  // RTLD_NOLOAD answers a handle only for a library already present. That handle adds a reference,
  // so it is closed again below.
  void* handle = dlopen(soname.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

TDynamicLibrary& TDynamicLibrary::operator=(TDynamicLibrary&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    // Emptied so that the other object's destructor does not close the handle that moved here.
    other.handle_ = nullptr;
  }
  return *this;
}

bool TDynamicLibrary::Open(const std::string& path, std::string* error) {
  Close();
  // Clears an older error, so the reason read below belongs to this dlopen.
  dlerror();
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr && error != nullptr) {
    const char* reason = dlerror();
    *error = reason != nullptr ? reason : "cannot be loaded";
  }
  return handle_ != nullptr;
}

void TDynamicLibrary::Close() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

void* TDynamicLibrary::Symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

}  // namespace tessaly
