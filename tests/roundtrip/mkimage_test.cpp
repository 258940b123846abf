// The image builder itself: its manifest, its refusals, its sample and the
// stress images of the benchmarks (at small sizes), each extracted again.

#include <gtest/gtest.h>

#include "mkimage/hs_builder.h"
#include "mkimage/image_builder.h"
#include "mkimage/random_tree.h"
#include "mkimage/samples.h"
#include "roundtrip_support.h"
#include "temp_dir.h"

namespace veskar::roundtrip {
namespace {

namespace mk = mkimage;

mk::Bytes Text(const std::string& text) {
  return mk::Bytes(text.begin(), text.end());
}

TEST(Manifest, ListsFilesSortedWithSizeAndDigest) {
  mk::Tree tree;
  tree.AddFile("c/mobile/b.txt", Text("abc"));
  tree.AddFile("a/x", {});
  tree.AddFolder("Phone/empty");
  EXPECT_EQ(
      mk::Manifest(tree),
      "a/x\t0\te3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
      "c/mobile/b.txt\t3\tba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n");
}

TEST(ImageBuilder, RefusesWhatNoImageHolds) {
  const struct {
    const char* path;
    std::size_t size;
  } cases[] = {
      {"top.txt", 1},               // files lie in folders
      {"a/mobile/back\\slash", 1},  // "\" separates folders
      {"a/mobile/a name far too long for a file header record.txt", 1},
      {"SEEMFILES/SB1.dat", 100},   // not whole 128-byte units
      {"SEEMFILES/SB01.dat", 128},  // not a record's name
      {"SEEMFILES/notes.txt", 128},
      {"SEEMFILES/SB3_1.dat", 128},  // unit 0 missing
      {"a/mobile/with:colon/x", 1},  // folder entries cut at ":"
  };
  for (const auto& c : cases) {
    mk::Tree tree;
    tree.AddFile(c.path, mk::Bytes(c.size, 1));
    EXPECT_THROW(mk::BuildPhoneImage(tree, {}), mk::MkimageError) << c.path;
  }
}

TEST(HsBuilder, RefusesWhatNoDumpHolds) {
  mk::Tree top;
  top.AddFile("top.txt", {});
  EXPECT_THROW(mk::BuildHsDump(top, {}), mk::MkimageError);
  mk::Tree empty;
  empty.AddFile("a/x", {});
  empty.AddFolder("a/empty");
  EXPECT_THROW(mk::BuildHsDump(empty, {}), mk::MkimageError);
}

TEST(ImageBuilder, SameSeedSameImage) {
  mk::RandomTreeOptions t;
  t.seed = 9;
  const mk::Tree tree = mk::RandomTree(t);
  mk::ImageOptions options;
  options.seed = 4;
  options.noise = 2;
  const mk::Bytes image = mk::BuildPhoneImage(tree, options);
  EXPECT_EQ(image, mk::BuildPhoneImage(tree, options));
  options.seed = 5;
  EXPECT_NE(image, mk::BuildPhoneImage(tree, options));
}

// The sample of `make run`, in every block format and with every amount of noise.
TEST(SampleImage, ExtractsToTheSampleTree) {
  const mk::Tree tree = mk::SampleTree();
  for (const std::int32_t blockSize : {0x40000, 0x20000}) {
    for (const bool tailMarker : {false, true}) {
      for (int noise = 0; noise <= 2; ++noise) {
        mk::ImageOptions options;
        options.blockSize = blockSize;
        options.tailMarker = tailMarker;
        options.signature = tailMarker ? mk::Signature::F0 : mk::Signature::A5;
        options.noise = noise;
        testing::TempDir dir;
        testing::WriteFileBytes(dir / "phone.smg", mk::BuildPhoneImage(tree, options));
        EXPECT_EQ(ExtractAndCompare(dir / "phone.smg", dir / "out", tree), "")
            << "block size " << blockSize << ", tail marker " << tailMarker << ", noise " << noise;
      }
    }
  }
}

// The stress images of the benchmarks, small enough for a test.
TEST(AdversarialImages, ExtractToTheirTrees) {
  const struct {
    const char* kind;
    std::size_t count;
  } cases[] = {{"header-names", 300}, {"map-table", 200},       {"folders", 300},
               {"versions", 300},     {"mapped-versions", 200}, {"c-chunks", 2}};
  for (const auto& c : cases) {
    const mk::Adversarial image = mk::BuildAdversarial(c.kind, c.count, 1);
    testing::TempDir dir;
    testing::WriteFileBytes(dir / "phone.smg", image.image);
    EXPECT_EQ(ExtractAndCompare(dir / "phone.smg", dir / "out", image.expected), "") << c.kind;
  }
}

}  // namespace
}  // namespace veskar::roundtrip
