/*
 * Appends an incremental update to a finished PDF held in memory, leaving the bytes already there
 * unchanged. AddNamedDestination starts from the last trailer, follows /Root to the catalog and
 * /Pages to the page tree, and takes the first reference in /Kids as the target. It then writes a
 * name object, a new copy of the catalog pointing to it, and a cross-reference section and trailer
 * chained to the previous ones. The helpers search the text instead of parsing it, and a required
 * lookup that fails ends the work with an empty result before output is built.
 */
#include "studio/validation/pdf_destinations.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>

namespace tessaly {
namespace {

// The number after key in text (as in "/Size 23" or "/Root 2 0 R").
std::optional<std::int64_t> NumberAfter(std::string_view text, std::string_view key) {
  std::size_t at = text.find(key);
  while (at != std::string_view::npos) {
    std::size_t pos = at + key.size();
    // A key, not the start of a longer name.
    if (pos < text.size() && std::isalnum(static_cast<unsigned char>(text[pos])) == 0) {
      while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])) != 0) ++pos;
      std::int64_t value = 0;
      const auto [end, error] = std::from_chars(text.data() + pos, text.data() + text.size(), value);
      // For "/Root 2 0 R" this yields 2 and leaves the generation unread. Missing digits, overflow
      // or a negative value give nothing, and no later occurrence of the key is tried.
      if (error == std::errc() && end != text.data() + pos && value >= 0) return value;
      return std::nullopt;
    }
    at = text.find(key, at + 1);
  }
  return std::nullopt;
}

// The body of object number, between "N 0 obj" and "endobj"; nothing when
// the file has no such object.
std::optional<std::string_view> ObjectBody(std::string_view pdf, std::int64_t number) {
  const std::string head = fmt::format("{} 0 obj", number);
  std::size_t at = pdf.find(head);
  // White space must precede the match, otherwise looking for object 2 would stop inside "12 0
  // obj".
  while (at != std::string_view::npos && at > 0 && std::isspace(static_cast<unsigned char>(pdf[at - 1])) == 0)
    at = pdf.find(head, at + 1);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t start = at + head.size();
  const std::size_t end = pdf.find("endobj", start);
  if (end == std::string_view::npos) return std::nullopt;
  return pdf.substr(start, end - start);
}

// An entry has to be exactly 20 bytes, because readers compute its position: offset 1234 becomes
// "0000001234 00000 n " and a line feed.
std::string XrefEntry(std::size_t offset) { return fmt::format("{:010} 00000 n \n", offset); }

// A PDF literal string.
std::string Literal(std::string_view text) {
  std::string out = "(";
  for (const char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

}  // namespace

std::string AddNamedDestination(std::string_view pdf, std::string_view name, double y) {
  // Searched from the back, since a PDF that was updated before holds several trailers and the
  // last one is in force.
  const std::size_t startxref = pdf.rfind("startxref");
  const std::size_t trailerAt = pdf.rfind("trailer");
  if (startxref == std::string_view::npos || trailerAt == std::string_view::npos || trailerAt > startxref) return {};
  const std::string_view trailer = pdf.substr(trailerAt, startxref - trailerAt);
  const auto previous = NumberAfter(pdf.substr(startxref), "startxref");
  const auto size = NumberAfter(trailer, "/Size");
  const auto root = NumberAfter(trailer, "/Root");
  const auto info = NumberAfter(trailer, "/Info");
  if (!previous || !size || !root || *size <= 0) return {};
  const auto catalog = ObjectBody(pdf, *root);
  if (!catalog || catalog->find("/Names") != std::string_view::npos) return {};
  const std::size_t open = catalog->find("<<");
  const std::size_t close = catalog->rfind(">>");
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
  const auto pagesNumber = NumberAfter(*catalog, "/Pages");
  if (!pagesNumber) return {};
  const auto pages = ObjectBody(pdf, *pagesNumber);
  if (!pages) return {};
  const std::size_t kids = pages->find("/Kids");
  const std::size_t bracket = kids == std::string_view::npos ? kids : pages->find('[', kids);
  if (bracket == std::string_view::npos) return {};
  const auto firstPage = NumberAfter(pages->substr(bracket), "[");
  if (!firstPage) return {};

  // The update: the name tree, the catalog again with it, their
  // cross-reference entries and a trailer pointing back at the last one.
  std::string out(pdf);
  if (out.back() != '\n') out += '\n';
  // /Size is one above the highest object number, so it is the first free one: with /Size 23 the
  // new object is 23 and the new trailer says 24.
  const std::int64_t dests = *size;
  const std::size_t destsAt = out.size();
  out += fmt::format("{} 0 obj\n<<\n/Names [{} [{} 0 R /XYZ 0 {:.2f} null]]\n>>\nendobj\n", dests, Literal(name),
                     *firstPage, y);
  const std::size_t catalogAt = out.size();
  // The copy stops before the catalog's final ">>" so that /Names can go in before the dictionary
  // is closed again. It keeps its object number, and the newer cross-reference entry makes it
  // replace the old one.
  out += fmt::format("{} 0 obj\n{}\n/Names << /Dests {} 0 R >>\n>>\nendobj\n", *root,
                     catalog->substr(open, close - open), dests);
  const std::size_t xrefAt = out.size();
  // Two subsections of one object each, as the two numbers need not be adjacent. The offsets were
  // taken just before each object was appended.
  out += fmt::format("xref\n{} 1\n{}{} 1\n{}", *root, XrefEntry(catalogAt), dests, XrefEntry(destsAt));
  out += fmt::format("trailer\n<<\n/Size {}\n/Root {} 0 R\n", dests + 1, *root);
  if (info) out += fmt::format("/Info {} 0 R\n", *info);
  out += fmt::format("/Prev {}\n>>\nstartxref\n{}\n%%EOF\n", *previous, xrefAt);
  return out;
}

}  // namespace tessaly
