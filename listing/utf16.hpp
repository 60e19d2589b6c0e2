// Listings saved as UTF-16: telling them by their byte-order mark, and
// carrying their code units through the byte-oriented line reader and
// writer unchanged.
//
// MarkedSource reads the first bytes of an input listing and tells its
// encoding: FF FE is UTF-16 little-endian, FE FF big-endian, anything else
// (a UTF-8 mark included) is bytes. It then hands on the rest: after a
// UTF-16 mark, everything after the mark; otherwise every byte, from the
// first.
//
// Utf16Source turns the UTF-16 text below it into an 8-bit form, and
// Utf16Sink turns that form back into UTF-16, so that a line of fields read
// through the one and written through the other comes out code unit for
// code unit as it went in. The 8-bit form is UTF-8 generalised to every
// sequence of code units: a surrogate pair is the 4-byte sequence of its
// character, and every other unit, an unpaired surrogate included, its own
// 1- to 3-byte sequence. Units U+000A and U+000D are the single bytes 0x0A
// and 0x0D, and no other unit gives either byte, so the line rule reads the
// same lines in this form as in the units. Plain ASCII written to the sink
// (labels, separators, the line break) becomes its UTF-16 units.
//
// Neither keeps more than a block of the listing: memory is flat in the
// listing's size and in a line's length.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "listing/bytes.hpp"

namespace listing {

enum class Encoding { bytes, utf16le, utf16be };

// An input listing that tells its encoding by its mark. The source below
// must outlive it.
class MarkedSource final : public ByteSource {
 public:
  explicit MarkedSource(ByteSource& below);

  // The listing's encoding; the first call reads the one or two bytes that
  // tell it. A failure of that read makes the listing bytes, and the next
  // read returns it.
  Encoding encoding();

  Read read(char* into, std::size_t most) override;

 private:
  void readMark();
  // Hands out the bytes read for the mark that are no mark.
  Read handOutHeld(char* into, std::size_t most);

  ByteSource& below_;
  bool probed_ = false;
  Encoding encoding_ = Encoding::bytes;
  // The first block, read whole so that every later read starts where a
  // block ends, as the file's pages do.
  std::vector<char> held_;
  std::size_t heldSize_ = 0;
  std::size_t heldAt_ = 0;
  Error failure_;       // the mark's read failed; told at the next read
  bool ended_ = false;  // the listing ended while its mark was read
};

// UTF-16 text, its mark already gone, handed out in the 8-bit form. The
// source below must outlive it. Text with an odd number of bytes fails
// once everything before its last byte is handed out, with the Error
// own("UTF-16 text ends in the middle of a character").
class Utf16Source final : public ByteSource {
 public:
  Utf16Source(ByteSource& below, Encoding order);

  Read read(char* into, std::size_t most) override;

 private:
  enum class Fill { data, end, failed };
  // Moves the bytes not yet decoded to the front and reads more after them;
  // a failure is kept in failure_.
  Fill refill();
  // Decodes the whole units in the buffer into `into`, at most `most`
  // bytes; the rest of a sequence that does not fit waits in pending_.
  std::size_t decode(char* into, std::size_t most);
  template <bool bigEndian>
  std::size_t decodeIn(char* into, std::size_t most);
  std::size_t handOutPending(char* into, std::size_t most);
  // After the end of the text, all of it decoded: its end, or a failure
  // when an odd last byte is left.
  [[nodiscard]] Read finish() const;

  ByteSource& below_;
  bool bigEndian_;
  std::vector<char> buffer_;
  std::size_t start_ = 0;  // the next byte to decode
  std::size_t end_ = 0;    // the end of the bytes read
  char pending_[4] = {};
  std::size_t pendingSize_ = 0;
  std::size_t pendingAt_ = 0;
  bool ended_ = false;
  Error failure_;
};

// Writes the 8-bit form as UTF-16 of `order` to the sink below, the mark
// before the first bytes. A write of at most 64 KiB becomes one write
// below, of all the sequences it completes; a longer one goes below in
// pieces of at most 128 KiB. A sequence cut at the end of a write waits for
// the next. A byte that starts no sequence of the form is written as the
// unit of its own value. The sink below must outlive it.
class Utf16Sink final : public ByteSink {
 public:
  Utf16Sink(ByteSink& below, Encoding order);

  using ByteSink::write;
  Error write(const char* bytes, std::size_t count) override;

 private:
  // The bytes encoded before their units are handed below, and the buffer
  // their units, the mark and a carried sequence's fit in.
  static constexpr std::size_t longestPiece = std::size_t{64} * 1024;
  static constexpr std::size_t encodedCapacity = 2 * longestPiece + 16;

  // What encoding a sequence did: the bytes it took, and the end of the
  // units it put.
  struct Step {
    std::size_t taken;
    char* end;
  };

  // Makes the buffer and puts the mark in it; past the mark, or null
  // without the memory.
  char* start();
  // Any write: the first, one after a cut sequence, or one longer than a
  // piece.
  Error writeAny(const char* bytes, std::size_t count);
  // Encodes `bytes` after the units at `into` a piece at a time, handing
  // each piece's units below.
  template <bool bigEndian>
  Error writePieces(const char* bytes, std::size_t count, char* into);
  // Ends the sequence carried over from the last write with the first of
  // `bytes`, or puts its bytes as units of their own.
  template <bool bigEndian>
  Step completeCarried(const char* bytes, std::size_t count, char* into);
  // Puts the units of `bytes` (at most longestPiece) at `into`; past them.
  // A cut sequence at their end is carried over.
  template <bool bigEndian>
  char* encodeRun(const char* bytes, std::size_t count, char* into);
  // Puts the units of `bytes` from `at` to `count` at `into`, those before
  // `at` being there already; past them.
  template <bool bigEndian>
  char* encodeMixed(const char* bytes, std::size_t at, std::size_t count, char* into);
  // Puts the units of the sequence that starts `bytes` at `into`, or
  // carries the sequence over when `count` cuts it.
  template <bool bigEndian>
  Step encodeSequence(const char* bytes, std::size_t count, char* into);
  // Hands the units from the buffer's start to `end` below.
  Error handBelow(const char* end);

  ByteSink& below_;
  bool bigEndian_;
  std::unique_ptr<char[]> encoded_;  // made at the first write
  char carried_[4] = {};             // the start of a sequence cut by the last write
  std::size_t carriedSize_ = 0;
  // The longest write that takes the short way: none before the buffer is
  // made or while a sequence is carried over.
  std::size_t fastLimit_ = 0;
};

}  // namespace listing
