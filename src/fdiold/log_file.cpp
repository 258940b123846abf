#include "fdiold/log_file.h"

namespace veskar::fdiold {

LogFile::LogFile(platform::FileSystem& fs, const std::string& path)
    : file_(fs.CreateReplace(path)) {}

void LogFile::WriteLine(std::string_view text) {
  // One write per line: the bytes go straight to the file, nothing is held back.
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text);
  line.append("\r\n");
  file_->Write(std::string_view(line));
}

void LogFile::Close() {
  file_->Close();
}

}  // namespace veskar::fdiold
