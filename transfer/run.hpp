// One run of the program: the dialogue that opens the two listings, the
// transfer of the heading and every entry, and the closing of both files.
//
// Exit status 0 after "Transfer complete." (a listing that ended part-way
// through its last entry, or that holds no entry, is warned of on the error
// stream first); 1, with
// one line on the error
// stream, when the console input ends before both files are open, or when
// reading or closing the input or writing or closing the output fails.
// Success is never reported after a failure.
#pragma once

#include <cstddef>

#include "listing/bytes.hpp"
#include "transfer/console.hpp"

namespace transfer {

// Which listing a transfer failed on, and why; and whether its input ended
// part-way through an entry.
struct TransferResult {
  enum class Failed { nothing, input, output };
  Failed failed = Failed::nothing;
  listing::Error error;
  // The lines of the last entry when the input ended part-way through it
  // (1 to 8); 0 when every entry was whole.
  std::size_t shortEntryLines = 0;
  // The input held a heading (or not even that) and no entry.
  bool noEntries = false;
};

// Copies the heading and rule, then every entry as its block and the rule,
// until the input is used up or a read or write fails. An input that starts
// with a UTF-16 byte-order mark is read as UTF-16 and written in the same
// encoding behind the same mark; any other is bytes (listing/utf16.hpp).
// Neither side is closed here.
TransferResult transferListing(listing::ByteSource& input, listing::ByteSink& output);

// The whole run, from the first prompt to the exit status.
int runTransfer(Console& console);

}  // namespace transfer
