/*
 * Builds the plug-in list by walking a fixed table of kind bits, then translates between list
 * positions and kind bits through the name each module gives. A position depends on which modules
 * loaded, so ticks fit one particular load, while kind bits still mean the same after another.
 */
#include "studio/validation/validation_modules.h"

#include <new>

#include "atoms/module_kinds.h"
#include "platform/debug_log.h"

namespace tessaly {

// Appends without clearing, so a second call without UnloadValidationModules in between keeps the
// earlier modules too.
void TValidationModules::LoadValidationModules(const std::string& folder, std::uint32_t modulesFlags,
                                               IKestrixReport* host) {
  std::string prefix = folder;
  // An empty folder ends up as "./"; adding the slash alone would make it the root directory.
  if (prefix.empty()) prefix = ".";
  if (prefix.back() != '/') prefix += '/';
  for (const std::uint32_t bit : kValidationModuleOrder) {
    const std::uint32_t flag = modulesFlags & bit;
    if (flag == 0) continue;
    std::unique_ptr<TValidationModule> module;
    try {
      module = std::make_unique<TValidationModule>(host);
    } catch (const std::bad_alloc&) {
      DebugLog("Error in TKestrixValidationForm.LoadValidationModule - cannot create validation module - out of memory.");
      continue;
    }
    if (module->LoadValidationModule(prefix + GetModuleFileNameByType(static_cast<std::int32_t>(flag))))
      FValidationModulesList.push_back(std::move(module));
  }
}

void TValidationModules::UnloadValidationModules() {
  // All modules are unloaded before the first of the objects is destroyed.
  for (auto& module : FValidationModulesList) module->UnloadValidationModule();
  FValidationModulesList.clear();
}

std::uint32_t TValidationModules::KindsOf(const std::vector<bool>& ticks) const {
  std::uint32_t kinds = 0;
  // A module beyond the end of ticks counts as unticked, and surplus ticks are ignored.
  for (std::size_t i = 0; i < FValidationModulesList.size() && i < ticks.size(); ++i)
    if (ticks[i]) kinds |= static_cast<std::uint32_t>(GetModuleTypeByName(FValidationModulesList[i]->ModuleName()));
  return kinds;
}

bool TValidationModules::TickedBy(std::size_t index, std::uint32_t lastUsed) const {
  if (index >= FValidationModulesList.size()) return false;
  const auto kind = static_cast<std::uint32_t>(GetModuleTypeByName(FValidationModulesList[index]->ModuleName()));
  return (kind & lastUsed) != 0;
}

}  // namespace tessaly
