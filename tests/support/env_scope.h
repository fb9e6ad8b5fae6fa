/*
 * Saves the variable's former value, sets the new one or unsets it for nullopt, and restores the
 * former state on destruction.
 */
#pragma once
// Sets an environment variable for one scope.
#include <cstdlib>
#include <optional>
#include <string>

namespace tessaly::test {

class EnvScope {
 public:
  EnvScope(const char* name, const std::optional<std::string>& value) : name_(name) {
    // Copied, since changing the variable may invalidate the pointer from getenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~EnvScope() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace tessaly::test
