/*
 * Converts between strings, files and byte vectors, reading and writing in binary mode and
 * reporting open or I/O failures as std::runtime_error.
 */
#include "image_files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace veskar::testing {

Bytes BytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // A failed open leaves the stream failed and makes write do nothing, so the single check below
  // covers both open and write errors.
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace veskar::testing
