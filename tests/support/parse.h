#pragma once
// Runs the parser over a byte image or a file with a report collector attached.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "atoms/parser.h"
#include "box_builder.h"
#include "capture.h"

namespace tessaly::test {

struct Parsed {
  ReportCollector reports;
  TQuickTimeParser parser;
  HRESULT result = E_FAIL;

  // The names of the top-level atoms.
  std::vector<std::string> Types() const {
    std::vector<std::string> t;
    for (const auto& a : parser.MainAtom()->ChildAtoms()) t.push_back(a->GetAtomName());
    return t;
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> m;
    for (const auto& r : reports.records) m.push_back(r.message);
    return m;
  }
  std::vector<std::string> Messages(std::int32_t id) const {
    std::vector<std::string> m;
    for (const auto& r : reports.records)
      if (r.id == id) m.push_back(r.message);
    return m;
  }
};

// P is Parsed or a test's own struct built on it.
template <typename P = Parsed>
std::unique_ptr<P> Parse(Bytes bytes) {
  auto p = std::make_unique<P>();
  p->parser.SetReportFunction(p->reports.Function());
  p->result = p->parser.LoadFromMemory(std::move(bytes));
  return p;
}

// As Parse, for images that must load.
template <typename P = Parsed>
std::unique_ptr<P> ParseOk(Bytes bytes) {
  auto p = Parse<P>(std::move(bytes));
  EXPECT_EQ(p->result, S_OK);
  return p;
}

// Loads a file that must load.
template <typename P = Parsed>
std::unique_ptr<P> ParseFileOk(const std::string& path) {
  auto p = std::make_unique<P>();
  p->parser.SetReportFunction(p->reports.Function());
  p->result = p->parser.LoadFile(path);
  EXPECT_EQ(p->result, S_OK) << path;
  return p;
}

}  // namespace tessaly::test
