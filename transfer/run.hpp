// One run of the program: the dialogue that opens the two listings, the
// transfer of the heading and every entry, and the closing of both files.
//
// Exit status 0 after "Transfer complete.", which is said once the output
// is closed and, when it is a regular file, on the disk (a listing that
// ended part-way through its last entry, or that holds no entry, is warned
// of on the error stream first); 1, with one line on the error stream,
// when the console input ends before both files are open, or when reading
// or closing the input or writing, syncing or closing the output fails.
// Success is never reported after a failure. An interrupt once both files
// are open is told on the error stream, with how many entries the output
// holds whole, and then ends the process as the interrupt would have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "listing/bytes.hpp"
#include "sys/platform.hpp"

namespace transfer {

// Which listing a transfer failed on, and why; and whether its input ended
// part-way through an entry. How many entries it wrote is the Tally's.
struct TransferResult {
  enum class Failed { nothing, input, output };
  Failed failed = Failed::nothing;
  listing::Error error;
  // The lines of the last entry when the input ended part-way through it
  // (1 to 8); 0 when every entry was whole.
  std::size_t shortEntryLines = 0;
};

// How far a transfer has got, kept up to date as it goes (for a look while
// a file waits): the blocks written whole, their closing rule included, and
// the bytes of the input read.
struct Tally {
  std::size_t entries = 0;
  std::uint64_t bytes = 0;
};

// Looks in on a transfer every so many entries, and after each block of
// the input read (a slow source may bring few entries a second, and a long
// entry takes many blocks): how far it has got, and whether it is to go on.
class TransferWatch : public sys::Interface {
 public:
  // The entries between two looks.
  static constexpr std::size_t every = 256;

  // Told that `entries` blocks are written whole and `bytes` of the input
  // read so far; returns false to stop the transfer there, else true.
  virtual bool look(std::size_t entries, std::uint64_t bytes) = 0;
};

// Copies the heading and rule, then every entry as its block and the rule,
// until the input is used up, a read or write fails or `watch` says stop.
// An input that starts with a UTF-16 byte-order mark is read as UTF-16 and
// written in the same encoding behind the same mark; any other is bytes
// (listing/utf16.hpp, listing/units.hpp). Every line ends with
// `lineBreak`. Neither side is closed here. `watch`, if any, looks after
// every TransferWatch::every entries and at the first entry after each
// other read of the input that brought bytes; `tally`, if any, is kept up
// to date throughout. Returns which side failed and why, and how the input
// ended.
TransferResult transferListing(listing::ByteSource& input, listing::ByteSink& output,
                               std::string_view lineBreak, TransferWatch* watch = nullptr,
                               Tally* tally = nullptr);

// Runs the whole dialogue and transfer on the files and console of
// `platform`; returns the exit status.
int runTransfer(sys::Platform& platform);

}  // namespace transfer
