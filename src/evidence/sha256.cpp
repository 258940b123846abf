/*
 * Wraps an OpenSSL EVP context for SHA-256: the constructor allocates it and starts a digest,
 * Update feeds bytes, and Finish reads the digest and restarts, so one object can hash many inputs
 * in turn. Every failing EVP call throws std::runtime_error through Require. Sha256Of and
 * Sha256OfFile are one-shot uses of the same class, and ToHex formats a digest.
 */
#include "evidence/sha256.h"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

namespace veskar::evidence {
namespace {

// A failing digest call means that OpenSSL has no memory or no SHA-256 at
// all, neither of which a job can recover from.
void Require(int ok, const char* what) {
  if (ok != 1) throw std::runtime_error(std::string("SHA-256: ") + what + " failed");
}

}  // namespace

Sha256::Sha256() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
  // A null context means allocation failed, reported as bad_alloc.
  if (!context_) throw std::bad_alloc();
  Start();
}

Sha256::~Sha256() = default;

void Sha256::Start() {
  Require(EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr), "EVP_DigestInit_ex");
}

void Sha256::Update(std::span<const std::uint8_t> bytes) {
  // An empty span adds nothing to the digest, so the EVP call is skipped.
  if (bytes.empty()) return;
  Require(EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()), "EVP_DigestUpdate");
}

Digest Sha256::Finish() {
  Digest digest{};
  unsigned int length = 0;
  Require(EVP_DigestFinal_ex(context_.get(), digest.data(), &length), "EVP_DigestFinal_ex");
  // Anything other than 32 written bytes throws rather than returning a partly filled digest.
  if (length != digest.size()) throw std::runtime_error("SHA-256: unexpected digest length");
  // Restarting here lets the next Update begin a new digest with no further call.
  Start();
  return digest;
}

Digest Sha256Of(std::span<const std::uint8_t> bytes) {
  Sha256 sha;
  sha.Update(bytes);
  return sha.Finish();
}

Digest Sha256OfFile(platform::FileSystem& fs, const std::string& path, std::uint64_t* size) {
  const platform::FileBytes bytes = fs.ReadAll(path);
  if (size != nullptr) *size = bytes.Bytes().size();
  return Sha256Of(bytes.Bytes());
}

std::string ToHex(const Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * digest.size());
  for (const std::uint8_t byte : digest) {
    // High nibble first: byte 0xA7 becomes "a7".
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

}  // namespace veskar::evidence
