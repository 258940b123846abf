#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veskar::cli {

// Every line the command line prints on stdout or stderr goes through
// TerminalText, so that no byte of a name read from an image, or of a path,
// can move the cursor, change colours or the window title, or start a new
// line. Valid UTF-8 stays as it is, but:
//   newline, carriage return, tab       \n \r \t
//   other C0 controls (ESC) and DEL     \x1b \x7f ...
//   C1 controls U+0080 to U+009F        \u0080 ... \u009f
//   a byte that is not valid UTF-8      \xff ...
// A backslash is shown as itself.
std::string TerminalText(std::string_view text);

// `text` (UTF-8) as a JSON string literal that is valid UTF-8 and holds no
// control character: controls (C0, DEL, C1) as JSON escapes, each byte that
// is not valid UTF-8 as U+FFFD.
std::string JsonString(std::string_view text);

// How many terminal columns `shown` (TerminalText output) takes.
std::size_t ColumnsOf(std::string_view shown);

// `shown` cut to at most `columns` terminal columns, ending in "..." when cut.
std::string FitToColumns(std::string_view shown, std::size_t columns);

}  // namespace veskar::cli
