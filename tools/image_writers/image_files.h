#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Images and files for tests and tools: the image writers, and the helpers of
// the tests in tests/support.
namespace veskar::testing {

using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const std::string& text);

// A whole file's bytes; throws std::runtime_error when it cannot be read.
Bytes ReadFileBytes(const std::string& path);
// Replaces the file with `bytes`; throws std::runtime_error when it cannot.
void WriteFileBytes(const std::string& path, const Bytes& bytes);

}  // namespace veskar::testing
