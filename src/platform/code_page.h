#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace veskar::platform {

// The host's 8-bit code page. Names from images are held in it; paths are
// converted to the native encoding (UTF-8) where they reach the file system.
enum class CodePage { Utf8, Windows1252 };

// One UTF-16 code unit narrowed on its own: a surrogate half becomes "?".
std::string NarrowCodeUnit(std::uint16_t unit, CodePage page);
// The same appended to `out`.
void AppendNarrowCodeUnit(std::string& out, std::uint16_t unit, CodePage page);

// A whole UTF-16 string narrowed: in UTF-8 a valid surrogate pair becomes its
// 4-byte form; a lone surrogate, and in Windows-1252 every surrogate half, "?".
std::string NarrowUtf16(std::span<const std::uint16_t> units, CodePage page);

// True when narrowing the code unit on its own gives "?" in its place: a
// surrogate half in either page (a character outside the Basic Multilingual
// Plane becomes "??"), and in Windows-1252 every character outside its 251.
bool CodePageLacks(std::uint16_t unit, CodePage page);
// True when `narrowed`, the narrowed form of `units`, holds a "?" that stands
// for another character (NarrowUtf16 keeps a surrogate pair whole in UTF-8).
bool NarrowingLoses(std::span<const std::uint16_t> units, std::string_view narrowed);

// Tells one name as read (its UTF-16 code units) from another, so that a
// job counts each name that lost characters once: a hash of the units. Two
// names share a key only by a collision of 64-bit hashes.
std::size_t NameKey(std::span<const std::uint16_t> units);

// Appends the UTF-8 form of the code point `cp` (at most U+10FFFF).
void AppendUtf8(std::string& out, std::uint32_t cp);

// Text held in the code page, as UTF-8 (identity for UTF-8).
std::string CodePageToUtf8(std::string_view text, CodePage page);

// UTF-8 text (command-line paths) in the code page; what the page lacks is "?".
std::string Utf8ToCodePage(std::string_view text, CodePage page);

}  // namespace veskar::platform
