// The few system calls the listing files are made of, the same on every
// platform: open by path in binary mode, read, write, close, and the two
// things the output needs before it may be emptied: whether two open files
// are one, and emptying. Each returns what the system call returns (-1 on
// failure, with errno set) unless it says otherwise. readSome makes a read
// again when a signal broke it off (EINTR). writeSome does not: it is the
// output's one write a line, kept to the bare call; writeWhole makes a
// broken-off write again.
//
// What differs: POSIX tells a file by its device and inode (fstat); Windows
// by its volume serial number and file index (GetFileInformationByHandle),
// and gives none for pipes and consoles. POSIX names are bytes; Windows
// names are UTF-16, so a name is opened by its UTF-16 form: a name that is
// valid UTF-8 is read as UTF-8 (what the console hands on, and what a Linux
// user pipes in), any other in the ANSI code page (what the narrow C
// runtime functions would have made of it).
#pragma once

#include <cstddef>
#include <string>

namespace listing::file_io {

// A path holding a NUL byte names no file and does not open (errno EINVAL).

// Opens `path` for reading; a directory does not open (errno EISDIR).
int openForReading(const std::string& path);
// Opens `path` for writing, creating it when missing; an existing file is
// not changed (see emptyFile).
int openForWriting(const std::string& path);
long readSome(int fd, char* bytes, std::size_t count);
long writeSome(int fd, const char* bytes, std::size_t count);
int closeFile(int fd);
// Writes all `count` bytes, as many calls as the system needs, again after
// an interruption. False, with errno set, on failure (EIO when a write
// takes nothing).
bool writeWhole(int fd, const char* bytes, std::size_t count);

// True when `a` and `b` are open on the same file. Character devices (a
// terminal, /dev/null, NUL) are never the same file: reading one is not
// changed by writing it. Files the system gives no identity for (a pipe on
// Windows) are not the same either.
bool sameFile(int a, int b);
// Empties the regular file open on `fd`; any other kind of file (a device,
// a FIFO) is left as it is. 0 on success.
int emptyFile(int fd);

#ifdef _WIN32
// The UTF-16 form of `name`: UTF-8 when it is valid UTF-8, else the ANSI
// code page's reading of its bytes.
std::wstring widenName(const std::string& name);
#endif

}  // namespace listing::file_io
