// What the Windows files of sys/ share: UTF-16 for names and the console,
// and Win32 error codes as failures. Included by windows_*.cpp alone.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "listing/bytes.hpp"
#include "sys/os.hpp"

namespace sys::os {

// A count for one call, whose counts are DWORDs.
inline DWORD dwordToCall(std::size_t count) { return static_cast<DWORD>(clampToCall(count)); }

inline listing::Error win32Error(DWORD code) {
  return listing::Error::system(static_cast<int>(code));
}

// The failure of the Win32 call just made, as it left it.
inline listing::Error lastError() { return win32Error(::GetLastError()); }

// The UTF-16 form of `text`: UTF-8 when it is valid UTF-8 (what the console
// hands on and what a Linux user pipes in), else the ANSI code page's
// reading of its bytes (what the narrow C runtime would have made of it).
std::wstring widen(const std::string& text);

// Writes all `count` bytes at `bytes` to `to`, by as many WriteFile calls
// as it takes.
listing::Error writeAll(HANDLE to, const char* bytes, std::size_t count);

// One ReadFile of at most `most` bytes from `from`; the end of a pipe
// whose writer has gone is the end of the input.
listing::Read readFrom(HANDLE from, char* into, std::size_t most);

// UTF-8 for `count` UTF-16 units at `text`, into `bytes`; how many bytes.
long toUtf8(const wchar_t* text, int count, char* bytes, std::size_t room);

// One ReadConsoleW of at most `most` units from `console` into `into`, as
// `control` (if any) asks; false when it fails. A read broken off by Ctrl+C
// with nothing read is made again.
bool readConsoleUnits(HANDLE console, wchar_t* into, DWORD most, DWORD& read,
                      CONSOLE_READCONSOLE_CONTROL* control = nullptr);

}  // namespace sys::os
