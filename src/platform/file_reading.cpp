#include "platform/file_reading.h"

#include <algorithm>

#include "platform/io_error.h"

namespace veskar::platform {
namespace {

// The largest piece one read asks for: large enough that the calls cost
// nothing beside the copy, small enough that a shortened file is noticed
// before the whole rest of it is asked for.
constexpr std::size_t kPiece = std::size_t{8} << 20;

}  // namespace

FileBytes ReadWholeFile(ByteFile& file) {
  const std::int64_t size = std::max<std::int64_t>(file.Size(), 0);
  FileBytes bytes = FileBytes::Uninitialised(static_cast<std::size_t>(size));
  const std::span<std::uint8_t> whole(bytes.MutableData(), bytes.size());
  for (std::size_t done = 0; done < whole.size();) {
    const std::size_t piece = std::min(kPiece, whole.size() - done);
    done += ReadWithin(file, whole.subspan(done, piece), static_cast<std::int64_t>(done), size);
  }
  return bytes;
}

std::size_t ReadWithin(ByteFile& file, std::span<std::uint8_t> out, std::int64_t position,
                       std::int64_t size) {
  const std::size_t got = file.Read(out);
  const std::int64_t left = std::max<std::int64_t>(size - position, 0);
  const std::size_t expected =
      static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(out.size()), left));
  if (got < expected) throw IoError(file.Path(), kFileBecameShorter);
  return got;
}

}  // namespace veskar::platform
