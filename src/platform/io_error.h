#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace veskar::platform {

// The file layer's input/output error: a file that cannot be opened, read,
// created or written. It ends the job that raised it; only front ends catch it.
class IoError : public std::runtime_error {
 public:
  IoError(std::string path, std::string message, int errorNumber = 0);

  const std::string& path() const { return path_; }
  const std::string& message() const { return message_; }
  // The system's error number; 0 when the error does not come from the system.
  int errorNumber() const { return errorNumber_; }

 private:
  std::string path_;
  std::string message_;
  int errorNumber_;
};

// A write that would take a job past its output limit: it ends the job, and
// what the job wrote before stays.
class OutputLimitError : public IoError {
 public:
  OutputLimitError(std::string path, std::uint64_t limit);
};

// Builds the error from errno as the system left it.
[[noreturn]] void ThrowIoError(const std::string& path);
[[noreturn]] void ThrowIoError(const std::string& path, int error_number);

}  // namespace veskar::platform
