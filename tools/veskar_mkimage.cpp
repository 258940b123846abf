// veskar-mkimage: builds phone images and ".hs" dumps from folder trees, the
// inverse of extraction, for tests, `make run` and the benchmarks.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>

#include "mkimage/hs_builder.h"
#include "mkimage/image_builder.h"
#include "mkimage/random_tree.h"
#include "mkimage/samples.h"
#include "mkimage/tree.h"
#include "version.h"

namespace mk = veskar::mkimage;

namespace {

// Reads the whole of `text` as an unsigned number: base 0 lets `std::stoull` take decimal, "0x"
// hex or leading-zero octal. For example, "0x40000" gives 262144 and "010" gives 8. Text left
// over, as in "12k", fails. So do the exceptions `stoull` throws for empty or out-of-range text.
// Both end in one MkimageError that names the option through `what`.
std::uint64_t ParseNumber(const std::string& text, const char* what) {
  try {
    std::size_t used = 0;
    const auto value = std::stoull(text, &used, 0);
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  throw mk::MkimageError(std::string("not a number for ") + what + ": " + text);
}

// "64MiB", "2M", "100k", "4096" or "0x1000".
std::uint64_t ParseSize(std::string text, const char* what) {
  // Stays 1 when no suffix matches, so a bare number is taken as bytes.
  std::uint64_t scale = 1;
  // The first suffix that matches wins and the loop stops. The suffixes are case-sensitive, so "m"
  // or "kib" are not stripped and then fail in ParseNumber.
  for (const auto& [suffix, factor] :
       std::vector<std::pair<std::string, std::uint64_t>>{{"KiB", 1024},
                                                          {"MiB", 1024 * 1024},
                                                          {"GiB", 1024ull << 30},
                                                          {"k", 1024},
                                                          {"K", 1024},
                                                          {"M", 1024 * 1024},
                                                          {"G", 1024ull << 30}}) {
    // The text must be longer than the suffix, so a lone "M" keeps its letter and is refused
    // rather than turned into an empty number.
    if (text.size() > suffix.size() && text.ends_with(suffix)) {
      text.resize(text.size() - suffix.size());
      scale = factor;
      break;
    }
  }
  // The digits left are scaled: "64MiB" becomes "64" × 1048576 = 67108864, and "100k" gives
  // 102400.
  return ParseNumber(text, what) * scale;
}

// An empty `manifestPath`, the default of --manifest, sends the manifest to stdout; otherwise its
// bytes go to that file.
void PutManifest(const mk::Tree& tree, const std::string& manifestPath) {
  const std::string manifest = mk::Manifest(tree);
  if (manifestPath.empty()) {
    std::cout << manifest;
  } else {
    veskar::testing::WriteFileBytes(manifestPath, mk::Bytes(manifest.begin(), manifest.end()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Builds a phone image (or with --hs a \".hs\" dump) from the folder tree TREE, such\n"
      "that extracting it yields TREE, and prints the manifest of what the extraction\n"
      "must produce: one line per file, \"path<TAB>size<TAB>sha256\"."};
  app.set_version_flag("--version", "veskar-mkimage " VESKAR_VERSION);
  std::string treeDir, out;
  app.add_option("TREE", treeDir, "folder tree to store");
  app.add_option("OUT", out, "image (or dump) to write");

  // Sizes and the block size are kept as strings and parsed after CLI11. This lets them take
  // suffixes or hex, which a numeric option would refuse.
  bool hs = false;
  std::string sample, randomTree, adversarial, manifestOf, manifest;
  std::string blockSize = "0x40000", signature = "a5", totalBytes = "0", minSize = "0",
              maxSize = "64KiB";
  bool tailMarker = false;
  double cShare = 0.5;
  std::uint64_t seed = 1;
  int noise = 1;
  std::size_t files = 40, folders = 12, count = 0;
  app.add_flag("--hs", hs, "write a \".hs\" dump of TREE instead of an image");
  app.add_option("--sample", sample, "write the built-in sample tree's image to this file");
  app.add_option("--random-tree", randomTree,
                 "write a random tree into this folder (see --files, --bytes, --min-size, "
                 "--max-size, --folders, --seed; with --hs a tree for a dump)");
  app.add_option(
      "--adversarial", adversarial,
      "write an image that stresses the extractor to OUT: header-names, map-table, shared-map, "
      "shared-names, folders, versions, mapped-versions, c-chunks (size with --count)");
  app.add_option("--manifest-of", manifestOf,
                 "print the manifest of the tree below this folder (e.g. an extraction)");
  app.add_option("--manifest", manifest, "write the manifest to this file instead of stdout");
  app.add_option("--block-size", blockSize, "erase block size of partition /a/: 0x40000 or 0x20000")
      ->capture_default_str();
  app.add_option("--signature", signature, "signature of 0x20000-byte blocks: a5 or f0")
      ->capture_default_str();
  app.add_flag("--tail-marker", tailMarker, "mark the blocks with A5 A5 (48 tail bytes)");
  app.add_option("--c-share", cShare,
                 "share of the files of \"Phone\" and unknown top folders "
                 "that go to partition /c/")
      ->capture_default_str()
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--seed", seed, "seed of every random choice")->capture_default_str();
  app.add_option("--noise", noise,
                 "0: nothing but the tree; 1: old versions, stale copies, spare and erased "
                 "blocks, shuffled blocks, SEEM records...; 2: more of it")
      ->capture_default_str()
      ->check(CLI::Range(0, 2));
  app.add_option("--files", files, "files of a random tree")->capture_default_str();
  app.add_option("--folders", folders, "declared folders of a random tree")->capture_default_str();
  app.add_option("--bytes", totalBytes, "total size of a random tree's files (e.g. 64MiB)");
  app.add_option("--min-size", minSize, "smallest file of a random tree")->capture_default_str();
  app.add_option("--max-size", maxSize, "largest file of a random tree")->capture_default_str();
  app.add_option("--count", count, "size of an adversarial image (0: the largest)");
  bool stats = false;
  app.add_flag("--stats", stats, "tell on stderr what the image holds besides the tree");
  // Returns from main for --help, --version or a parse error, before any mode runs.
  CLI11_PARSE(app, argc, argv);

  try {
    // Each bool adds 0 or 1, so this counts how many of the four mode options were given.
    const int modes =
        !sample.empty() + !randomTree.empty() + !adversarial.empty() + !manifestOf.empty();
    // Either TREE is given with no mode, or exactly one mode is given. A mode never takes OUT, and
    // only --adversarial takes a positional, its image path. For example, `--adversarial
    // shared-map img.bin` puts img.bin in `treeDir` and passes.
    if (modes > 1 || (modes == 0 && treeDir.empty()) || (modes == 1 && !out.empty()) ||
        (modes == 1 && adversarial.empty() && !treeDir.empty())) {
      throw mk::MkimageError(
          "give TREE OUT, or one of --sample, --random-tree, --adversarial "
          "(with OUT), --manifest-of; see --help");
    }
    // Builds no image: it reads an existing tree, such as an extraction, and only prints its
    // manifest.
    if (!manifestOf.empty()) {
      PutManifest(mk::ReadTree(manifestOf), manifest);
      return 0;
    }
    if (!randomTree.empty()) {
      // A missing folder is accepted; WriteTree creates the tree there.
      if (std::filesystem::exists(randomTree) && !std::filesystem::is_empty(randomTree)) {
        throw mk::MkimageError("not an empty folder: " + randomTree);
      }
      mk::RandomTreeOptions options;
      options.seed = seed;
      options.files = files;
      options.folders = folders;
      options.totalBytes = ParseSize(totalBytes, "--bytes");
      options.minSize = ParseSize(minSize, "--min-size");
      options.maxSize = ParseSize(maxSize, "--max-size");
      options.forHs = hs;
      mk::WriteTree(mk::RandomTree(options), randomTree);
      return 0;
    }
    if (!adversarial.empty()) {
      if (treeDir.empty()) throw mk::MkimageError("--adversarial needs the image to write");
      // The checks above refuse OUT for this mode, so the image path arrives in TREE's slot.
      out = treeDir;
      const mk::Adversarial image = mk::BuildAdversarial(adversarial, count, seed);
      veskar::testing::WriteFileBytes(out, image.image);
      // The manifest is the one BuildAdversarial says extraction must yield, not one read from a
      // tree.
      PutManifest(image.expected, manifest);
      if (stats) std::cerr << image.description << "\n";
      return 0;
    }
    mk::ImageOptions options;
    // Goes through ParseNumber, not ParseSize, so "0x40000" or 262144 work but "256KiB" is
    // refused.
    options.blockSize = static_cast<std::int32_t>(ParseNumber(blockSize, "--block-size"));
    // Checked here rather than by CLI11, so a bad value is reported through the error path below.
    if (signature != "a5" && signature != "f0") throw mk::MkimageError("signature: a5 or f0");
    options.signature = signature == "a5" ? mk::Signature::A5 : mk::Signature::F0;
    options.tailMarker = tailMarker;
    options.cShare = cShare;
    options.seed = seed;
    options.noise = noise;
    // The sample image goes to the path given to --sample. The manifest describes the built-in
    // tree that went into it.
    if (!sample.empty()) {
      const mk::Tree tree = mk::SampleTree();
      mk::ImageStats holds;
      veskar::testing::WriteFileBytes(sample, mk::BuildPhoneImage(tree, options, &holds));
      if (stats) std::cerr << mk::Describe(holds);
      PutManifest(tree, manifest);
      return 0;
    }
    // The checks above let TREE through without OUT, so this catches a lone TREE.
    if (out.empty()) throw mk::MkimageError("give the file to write after TREE");
    const mk::Tree tree = mk::ReadTree(treeDir);
    // A dump takes only the seed and noise; block size, signature, tail marker and c-share apply
    // to phone images alone.
    if (hs) {
      mk::HsOptions hsOptions;
      hsOptions.seed = seed;
      hsOptions.noise = noise;
      const std::string dump = mk::BuildHsDump(tree, hsOptions);
      veskar::testing::WriteFileBytes(out, mk::Bytes(dump.begin(), dump.end()));
    } else {
      mk::ImageStats holds;
      veskar::testing::WriteFileBytes(out, mk::BuildPhoneImage(tree, options, &holds));
      if (stats) std::cerr << mk::Describe(holds);
    }
    // Printed from the tree that was read, after the image or dump has been written.
    PutManifest(tree, manifest);
    return 0;
  } catch (const std::exception& error) {
    // Any failure, from parsing a size to writing a file, ends here with one prefixed line and
    // exit status 1.
    std::cerr << "veskar-mkimage: " << error.what() << "\n";
    return 1;
  }
}
