#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/base/program_state.h"
#include "fdiold/image.h"
#include "fdiold/units.h"
#include "platform/code_page.h"

namespace veskar::fdiold {

// A decoded file header record.
struct TFileInfo {
  std::string Name;  // in the program's code page
  std::int32_t StoredSize = 0;
  std::int32_t FileSize = 0;
  std::int32_t Stamp = 0;
  std::uint16_t Folder = 0;
  std::uint8_t Attr = 0;
  std::uint16_t HeaderBlock = 0;
  std::uint16_t DataId = 0;

  friend bool operator==(const TFileInfo&, const TFileInfo&) = default;
};
using TFileInfoList = std::vector<TFileInfo>;

enum TContentState : std::uint8_t { csEmpty = 0, csPartial = 1, csComplete = 2 };

// The name of a header record: code units up to the first 0x0000 (or the end
// of `bytes`; an odd last byte is ignored), each narrowed on its own.
std::string NameFromUtf16BE(std::span<const std::uint8_t> bytes, platform::CodePage page);

// The name's platform::NameKey when the code page lacks any of its
// characters; nothing when it lacks none. `bytes` as for NameFromUtf16BE.
std::optional<std::size_t> LostNameKey(std::span<const std::uint8_t> bytes,
                                       platform::CodePage page);

// A header record as decoded from its unit's data, and the hash of its name.
struct DecodedHeader {
  TFileInfo Info;  // HeaderBlock is not set: the record belongs to its bytes
  std::size_t NameHash = 0;
  // Set when the name lost characters to the code page (LostNameKey).
  std::optional<std::size_t> LostNameKey;
};
using DecodedHeaderPtr = std::shared_ptr<const DecodedHeader>;

// Header records by the bytes they are decoded from: the stretch of the image
// a unit's data take, and the code page. Headers are read over and over (the
// collection, each run's segmentation, the newest of a file's versions), and a
// hostile image can give tens of thousands of headers the same data of
// kBufferSize bytes; each stretch is decoded once per image, and a record
// found again costs neither a read nor a comparison of its bytes.
class HeaderRecordCache {
 public:
  DecodedHeaderPtr Get(const FdiImage& image, const TFDIUnit& unit, platform::CodePage page);
  std::size_t size() const { return records_.size(); }

 private:
  struct Key {
    std::int64_t start = 0;
    std::size_t length = 0;
    platform::CodePage page = platform::CodePage::Utf8;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };

  std::shared_ptr<const int> image_;
  std::unordered_map<Key, DecodedHeaderPtr, KeyHash> records_;
  std::size_t nameBytes_ = 0;
};

// What reading header records takes: the image, the job's cache of decoded
// records, the code page names are narrowed to and the program state, which
// notes the names that lost characters to it. The stages that look at
// headers receive this, not the whole job.
struct HeaderReader {
  const FdiImage& image;
  HeaderRecordCache& records;
  platform::CodePage page;
  app::ProgramState& program;
};

// The record of a header unit; a name that lost characters to the code page
// is noted for the job (app::NoteNameLostCharacters).
DecodedHeaderPtr DecodeHeader(const HeaderReader& headers, const TFDIUnit& unit);
void ReadFileInfo(const HeaderReader& headers, const TFDIUnit& unit, TFileInfo& info);
// The same record, with the block of its header.
TFileInfo HeaderInfo(const HeaderReader& headers, const TFDIUnit& unit);
// The DataId field alone, without decoding the name before it.
std::uint16_t ReadDataId(const FdiImage& image, const TFDIUnit& unit);
TContentState ContentState(const TFileInfo& info);

}  // namespace veskar::fdiold
