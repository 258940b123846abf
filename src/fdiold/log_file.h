#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "fdiold/context.h"
#include "platform/file_system.h"

namespace veskar::fdiold {

// A job's log on disk. Every line reaches the file before WriteLine returns,
// so a log is complete up to the point where a job was cut short.
class LogFile final : public LogSink {
 public:
  // Creates the file, or empties it when it exists.
  LogFile(platform::FileSystem& fs, const std::string& path);

  void WriteLine(std::string_view text) override;
  // Raises IoError when the file cannot be closed.
  void Close();

 private:
  std::unique_ptr<platform::ByteFile> file_;
};

}  // namespace veskar::fdiold
