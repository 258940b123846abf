#include "folders/folder_tables.h"

#include <string>

namespace veskar::folders {
namespace {

// Folder numbers 1 to 60 of both partitions: the partition's letter followed
// by these. Entry 37 ends with a separator, unlike the others; paths built on
// it hold two separators there, which the file system reads as one.
constexpr std::array<std::string_view, 60> kBelowLetter = {
    "",
    "\\mobile",
    "\\mobile\\audio",
    "\\mobile\\video",
    "\\mobile\\picture",
    "\\mobile\\temp",
    "\\mobile\\temp\\eopu",
    "\\mobile\\mib",
    "\\mobile\\mib\\cache",
    "\\mobile\\mib\\cookies",
    "\\mobile\\mib\\pcf",
    "\\mobile\\mib\\offline",
    "\\mobile\\mib\\gen",
    "\\mobile\\system",
    "\\mobile\\mms",
    "\\mobile\\mixedmedia",
    "\\mobile\\licenses",
    "\\mobile\\partial",
    "\\mobile\\settings",
    "\\mobile\\email",
    "\\mobile\\certs",
    "\\mobile\\certs\\root",
    "\\mobile\\certs\\root\\x509",
    "\\mobile\\certs\\root\\x509\\ssl",
    "\\mobile\\certs\\root\\x509\\kjava",
    "\\mobile\\ringtone",
    "\\mobile\\mms\\mmstemplate",
    "\\mobile\\kjava",
    "\\mobile\\audio\\vavr",
    "\\mobile\\skins",
    "\\mobile\\btprint",
    "\\mobile\\btprint\\images",
    "\\mobile\\btprint\\template",
    "\\mobile\\wvim",
    "\\mobile\\mib\\oppcf",
    "\\mobile\\wvim\\convs",
    "\\mobile\\licenses\\picture\\",
    "\\mobile\\licenses\\audio",
    "\\mobile\\licenses\\video",
    "\\mobile\\licenses\\themes",
    "\\mobile\\licenses\\games",
    "\\mobile\\vst",
    "\\mobile\\themes",
    "\\mobile\\kjava\\installed",
    "\\mobile\\animation",
    "\\mobile\\avatar",
    "\\mobile\\call",
    "\\mobile\\pmf",
    "\\mobile\\notes",
    "\\mobile\\worldclock",
    "\\mobile\\ptt",
    "\\mobile\\music",
    "\\mobile\\sounds",
    "\\mobile\\graphics",
    "\\mobile\\voicenotes",
    "\\mobile\\msgdb",
    "\\mobile\\system\\borders",
    "\\mobile\\opera",
    "\\mobile\\system\\stamps",
    "\\mobile\\12m",
};

// One partition's table: "Phone" as folder 0, then the folders below its
// letter. The table's views point into the paths it owns.
class PartitionTable {
 public:
  explicit PartitionTable(std::string_view letter) {
    paths_[0] = "Phone";
    for (std::size_t k = 0; k < kBelowLetter.size(); ++k) {
      paths_[k + 1] = std::string(letter).append(kBelowLetter[k]);
    }
    for (std::size_t k = 0; k < paths_.size(); ++k) table_[k] = paths_[k];
  }
  PartitionTable(const PartitionTable&) = delete;
  PartitionTable& operator=(const PartitionTable&) = delete;

  const FolderTable& table() const { return table_; }

 private:
  std::array<std::string, 61> paths_;
  FolderTable table_;
};

}  // namespace

const FolderTable& ADirs() {
  static const PartitionTable kTable("a");
  return kTable.table();
}

const FolderTable& CDirs() {
  static const PartitionTable kTable("c");
  return kTable.table();
}

}  // namespace veskar::folders
