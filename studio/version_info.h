#pragma once
// A program's version information (its fixed part, translations and string
// values) and the texts made from it. The program's own comes from the
// build's version record; there are no version resources in our program files.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessaly {

enum class TVerNames {
  verCompanyName,
  verFileDescription,
  verFileVersion,
  verInternalName,
  verLegalCopyright,
  verLegalTrademarks,
  verOriginalFilename,
  verProductName,
  verProductVersion,
  verComments,
};
// The value's name: the key's name without "ver".
const char* VerNameText(TVerNames name);

class ENoVersion : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EVersion : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The fixed part with the platform's field meanings.
struct TFixedFileInfo {
  std::uint32_t FileVersionMS = 0;  // major << 16 | minor
  std::uint32_t FileVersionLS = 0;  // release << 16 | build
  std::uint32_t ProductVersionMS = 0;
  std::uint32_t ProductVersionLS = 0;
  std::uint32_t FileFlagsMask = 0;
  std::uint32_t FileFlags = 0;
  std::uint32_t FileOS = 0;
  std::uint32_t FileType = 0;
  std::uint32_t FileSubtype = 0;
};

struct TTransEntry {
  std::uint16_t Language = 0;
  std::uint16_t CharSet = 0;
};

// Version information as a program file carries it; Present false: none.
struct TVersionData {
  bool Present = false;
  std::optional<TFixedFileInfo> Fixed;
  std::vector<TTransEntry> Translations;
  // Values by translation ("%.4x%.4x" of language and character set), then by name.
  std::map<std::string, std::map<std::string, std::string>> Strings;
};

// The running program's, from the version record.
TVersionData ProgramVersionData();

// "Version %d.%d.%d (build %d)", or without the release when it is 0.
std::string FileVersionText(std::uint32_t versionMS, std::uint32_t versionLS);
std::string FileOSText(std::uint32_t os);
std::string FileTypeText(std::uint32_t type, std::uint32_t subtype);
// DEBUG, PATCHED, PRERELEASE, PRIVATEBUILD, SPECIALBUILD, as set.
std::vector<std::string> FileFlagNames(std::uint32_t flags);

class TVersionInfo {
 public:
  // The running program's.
  TVersionInfo();
  // ENoVersion "No version information" without data; EVersion when the
  // fixed part or the translation table is missing.
  explicit TVersionInfo(const TVersionData& data);

  const std::vector<std::string>& FileFlags() const { return fFileFlags; }
  std::string FileOS() const { return FileOSText(fFixedInfo.FileOS); }
  std::string FileType() const { return FileTypeText(fFixedInfo.FileType, fFixedInfo.FileSubtype); }
  std::string FileVersion() const { return FileVersionText(fFixedInfo.FileVersionMS, fFixedInfo.FileVersionLS); }
  const TFixedFileInfo& FixedInfo() const { return fFixedInfo; }
  std::string LanguageName() const;
  int NumLanguages() const { return static_cast<int>(fData.Translations.size()); }
  const std::vector<TTransEntry>& TransTable() const { return fData.Translations; }
  // Empty when missing.
  std::string GetValue(TVerNames Name) const { return GetValues(VerNameText(Name)); }
  std::string GetValues(const std::string& Name) const;

 private:
  TVersionData fData;
  TFixedFileInfo fFixedInfo;
  std::vector<std::string> fFileFlags;
  int fLangIndex = 0;
};

}  // namespace tessaly
