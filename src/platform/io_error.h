#pragma once

#include <stdexcept>
#include <string>

namespace veskar::platform {

// The file layer's input/output error: a file that cannot be opened, read,
// created or written. It ends the job that raised it; only front ends catch it.
class IoError : public std::runtime_error {
 public:
  IoError(std::string path, std::string message);

  const std::string& path() const { return path_; }
  const std::string& message() const { return message_; }

 private:
  std::string path_;
  std::string message_;
};

// Builds the error from errno as the system left it.
[[noreturn]] void ThrowIoError(const std::string& path);
[[noreturn]] void ThrowIoError(const std::string& path, int error_number);

}  // namespace veskar::platform
