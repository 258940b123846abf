#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "image_files.h"

namespace veskar::testing {

// How an HsDump spells its records.
struct HsStyle {
  // Hex digits "a" to "f" instead of "A" to "F".
  bool lowerCase = false;
  // Written after every record, e.g. "\r\n".
  std::string between;
};

// Builds the text of a ".hs" dump record by record. A record is a 28-character
// head ("A", 11 filler characters, type in 8 hex digits, length in 4, 4
// filler), then its body: 16 characters of fields, the payload as hex pairs
// and a 5-character trailer. The length field counts the 8 field bytes and
// the payload.
class HsDump {
 public:
  static constexpr std::uint32_t kFileType = 74;
  static constexpr std::uint32_t kSeemType = 0x53;

  explicit HsDump(HsStyle style = {}) : style_(std::move(style)) {}

  // Type-74 records: a file name (bytes as they stand), data and close.
  HsDump& FileName(std::string_view name);
  HsDump& FileData(const Bytes& data);
  HsDump& FileClose();
  // A type-74 record of any sub-type.
  HsDump& FileRecord(std::uint32_t subType, const Bytes& payload);
  // A SEEM record; each tag must have 4 characters and is written as it stands.
  HsDump& Seem(std::string_view firstTag, std::string_view secondTag, std::uint16_t offset,
               const Bytes& payload, std::uint32_t type = kSeemType);
  // A head with these fields, followed by `body` as it stands (nothing added),
  // for lengths that do not match the body or lie outside the valid range.
  HsDump& Raw(std::uint32_t type, std::uint16_t length, std::string_view body);
  // Characters written as they stand, e.g. junk between records.
  HsDump& Text(std::string_view text);
  // Drops the last `count` characters, to cut a record short.
  HsDump& CutLast(std::size_t count);

  const std::string& text() const { return text_; }
  Bytes bytes() const { return BytesOf(text_); }
  void Save(const std::string& path) const { WriteFileBytes(path, bytes()); }

  // `value` in `digits` hex digits, in this dump's case.
  std::string Hex(std::uint32_t value, int digits) const;
  std::string Hex(const Bytes& bytes) const;

 private:
  HsDump& Record(std::uint32_t type, const std::string& fields, const Bytes& payload);

  HsStyle style_;
  std::string text_;
};

}  // namespace veskar::testing
