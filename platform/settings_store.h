#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

// The registry of the current user as INI files: the key
// "SOFTWARE\Orvane Media Solutions\TessalyStudio" lives in
// <config>/Orvane Media Solutions/TessalyStudio.ini, deeper keys as sections of
// their top key's file. <config> is $TESSALY_CONFIG_DIR (tests), else
// $XDG_CONFIG_HOME, else ~/.config. Integers parse strictly: a bad value reads
// as missing. Writes are kept until Flush, which locks the file, re-reads it,
// merges these values and renames the result into place.
class TSettingsStore {
 public:
  explicit TSettingsStore(std::string key);
  ~TSettingsStore();  // flushes what is pending

  static std::string ConfigFolder();

  std::optional<std::int64_t> ReadInteger(std::string_view name) const;
  // 32-bit values accept "4294967295" as well as "-1".
  std::optional<std::int32_t> ReadInt32(std::string_view name) const;
  std::optional<bool> ReadBool(std::string_view name) const;  // 0 or 1
  std::optional<std::string> ReadString(std::string_view name) const;

  void WriteInteger(std::string_view name, std::int64_t value);
  void WriteInt32(std::string_view name, std::int32_t value);
  void WriteBool(std::string_view name, bool value);
  void WriteString(std::string_view name, std::string_view value);

  bool Flush();
  // Re-reads the file (what other processes wrote since).
  bool Reload();
  const std::string& Key() const { return key_; }
  // The INI file of the key's top key.
  const std::string& FileName() const { return file_; }

 private:
  // A pending value first, then the one read from the file.
  const std::string* Find(std::string_view name) const;

  std::string key_;
  std::string file_;     // empty when the key names no file
  std::string section_;  // the key below its top key; empty for the top key itself
  std::map<std::string, std::string> values_;
  std::map<std::string, std::string> pending_;
};

}  // namespace tessaly
