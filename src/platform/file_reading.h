#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/file_bytes.h"
#include "platform/file_system.h"

namespace veskar::platform {

// The message of the IoError raised when a file ends before the size it had
// when reading began: another program shortened it while a job read it.
inline constexpr const char* kFileBecameShorter = "the file became shorter while it was read";

// Reads the whole of `file`, as long as it was when this began, into memory.
// Raises IoError naming the file's path when a read fails (the system's
// message) or the file ends early (kFileBecameShorter).
FileBytes ReadWholeFile(ByteFile& file);

// Reads up to out.size() bytes of `file`, which is read at `position` and was
// `size` bytes long when reading began; raises IoError (kFileBecameShorter)
// when it now ends before the bytes it had then.
std::size_t ReadWithin(ByteFile& file, std::span<std::uint8_t> out, std::int64_t position,
                       std::int64_t size);

}  // namespace veskar::platform
