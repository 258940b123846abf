/*
 * Converts text between UTF-16 code units, UTF-8 and Windows-1252, and tells when narrowing put
 * "?" in place of characters. Windows-1252 maps bytes 0x00–0x7F and 0xA0–0xFF to the same code
 * points and looks up 0x80–0x9F in a table. Both directions build UTF-8 through AppendUtf8.
 */
#include "platform/code_page.h"

#include <algorithm>
#include <array>
#include <functional>

namespace veskar::platform {
namespace {

// The characters that Windows-1252 places at 0x80 to 0x9F; 0 marks the five
// bytes it leaves undefined.
constexpr std::array<std::uint16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool IsSurrogate(std::uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDFFF;
}

}  // namespace

// The byte count follows the code point's range: U+20AC is below 0x10000, so it takes three bytes,
// E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

// Code points that are not in the page give "?". For example, U+00E9 is in the identity range and
// becomes byte 0xE9.
char To1252(std::uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (std::size_t i = 0; i < kCp1252High.size(); ++i) {
    if (kCp1252High[i] != 0 && kCp1252High[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// A byte whose table entry is 0 comes back as the same code point, so decoding never fails.
std::uint32_t From1252(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F && kCp1252High[byte - 0x80] != 0) {
    return kCp1252High[byte - 0x80];
  }
  return byte;
}

// Decodes one UTF-8 character at `pos`; malformed bytes decode as U+FFFD.
std::uint32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
  // The caller keeps pos inside the text. After a missing continuation byte, pos is left on that
  // byte, so it is read again as the next lead byte.
  const auto lead = static_cast<unsigned char>(text[pos++]);
  if (lead < 0x80) return lead;
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  // The mask 0x3F >> extra keeps the 5, 4 or 3 payload bits of the lead byte. For E2 82 AC: 0xE2 &
  // 0x0F = 2, then (2<<6)|0x02 = 0x82, then (0x82<<6)|0x2C = 0x20AC.
  std::uint32_t cp = lead & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    if (pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80) {
      return 0xFFFD;
    }
    cp = (cp << 6) | (static_cast<unsigned char>(text[pos++]) & 0x3F);
  }
  return cp;
}

}  // namespace

std::string NarrowCodeUnit(std::uint16_t unit, CodePage page) {
  std::string out;
  AppendNarrowCodeUnit(out, unit, page);
  return out;
}

void AppendNarrowCodeUnit(std::string& out, std::uint16_t unit, CodePage page) {
  // The surrogate test comes first, so a lone half never reaches AppendUtf8.
  if (IsSurrogate(unit)) {
    out.push_back('?');
  } else if (page == CodePage::Utf8) {
    AppendUtf8(out, unit);
  } else {
    out += To1252(unit);
  }
}

std::string NarrowUtf16(std::span<const std::uint16_t> units, CodePage page) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint16_t unit = units[i];
    // Windows-1252 maps code unit by code unit: each surrogate half is "?".
    const bool pair = page == CodePage::Utf8 && unit >= 0xD800 && unit <= 0xDBFF &&
                      i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
    if (!pair) {
      AppendNarrowCodeUnit(out, unit, page);
      continue;
    }
    // For D83D DE00: 0x10000 + (0x3D<<10) + 0x200 = U+1F600. The ++i skips the low half.
    AppendUtf8(out, 0x10000 + ((unit - 0xD800u) << 10) + (units[i + 1] - 0xDC00u));
    ++i;
  }
  return out;
}

bool CodePageLacks(std::uint16_t unit, CodePage page) {
  if (IsSurrogate(unit)) return true;
  // A real "?" is excluded, because it narrows to "?" without losing anything.
  return page == CodePage::Windows1252 && unit != '?' && To1252(unit) == '?';
}

bool NarrowingLoses(std::span<const std::uint16_t> units, std::string_view narrowed) {
  const auto asked = std::count(units.begin(), units.end(), u'?');
  return std::count(narrowed.begin(), narrowed.end(), '?') > asked;
}

std::size_t NameKey(std::span<const std::uint16_t> units) {
  const std::u16string name(units.begin(), units.end());
  return std::hash<std::u16string>{}(name);
}

std::string CodePageToUtf8(std::string_view text, CodePage page) {
  if (page == CodePage::Utf8) return std::string(text);
  std::string out;
  out.reserve(text.size());
  // Each byte becomes one code point of at most three UTF-8 bytes, so the reserve is only a lower
  // bound.
  for (char c : text) AppendUtf8(out, From1252(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf8ToCodePage(std::string_view text, CodePage page) {
  if (page == CodePage::Utf8) return std::string(text);
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) out += To1252(DecodeUtf8(text, pos));
  return out;
}

}  // namespace veskar::platform
