/*
 * Checks where modules are looked for and how a library is opened and asked for symbols. The
 * loading tests open two small modules built for this purpose, call their C entry points, and make
 * sure that the static library code linked into them is not exported.
 */
#include "platform/modules.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "capture.h"
#include <cstdlib>

namespace tessaly {
namespace {

TEST(ModulesFolder, NamedByTheEnvironmentWithoutTrailingSlash) {
  const char* saved = std::getenv("TESSALY_MODULES_DIR");
  // Copied because setenv and unsetenv may invalidate the pointer that getenv returned.
  const std::string keep = saved != nullptr ? saved : "";
  setenv("TESSALY_MODULES_DIR", "/tmp/modules//", 1);
  EXPECT_EQ(ModulesFolder(), "/tmp/modules");
  unsetenv("TESSALY_MODULES_DIR");
  EXPECT_FALSE(ModulesFolder().empty());
  EXPECT_NE(ModulesFolder().back(), '/');
  if (saved != nullptr) setenv("TESSALY_MODULES_DIR", keep.c_str(), 1);
}

TEST(DynamicLibrary, MissingLibrarySaysWhy) {
  TDynamicLibrary library;
  std::string error;
  EXPECT_FALSE(library.Open("/nonexistent/none.kxl", &error));
  EXPECT_FALSE(error.empty());
  // A failed Open leaves an object that can still be asked and answers null.
  EXPECT_EQ(library.Symbol("anything"), nullptr);
}

}  // namespace
}  // namespace tessaly

namespace tessaly {
namespace {

TEST(DynamicLibrary, LoadsAModuleAndFindsOnlyItsEntryPoint) {
  TDynamicLibrary library;
  std::string error;
  ASSERT_TRUE(library.Open(std::string(TESSALY_TEST_MODULES_DIR) + "/test_probe_module.so", &error)) << error;
  auto entry = reinterpret_cast<int (*)()>(library.Symbol("TessalyTestEntry"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry(), 3);
  // The mangled name of the text function that the entry point calls: linked in, but hidden.
  EXPECT_EQ(library.Symbol("_ZN7tessaly11Utf8ToUtf16ESt17basic_string_viewIcSt11char_traitsIcEE"), nullptr);
}

}  // namespace
}  // namespace tessaly

namespace tessaly {
namespace {

TEST(DynamicLibrary, LoadsAPluginWithItsOwnCopyOfTheAtoms) {
  TDynamicLibrary plugin;
  std::string error;
  ASSERT_TRUE(plugin.Open(std::string(TESSALY_TEST_MODULES_DIR) + "/test_probe_plugin.kxl", &error)) << error;
  auto entry = reinterpret_cast<std::int32_t (*)(void**)>(plugin.Symbol("GetKestrixControl"));
  ASSERT_NE(entry, nullptr);
  // Starts non-null, so that null afterwards proves the entry point wrote to it.
  void* control = &plugin;
  test::DebugCapture debug;
  EXPECT_EQ(entry(&control), 0);
  EXPECT_EQ(control, nullptr);
  // The entry point logs a line, which must not reach the host's capture.
  EXPECT_TRUE(debug.lines.empty());
  EXPECT_EQ(plugin.Symbol("_ZN7tessaly14FourCCToStringEj"), nullptr);
}

}  // namespace
}  // namespace tessaly
