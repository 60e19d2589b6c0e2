#include "transfer/prompt.hpp"

#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "sys/answers.hpp"
#include "sys/files.hpp"
#include "sys/terminal.hpp"

namespace transfer {
namespace {

constexpr std::string_view inputPrompt = "Enter input filename: ";
constexpr std::string_view outputPrompt = "Enter output filename: ";
constexpr std::string_view cannotOpen =
    "Error: The file cannot be opened please enter a valid file.\n";

// The console gave no answer for the `which` listing: its input ended, or
// reading it failed (`answer` says which).
void reportNoAnswer(Console& console, std::string_view which, const sys::Answer& answer) {
  if (!answer.lineBreakShown) {
    show(console, "\n");  // leave the unanswered prompt's line
  }
  if (answer.got == sys::Answer::Got::failed) {
    reportFailure(console, "console input", "read error", answer.error);
  } else {
    reportLine(console,
               "console input ended before the " + std::string(which) + " file was opened");
  }
}

// An answer read whole but too long for the memory left to handle it (its
// name is copied, and shown with its control bytes escaped): a failure of
// the console input, as an answer too long to read is. Its memory goes
// back first, for the report.
std::nullopt_t noMemoryFor(Console& console, std::string_view which, std::string& answer) {
  std::string().swap(answer);
  reportNoAnswer(console, which, {sys::Answer::Got::failed, listing::Error::noMemory()});
  return std::nullopt;
}

// Typed where Tab puts the home folder in place, a name starting ~ or ~/
// was most likely meant as it.
bool meantHome(const Console& console, const std::string& name) {
  return console.answers.completesHome() && name[0] == '~' && (name.size() == 1 || name[1] == '/');
}

// Says on the error stream why `answer`, naming `name` in `files`, did not
// open: the part of the name at fault where the system's words would not
// say it.
void reportRefused(Console& console, sys::FileSystem& files, const std::string& answer,
                   const std::string& name, const listing::Error& why, sys::PathFailure path) {
  if (name.empty()) {
    reportLine(console, "no file name given");
    return;
  }
  std::string reason = partAtFault(files, name, path, console.system.textIsUtf8());
  if (reason.empty()) {
    reason = console.system.describe(why);
  }
  if (meantHome(console, name) && path != sys::PathFailure::none) {
    reason += " (a leading ~ is not your home folder here; Tab puts it in place)";
  }
  reportAbout(console, answer, reason);
}

// Says why no name can open: the console stream `stream`'s own status
// cannot be read, and every listing must be told from it.
void reportUnreadStream(Console& console, sys::Stream stream, const listing::Error& why) {
  constexpr std::string_view names[] = {"standard input", "standard output", "standard error"};
  reportAbout(console, names[static_cast<int>(stream)], console.system.describe(why));
}

// Asks with `prompt` for the `which` listing until `open(name)` gives a
// file of `files`; the listing it gave. Why each answer was refused goes to
// the error stream, before the message at the console.
template <typename File, typename Open>
std::optional<Listing<File>> askUntilOpen(Console& console, sys::FileSystem& files,
                                          std::string_view prompt, std::string_view which,
                                          Open open) {
  std::string answer;
  for (;;) {
    try {
      const sys::Answer got = console.answers.read(prompt, answer);
      if (got.got != sys::Answer::Got::line) {
        reportNoAnswer(console, which, got);
        return std::nullopt;
      }
      const std::string name = console.system.nameFromAnswer(answer);
      sys::Opened<File> opened = open(name);
      if (opened.file) {
        return Listing<File>{answer, std::move(opened.file)};
      }
      if (opened.unreadStream) {
        reportUnreadStream(console, *opened.unreadStream, opened.error);
        return std::nullopt;
      }
      reportRefused(console, files, answer, name, opened.error, opened.path);
    } catch (const std::bad_alloc&) {
      return noMemoryFor(console, which, answer);
    } catch (const std::length_error&) {  // past all a string can hold
      return noMemoryFor(console, which, answer);
    }
    show(console, cannotOpen);
  }
}

}  // namespace

std::string partAtFault(sys::FileSystem& files, const std::string& name, sys::PathFailure why,
                        bool utf8) {
  // A folder given where a file is wanted is at fault itself, unless its
  // name ends in '/' and it is a folder on the way that is missing.
  if (why == sys::PathFailure::none || (why == sys::PathFailure::isAFolder && name.back() != '/')) {
    return {};
  }
  // Every folder on the way, shortest first: the name up to each '/' but
  // the root's, and one '/' of a run of them.
  for (std::size_t slash = name.find('/', 1); slash != std::string::npos;
       slash = name.find('/', slash + 1)) {
    if (name[slash - 1] == '/') {
      continue;
    }
    const std::string folder = name.substr(0, slash);
    switch (files.kindOf(folder)) {
      case sys::PathKind::folder:
        continue;
      case sys::PathKind::missing:
        return "the folder " + sys::shownName(folder, utf8) + " does not exist";
      case sys::PathKind::other:
        return sys::shownName(folder, utf8) + " is not a folder";
      case sys::PathKind::unknown:
        return {};
    }
  }
  return {};
}

std::optional<Listing<sys::InputFile>> promptInputFile(Console& console, sys::FileSystem& files) {
  return askUntilOpen<sys::InputFile>(
      console, files, inputPrompt, "input",
      [&](const std::string& name) { return sys::openInputListing(files, name); });
}

std::optional<Listing<sys::OutputFile>> promptOutputFile(Console& console, sys::FileSystem& files,
                                                         const sys::InputFile& input) {
  return askUntilOpen<sys::OutputFile>(
      console, files, outputPrompt, "output",
      [&](const std::string& name) { return sys::openOutputListing(files, name, input); });
}

}  // namespace transfer
