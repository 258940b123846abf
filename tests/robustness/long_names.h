#pragma once

#include <string>

#include "fdi_writer.h"

namespace veskar::testing {

// A file header whose name runs on through the record's fixed fields: a
// name longer than 37 characters shares its bytes with the stamp, the sizes
// and the rest. For the name to keep its length, every field is chosen so
// that none of its 16-bit halves is 0 (which would end the name): stamp and
// sizes 0x00010001 (the file is 65,537 bytes, complete), attributes 0x01.
inline FileHeaderFields LongNameHeader(const std::u16string& name, std::uint16_t folder,
                                       std::uint16_t object) {
  FileHeaderFields fields;
  fields.name = name;
  fields.stamp = 0x00010001;
  fields.fileSize = fields.storedSize = 0x00010001;
  fields.attr = 0x01;
  fields.folder = folder;
  fields.dataId = object;
  return fields;
}

// The name that the record of `fields` yields, for records whose code units
// are all below 0x80 (so that each one is one byte).
inline std::string RecordName(const FileHeaderFields& fields) {
  const Bytes record = FileHeaderRecord(fields);
  std::string name;
  for (std::size_t at = 0; at + 1 < record.size(); at += 2) {
    const unsigned unit = record[at] << 8 | record[at + 1];
    if (unit == 0) break;
    name += static_cast<char>(unit);
  }
  return name;
}

}  // namespace veskar::testing
