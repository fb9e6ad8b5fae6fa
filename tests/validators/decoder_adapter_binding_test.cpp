// The probes' binding of a decoder adapter pair: which pair it takes, what it
// refuses, and the ten calls through it.
#include "validators/common/decoder_adapter_binding.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "capture.h"
#include "temp_folder.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;

// Both modules come ready-built from the test modules folder. The second is the same scripted
// adapter with one export left out.
const std::string kScripted = std::string(TESSALY_TEST_MODULES_DIR) + "/test_decoder_adapter.so";
const std::string kIncomplete = std::string(TESSALY_TEST_MODULES_DIR) + "/test_decoder_adapter_incomplete.so";

// Copies, so that every name is a library of its own.
void Copy(const test::TempFolder& folder, const std::string& from, const std::string& name) {
  // Without a copy option, copy_file fails when the target exists, so a name can go into a folder
  // once only.
  fs::copy_file(from, folder / name);
}
// InitializeLib succeeds with such a text file in the decoder's place, so the tests need a decoder
// to be present under its name, not to be loadable.
void Write(const test::TempFolder& folder, const std::string& name) { test::WriteFileText(folder / name, "not a library"); }
std::string Folder(const test::TempFolder& folder) { return folder.Path().string(); }

// RTLD_NOLOAD yields a handle only for a library already in the process, and each success adds a
// reference. The dlclose gives that reference back. Without it the probe would keep the library
// resident and later checks would see it as never freed.
bool StillLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

// An adapter counts only together with its own decoder. In the second case kx_val_mp2v.so is there
// but mc_dec_mp2v.so is not, so the choice falls to the demo pair. In the third case the decoder
// of one pair does not serve the adapter of the other.
TEST(DecoderAdapterBinding, TakesTheFirstCompletePair) {
  struct Case {
    const char* what;
    std::vector<const char*> adapters, decoders;
    const char* loaded;  // null: none
  };
  const Case cases[] = {
      {"both pairs", {"kx_val_mp2v.so", "demo_kval_mp2v.so"}, {"mc_dec_mp2v.so", "demo_dec_mp2v.so"}, "kx_val_mp2v.so"},
      {"the first without its decoder", {"kx_val_mp2v.so", "demo_kval_mp2v.so"}, {"demo_dec_mp2v.so"},
       "demo_kval_mp2v.so"},
      {"an adapter alone", {"demo_kval_mp2v.so"}, {"mc_dec_mp2v.so"}, nullptr},
      {"nothing", {}, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::DebugCapture debug;
    // A fresh folder for each case, so no module left by the previous row can complete a pair in
    // this one.
    test::TempFolder folder;
    for (const char* a : c.adapters) Copy(folder, kScripted, a);
    for (const char* d : c.decoders) Write(folder, d);
    Tkx_val_mp2v_class binding;
    if (c.loaded != nullptr) {
      EXPECT_EQ(binding.InitializeLib(Folder(folder)), 0);
      EXPECT_EQ(binding.ValidationLibName(), Folder(folder) + "/" + c.loaded);
      EXPECT_TRUE(binding.IsLoaded());
      // Passing over an incomplete first pair is not an error, so the second case has to stay
      // silent too.
      EXPECT_TRUE(debug.lines.empty());
    } else {
      EXPECT_EQ(binding.InitializeLib(Folder(folder)), -1);
      EXPECT_TRUE(debug.Has("rqv: Error in Tkx_val_mp2v_class.InitializeLib - Validation modules not found."));
      EXPECT_FALSE(binding.IsLoaded());
      EXPECT_EQ(binding.ValidationLibName(), "");
    }
    // The folder goes in without a trailing slash and comes back with one. It is kept even when
    // the search failed, while the library name is then empty.
    EXPECT_EQ(binding.ValidationLibPath(), Folder(folder) + "/");
  }
}

// The MPEG-2 pair in the folder must not satisfy the MPEG-4 binding. The second attempt uses the
// same object, which shows that a failed InitializeLib can be repeated once the modules are there.
TEST(DecoderAdapterBinding, TheMpeg4BindingLooksForItsOwnPairs) {
  test::DebugCapture debug;
  test::TempFolder folder;
  Copy(folder, kScripted, "demo_kval_mp2v.so");
  Write(folder, "demo_dec_mp2v.so");
  Tkx_val_mp4v_class binding;
  EXPECT_EQ(binding.InitializeLib(Folder(folder) + "/"), -1);
  EXPECT_TRUE(debug.Has("rqv: Error in Tkx_val_mp4v_class.InitializeLib - Validation modules not found."));
  Copy(folder, kScripted, "demo_kval_mp4v.so");
  Write(folder, "demo_dec_mp4v.so");
  // The folder is passed with its slash here, and the name below has a single one: the binding
  // adds a separator only where it is missing.
  EXPECT_EQ(binding.InitializeLib(Folder(folder) + "/"), 0);
  EXPECT_EQ(binding.ValidationLibName(), Folder(folder) + "/demo_kval_mp4v.so");
}

// Two failures after a pair was found: a file the loader rejects, and a real library that lacks
// one function. Each has its own debug line, distinct from the one for modules not found.
TEST(DecoderAdapterBinding, RefusesWhatCannotBeLoadedOrLacksAnExport) {
  {
    test::DebugCapture debug;
    test::TempFolder folder;
    Write(folder, "demo_kval_mp2v.so");
    Write(folder, "demo_dec_mp2v.so");
    Tkx_val_mp2v_class binding;
    EXPECT_EQ(binding.InitializeLib(Folder(folder)), -1);
    EXPECT_TRUE(debug.Has("rqv: Error in Tkx_val_mp2v_class.InitializeLib - Validation module cannot be loaded."));
  }
  test::DebugCapture debug;
  test::TempFolder folder;
  Copy(folder, kIncomplete, "demo_kval_mp2v.so");
  Write(folder, "demo_dec_mp2v.so");
  // Declared last, so it is destroyed before the folder that holds its library and before the
  // capture.
  Tkx_val_mp2v_class binding;
  EXPECT_EQ(binding.InitializeLib(Folder(folder)), -1);
  EXPECT_TRUE(debug.Has("rqv: Error in Tkx_val_mp2v_class.InitializeLib - Cannot load SetValidationParameterState function."));
  // Freed again, and nothing is called through what was bound before.
  EXPECT_FALSE(binding.IsLoaded());
  // Checked while the binding is still in scope, so it is InitializeLib itself that let the
  // library go and not the destructor.
  EXPECT_FALSE(StillLoaded(Folder(folder) + "/demo_kval_mp2v.so"));
  EXPECT_EQ(binding.InitializeValidator(), -1);
  EXPECT_TRUE(debug.Has("Error in Tkx_val_mp2v_class.InitializeValidator - function not initialized."));
}

// Here -1 comes from the binding alone. The scripted adapter would answer 0 to AddData(nullptr, 0,
// 1), for example.
TEST(DecoderAdapterBinding, EveryWrapperAnswersMinusOneWhenUnbound) {
  test::DebugCapture debug;
  Tkx_val_mp2v_class binding;
  std::int32_t i = 0;
  double d = 0;
  LongBool b = 0;
  // The braced list is evaluated in order, so all ten calls have been made before the loop looks
  // at the first result or debug line.
  const std::vector<std::pair<std::int32_t, const char*>> calls{
      {binding.InitializeValidator(), "InitializeValidator"},
      {binding.ResetValidator(), "ResetValidator"},
      {binding.UninitializeValidator(), "UninitializeValidator"},
      {binding.AddData(nullptr, 0, 1), "AddData"},
      {binding.GetInitialParameters(i, i, d, i, b), "GetInitialParameters"},
      {binding.GetDecodedFramesCount(i), "GetDecodedFramesCount"},
      {binding.GetCorruptedFramesCount(i), "GetCorruptedFramesCount"},
      {binding.GetCorruptedFramesReport(0, i, i, i, d), "GetCorruptedFramesReport"},
      {binding.GetValidationParameterState(0, b), "GetValidationParameterState"},
      {binding.SetValidationParameterState(0, 1), "SetValidationParameterState"},
  };
  for (const auto& [result, name] : calls) {
    EXPECT_EQ(result, -1) << name;
    EXPECT_TRUE(debug.Has(std::string("Error in Tkx_val_mp2v_class.") + name + " - function not initialized.")) << name;
  }
}

// The expected values are the fixed answers of the scripted adapter, chosen to differ from the
// zeros the variables start with.
TEST(DecoderAdapterBinding, CallsGoThroughWithTheirArgumentsAndOuts) {
  test::TempFolder folder;
  Copy(folder, kScripted, "demo_kval_mp2v.so");
  Write(folder, "demo_dec_mp2v.so");
  Tkx_val_mp2v_class binding;
  ASSERT_EQ(binding.InitializeLib(Folder(folder)), 0);
  const std::uint8_t block[5] = {};
  EXPECT_EQ(binding.InitializeValidator(), 0);
  // The adapter returns the size it was given, so 5 proves that pointer and size arrived. The null
  // block with no end of stream gives -3, which shows that negative codes pass unchanged.
  EXPECT_EQ(binding.AddData(block, 5, 0), 5);
  EXPECT_EQ(binding.AddData(nullptr, 0, 0), -3);
  std::int32_t width = 0, height = 0, structure = 0, count = 0;
  double fps = 0;
  // Every byte starts out non-zero, so the result can equal 1 only if the whole value is written,
  // not just its lowest byte.
  LongBool topFieldFirst = 0x7F7F7F7F;
  EXPECT_EQ(binding.GetInitialParameters(width, height, fps, structure, topFieldFirst), 0);
  EXPECT_EQ(width, 720);
  EXPECT_EQ(height, 576);
  EXPECT_EQ(fps, 25);
  EXPECT_EQ(structure, 3);
  EXPECT_EQ(topFieldFirst, 1);
  EXPECT_EQ(binding.GetDecodedFramesCount(count), 0);
  EXPECT_EQ(count, 18);
  std::int32_t frame = 0, type = 0, param1 = 0;
  double param2 = 0;
  // The adapter derives its answer from the index: 10 + 1 = 11 for the frame, and the index itself
  // as the first parameter. Index 2 is past its two findings and gives -4.
  EXPECT_EQ(binding.GetCorruptedFramesReport(1, frame, type, param1, param2), 0);
  EXPECT_EQ(frame, 11);
  EXPECT_EQ(type, 6);
  EXPECT_EQ(param1, 1);
  EXPECT_EQ(param2, 29.97);
  EXPECT_EQ(binding.GetCorruptedFramesReport(2, frame, type, param1, param2), -4);
  EXPECT_EQ(binding.GetValidationParameterState(13, topFieldFirst), -1);
  EXPECT_EQ(binding.SetValidationParameterState(3, 1), 0);
  EXPECT_EQ(binding.ResetValidator(), 0);
  EXPECT_EQ(binding.UninitializeValidator(), 0);
}

// Follows one library through load, explicit release, a second release and a reload that only the
// destructor ends.
TEST(DecoderAdapterBinding, UninitializeTwiceFreesOnce) {
  test::DebugCapture debug;
  test::TempFolder folder;
  Copy(folder, kScripted, "demo_kval_mp2v.so");
  Write(folder, "demo_dec_mp2v.so");
  const std::string adapter = Folder(folder) + "/demo_kval_mp2v.so";
  {
    Tkx_val_mp2v_class binding;
    ASSERT_EQ(binding.InitializeLib(Folder(folder)), 0);
    ASSERT_TRUE(StillLoaded(adapter));
    EXPECT_EQ(binding.UninitializeLib(), 0);
    EXPECT_FALSE(StillLoaded(adapter));
    EXPECT_EQ(binding.ValidationLibName(), "");
    // With nothing loaded the call still succeeds, so callers need not track whether they have
    // released the library already.
    EXPECT_EQ(binding.UninitializeLib(), 0);
    std::int32_t count = 0;
    // The function pointers are dropped with the library. A call through an old one would jump
    // into unmapped code.
    EXPECT_EQ(binding.GetDecodedFramesCount(count), -1);
    // Loaded again, then left to the destructor.
    ASSERT_EQ(binding.InitializeLib(Folder(folder)), 0);
  }
  // The inner scope has ended, so this looks at what the destructor did with the second load.
  EXPECT_FALSE(StillLoaded(adapter));
  EXPECT_FALSE(debug.Has("rqv: Error in Tkx_val_mp2v_class.Destroy - cannot uninitialize the library."));
}

// The delivered pairs, when the adapters were built (they need FFmpeg).
TEST(DecoderAdapterBinding, DrivesTheDeliveredAdapters) {
  const char* env = std::getenv("TESSALY_MODULES_DIR");
  // An empty variable counts as unset and falls back to the build folder.
  const std::string modules = env != nullptr && *env != '\0' ? env : TESSALY_MODULES_BUILD_DIR;
  // The MPEG-2 adapter stands for both. If it is present and the MPEG-4 one is not, the test fails
  // at InitializeLib instead of being skipped.
  if (!fs::exists(modules + "/demo_kval_mp2v.so")) GTEST_SKIP() << "no video decoder adapters built";
  struct Case {
    std::unique_ptr<TDecoderAdapterBinding> binding;
    const char* fixture;
    std::int32_t frames, width;
  };
  Case cases[] = {{std::make_unique<Tkx_val_mp2v_class>(), "mpeg2_576p25.m2v", 18, 720},
                  {std::make_unique<Tkx_val_mp4v_class>(), "mpeg4_qcif2997_bframes.m4v", 30, 176}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    TDecoderAdapterBinding& b = *c.binding;
    ASSERT_EQ(b.InitializeLib(modules), 0);
    ASSERT_EQ(b.InitializeValidator(), 0);
    const std::vector<std::uint8_t> bytes = test::Fixture(c.fixture);
    // The whole stream goes in as one block marked as its end, so the counts below cover every
    // frame, including any a decoder holds back for reordering.
    ASSERT_EQ(b.AddData(bytes.data(), static_cast<std::int32_t>(bytes.size()), 1), 0);
    // The findings start at -1 because the expected count is 0, which an untouched variable would
    // otherwise match.
    std::int32_t decoded = 0, findings = -1, width = 0, height = 0, structure = 0;
    double fps = 0;
    LongBool topFieldFirst = 0;
    EXPECT_EQ(b.GetDecodedFramesCount(decoded), 0);
    EXPECT_EQ(b.GetCorruptedFramesCount(findings), 0);
    EXPECT_EQ(b.GetInitialParameters(width, height, fps, structure, topFieldFirst), 0);
    EXPECT_EQ(decoded, c.frames);
    EXPECT_EQ(findings, 0);
    EXPECT_EQ(width, c.width);
    // The validator ends before the library goes, since this call still runs through the library's
    // code.
    EXPECT_EQ(b.UninitializeValidator(), 0);
    EXPECT_EQ(b.UninitializeLib(), 0);
  }
}

}  // namespace
}  // namespace tessaly
