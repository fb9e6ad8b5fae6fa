/*
 * Turns a 16-bit language code into an English name. GetLanguageName picks the scheme by range:
 * Macintosh codes are looked up by index in two arrays, and packed codes are unpacked to three
 * letters and found by binary search in a table sorted by key. Whatever has no name ends as
 * kNotSpecified, so callers get a text for any code.
 */
#include "presentation/language_names.h"

#include <algorithm>
#include <iterator>

namespace tessaly {
namespace {

struct TIso639Name {
  std::uint32_t Key;  // the three letters, the first in the most significant byte
  std::string_view Name;
};

constexpr TIso639Name kIso639Names[] = {
#include "presentation/iso639_names.inc"
};
// The binary search below needs ascending keys, so a misplaced row in the included list stops the
// build. Equal keys would pass this check, and the search would then return the first of them.
static_assert(std::is_sorted(std::begin(kIso639Names), std::end(kIso639Names),
                             [](const TIso639Name& a, const TIso639Name& b) { return a.Key < b.Key; }));

constexpr std::string_view kNotSpecified = "Not specified";

// Index = Macintosh language code; empty where the code is unassigned.
constexpr std::string_view kMacLanguages[] = {
    "English", "French", "German", "Italian", "Dutch", "Swedish", "Spanish", "Danish", "Portuguese",
    "Norwegian", "Hebrew", "Japanese", "Arabic", "Finnish", "Greek", "Icelandic", "Maltese", "Turkish",
    "Croatian", "Traditional Chinese", "Urdu", "Hindi", "Thai", "Korean", "Lithuanian", "Polish", "Hungarian",
    "Estonian", "Latvian", "Saami", "Faroese", "Farsi", "Russian", "Simplified Chinese", "Flemish", "Irish",
    "Albanian", "Romanian", "Czech", "Slovak", "Slovenian", "Yiddish", "Serbian", "Macedonian", "Bulgarian",
    "Ukrainian", "Belarusian", "Uzbek", "Kazakh", "Azerbaijani", "AzerbaijanAr", "Armenian", "Georgian",
    "Moldavian", "Kirghiz", "Tajiki", "Turkmen", "Mongolian", "MongolianCyr", "Pashto", "Kurdish", "Kashmiri",
    "Sindhi", "Tibetan", "Nepali", "Sanskrit", "Marathi", "Bengali", "Assamese", "Gujarati", "Punjabi",
    "Oriya", "Malayalam", "Kannada", "Tamil", "Telugu", "Sinhala", "Burmese", "Khmer", "Lao", "Vietnamese",
    "Indonesian", "Tagalog", "MalayRoman", "MalayArabic", "Amharic", "", "Oromo", "Somali", "Swahili",
    "Kinyarwanda", "Rundi", "Nyanja", "Malagasy", "Esperanto",
};
// Codes 128 and up.
constexpr std::string_view kMacLanguagesFrom128[] = {
    "Welsh", "Basque", "Catalan", "Latin", "Quechua", "Guarani", "Aymara", "Tatar", "Uighur", "Dzongkha",
    "JavaneseRom",
};

}  // namespace

char LetterFromCode(std::uint32_t Value) {
  return Value >= 1 && Value <= 26 ? static_cast<char>('a' + Value - 1) : ' ';
}

// Shifts bind tighter than &, so each term is shifted first and then cut to five bits; bit 15 is
// dropped. 0x15C7 splits into 5, 14 and 7, which gives "eng".
std::string UnpackISO639Code(std::uint16_t Code) {
  return {LetterFromCode(Code >> 10 & 31u), LetterFromCode(Code >> 5 & 31u), LetterFromCode(Code & 31u)};
}

std::string GetISO639LanguageName(std::string_view Letters) {
  // The key below reads exactly three characters, so other lengths must leave here.
  if (Letters.size() != 3) return std::string(kNotSpecified);
  // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended over the
  // other letters. "eng" becomes 0x656E67.
  const std::uint32_t key = static_cast<std::uint32_t>(static_cast<unsigned char>(Letters[0])) << 16 |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(Letters[1])) << 8 |
                            static_cast<unsigned char>(Letters[2]);
  const auto* end = std::end(kIso639Names);
  const auto* it = std::lower_bound(std::begin(kIso639Names), end, key,
                                    [](const TIso639Name& row, std::uint32_t k) { return row.Key < k; });
  // lower_bound gives the first row not below the key, which may be a different language or the
  // end, so both are checked.
  return it != end && it->Key == key ? std::string(it->Name) : std::string(kNotSpecified);
}

std::string GetMacLanguageName(std::uint32_t Code) {
  if (Code == 32767) return "Unspecified";
  std::string_view name;
  // The two arrays leave a gap: 95 to 127 match neither and name stays empty, while 130 reads
  // index 2 of the second array, "Catalan".
  if (Code < std::size(kMacLanguages)) name = kMacLanguages[Code];
  else if (Code >= 128 && Code - 128 < std::size(kMacLanguagesFrom128)) name = kMacLanguagesFrom128[Code - 128];
  // Catches codes outside the arrays as well as the blank slot at 86.
  return name.empty() ? std::string(kNotSpecified) : std::string(name);
}

std::string GetLanguageName(std::uint16_t Code) {
  // A packed code that starts with a letter is at least 1 << 10, or 1024, so smaller values can't
  // be one. 0x7FFF would unpack to three blanks and is handled as the Macintosh "Unspecified".
  if (Code < 1024 || Code == 0x7FFF) return GetMacLanguageName(Code);
  return GetISO639LanguageName(UnpackISO639Code(Code));
}

}  // namespace tessaly
