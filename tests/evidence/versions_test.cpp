/*
 * Tests NumberVersions, which orders older versions by stamp and then by the order they were met,
 * drops repeated content and content equal to the kept file, and numbers what is left from 1. It
 * also tests the ".~N~" form of NumberedBackupName. Kept turns stamp/content pairs into
 * OlderVersion entries and maps the numbered result back to contents.
 */
#include "evidence/versions.h"

#include <gtest/gtest.h>

namespace veskar::evidence {
namespace {

// Versions are compared by the digest of their content, so equal text means equal version.
Digest Of(const std::string& text) {
  return Sha256Of(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

struct Version {
  std::int64_t stamp;
  std::string content;
};

// The contents that get numbers 1, 2, ... for versions met in this order.
std::vector<std::string> Kept(const std::vector<Version>& met, const std::string& kept) {
  std::vector<OlderVersion> versions;
  for (std::size_t i = 0; i < met.size(); ++i) {
    // The index i records the order met; it breaks ties between equal stamps and maps each result
    // back into met.
    versions.push_back({met[i].stamp, i, Of(met[i].content)});
  }
  std::vector<std::string> contents;
  const auto numbered = NumberVersions(versions, Of(kept));
  for (std::size_t i = 0; i < numbered.size(); ++i) {
    // The numbers must be consecutive from 1 in the order returned.
    EXPECT_EQ(numbered[i].number, i + 1);
    contents.push_back(met[numbered[i].index].content);
  }
  return contents;
}

TEST(NumberVersions, ByStampThenOrderWithoutRepeatedContent) {
  const struct {
    const char* what;
    std::vector<Version> met;
    std::string kept;
    std::vector<std::string> numbered;
  } cases[] = {
      {"stamps 2, 3, 1, 2 with the newest kept (which also counts as met)",
       {{2, "second"}, {3, "third"}, {1, "first"}, {2, "second"}},
       "third",
       {"first", "second"}},
      {"nothing older", {}, "x", {}},
      {"every version equals the kept file", {{1, "x"}, {5, "x"}}, "x", {}},
      {"equal stamps keep the order met", {{4, "b"}, {4, "a"}, {4, "c"}}, "k", {"b", "a", "c"}},
      {"an equal content later in stamp order is dropped, not the earlier one",
       {{9, "same"}, {3, "same"}, {6, "other"}},
       "k",
       {"same", "other"}},
      {"a version newer than the kept one still gets the next number",
       {{7, "newer"}, {1, "older"}},
       "k",
       {"older", "newer"}},
      {"negative stamps sort below zero", {{0, "zero"}, {-1, "minus"}}, "k", {"minus", "zero"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Kept(c.met, c.kept), c.numbered) << c.what;
}

TEST(NumberedBackupName, IsTheGnuForm) {
  // The suffix goes after the whole name, extension included.
  EXPECT_EQ(NumberedBackupName("x.txt", 1), "x.txt.~1~");
  EXPECT_EQ(NumberedBackupName("photo", 12), "photo.~12~");
}

}  // namespace
}  // namespace veskar::evidence
