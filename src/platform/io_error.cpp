/*
 * Builds the file layer's errors: IoError keeps path, bare message and error number apart while
 * its what() text joins them as "path: message", and ThrowIoError turns an error number into one
 * with the system's text.
 */
#include "platform/io_error.h"

#include <cerrno>
#include <cstring>

namespace veskar::platform {

IoError::IoError(std::string path, std::string message, int errorNumber)
    : std::runtime_error(path + ": " + message),
      path_(std::move(path)),
      message_(std::move(message)),
      errorNumber_(errorNumber) {}

OutputLimitError::OutputLimitError(std::string path, std::uint64_t limit)
    : IoError(std::move(path), "output limit of " + std::to_string(limit) +
                                   " bytes reached; what was written is kept (raise the limit "
                                   "with veskar --max-output)") {}

void ThrowIoError(const std::string& path) {
  // errno is read here, so no system call may run between the failure and this call.
  ThrowIoError(path, errno);
}

void ThrowIoError(const std::string& path, int error_number) {
  throw IoError(path, std::strerror(error_number), error_number);
}

}  // namespace veskar::platform
