/*
 * Checks the SHA-256 helpers in three ways: one-shot digests against fixed hex strings, a reused
 * Sha256 hasher fed random pieces against the one-shot Sha256Of, and Sha256OfFile on a large file
 * and on an empty file.
 */
#include "evidence/sha256.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/file_system.h"
#include "temp_dir.h"

namespace veskar::evidence {
namespace {

// Copies a string's bytes into a vector so string literals can feed the byte-span API.
std::vector<std::uint8_t> Text(const std::string& text) {
  return {text.begin(), text.end()};
}

TEST(Sha256, KnownDigests) {
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // Lengths around the padding block's boundary.
      {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
      {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
  };
  // The input size is streamed into the failure message because the million-byte input is too long
  // to print.
  for (const auto& c : cases) EXPECT_EQ(ToHex(Sha256Of(Text(c.input))), c.digest) << c.input.size();
}

TEST(Sha256, PiecesAndRestartsGiveTheDigestOfTheWhole) {
  // A fixed seed keeps the data and the piece sizes the same on every run.
  std::mt19937 rng(5);
  std::vector<std::uint8_t> data(5000);
  for (auto& byte : data) byte = static_cast<std::uint8_t>(rng());
  Sha256 sha;
  // A finished hasher starts again: the first digest must not leak into the second.
  sha.Update(Text("something else"));
  // The digest of "something else" is thrown away; the final comparison only holds if Finish reset
  // the state.
  sha.Finish();
  for (std::size_t at = 0; at < data.size();) {
    // Piece sizes run from 0 to 130 and are clipped to what remains, so zero-length updates occur
    // and must change nothing.
    const std::size_t size = std::min<std::size_t>(data.size() - at, rng() % 131);
    sha.Update({data.data() + at, size});
    at += size;
  }
  EXPECT_EQ(sha.Finish(), Sha256Of(data));
}

TEST(Sha256, OfFileHashesItsWholeContent) {
  testing::TempDir dir;
  platform::FileSystem fs;
  // The trailing "end" makes the tail differ from the rest, so a read that dropped or repeated the
  // last bytes would change the digest.
  const auto bytes = Text(std::string(70000, 'q') + "end");
  testing::WriteFileBytes(dir / "f", bytes);
  testing::WriteFileBytes(dir / "empty", {});
  EXPECT_EQ(Sha256OfFile(fs, dir / "f"), Sha256Of(bytes));
  // An empty file must give the same digest as the empty buffer in KnownDigests.
  EXPECT_EQ(ToHex(Sha256OfFile(fs, dir / "empty")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace veskar::evidence
