/*
 * Turns packed version numbers and codes into display text, and builds the running program's
 * version data from constants. The default TVersionInfo constructor passes that data through the
 * same checks as data from elsewhere, and these checks let later lookups index the translations
 * without testing again. String values are found in two steps, by a key made from the current
 * translation and then by name, so tables must be stored under keys of the form TranslationKey
 * makes.
 */
#include "studio/version_info.h"

#include <fmt/format.h>

#include "platform/version.h"

namespace tessaly {
namespace {

constexpr std::uint16_t kLanguageEnglishUS = 0x0409;
constexpr std::uint16_t kCharSetUnicode = 1200;

// Both numbers are padded to four lower-case hex digits: 0x0409 and 1200 (0x04B0) give "040904b0".
std::string TranslationKey(const TTransEntry& t) { return fmt::format("{:04x}{:04x}", t.Language, t.CharSet); }

}  // namespace

const char* VerNameText(TVerNames name) {
  switch (name) {
    case TVerNames::verCompanyName: return "CompanyName";
    case TVerNames::verFileDescription: return "FileDescription";
    case TVerNames::verFileVersion: return "FileVersion";
    case TVerNames::verInternalName: return "InternalName";
    case TVerNames::verLegalCopyright: return "LegalCopyright";
    case TVerNames::verLegalTrademarks: return "LegalTrademarks";
    case TVerNames::verOriginalFilename: return "OriginalFilename";
    case TVerNames::verProductName: return "ProductName";
    case TVerNames::verProductVersion: return "ProductVersion";
    case TVerNames::verComments: return "Comments";
  }
  // Reached only by a number cast to the enum that matches none of its names; GetValue then looks
  // up an empty name.
  return "";
}

TVersionData ProgramVersionData() {
  TVersionData data;
  data.Present = true;
  TFixedFileInfo fixed;
  // The shift binds before the |, so 2.5 would pack as 0x00020005. The minor number must stay
  // below 65536 or it would spill into the major half.
  fixed.FileVersionMS = static_cast<std::uint32_t>(kVersionMajor) << 16 | kVersionMinor;
  fixed.FileVersionLS = static_cast<std::uint32_t>(kVersionRelease) << 16 | kBuildNumber;
  fixed.ProductVersionMS = fixed.FileVersionMS;
  fixed.ProductVersionLS = fixed.FileVersionLS;
  fixed.FileType = 1;  // an application
  data.Fixed = fixed;
  const TTransEntry translation{kLanguageEnglishUS, kCharSetUnicode};
  data.Translations.push_back(translation);
  const std::string version = fmt::format("{}.{}", kVersionText, kBuildNumber);
  // Stored under the key of the one translation listed above; under another key GetValues would
  // find none of these strings.
  data.Strings[TranslationKey(translation)] = {
      {"CompanyName", "The Tessaly Studio developers"},
      {"FileDescription", "Tessaly Studio"},
      {"FileVersion", version},
      {"InternalName", "TessalyStudio"},
      {"OriginalFilename", "TessalyStudio"},
      {"ProductName", "Tessaly Studio"},
      {"ProductVersion", version},
  };
  return data;
}

// For example 0x00010002 and 0x00030004 give "Version 1.2.3 (build 4)", while a low word pair of
// 0x00000004 gives "Version 1.2 (build 4)".
std::string FileVersionText(std::uint32_t versionMS, std::uint32_t versionLS) {
  const std::uint32_t major = versionMS >> 16, minor = versionMS & 0xFFFF;
  const std::uint32_t release = versionLS >> 16, build = versionLS & 0xFFFF;
  if (release != 0) return fmt::format("Version {}.{}.{} (build {})", major, minor, release, build);
  return fmt::format("Version {}.{} (build {})", major, minor, build);
}

// The low half names the windowing system and the high half the system beneath it: 0x00040004
// gives "Windows32 (NT)", 0x00040000 just "NT" and 4 just "Windows32". Zero is answered first
// because both halves would otherwise come out empty.
std::string FileOSText(std::uint32_t os) {
  if (os == 0) return "Unknown";
  std::string low;
  switch (os & 0xFFFF) {
    case 0: break;
    case 1: low = "Windows16"; break;
    case 2: low = "PM16"; break;
    case 3: low = "PM32"; break;
    case 4: low = "Windows32"; break;
    default: low = "Unknown"; break;
  }
  std::string high;
  switch (os >> 16) {
    case 0: break;
    case 1: high = "DOS"; break;
    case 2: high = "OS2-16"; break;
    case 3: high = "OS2-32"; break;
    case 4: high = "NT"; break;
    default: high = "Unknown"; break;
  }
  if (!low.empty() && !high.empty()) return fmt::format("{} ({})", low, high);
  return low.empty() ? high : low;
}

std::string FileTypeText(std::uint32_t type, std::uint32_t subtype) {
  switch (type) {
    case 1: return "Application";
    case 2: return "DLL";
    case 3: {
      static const char* const drivers[] = {"Printer", "Keyboard", "Language", "Display", "Mouse",
                                            "Network", "System",   "Installable", "Sound", "Comm"};
      // Subtypes count from 1, so 0 must be dealt with before subtype - 1 is used as an index,
      // where it would wrap. Subtype 10 gives "Comm driver" and 11 "Unknown driver".
      if (subtype == 0) return "Device driver";
      return fmt::format("{} driver", subtype <= 10 ? drivers[subtype - 1] : "Unknown");
    }
    case 4: {
      static const char* const fonts[] = {"Raster", "Vector", "Truetype"};
      if (subtype == 0) return "Font";
      return fmt::format("{} font", subtype <= 3 ? fonts[subtype - 1] : "Unknown");
    }
    // The subtype is shown as a plain number here, so 0x21 reads "Virtual device (00000021)".
    case 5: return fmt::format("Virtual device ({:08X})", subtype);
    case 7: return "Static-link library";
    default: return "Unknown";
  }
}

std::vector<std::string> FileFlagNames(std::uint32_t flags) {
  // The table's order is the order of the result, not that of the bits: flags 6 give PATCHED, then
  // PRERELEASE. Bits without an entry, such as 0x10, are skipped.
  static const std::pair<std::uint32_t, const char*> names[] = {
      {1, "DEBUG"}, {4, "PATCHED"}, {2, "PRERELEASE"}, {8, "PRIVATEBUILD"}, {0x20, "SPECIALBUILD"}};
  std::vector<std::string> set;
  for (const auto& [bit, name] : names) {
    if ((flags & bit) != 0) set.emplace_back(name);
  }
  return set;
}

TVersionInfo::TVersionInfo() : TVersionInfo(ProgramVersionData()) {}

TVersionInfo::TVersionInfo(const TVersionData& data) : fData(data) {
  // The checks come before Fixed is dereferenced, and the non-empty translation table is what
  // makes fLangIndex 0 a valid index in LanguageName and GetValues.
  if (!fData.Present) throw ENoVersion("No version information");
  if (!fData.Fixed) throw EVersion("Error geting fixed version info");
  if (fData.Translations.empty()) throw EVersion("Bad translation in version info");
  fFixedInfo = *fData.Fixed;
  fFileFlags = FileFlagNames(fFixedInfo.FileFlags);
}

std::string TVersionInfo::LanguageName() const {
  const std::uint16_t language = fData.Translations[static_cast<std::size_t>(fLangIndex)].Language;
  if (language == kLanguageEnglishUS) return "English (United States)";
  return fmt::format("Language {:04x}", language);
}

std::string TVersionInfo::GetValues(const std::string& Name) const {
  // The match is exact, so a table stored under upper-case hex digits is not found. A missing
  // table and a missing name both give an empty result.
  const auto table = fData.Strings.find(TranslationKey(fData.Translations[static_cast<std::size_t>(fLangIndex)]));
  if (table == fData.Strings.end()) return "";
  const auto value = table->second.find(Name);
  return value != table->second.end() ? value->second : "";
}

}  // namespace tessaly
