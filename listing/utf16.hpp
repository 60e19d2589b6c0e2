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
// listing's size, and a line's memory in the sink is twice its length.
#pragma once

#include <cstddef>
#include <string>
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
  std::size_t handOutPending(char* into, std::size_t most);
  [[nodiscard]] unsigned unitAt(std::size_t at) const;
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
// before the first bytes. Each write becomes one write below, of all the
// sequences it completes: a sequence cut at the end of a write waits for
// the next. A byte that starts no sequence of the form is written as the
// unit of its own value. The sink below must outlive it.
class Utf16Sink final : public ByteSink {
 public:
  Utf16Sink(ByteSink& below, Encoding order);

  using ByteSink::write;
  Error write(const char* bytes, std::size_t count) override;

 private:
  // Encodes `bytes` after what was carried over into encoded_.
  void encode(const char* bytes, std::size_t count);
  // Encodes `bytes` into encoded_, keeping a cut sequence at their end.
  void encodeRun(const char* bytes, std::size_t count);
  void putUnit(unsigned unit);

  ByteSink& below_;
  bool bigEndian_;
  bool markWritten_ = false;
  std::string carried_;  // the start of a sequence cut by the last write
  std::vector<char> encoded_;
  std::size_t encodedSize_ = 0;
};

}  // namespace listing
