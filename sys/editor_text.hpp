// The line editor's text: the bytes typed, as the wide characters libedit
// holds, and back, exactly. UTF-8 is decoded strictly (no overlong form, no
// surrogate, nothing past U+10FFFF); a byte that is no part of a character
// is carried as one of U+DC80..U+DCFF (as Python's "surrogateescape" does)
// and given back as that byte, so any bytes come back as they went in.
// For a 32-bit wchar_t (the systems with libedit).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace sys::editor_text {

// Whether `c` carries a byte that is no part of a character.
bool isEscapedByte(wchar_t c);

// The bytes a character starting with `lead` takes: 2 to 4 for a lead byte
// of UTF-8, 1 for any other (ASCII, a continuation byte, a byte UTF-8 never
// has).
std::size_t sequenceLength(unsigned char lead);

// Whether `next` may follow the bytes `sofar` of an unfinished character.
bool continues(std::string_view sofar, unsigned char next);

// `byte` alone: itself below 0x80, else carried.
wchar_t escaped(unsigned char byte);

// The character that starts `bytes` (not empty), and how many bytes it
// takes: a whole character, or its first byte carried.
std::pair<wchar_t, std::size_t> firstCharacter(std::string_view bytes);

std::wstring widened(std::string_view bytes);
std::string narrowed(const wchar_t* from, const wchar_t* to);

}  // namespace sys::editor_text
