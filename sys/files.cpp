#include "sys/files.hpp"

#include <optional>
#include <utility>

namespace sys {
namespace {

constexpr listing::Error holdsNul = listing::Error::own("a file name cannot hold a NUL byte");
constexpr listing::Error isTheInput = listing::Error::own("is the input file");
constexpr listing::Error isStandardOutput = listing::Error::own("is standard output's own file");
constexpr listing::Error isTheErrorStream = listing::Error::own("is the error stream's own file");

// Lets go of a refused file, to which nothing was written: a failure of
// the close changes nothing; an output its open created is removed again.
void letGo(InputFile& file) { (void)file.close(); }
void letGo(OutputFile& file) { file.discard(); }

// Lets go of `file`, which is refused for `why`, the status of the console
// stream `unread` where that is set.
template <typename File>
Opened<File> refuse(std::unique_ptr<File> file, const listing::Error& why,
                    PathFailure path = PathFailure::none,
                    std::optional<Stream> unread = std::nullopt) {
  letGo(*file);
  return {nullptr, why, path, unread};
}

bool isDevice(const FileStatus& status) {
  return status.kind == FileKind::characterDevice || status.kind == FileKind::terminal;
}

// `name` opened by `open(name)`, unless it holds a NUL byte.
template <typename Open>
auto openNamed(const std::string& name, Open open) -> decltype(open(name)) {
  if (name.find('\0') != std::string::npos) {
    return {nullptr, holdsNul};
  }
  return open(name);
}

// The input listing `opened` as it may be read, or refused.
Opened<InputFile> keptAsInput(FileSystem& files, Opened<InputFile> opened) {
  const FileStatus status = opened.file->status();
  if (status.kind == FileKind::directory) {
    return refuse(std::move(opened.file), listing::Error::isDirectory(), PathFailure::isAFolder);
  }
  if (status.kind != FileKind::regular) {
    return opened;
  }
  // Standard input that cannot be told may be this very file.
  const StatusRead standardInput = files.streamStatus(Stream::input);
  if (standardInput.error) {
    return refuse(std::move(opened.file), standardInput.error, PathFailure::none, Stream::input);
  }
  if (!sameFile(status, standardInput.status)) {
    return opened;
  }
  // A new open of standard input's file starts at its start, where the
  // answers are; the copy shares standard input's place in it.
  Opened<InputFile> copy = files.standardInputCopy();
  if (!copy.file) {
    return refuse(std::move(opened.file), copy.error);
  }
  (void)opened.file->close();  // only read through the copy
  return copy;
}

// The output listing `opened`, apart from `input`, emptied, or refused.
Opened<OutputFile> keptAsOutput(FileSystem& files, Opened<OutputFile> opened,
                                const InputFile& input) {
  const FileStatus status = opened.file->status();
  if (sameFile(status, input.status())) {
    return refuse(std::move(opened.file), isTheInput);
  }
  if (status.kind != FileKind::regular) {
    return opened;
  }
  // A console stream's own file, written over, would have the stream's
  // lines land inside the listing; one whose status cannot be read may be
  // this one.
  const struct {
    Stream stream;
    listing::Error ownFile;
  } streams[] = {{Stream::output, isStandardOutput}, {Stream::error, isTheErrorStream}};
  for (const auto& stream : streams) {
    const StatusRead read = files.streamStatus(stream.stream);
    if (read.error) {
      return refuse(std::move(opened.file), read.error, PathFailure::none, stream.stream);
    }
    if (sameFile(status, read.status)) {
      return refuse(std::move(opened.file), stream.ownFile);
    }
  }
  if (const listing::Error failure = opened.file->makeEmpty()) {
    return refuse(std::move(opened.file), failure);
  }
  return opened;
}

}  // namespace

bool sameFile(const FileStatus& a, const FileStatus& b) {
  return a.identified && b.identified && !isDevice(a) && !isDevice(b) && a.device == b.device &&
         a.index == b.index;
}

bool sameTerminal(const FileStatus& a, const FileStatus& b) {
  return a.kind == FileKind::terminal && b.kind == FileKind::terminal &&
         (!a.identified || !b.identified || a.device == b.device);
}

Opened<InputFile> openInputListing(FileSystem& files, const std::string& name) {
  Opened<InputFile> opened =
      openNamed(name, [&files](const std::string& path) { return files.openForReading(path); });
  return opened.file ? keptAsInput(files, std::move(opened)) : std::move(opened);
}

Opened<OutputFile> openOutputListing(FileSystem& files, const std::string& name,
                                     const InputFile& input) {
  Opened<OutputFile> opened =
      openNamed(name, [&files](const std::string& path) { return files.openForWriting(path); });
  return opened.file ? keptAsOutput(files, std::move(opened), input) : std::move(opened);
}

}  // namespace sys
