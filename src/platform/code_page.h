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

// True when `page` has no character for the code unit, so that narrowing
// gives "?" in its place: Windows-1252 lacks every character outside its
// 251 (each surrogate half among them). UTF-8 lacks none; the "?" it gives
// for a surrogate that is not part of a pair stands for no character.
bool CodePageLacks(std::uint16_t unit, CodePage page);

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
