#include "hsparse/convert.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "app/base/progress.h"
#include "hsparse/hex.h"
#include "platform/file_reading.h"
#include "platform/paths.h"

namespace veskar::hsparse {
namespace {

// Tags become part of a file name as they stand, so any that could reach
// another folder are refused.
bool IsSafeTag(std::string_view tag) {
  return tag.find_first_of("\\/:") == std::string_view::npos &&
         tag.find("..") == std::string_view::npos;
}

// Moves past everything up to the next "A", which is left unread so that it
// starts the next record; an "A" that ends the dump is consumed with it.
void SkipToNextRecord(platform::ByteFile& dump, std::int64_t& position, std::int64_t size) {
  std::array<std::uint8_t, 256> chunk{};
  while (position < size) {
    const std::int64_t chunkStart = position;
    const std::size_t got = platform::ReadWithin(dump, chunk, position, size);
    if (got == 0) return;
    position += static_cast<std::int64_t>(got);
    const auto end = chunk.begin() + static_cast<std::ptrdiff_t>(got);
    const auto a = std::find(chunk.begin(), end, static_cast<std::uint8_t>('A'));
    if (a == end) continue;
    const std::int64_t at = chunkStart + (a - chunk.begin());
    if (at + 1 < size) {
      dump.Seek(at);
      position = at;
    }
    return;
  }
}

}  // namespace

void ConvertHsDump(app::ProgramState& program, app::RunReporter& reporter,
                   const std::string& dumpPath) {
  HsConverter converter(program, reporter, program.StartJobOutput(dumpPath));
  auto dump = program.fs().OpenRead(dumpPath);
  converter.ReadHsRecords(*dump);
  dump->Close();
}

HsConverter::HsConverter(app::ProgramState& program, app::RunReporter& reporter, std::string hsDir)
    : program_(program), reporter_(reporter), hsDir_(std::move(hsDir)) {}

void HsConverter::ReadHsRecords(platform::ByteFile& dump) {
  const std::int64_t size = dump.Size();
  std::int64_t position = 0;
  dump.Seek(0);
  output_.reset();
  reporter_.ShowStatus("Parsing hs");
  reporter_.SetProgressVisible(true);
  reporter_.ShowProgress(0);

  while (position < size) {
    std::size_t got = platform::ReadWithin(
        dump, std::span(reinterpret_cast<std::uint8_t*>(text_.data()), kHeadChars), position, size);
    position += static_cast<std::int64_t>(got);
    // A record that the dump cuts short is left alone.
    bool complete = got == kHeadChars;
    bool wanted = false;
    std::uint32_t type = 0;
    std::uint16_t length = 0;
    if (complete) {
      std::uint16_t at = 12;
      type = HexDword(text_, at);
      at = 20;
      length = HexWord(text_, at);
      const std::size_t bodyChars = 2u * length + kTrailerChars;
      wanted = length >= 8 && length <= kMaxLength;
      if (wanted) {
        got = platform::ReadWithin(
            dump, std::span(reinterpret_cast<std::uint8_t*>(text_.data()), bodyChars), position,
            size);
        position += static_cast<std::int64_t>(got);
        complete = got == bodyChars;
      } else {
        // A length that no body can have: step over the body unread.
        const std::int64_t bodyEnd = position + static_cast<std::int64_t>(bodyChars);
        complete = bodyEnd <= size;
        position = std::min(bodyEnd, size);
        dump.Seek(position);
      }
    }
    if (complete) SkipToNextRecord(dump, position, size);
    if (complete && wanted) {
      if (type == kFileRecordType) {
        HandleFileRecord(length);
      } else {
        HandleSeemRecord(length);
      }
    }
    reporter_.ShowProgress(
        app::RoundPercent(static_cast<double>(position) / static_cast<double>(size) * 100.0));
    if (!complete) break;
  }

  CloseOutput();
  reporter_.ShowStatus("Done");
  reporter_.SetProgressVisible(false);
}

void HsConverter::HandleFileRecord(std::uint16_t length) {
  std::uint16_t at = 0;
  switch (HexDword(text_, at)) {
    case 0:
      OpenNamedFile(length);
      break;
    case 2:
      if (output_) output_->Write(DecodePayload(length));
      break;
    case 4:
      CloseOutput();
      break;
    default:
      break;
  }
}

void HsConverter::OpenNamedFile(std::uint16_t length) {
  CloseOutput();

  // "/" and "\" both separate folders; empty, "." and ".." parts are left
  // out so that the name stays below the output folder.
  std::vector<std::string> parts;
  std::string part;
  const auto endPart = [&] {
    if (!part.empty() && part != "." && part != "..") parts.push_back(platform::SafeName(part));
    part.clear();
  };
  const std::uint16_t end = static_cast<std::uint16_t>(2u * length);
  for (std::uint16_t at = kPayloadStart; at < end;) {
    const std::uint8_t byte = HexByte(text_, at);
    if (byte == 0) break;
    if (byte == '/' || byte == '\\') {
      endPart();
    } else {
      part += static_cast<char>(byte);
    }
  }
  endPart();

  std::string folder = hsDir_;
  if (parts.size() <= 1) {
    folder += "/a";
  } else {
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) folder += "/" + parts[i];
  }
  program_.fs().CreateFolderTree(folder);
  // A name with nothing left names the folder "a" itself, which cannot be
  // created as a file: that ends the conversion like any other file error.
  const std::string file = parts.empty() ? std::string() : parts.back();
  output_ = program_.fs().CreateReplace(folder + "/" + file);
}

void HsConverter::HandleSeemRecord(std::uint16_t length) {
  const std::string_view first(text_.data(), 4);
  const std::string_view second(text_.data() + 4, 4);
  if (!IsSafeTag(first) || !IsSafeTag(second)) return;
  std::uint16_t at = 8;
  const std::uint16_t offset = HexWord(text_, at);

  platform::FileSystem& fs = program_.fs();
  const std::string folder = hsDir_ + "/SEEMS";
  fs.CreateFolder(folder);
  std::string path = folder + "/" + std::string(first) + "_" + std::string(second) + ".seem";
  // The system takes a path up to its first NUL, so a tag holding one cuts
  // the name short there; the cut is made here so that errors show it too.
  path.resize(std::min(path.size(), path.find('\0')));

  // Pieces of one record come in dump order and are joined at the file's
  // end; the offset only pads a file that is still too short for it.
  std::unique_ptr<platform::ByteFile> file;
  if (fs.FileExists(path)) {
    file = fs.OpenAppend(path);
    if (offset != 0) {
      static constexpr std::array<std::uint8_t, 256> kZeros{};
      for (std::int64_t have = file->Size(); have < offset;) {
        const auto n = static_cast<std::size_t>(
            std::min<std::int64_t>(offset - have, static_cast<std::int64_t>(kZeros.size())));
        file->Write(std::span(kZeros.data(), n));
        have += static_cast<std::int64_t>(n);
      }
    }
  } else {
    file = fs.CreateReplace(path);
  }
  file->Write(DecodePayload(length));
  file->Close();
}

std::span<const std::uint8_t> HsConverter::DecodePayload(std::uint16_t length) {
  HexToBytes(text_, bytes_, kPayloadStart, static_cast<std::uint16_t>(2u * length - kPayloadStart));
  return std::span(bytes_.data(), static_cast<std::size_t>(length) - 8);
}

void HsConverter::CloseOutput() {
  if (!output_) return;
  // Dropped before closing, so that a failing close leaves no file open.
  const std::unique_ptr<platform::ByteFile> file = std::move(output_);
  file->Close();
}

}  // namespace veskar::hsparse
