#include "segmentation_reference.h"

#include <optional>

namespace veskar::fdiold::reference {
namespace {

// A complete header of at most this stored size does not open a run when more
// than one unit follows it: it is dropped from its object.
constexpr std::int32_t kSmallFileLimit = 640;
// "a\mobile\temp\eopu": files there are rewritten under new names, so a run
// may go on under another name.
constexpr std::uint16_t kRenamingFolder = 7;

TFileInfo RecordOf(const HeaderReader& headers, const TFDIUnit& header) {
  TFileInfo info;
  ReadFileInfo(headers, header, info);
  return info;
}

bool SameFile(const TFileInfo& a, const TFileInfo& b) {
  return a.Name == b.Name && a.Folder == b.Folder;
}

std::uint16_t Index(std::size_t index) {
  return static_cast<std::uint16_t>(index);
}

// The first header at or after `from`.
std::optional<std::size_t> FindHeaderFrom(const TFileChain& chain, std::size_t from) {
  for (std::size_t i = from; i < chain.size(); ++i) {
    if (IsHeader(chain[i])) return i;
  }
  return std::nullopt;
}

// The last unit of the stretch of units after `start` that lie in `block`, or
// `start` itself when the next unit lies elsewhere.
std::size_t EndOfBlockStretch(const TFileChain& chain, std::size_t start, std::uint16_t block) {
  std::size_t last = start;
  while (last + 1 < chain.size() && chain[last + 1].Block == block) ++last;
  return last;
}

// Step 10: the walk met a unit that is not a header at `p`; the header before
// it is the last header read.
bool EndAtNonHeader(const HeaderReader& headers, const TFileChain& chain, std::size_t p,
                    std::uint16_t& last, TFileInfo& info) {
  const std::size_t length = chain.size();
  info = RecordOf(headers, chain[p - 1]);
  bool anotherNameFollows = false;
  for (std::size_t i = length - 1; i > p; --i) {
    if (IsHeader(chain[i]) && RecordOf(headers, chain[i]).Name != info.Name) {
      anotherNameFollows = true;
      break;
    }
  }
  last = Index(anotherNameFollows ? p - 1 : length - 1);
  return true;
}

// Step 11: a partial header at `b` carries the name the run goes on under.
// `m` is the header the continuation started at; it stays the lower bound of
// the block walk unless a later header of the name is found behind `b`.
bool EndAfterPartialHeader(const HeaderReader& headers, const TFileChain& chain, std::size_t b,
                           std::size_t m, std::uint16_t& last, const TFileInfo& info) {
  const std::size_t length = chain.size();
  // M: the last header of that name behind b, if any; N2: the first header of
  // another name above it.
  std::optional<std::size_t> n2;
  TFileInfo n2Rec;
  for (std::size_t i = length - 1; i > b; --i) {
    if (!IsHeader(chain[i])) continue;
    TFileInfo record = RecordOf(headers, chain[i]);
    if (record.Name == info.Name) {
      m = i;
      break;
    }
    n2 = i;
    n2Rec = std::move(record);
  }
  if (!n2) {
    last = Index(length - 1);
    return true;
  }
  // The units written into N2's block before it belong to N2's file.
  std::size_t j = *n2;
  while (j > m && chain[j].Block == n2Rec.HeaderBlock) --j;
  last = Index(j);
  return true;
}

// Step 9: in the renaming folder, the header N that follows the file's last
// header M directly, with the same stored size, continues the same run.
bool ContinueUnderNewName(const HeaderReader& headers, const TFileChain& chain, std::size_t n,
                          const TFileInfo& nRec, std::uint16_t& last, TFileInfo& info) {
  const std::size_t length = chain.size();
  // From here on N stands for the file's last header (M): a partial header of
  // the new name further on can cut the run back to it.
  info = nRec;
  const TFileInfo reference = nRec;
  TFileInfo lastRead;
  for (std::size_t b = n;; ++b) {
    // 9.1 Only headers up to the chain's end.
    if (b == length) {
      last = Index(length - 1);
      info = lastRead;
      return true;
    }
    // 9.2
    if (!IsHeader(chain[b])) return EndAtNonHeader(headers, chain, b, last, info);
    // 9.3
    const TFileInfo x = RecordOf(headers, chain[b]);
    lastRead = x;
    // 9.4
    if (ContentState(x) == csEmpty) {
      last = Index(b - 1);
      return true;
    }
    // 9.5
    if (x.Name == reference.Name && ContentState(x) == csPartial) {
      return EndAfterPartialHeader(headers, chain, b, n, last, info);
    }
    // 9.6
    if (x.StoredSize != info.StoredSize) {
      last = Index(b - 1);
      return true;
    }
  }
}

}  // namespace

bool NextFileRun(const HeaderReader& headers, TFileChain& chain, std::uint16_t first,
                 std::uint16_t& last, TFileInfo& info) {
  // 1. H: the first header from `first` on.
  std::optional<std::size_t> h = FindHeaderFrom(chain, first);
  while (h) {
    info = RecordOf(headers, chain[*h]);
    // 2. A small complete header that opens more than two units is dropped
    //    from the object itself, and the search starts again.
    const bool smallCompleteOpener = chain.size() > first + 2u && *h == first &&
                                     ContentState(info) == csComplete &&
                                     info.StoredSize <= kSmallFileLimit;
    if (!smallCompleteOpener) break;
    DeleteUnit(chain, first);
    h = FindHeaderFrom(chain, first);
  }

  // 3. No header: no run.
  if (!h) return false;
  const std::size_t length = chain.size();

  // 4. The header is the chain's last unit.
  if (*h == length - 1) {
    last = Index(*h);
    return true;
  }

  // 5. Backward scan. M: the last header of this file (name and folder),
  //    at the latest H; N: the first header of another file above M.
  std::size_t m = *h;
  TFileInfo mRec = info;
  std::optional<std::size_t> n;
  TFileInfo nRec;
  for (std::size_t i = length - 1;; --i) {
    if (IsHeader(chain[i])) {
      TFileInfo record = RecordOf(headers, chain[i]);
      if (SameFile(record, info)) {
        m = i;
        mRec = std::move(record);
        break;
      }
      n = i;
      nRec = std::move(record);
    }
    if (i == *h) break;
  }

  // 6. No other file follows: the run takes the rest of the chain.
  if (!n) {
    last = Index(length - 1);
    return true;
  }

  // 7. Renaming folder: the next header may continue this run.
  if (info.Folder == kRenamingFolder && *n == m + 1 && nRec.StoredSize == mRec.StoredSize) {
    return ContinueUnderNewName(headers, chain, *n, nRec, last, info);
  }

  // 8. The file ends at M, or with the units written behind M into its block,
  //    or just before the next file when that one is empty.
  info = mRec;
  if (*n == m + 1) {
    last = Index(m);
  } else if (ContentState(nRec) != csEmpty) {
    last = Index(EndOfBlockStretch(chain, m, mRec.HeaderBlock));
  } else {
    last = Index(*n - 1);
  }
  return true;
}

void DropRepeatedHeaders(const HeaderReader& headers, TFileChain& run) {
  bool afterKeptHeader = false;
  std::size_t i = 0;
  while (i < run.size()) {
    // 1.
    if (!IsHeader(run[i])) {
      afterKeptHeader = false;
      ++i;
      continue;
    }
    // 2. Only complete headers count.
    if (ContentState(RecordOf(headers, run[i])) != csComplete) {
      DeleteUnit(run, Index(i));
      afterKeptHeader = false;
      continue;
    }
    // 3.
    if (!afterKeptHeader) {
      afterKeptHeader = true;
      ++i;
      continue;
    }
    // 4. Of two adjacent complete headers in one block the later one survives,
    //    in the earlier one's place.
    if (run[i - 1].Block == run[i].Block) {
      run[i - 1] = run[i];
      DeleteUnit(run, Index(i));
      continue;
    }
    ++i;
  }
}

}  // namespace veskar::fdiold::reference
