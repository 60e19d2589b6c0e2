// Listings saved as UTF-16, told by their byte-order mark.
//
// MarkedSource reads the first bytes of an input listing and tells its
// encoding: FF FE is UTF-16 little-endian, FE FF big-endian, anything else
// (a UTF-8 mark included) is bytes. It then hands on the rest: after a
// UTF-16 mark, everything after the mark; otherwise every byte, from the
// first. It keeps no more than the first block of the listing. The line
// reader and writer of the units the encoding names (listing/units.hpp)
// take the listing from there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "listing/bytes.hpp"

namespace listing {

enum class Encoding { bytes, utf16le, utf16be };

// An input listing that tells its encoding by its mark.
class MarkedSource final : public ByteSource {
 public:
  // Reads from `below`, which must outlive it, the one or two bytes that
  // tell the encoding at once: a failure of that read makes the listing
  // bytes, and the first read returns it. Adds the bytes of each read of
  // `below` (the mark's too) to `*counted`, if given, as they come.
  explicit MarkedSource(ByteSource& below, std::uint64_t* counted = nullptr);

  // Returns the listing's encoding.
  [[nodiscard]] Encoding encoding() const { return encoding_; }

  Read read(char* into, std::size_t most) override;

 private:
  void readMark();
  // One read of the source below, counted.
  Read readBelow(char* into, std::size_t most);
  // Hands out the bytes read for the mark that are no mark.
  Read handOutHeld(char* into, std::size_t most);

  ByteSource& below_;
  std::uint64_t* counted_;
  Encoding encoding_ = Encoding::bytes;
  // The first block, read whole so that every later read starts where a
  // block ends, as the file's pages do.
  std::vector<char> held_;
  std::size_t heldSize_ = 0;
  std::size_t heldAt_ = 0;
  Error failure_;       // the mark's read failed; told at the next read
  bool ended_ = false;  // the listing ended while its mark was read
};

}  // namespace listing
