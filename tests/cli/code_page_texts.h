#pragma once

#include "platform/code_page.h"
#include "platform/file_system.h"

namespace veskar::cli {

// A file system that only converts texts from a code page, for reporters
// under test; one per code page, kept as long as the test program runs.
inline const platform::FileSystem& Texts(platform::CodePage page) {
  static const platform::FileSystem utf8(platform::CodePage::Utf8);
  static const platform::FileSystem windows1252(platform::CodePage::Windows1252);
  return page == platform::CodePage::Windows1252 ? windows1252 : utf8;
}

}  // namespace veskar::cli
