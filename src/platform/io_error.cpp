#include "platform/io_error.h"

#include <cerrno>
#include <cstring>

namespace veskar::platform {

IoError::IoError(std::string path, std::string message)
    : std::runtime_error(path + ": " + message),
      path_(std::move(path)),
      message_(std::move(message)) {}

void ThrowIoError(const std::string& path) {
  ThrowIoError(path, errno);
}

void ThrowIoError(const std::string& path, int error_number) {
  throw IoError(path, std::strerror(error_number));
}

}  // namespace veskar::platform
