/*
 * Builds the text of a .hs dump by appending to one string. Record puts the 28-character head
 * before the fields and payload via Raw, then adds the style's separator; the file and SEEM
 * helpers only fill in the 16 field characters. Raw, Text and CutLast skip every check, so they
 * can produce malformed dumps.
 */
#include "hs_writer.h"

#include <stdexcept>

namespace veskar::testing {

std::string HsDump::Hex(std::uint32_t value, int digits) const {
  // Digits are filled from the right, and higher bits are dropped: Hex(0x12345, 4) gives "2345".
  const char* alphabet = style_.lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string out(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = alphabet[value & 0xF];
    value >>= 4;
  }
  return out;
}

std::string HsDump::Hex(const Bytes& bytes) const {
  std::string out;
  for (std::uint8_t b : bytes) out += Hex(b, 2);
  return out;
}

HsDump& HsDump::Raw(std::uint32_t type, std::uint16_t length, std::string_view body) {
  // "A" and 11 zeros, 8 type digits, 4 length digits and 4 zeros make the 28-character head.
  text_ += "A00000000000" + Hex(type, 8) + Hex(length, 4) + "0000";
  text_ += body;
  return *this;
}

HsDump& HsDump::Record(std::uint32_t type, const std::string& fields, const Bytes& payload) {
  if (fields.size() != 16) throw std::invalid_argument("record fields need 16 characters");
  // The 16 field characters are 8 bytes, so the payload may have at most 0xFFF7 bytes; 3 bytes
  // give length 11, "000B".
  if (payload.size() + 8 > 0xFFFF) throw std::invalid_argument("payload too long for a record");
  Raw(type, static_cast<std::uint16_t>(payload.size() + 8), fields + Hex(payload) + "00000");
  text_ += style_.between;
  return *this;
}

HsDump& HsDump::FileRecord(std::uint32_t subType, const Bytes& payload) {
  // Sub-type in 8 hex digits and 8 zeros fill the 16 field characters.
  return Record(kFileType, Hex(subType, 8) + "00000000", payload);
}

HsDump& HsDump::FileName(std::string_view name) {
  return FileRecord(0, Bytes(name.begin(), name.end()));
}

HsDump& HsDump::FileData(const Bytes& data) {
  return FileRecord(2, data);
}

HsDump& HsDump::FileClose() {
  return FileRecord(4, {});
}

HsDump& HsDump::Seem(std::string_view firstTag, std::string_view secondTag, std::uint16_t offset,
                     const Bytes& payload, std::uint32_t type) {
  if (firstTag.size() != 4 || secondTag.size() != 4) {
    throw std::invalid_argument("SEEM tags need 4 characters");
  }
  // Two 4-character tags, 4 offset digits and "0000" make the 16 field characters.
  return Record(type, std::string(firstTag) + std::string(secondTag) + Hex(offset, 4) + "0000",
                payload);
}

HsDump& HsDump::Text(std::string_view text) {
  text_ += text;
  return *this;
}

HsDump& HsDump::CutLast(std::size_t count) {
  // A count at or above the current length empties the text.
  text_.resize(count < text_.size() ? text_.size() - count : 0);
  return *this;
}

}  // namespace veskar::testing
