#include "fdiold/segmentation.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "fdiold/lists.h"

namespace veskar::fdiold {
namespace {

// A complete header of at most this stored size does not open a run when more
// than one unit follows it: it is dropped from its object.
constexpr std::int32_t kSmallFileLimit = 640;
// "a\mobile\temp\eopu": files there are rewritten under new names, so a run
// may go on under another name.
constexpr std::uint16_t kRenamingFolder = 7;
// Longer names are not kept by the chain index: a hostile image can give tens
// of thousands of headers names of 0x20000 characters each.
constexpr std::size_t kLongestKeptName = 256;

bool SameFile(const TFileInfo& a, const TFileInfo& b) {
  return a.Name == b.Name && a.Folder == b.Folder;
}

std::uint16_t Index(std::size_t index) {
  return static_cast<std::uint16_t>(index);
}

std::uint64_t FileKey(std::uint32_t nameId, std::uint16_t folder) {
  return (static_cast<std::uint64_t>(nameId) << 16) | folder;
}

}  // namespace

// ---- ChainIndex ----

ChainIndex::ChainIndex(const HeaderReader& headers, TFileChain& chain)
    : headers_(headers), chain_(chain), length_(static_cast<Position>(chain.size())) {
  const Position n = length_;
  nextHeader_.assign(n + 1, n);
  blockStretchEnd_.assign(n, 0);
  blockStretchStart_.assign(n, 0);
  for (Position k = n; k-- > 0;) {
    nextHeader_[k] = IsHeader(chain[k]) ? k : nextHeader_[k + 1];
    const bool sameAsNext = k + 1 < n && chain[k + 1].Block == chain[k].Block;
    blockStretchEnd_[k] = sameAsNext ? blockStretchEnd_[k + 1] : k;
  }
  for (Position k = 0; k < n; ++k) {
    const bool sameAsPrevious = k > 0 && chain[k - 1].Block == chain[k].Block;
    blockStretchStart_[k] = sameAsPrevious ? blockStretchStart_[k - 1] : k;
  }
  decodedFrom_ = n;
  nameId_.assign(n, 0);
  storedSize_.assign(n, 0);
  nextEmpty_.assign(n + 1, n);
  nextPartialOfSameName_.assign(n, n);
  storedSizeBreak_.assign(n, n);
  nextOtherName_.assign(n, n);
}

void ChainIndex::DropInFront(std::size_t at, std::size_t count) {
  if (count == 0) return;
  chain_.erase(chain_.begin() + static_cast<std::ptrdiff_t>(at),
               chain_.begin() + static_cast<std::ptrdiff_t>(at + count));
  dropped_ += count;
}

std::optional<std::size_t> ChainIndex::HeaderFrom(std::size_t from) const {
  if (from >= chain_.size()) return std::nullopt;
  const Position header = nextHeader_[At(from)];
  if (header == length_) return std::nullopt;
  return Now(header);
}

std::size_t ChainIndex::EndOfBlockStretch(std::size_t start) const {
  return Now(blockStretchEnd_[At(start)]);
}

std::size_t ChainIndex::BackOverBlock(std::size_t from, std::size_t stop) const {
  // The stretch may reach into units dropped or before the run; the walk
  // never gets there, as it stops at `stop`.
  const Position start = blockStretchStart_[At(from)];
  return start > At(stop) ? Now(start - 1) : stop;
}

std::optional<std::uint32_t> ChainIndex::FindName(const std::string& name, std::size_t hash,
                                                  const DecodedHeader* record) const {
  const auto bucket = namesByHash_.find(hash);
  if (bucket == namesByHash_.end()) return std::nullopt;
  for (std::uint32_t id : bucket->second) {
    const KnownName& known = names_[id];
    bool same = false;
    if (!known.text.empty()) {
      same = known.text == name;
    } else {
      // Headers that share their data share their decoded record.
      const DecodedHeaderPtr carried = DecodeHeader(headers_, known.carrier);
      same = carried.get() == record || carried->Info.Name == name;
    }
    if (same) return id;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> ChainIndex::FindName(const std::string& name) const {
  return FindName(name, std::hash<std::string>{}(name), nullptr);
}

std::uint32_t ChainIndex::NameId(const DecodedHeader& record, const TFDIUnit& carrier) {
  const std::string& name = record.Info.Name;
  if (const std::optional<std::uint32_t> id = FindName(name, record.NameHash, &record)) return *id;
  const auto id = static_cast<std::uint32_t>(names_.size());
  names_.push_back({name.size() <= kLongestKeptName ? name : std::string(), carrier});
  namesByHash_[record.NameHash].push_back(id);
  // Decoding goes downwards: the first header of a name met is its last.
  lastOfName_.push_back(decodedFrom_);
  firstPartialOfName_.push_back(length_);
  return id;
}

// Decodes the position just below the decoded ones; the record when it holds
// a header.
DecodedHeaderPtr ChainIndex::DecodeBelow() {
  const Position k = --decodedFrom_;
  const TFDIUnit& unit = chain_[Now(k)];
  if (!IsHeader(unit)) {
    nextEmpty_[k] = nextEmpty_[k + 1];
    return nullptr;
  }
  DecodedHeaderPtr decoded = DecodeHeader(headers_, unit);
  const TFileInfo& record = decoded->Info;
  const std::uint32_t id = NameId(*decoded, unit);
  const TContentState state = ContentState(record);
  nameId_[k] = id;
  storedSize_[k] = record.StoredSize;
  nextEmpty_[k] = state == csEmpty ? k : nextEmpty_[k + 1];
  if (state == csPartial) firstPartialOfName_[id] = k;
  nextPartialOfSameName_[k] = firstPartialOfName_[id];
  const Position next = k + 1;
  const bool sameSizeFollows =
      next < length_ && nextHeader_[next] == next && storedSize_[next] == record.StoredSize;
  storedSizeBreak_[k] = sameSizeFollows ? storedSizeBreak_[next] : next;
  const Position nextHeader = nextHeader_[next];
  if (nextHeader == length_ || nameId_[nextHeader] != id) {
    nextOtherName_[k] = nextHeader;
  } else {
    nextOtherName_[k] = nextOtherName_[nextHeader];
  }
  lastOfFile_.try_emplace(FileKey(id, record.Folder), k);
  return decoded;
}

void ChainIndex::DecodeFrom(Position at) {
  while (decodedFrom_ > at) DecodeBelow();
}

std::size_t ChainIndex::LastOfFile(std::size_t header, const TFileInfo& file) {
  const Position at = At(header);
  std::optional<std::uint32_t> id;
  if (at >= decodedFrom_) {
    id = nameId_[at];
  } else {
    id = FindName(file.Name);
  }
  if (id) {
    // Everything known lies above the header, or the header itself is known.
    const auto known = lastOfFile_.find(FileKey(*id, file.Folder));
    if (known != lastOfFile_.end()) return Now(known->second);
  }
  while (decodedFrom_ > at) {
    const DecodedHeaderPtr record = DecodeBelow();
    if (record && SameFile(record->Info, file)) return Now(decodedFrom_);
  }
  return header;
}

std::optional<std::size_t> ChainIndex::LaterHeaderOfName(std::size_t header) {
  const Position at = At(header);
  DecodeFrom(at);
  const Position last = lastOfName_[nameId_[at]];
  if (last <= at) return std::nullopt;
  return Now(last);
}

bool ChainIndex::OtherNameAfter(std::size_t after, std::size_t header) {
  const Position from = std::min(At(after), At(header));
  DecodeFrom(from);
  const Position next = nextHeader_[At(after) + 1];
  if (next == length_) return false;
  if (nameId_[next] != nameId_[At(header)]) return true;
  return nextOtherName_[next] != length_;
}

std::size_t ChainIndex::EndOfSameSizeHeaders(std::size_t header) {
  const Position at = At(header);
  DecodeFrom(at);
  return Now(std::min({nextEmpty_[at], nextPartialOfSameName_[at], storedSizeBreak_[at]}));
}

// ---- Cutting runs ----

namespace {

// H, the first header from `first` on, after the small
// complete headers that open the rest of the chain are dropped. `info` is the
// record of the last header looked at.
std::optional<std::size_t> OpeningHeader(ChainIndex& index, std::uint16_t first, TFileInfo& info) {
  const TFileChain& chain = index.chain();
  std::size_t dropped = 0;
  std::optional<std::size_t> h = index.HeaderFrom(first);
  std::optional<TFDIUnit> lookedAt;
  while (h) {
    lookedAt = chain[*h];
    const DecodedHeaderPtr decoded = DecodeHeader(index.headers(), *lookedAt);
    const TFileInfo& record = decoded->Info;
    const bool smallCompleteOpener = chain.size() - dropped > first + 2u && *h == first + dropped &&
                                     ContentState(record) == csComplete &&
                                     record.StoredSize <= kSmallFileLimit;
    if (!smallCompleteOpener) break;
    ++dropped;
    h = index.HeaderFrom(first + dropped);
  }
  if (lookedAt) info = HeaderInfo(index.headers(), *lookedAt);
  // All at once: one by one the object's chain would be moved once per header.
  index.DropInFront(first, dropped);
  if (h) *h -= dropped;
  return h;
}

// The walk met a unit that is not a header at `p`; the header before
// it is the last header read.
bool EndAtNonHeader(ChainIndex& index, std::size_t p, std::uint16_t& last, TFileInfo& info) {
  const std::size_t length = index.chain().size();
  info = HeaderInfo(index.headers(), index.chain()[p - 1]);
  last = Index(index.OtherNameAfter(p, p - 1) ? p - 1 : length - 1);
  return true;
}

// A partial header at `b` carries the name the run goes on under.
// `m` is the header the continuation started at; it stays the lower bound of
// the block walk unless a later header of the name is found behind `b`.
bool EndAfterPartialHeader(ChainIndex& index, std::size_t b, std::size_t m, std::uint16_t& last) {
  const std::size_t length = index.chain().size();
  // M: the last header of that name behind b, if any; N2: the first header of
  // another name above it.
  const std::optional<std::size_t> later = index.LaterHeaderOfName(b);
  if (later) m = *later;
  const std::optional<std::size_t> n2 = index.HeaderFrom((later ? *later : b) + 1);
  if (!n2) {
    last = Index(length - 1);
    return true;
  }
  // The units written into N2's block before it belong to N2's file.
  last = Index(index.BackOverBlock(*n2, m));
  return true;
}

// In the renaming folder, the header N that follows the file's last
// header M directly, with the same stored size, continues the same run.
bool ContinueUnderNewName(ChainIndex& index, std::size_t n, const TFileInfo& nRec,
                          std::uint16_t& last, TFileInfo& info) {
  const TFileChain& chain = index.chain();
  const std::size_t length = chain.size();
  // From here on N stands for the file's last header (M): a partial header of
  // the new name further on can cut the run back to it.
  info = nRec;
  // The walk over the headers from N on goes as far as they are neither
  // empty, nor partial under N's name, nor of another stored size.
  const std::size_t b = index.EndOfSameSizeHeaders(n);
  // Only headers up to the chain's end: the last one read names the run.
  if (b == length) {
    last = Index(length - 1);
    info = HeaderInfo(index.headers(), chain[length - 1]);
    return true;
  }
  // The walk met a unit that is not a header.
  if (!IsHeader(chain[b])) return EndAtNonHeader(index, b, last, info);
  // Otherwise the header at B ended the walk; its record says why.
  const TFileInfo x = HeaderInfo(index.headers(), chain[b]);
  // An empty header: the run ends before it.
  if (ContentState(x) == csEmpty) {
    last = Index(b - 1);
    return true;
  }
  // A partial header of N's name: the run goes on up to that name's last header.
  if (x.Name == nRec.Name && ContentState(x) == csPartial) {
    return EndAfterPartialHeader(index, b, n, last);
  }
  // What is left, another stored size: the run ends before it.
  last = Index(b - 1);
  return true;
}

}  // namespace

bool NextFileRun(ChainIndex& index, std::uint16_t first, std::uint16_t& last, TFileInfo& info) {
  const HeaderReader& headers = index.headers();
  const TFileChain& chain = index.chain();
  // The opening header, after the small complete headers before it are dropped.
  const std::optional<std::size_t> h = OpeningHeader(index, first, info);

  // No header: no run.
  if (!h) return false;
  const std::size_t length = chain.size();

  // The header is the chain's last unit: the run is that header alone.
  if (*h == length - 1) {
    last = Index(*h);
    return true;
  }

  // m: the last header of this file (name and folder), at h or later;
  // n: the first header of another file above m.
  const std::size_t m = index.LastOfFile(*h, info);
  const TFileInfo mRec = m == *h ? info : HeaderInfo(headers, chain[m]);
  const std::optional<std::size_t> n = index.HeaderFrom(m + 1);

  // No other file follows: the run takes the rest of the chain.
  if (!n) {
    last = Index(length - 1);
    return true;
  }
  const TFileInfo nRec = HeaderInfo(headers, chain[*n]);

  // Renaming folder: the next header may continue this run.
  if (info.Folder == kRenamingFolder && *n == m + 1 && nRec.StoredSize == mRec.StoredSize) {
    return ContinueUnderNewName(index, *n, nRec, last, info);
  }

  // The file ends at m, or with the units written behind m into its block,
  // or just before the next file when that one is empty.
  info = mRec;
  if (*n == m + 1) {
    last = Index(m);
  } else if (ContentState(nRec) != csEmpty) {
    last = Index(index.EndOfBlockStretch(m));
  } else {
    last = Index(*n - 1);
  }
  return true;
}

bool NextFileRun(const HeaderReader& headers, TFileChain& chain, std::uint16_t first,
                 std::uint16_t& last, TFileInfo& info) {
  ChainIndex index(headers, chain);
  return NextFileRun(index, first, last, info);
}

}  // namespace veskar::fdiold
