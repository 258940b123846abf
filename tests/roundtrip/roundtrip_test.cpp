// Random trees are stored as images and ".hs" dumps by veskar-mkimage's
// builders and extracted again; the extraction must give back the tree.

#include <gtest/gtest.h>

#include <sstream>

#include "mkimage/hs_builder.h"
#include "mkimage/image_builder.h"
#include "mkimage/random_tree.h"
#include "roundtrip_support.h"
#include "temp_dir.h"

namespace veskar::roundtrip {
namespace {

namespace mk = mkimage;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Smaller batches when built with address or thread sanitizers, so each batch of round trips stays
// short under their extra checking.
constexpr std::uint64_t kSeedsPerBatch = 4;
#else
constexpr std::uint64_t kSeedsPerBatch = 25;
#endif
// With 25 seeds per batch the 12 image batches cover seeds 0 to 299 and the 6 ".hs" batches cover
// seeds 0 to 149; with 4 per batch they cover 0 to 47 and 0 to 23.
constexpr int kBatches = 12;

// Everything about one seed's image: its tree and its options.
struct Case {
  mk::RandomTreeOptions tree;
  mk::ImageOptions image;
};

// All options but noise come from one Rng seeded by seed * 7919 + 17, so a failing seed rebuilds
// the same case on its own; the draws must keep their order, since moving one changes every later
// draw.
Case ImageCase(std::uint64_t seed) {
  mk::Rng rng(seed * 7919 + 17);
  Case c;
  c.tree.seed = seed;
  c.tree.files = static_cast<std::size_t>(rng.Between(0, 45));
  c.tree.folders = static_cast<std::size_t>(rng.Between(0, 15));
  // Now and then files that span many maps.
  c.tree.maxSize = rng.Chance(0.15) ? 400 * 1024 : 24 * 1024;
  c.image.seed = seed;
  // Noise follows the seed directly, e.g. seed 7 gives noise 1, so every noise level shows up
  // within any three consecutive seeds.
  c.image.noise = static_cast<int>(seed % 3);
  c.image.blockSize = rng.Chance(0.4) ? 0x20000 : 0x40000;
  c.image.signature = rng.Chance(0.5) ? mk::Signature::A5 : mk::Signature::F0;
  c.image.tailMarker = rng.Chance(0.25);
  // In about one case in five the share is the whole number drawn by Below(2) instead of a
  // fraction from Unit().
  c.image.cShare = rng.Chance(0.2) ? static_cast<double>(rng.Below(2)) : rng.Unit();
  return c;
}

// The failure text names every drawn option, with the block size in hex as the options are
// written.
std::string Describe(const Case& c) {
  std::ostringstream out;
  out << "files " << c.tree.files << ", folders " << c.tree.folders << ", max size "
      << c.tree.maxSize << "; block size 0x" << std::hex << c.image.blockSize << std::dec
      << ", signature " << (c.image.signature == mk::Signature::A5 ? "a5" : "f0")
      << (c.image.tailMarker ? ", tail marker" : "") << ", c share " << c.image.cShare << ", noise "
      << c.image.noise;
  return out.str();
}

// Gives "" when the extraction equals the tree, otherwise the seed, its options and the
// differences, so the EXPECT_EQ message alone is enough to rerun that case.
std::string ImageRoundTrip(std::uint64_t seed) {
  const Case c = ImageCase(seed);
  const mk::Tree tree = mk::RandomTree(c.tree);
  // The folder and everything extracted into it is removed when the function returns, after the
  // comparison is done.
  testing::TempDir dir;
  const std::string image = dir / "phone.smg";
  testing::WriteFileBytes(image, mk::BuildPhoneImage(tree, c.image));
  const std::string differences = ExtractAndCompare(image, dir / "out", tree);
  if (differences.empty()) return "";
  return "seed " + std::to_string(seed) + " (" + Describe(c) + "):\n" + differences;
}

// A different Rng multiplier and offset from ImageCase, smaller trees, and files of at most 8 KiB
// built with forHs set.
std::string HsRoundTrip(std::uint64_t seed) {
  mk::Rng rng(seed * 104729 + 3);
  mk::RandomTreeOptions options;
  options.seed = seed;
  options.forHs = true;
  options.files = static_cast<std::size_t>(rng.Between(0, 30));
  options.folders = static_cast<std::size_t>(rng.Between(0, 8));
  options.maxSize = 8 * 1024;
  const mk::Tree tree = mk::RandomTree(options);
  mk::HsOptions hs;
  hs.seed = seed;
  hs.noise = static_cast<int>(seed % 3);
  testing::TempDir dir;
  const std::string dump = dir / "phone.hs";
  const std::string text = mk::BuildHsDump(tree, hs);
  // The dump is text; its characters are written unchanged as the file's bytes.
  testing::WriteFileBytes(dump, mk::Bytes(text.begin(), text.end()));
  const std::string differences = ExtractAndCompare(dump, dir / "out", tree);
  if (differences.empty()) return "";
  return "seed " + std::to_string(seed) + " (noise " + std::to_string(hs.noise) + "):\n" +
         differences;
}

class ImageSeeds : public ::testing::TestWithParam<int> {};
class HsSeeds : public ::testing::TestWithParam<int> {};

// The parameter is a batch number; batch p checks seeds p * kSeedsPerBatch up to (p + 1) *
// kSeedsPerBatch - 1, and EXPECT rather than ASSERT lets every seed of the batch run after a
// failure.
TEST_P(ImageSeeds, ExtractionGivesBackTheTree) {
  const auto first = static_cast<std::uint64_t>(GetParam()) * kSeedsPerBatch;
  for (std::uint64_t seed = first; seed < first + kSeedsPerBatch; ++seed) {
    EXPECT_EQ(ImageRoundTrip(seed), "");
  }
}

TEST_P(HsSeeds, ConversionGivesBackTheTree) {
  const auto first = static_cast<std::uint64_t>(GetParam()) * kSeedsPerBatch;
  for (std::uint64_t seed = first; seed < first + kSeedsPerBatch; ++seed) {
    EXPECT_EQ(HsRoundTrip(seed), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Batches, ImageSeeds, ::testing::Range(0, kBatches));
// Half as many batches as for images, so only the lower half of the seed range is used for dumps.
INSTANTIATE_TEST_SUITE_P(Batches, HsSeeds, ::testing::Range(0, kBatches / 2));

}  // namespace
}  // namespace veskar::roundtrip
