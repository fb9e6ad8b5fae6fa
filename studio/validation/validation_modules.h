#pragma once
// The Validation window's plug-ins: loaded from one folder by module kind,
// in a fixed order, each bound to the window's report list.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin_framework/validation_module.h"

namespace tessaly {

// The kinds tried, in this order.
inline constexpr std::array<std::uint32_t, 18> kValidationModuleOrder = {
    1, 2, 8, 16, 32, 4, 256, 512, 0x400000, 1024, 2048, 4096, 8192, 0x4000, 0x10000, 0x80000, 0x40000, 0x40000000};

// The set the main window's Validation item offers.
inline constexpr std::uint32_t kProgramValidationModules = 0x480E20;

class TValidationModules {
 public:
  TValidationModules() = default;
  ~TValidationModules() { UnloadValidationModules(); }
  TValidationModules(const TValidationModules&) = delete;
  TValidationModules& operator=(const TValidationModules&) = delete;

  // Loads, from folder, the plug-in file of every kind in modulesFlags, in
  // the fixed order; a missing or broken one is left out. Reports go to host,
  // which must outlive the modules.
  void LoadValidationModules(const std::string& folder, std::uint32_t modulesFlags, IKestrixReport* host);
  // Frees every module (each releases its interfaces before its library goes).
  void UnloadValidationModules();

  std::size_t Count() const { return FValidationModulesList.size(); }
  TValidationModule& Module(std::size_t index) const { return *FValidationModulesList[index]; }
  // The kind bits of the modules whose ticks are set, each found by its
  // module name; ticks[i] belongs to module i.
  std::uint32_t KindsOf(const std::vector<bool>& ticks) const;
  // Whether module i is ticked when the modules used last were lastUsed.
  bool TickedBy(std::size_t index, std::uint32_t lastUsed) const;

 private:
  std::vector<std::unique_ptr<TValidationModule>> FValidationModulesList;
};

}  // namespace tessaly
