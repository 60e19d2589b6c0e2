// The few system calls the listing files are made of, the same on every
// platform: open by path in binary mode, read, write, close. Each returns
// what the system call returns (-1 on failure, with errno set).
#pragma once

#include <cstddef>
#include <string>

namespace listing::file_io {

// A path holding a NUL byte names no file and does not open (errno EINVAL).

// Opens `path` for reading; a directory does not open (errno EISDIR).
int openForReading(const std::string& path);
// Opens `path` for writing, emptying an existing file or creating it.
int openForWriting(const std::string& path);
long readSome(int fd, char* bytes, std::size_t count);
long writeSome(int fd, const char* bytes, std::size_t count);
int closeFile(int fd);

}  // namespace listing::file_io
