/*
 * Checks the options, turns the noise level into settings, plans the image from the tree, then
 * writes partition /c/ and partition /a/ and joins their bytes, /c/ first, into one image. The
 * plan and both writers record their counts in one ImageStats, which is copied out only when the
 * caller gives a place for it. Describe turns those counts into a three-line report.
 */
#include "image_builder.h"

#include "a_partition.h"
#include "c_partition.h"
#include "image_plan.h"

namespace veskar::mkimage {

std::int32_t TailExtraOf(const ImageOptions& options) {
  // The 48-byte tail comes from the A5 signature only on 0x20000-byte blocks, or from tailMarker
  // at any block size. For example, 0x40000 with A5 and no marker gives 0.
  const bool a5Signature = options.blockSize == 0x20000 && options.signature == Signature::A5;
  return a5Signature || options.tailMarker ? 48 : 0;
}

// Plans the image, then writes partition /c/ and partition /a/ after it. The
// steps draw from one generator in this order, so a seed names one image.
Bytes BuildPhoneImage(const Tree& tree, const ImageOptions& options, ImageStats* stats) {
  if (options.blockSize != 0x40000 && options.blockSize != 0x20000) {
    throw MkimageError("block size must be 0x40000 or 0x20000");
  }
  if (options.cShare < 0 || options.cShare > 1) throw MkimageError("share must lie in 0..1");
  const Noise noise = NoiseOf(options.noise);
  // The seed is mixed with a constant of its own, so the same seed starts this generator at a
  // different value than the ".hs" dump builder's.
  Rng rng(options.seed ^ 0x6D6B696D616765ull);
  ImageStats holds;
  const ImagePlan plan(tree, options, noise, rng, holds);
  // Partition /c/ draws from a fork taken after planning, and the /a/ writer then draws from the
  // generator itself, so swapping these two lines changes the image a seed names.
  const Bytes c = WritePartitionC(plan, noise, rng.Fork(), holds);
  const Bytes a = PartitionAWriter(plan, options, noise, rng, holds).Write();
  Bytes image;
  image.reserve(c.size() + a.size());
  image.insert(image.end(), c.begin(), c.end());
  image.insert(image.end(), a.begin(), a.end());
  // The stats are always gathered, and only the copy is optional.
  if (stats != nullptr) *stats = holds;
  return image;
}

std::string Describe(const ImageStats& s) {
  auto item = [](const char* what, std::size_t n) {
    return std::string(what) + " " + std::to_string(n);
  };
  return item("partition /c/: files", s.cFiles) + ", " + item("declared folders", s.cFolders) +
         ", " + item("files with older chunk copies", s.cOlderCopies) + ", " +
         item("erased or empty blocks", s.cBlankBlocks) + "\n" +
         item("partition /a/: files", s.aFiles) + ", " + item("declared folders", s.aFolders) +
         ", " + item("SEEM records", s.seemRecords) + ", " + item("blocks", s.aBlocks) + ", " +
         item("spare blocks", s.spareBlocks) + ", " +
         item("older block copies", s.duplicateBlocks) + "\n" +
         item("files before their folder", s.lateFiles) + ", " +
         item("older versions in the same object", s.olderVersions) + ", " +
         item("in objects of their own", s.olderObjects) + ", " +
         item("files sharing an object", s.sharedObjects) + ", " +
         item("rewritten headers", s.headerRewrites) + ", " + item("stale copies", s.staleCopies) +
         ", " + item("stale marks on older versions", s.staleMarks) + ", " +
         item("objects without header", s.orphanObjects) + ", " +
         item("unknown units", s.junkUnits) + ", " +
         item("unfinished SEEM records", s.unfinishedSeems) + "\n";
}

}  // namespace veskar::mkimage
