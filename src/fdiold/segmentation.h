#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "fdiold/file_info.h"
#include "fdiold/run_preparation.h"

namespace veskar::fdiold {

// What cutting an object's chain into runs asks about it, answered without
// scanning the chain again for every run: an object of tens of thousands of
// headers would otherwise cost a number of record decodings that grows with
// the square of its length.
//
// Header records are decoded from the chain's end downwards, each at most
// once, and only as far down as a question needs (the cut of a run looks at
// nothing before its first header). Positions are those of the chain as it
// is now; the only change the index follows is the removal of units in front
// of every position still to be asked about, which NextFileRun makes through
// DropInFront.
class ChainIndex {
 public:
  ChainIndex(const HeaderReader& headers, TFileChain& chain);
  ChainIndex(const ChainIndex&) = delete;
  ChainIndex& operator=(const ChainIndex&) = delete;

  const HeaderReader& headers() const { return headers_; }
  TFileChain& chain() { return chain_; }

  // Removes `count` units from `at` on.
  void DropInFront(std::size_t at, std::size_t count);

  // The first header at or after `from`.
  std::optional<std::size_t> HeaderFrom(std::size_t from) const;
  // The last unit of the stretch of units from `start` on that lie in its
  // block.
  std::size_t EndOfBlockStretch(std::size_t start) const;
  // Walking back from `from` over the units in its block, stopping at `stop`
  // at the latest: where the walk ends.
  std::size_t BackOverBlock(std::size_t from, std::size_t stop) const;

  // The last header of `file` (the record of the header at `header`), at
  // `header` or later.
  std::size_t LastOfFile(std::size_t header, const TFileInfo& file);
  // The last header with the name of the header at `header`, when it lies
  // after `header`.
  std::optional<std::size_t> LaterHeaderOfName(std::size_t header);
  // Whether a header after `after` has another name than the header at
  // `header`.
  bool OtherNameAfter(std::size_t after, std::size_t header);
  // From the header at `header` on, the first position that is not a header,
  // or holds an empty header, a partial header of the same name, or a header
  // of another stored size; the chain's length when there is none.
  std::size_t EndOfSameSizeHeaders(std::size_t header);

 private:
  using Position = std::uint32_t;

  // A name met in the chain. A hostile image can give tens of thousands of
  // headers names of 0x20000 characters, so long names are not kept: they
  // are compared by decoding a header that carries them again.
  struct KnownName {
    std::string text;  // empty when the name is too long to keep
    TFDIUnit carrier;
  };

  Position At(std::size_t position) const { return static_cast<Position>(position + dropped_); }
  std::size_t Now(Position at) const { return at - dropped_; }

  // The id of a name met before; `record`, when given, is the decoded record
  // the name comes from.
  std::optional<std::uint32_t> FindName(const std::string& name, std::size_t hash,
                                        const DecodedHeader* record) const;
  std::optional<std::uint32_t> FindName(const std::string& name) const;
  std::uint32_t NameId(const DecodedHeader& record, const TFDIUnit& carrier);
  // Null when the position holds no header.
  DecodedHeaderPtr DecodeBelow();
  void DecodeFrom(Position at);

  HeaderReader headers_;
  TFileChain& chain_;
  // Units removed from the chain's front part since the index was built.
  std::size_t dropped_ = 0;
  // The chain's length when the index was built. The positions held below
  // count in that chain; At and Now convert.
  Position length_ = 0;

  // Known from the units' descriptors alone, for every position.
  std::vector<Position> nextHeader_;  // the first header at or after
  std::vector<Position> blockStretchEnd_;
  std::vector<Position> blockStretchStart_;

  // Known for the positions from decodedFrom_ on.
  Position decodedFrom_ = 0;
  std::vector<std::uint32_t> nameId_;
  std::vector<std::int32_t> storedSize_;
  std::vector<Position> nextEmpty_;              // the first empty header at or after
  std::vector<Position> nextPartialOfSameName_;  // at or after
  std::vector<Position> storedSizeBreak_;        // after: not a header, or another size
  std::vector<Position> nextOtherName_;          // the first header after of another name

  std::unordered_map<std::size_t, std::vector<std::uint32_t>> namesByHash_;
  std::vector<KnownName> names_;
  std::vector<Position> lastOfName_;                        // by name id
  std::vector<Position> firstPartialOfName_;                // by name id, from decodedFrom_ on
  std::unordered_map<std::uint64_t, Position> lastOfFile_;  // by name id and folder
};

// The run of the chain that starts at `first`: false when no header lies
// there or after. May drop units at `first` from the chain. Calls on one
// index never come with a `first` below that of an earlier call.
bool NextFileRun(ChainIndex& index, std::uint16_t first, std::uint16_t& last, TFileInfo& info);
// The same for a single call.
bool NextFileRun(const HeaderReader& headers, TFileChain& chain, std::uint16_t first,
                 std::uint16_t& last, TFileInfo& info);

}  // namespace veskar::fdiold
