#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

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

// Big-endian readers; bytes past the end of `bytes` read as 0.
std::uint16_t GetBE16(std::span<const std::uint8_t> bytes, std::size_t position);
std::int32_t GetBE32(std::span<const std::uint8_t> bytes, std::size_t position);

// Code units up to the first 0x0000 (or the end of `bytes`; an odd last byte
// is ignored), each narrowed on its own.
std::string NameFromUtf16BE(std::span<const std::uint8_t> bytes, platform::CodePage page);

class FdiContext;
void ReadFileInfo(const FdiContext& ctx, const TFDIUnit& unit, TFileInfo& info);
TContentState ContentState(const TFileInfo& info);

}  // namespace veskar::fdiold
