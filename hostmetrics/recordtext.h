#pragma once
// Fills the fixed-size text fields of the records: zero-filled, always terminated, cut at a
// character boundary so that a UTF-8 or UTF-16 text stays valid after the cut.
#include <cstddef>
#include <string>
#include <string_view>

namespace hm {
namespace performance {
namespace recordtext {

// The longest prefix of text of at most maxBytes bytes that ends on a UTF-8 character boundary.
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes);

// Copies text into field (size bytes): at most size - 1 bytes, cut at a character boundary, the
// rest zero.
void copyUtf8(char *field, std::size_t size, std::string_view text);

template <std::size_t N> void copyUtf8(char (&field)[N], std::string_view text)
{
    copyUtf8(field, N, text);
}

// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD rather than failing, since host names and
// processor names come from outside the program.
std::u16string utf8ToUtf16(std::string_view text);

// Copies text into the units-long UTF-16 field at field (which may be unaligned, as in a packed
// record): at most units - 1 code units, never half a surrogate pair, the rest zero.
void copyUtf16(void *field, std::size_t units, std::u16string_view text);

} // namespace recordtext
} // namespace performance
} // namespace hm
