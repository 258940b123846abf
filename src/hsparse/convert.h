#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <tuple>

#include "app/base/program_state.h"
#include "app/base/run_reporter.h"
#include "platform/file_system.h"

// The converter of ".hs" hex-record dumps into files and SEEM pieces.
namespace veskar::hsparse {

// Converts a ".hs" dump into the files and SEEM pieces it carries, below the
// dump's folder (or below the -o folder).
void ConvertHsDump(app::ProgramState& program, app::RunReporter& reporter,
                   const std::string& dumpPath);

// The state of one dump's conversion.
class HsConverter {
 public:
  // Everything is written below `hsDir` (no trailing "/").
  HsConverter(app::ProgramState& program, app::RunReporter& reporter, std::string hsDir);

  // Reads every record of the dump from its start and writes what it holds.
  void ReadHsRecords(platform::ByteFile& dump);

  const std::string& HsDir() const { return hsDir_; }

  static constexpr std::size_t kHeadChars = 28;
  static constexpr std::size_t kTrailerChars = 5;
  static constexpr std::uint32_t kFileRecordType = 74;
  // A longer body would not fit the text buffer.
  static constexpr std::uint16_t kMaxLength = 1021;
  // Sub-type and reserved field of a type-74 body, or tags, offset and
  // reserved field of a SEEM body.
  static constexpr std::uint16_t kPayloadStart = 16;

 private:
  void HandleFileRecord(std::uint16_t length);
  void OpenNamedFile(std::uint16_t length);
  void HandleSeemRecord(std::uint16_t length);
  std::span<const std::uint8_t> DecodePayload(std::uint16_t length);
  void CloseOutput();

  app::ProgramState& program_;
  app::RunReporter& reporter_;
  std::string hsDir_;
  std::array<char, 2048> text_{};
  std::array<std::uint8_t, 2048> bytes_{};
  // The hex readers rely on these: every record taken fits both buffers.
  static_assert(kHeadChars <= std::tuple_size_v<decltype(text_)>);
  static_assert(2u * kMaxLength + kTrailerChars <= std::tuple_size_v<decltype(text_)>);
  static_assert(kMaxLength - kPayloadStart / 2 <= std::tuple_size_v<decltype(bytes_)>);
  // The file that data records go to; null while none is open.
  std::unique_ptr<platform::ByteFile> output_;
};

}  // namespace veskar::hsparse
