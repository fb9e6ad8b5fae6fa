/*
 * Turns a backslash-separated key into an INI file path and a section name, and serves typed
 * values that are all held as text. Reads go through Find, which looks at unflushed writes before
 * the values loaded from disk, while the Write methods only fill pending_. Flush makes the folder,
 * takes the lock, parses the file afresh, merges pending_ into its own section and replaces the
 * file before it clears pending_. Escape and Unescape, like FormatIni and ParseIni, are
 * counterparts: a change to the format has to be made on both sides.
 */
#include "platform/settings_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/debug_log.h"
#include "platform/output_file.h"

namespace tessaly {
namespace {

using namespace std::chrono_literals;

// How long a writer waits for another process's write to finish.
constexpr auto kLockWait = 5s;

// An unset variable and an empty one both come back empty, so callers need just one test.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// A key part as a file or section name: no path separators, no "." or "..".
std::string SafePart(std::string part) {
  for (char& c : part) {
    // A slash would add a folder level, and a bracket or line break would upset a section header;
    // "a/b" becomes "a_b".
    if (c == '/' || c == '\0' || c == '[' || c == ']' || c == '\n' || c == '\r') c = '_';
  }
  if (part == "." || part == "..") part = "_";
  return part;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters only, so the result does not depend on the process's locale.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Names and values keep any byte: backslash, line breaks, "=" in names and
// blanks at either end (which reading trims) are escaped.
std::string Escape(std::string_view text, bool name) {
  // The name "a=b" with the value " x" is stored as a\eb=\sx. Blanks inside a text stay, since
  // only the ends get trimmed, and "=" may stay in a value because Separator stops at the first
  // one.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c == ' ' || c == '\t') && (i == 0 || i + 1 == text.size())) {
      out += c == ' ' ? "\\s" : "\\t";
      continue;
    }
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '=':
        if (name) out += "\\e";
        else out += c;
        break;
      default: out += c;
    }
  }
  return out;
}

std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as a plain character.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (text[++i]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 'e': out += '='; break;
      case 's': out += ' '; break;
      case 't': out += '\t'; break;
      // Covers the doubled backslash, and lets an unknown escape such as \= stand for the
      // character after it.
      default: out += text[i];
    }
  }
  return out;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The first "=" that is not escaped.
std::size_t Separator(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Steps over the escaped character too, so a\=b=c splits at its second "=" into the name a=b
    // and the value c.
    if (line[i] == '\\') ++i;
    else if (line[i] == '=') return i;
  }
  return std::string_view::npos;
}

// Values keeps the order of the file, so a rewrite does not shuffle it; SetValue keeps the names
// unique.
struct TSection {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Values;
};

// For a repeated name the last value wins, but at the place where the name first stood.
void SetValue(TSection& section, const std::string& name, const std::string& value) {
  for (auto& [n, v] : section.Values) {
    if (n == name) {
      v = value;
      return;
    }
  }
  section.Values.emplace_back(name, value);
}

// The sections of one file in their order; values before any header belong
// to the section with the empty name. Comments and odd lines are dropped.
std::vector<TSection> ParseIni(const std::string& text) {
  // The unnamed section exists even for an empty text, so values before any header have a target.
  std::vector<TSection> sections(1);
  // An index rather than a pointer, because push_back may move the sections.
  std::size_t current = 0;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') continue;
    // A lone "[" fails the second test, so the length below cannot wrap under zero; "[]" leads
    // back to the unnamed section.
    if (trimmed.front() == '[' && trimmed.back() == ']') {
      const std::string name(trimmed.substr(1, trimmed.size() - 2));
      // A repeated header continues its section.
      current = sections.size();
      for (std::size_t i = 0; i < sections.size(); ++i) {
        if (sections[i].Name == name) current = i;
      }
      if (current == sections.size()) sections.push_back({name, {}});
      continue;
    }
    const std::size_t at = Separator(line);
    if (at == std::string::npos) continue;
    // Trimming has to come before unescaping: blanks that belong to the text are still \s or \t
    // here and survive it.
    SetValue(sections[current], Unescape(TrimBlanks(std::string_view(line).substr(0, at))),
             Unescape(TrimBlanks(std::string_view(line).substr(at + 1))));
  }
  return sections;
}

std::string FormatIni(const std::vector<TSection>& sections) {
  std::string text;
  for (const TSection& s : sections) {
    // The unnamed section has no header, so its values must come before all others or they would
    // be read into the section above; ParseIni puts it at the front.
    if (s.Name.empty() && s.Values.empty()) continue;
    if (!s.Name.empty()) {
      if (!text.empty()) text += '\n';
      text += "[" + s.Name + "]\n";
    }
    for (const auto& [name, value] : s.Values) text += Escape(name, true) + "=" + Escape(value, false) + "\n";
  }
  return text;
}

// The file's text; empty when it is missing. False when it exists but cannot be read.
bool ReadText(const std::string& path, std::string& text) {
  text.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  char buffer[16384];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Text read before the error stays in the buffer; Flush and Reload both give up on false and
    // do not use it.
    if (n < 0) ok = false;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok;
}

bool MakeFolders(const std::string& folder) {
  std::string path;
  std::size_t start = 0;
  // Creates one level per round: "/a/b" gives an empty path, which is skipped, then "/a", then
  // "/a/b".
  while (start <= folder.size()) {
    std::size_t slash = folder.find('/', start);
    if (slash == std::string::npos) slash = folder.size();
    path = folder.substr(0, slash);
    if (!path.empty() && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    start = slash + 1;
  }
  // EEXIST is also reported for a plain file of that name, so only this test proves that the
  // result is a folder.
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An exclusive lock on a file beside the settings file, taken within a bound.
class TFileLock {
 public:
  // The lock needs a file of its own: Flush replaces the settings file, and a lock on that would
  // stay with the replaced one. Callers must ask Held(), as a failed open and a timeout both show
  // only there.
  explicit TFileLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    const auto until = std::chrono::steady_clock::now() + kLockWait;
    // flock has no timeout of its own, hence the non-blocking tries with short sleeps; the steady
    // clock keeps the bound when the system time is changed.
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
      std::this_thread::sleep_for(2ms);
    }
  }
  ~TFileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

bool ParseInteger(std::string_view text, std::int64_t& value) {
  text = TrimBlanks(text);
  if (text.empty() || text.front() == '+') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up, so "12x" fails, and so does a number beyond 64 bits.
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

// "SOFTWARE\V\P\A\B" becomes the file <config>/V/P.ini with the section "A\B". Doubled or leading
// backslashes add no part, and the SOFTWARE prefix may be left out. If no part remains, file_
// stays empty: reads find only pending values, and Flush fails once something is pending.
TSettingsStore::TSettingsStore(std::string key) : key_(std::move(key)) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : key_) {
    if (c == '\\') {
      if (!part.empty()) parts.push_back(SafePart(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(SafePart(part));
  if (!parts.empty() && EqualsIgnoringCase(parts.front(), "SOFTWARE")) parts.erase(parts.begin());
  if (!parts.empty()) {
    // <vendor>/<product>.ini; a key of one part is a file of its own.
    std::string relative = parts.size() == 1 ? parts[0] : parts[0] + "/" + parts[1];
    file_ = ConfigFolder() + "/" + relative + ".ini";
    for (std::size_t i = 2; i < parts.size(); ++i) section_ += (i > 2 ? "\\" : "") + parts[i];
  }
  Reload();
}

// A destructor cannot return the result, so a caller that must know whether its writes reached the
// file calls Flush itself.
TSettingsStore::~TSettingsStore() {
  GuardedLine("rqv: Error in TSettingsStore.Flush call...", false, [&] { return Flush(); });
}

std::string TSettingsStore::ConfigFolder() {
  if (std::string dir = Env("TESSALY_CONFIG_DIR"); !dir.empty()) return dir;
  // Only an absolute XDG_CONFIG_HOME counts.
  if (std::string dir = Env("XDG_CONFIG_HOME"); !dir.empty() && dir.front() == '/') return dir;
  std::string home = Env("HOME");
  if (home.empty()) {
    // The entry belongs to the C library and a later lookup may overwrite it, so the folder is
    // copied at once.
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) home = pw->pw_dir;
  }
  return (home.empty() ? std::string(".") : home) + "/.config";
}

// Looking in pending_ first makes a written value readable before Flush. The pointer is good only
// until the maps change.
const std::string* TSettingsStore::Find(std::string_view name) const {
  if (auto it = pending_.find(std::string(name)); it != pending_.end()) return &it->second;
  if (auto it = values_.find(std::string(name)); it != values_.end()) return &it->second;
  return nullptr;
}

std::optional<std::int64_t> TSettingsStore::ReadInteger(std::string_view name) const {
  const std::string* text = Find(name);
  std::int64_t value = 0;
  if (text == nullptr || !ParseInteger(*text, value)) return std::nullopt;
  return value;
}

std::optional<std::int32_t> TSettingsStore::ReadInt32(std::string_view name) const {
  const auto value = ReadInteger(name);
  // The accepted range runs from -2147483648 to 4294967295, so "2147483648" reads as -2147483648
  // while "4294967296" reads as missing.
  if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
      *value > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) {
    return std::nullopt;
  }
  // A DWORD written unsigned reads as the same 32 bits.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
}

std::optional<bool> TSettingsStore::ReadBool(std::string_view name) const {
  const auto value = ReadInt32(name);
  if (!value) return std::nullopt;
  // Any non-zero number is true, so "2" is too; a word such as "true" is not a number and reads as
  // missing.
  return *value != 0;
}

std::optional<std::string> TSettingsStore::ReadString(std::string_view name) const {
  const std::string* text = Find(name);
  if (text == nullptr) return std::nullopt;
  return *text;
}

void TSettingsStore::WriteInteger(std::string_view name, std::int64_t value) {
  // A second write of the same name before Flush replaces the first.
  pending_[std::string(name)] = std::to_string(value);
}

void TSettingsStore::WriteInt32(std::string_view name, std::int32_t value) {
  pending_[std::string(name)] = std::to_string(value);
}

void TSettingsStore::WriteBool(std::string_view name, bool value) { pending_[std::string(name)] = value ? "1" : "0"; }

void TSettingsStore::WriteString(std::string_view name, std::string_view value) {
  pending_[std::string(name)] = std::string(value);
}

// Every failure leaves pending_ as it was, so a later call tries the same values again. Names can
// be added or changed but not removed.
bool TSettingsStore::Flush() {
  if (pending_.empty()) return true;
  if (file_.empty()) return false;
  // The constructor puts a slash between folder and file name, so one is found whenever file_ is
  // not empty.
  const std::size_t slash = file_.rfind('/');
  if (!MakeFolders(file_.substr(0, slash))) {
    DebugLog("rqv: Error in TSettingsStore.Flush - cannot create the folder of " + file_);
    return false;
  }
  // Taken before the read and held until return: two writers that read the same text would each
  // write it back without the other's values. The folder must exist by now, as the lock file lives
  // in it.
  TFileLock lock(file_ + ".lock");
  if (!lock.Held()) {
    DebugLog("rqv: Error in TSettingsStore.Flush - cannot lock " + file_);
    return false;
  }
  // Merge into what is on disk now, so other writers' values stay.
  std::string text;
  // Going on with an empty text after a read error would replace the whole file by the pending
  // values alone.
  if (!ReadText(file_, text)) {
    DebugLog("rqv: Error in TSettingsStore.Flush - cannot read " + file_);
    return false;
  }
  std::vector<TSection> sections = ParseIni(text);
  TSection* own = nullptr;
  for (TSection& s : sections) {
    if (s.Name == section_) own = &s;
  }
  // Adding a section may move the others, so own is taken from the new element, and none is added
  // after this.
  if (own == nullptr) own = &sections.emplace_back(TSection{section_, {}});
  for (const auto& [name, value] : pending_) SetValue(*own, name, value);
  TSafeOutputFile output;
  if (!output.Open(file_) || !output.Write(FormatIni(sections)) || !output.Commit()) {
    DebugLog("rqv: Error in TSettingsStore.Flush - " + file_ + ": " + output.Error());
    return false;
  }
  // Refilled from the merged section, so values other processes wrote to it become visible here as
  // well.
  values_.clear();
  for (const auto& [name, value] : own->Values) values_[name] = value;
  pending_.clear();
  return true;
}

bool TSettingsStore::Reload() {
  // Cleared first, so after a failed read the old file values are gone. pending_ is not touched
  // and still takes precedence; a missing file counts as success.
  values_.clear();
  if (file_.empty()) return false;
  std::string text;
  if (!ReadText(file_, text)) return false;
  for (const TSection& s : ParseIni(text)) {
    if (s.Name != section_) continue;
    for (const auto& [name, value] : s.Values) values_[name] = value;
  }
  return true;
}

}  // namespace tessaly
