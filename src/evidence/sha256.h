#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/file_system.h"

// OpenSSL's digest context, declared here so that users of this header do not
// see OpenSSL's headers.
struct evp_md_ctx_st;

namespace veskar::evidence {

using Digest = std::array<std::uint8_t, 32>;

// SHA-256 through OpenSSL's EVP interface (which picks the processor's SHA
// instructions where there are any), fed in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(std::span<const std::uint8_t> bytes);
  // The digest of everything fed since the start; the hasher then starts again.
  Digest Finish();

 private:
  void Start();

  std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> context_;
};

// The digest of a whole span.
Digest Sha256Of(std::span<const std::uint8_t> bytes);
// The digest of a whole file, mapped where possible; raises IoError. `size`,
// when given, receives the file's size from the same read.
Digest Sha256OfFile(platform::FileSystem& fs, const std::string& path,
                    std::uint64_t* size = nullptr);

// Lower-case hex, as sha256sum writes it.
std::string ToHex(const Digest& digest);

}  // namespace veskar::evidence
