// One entry of a listing, and how it is read from an input listing and
// written to an output listing.
//
// An input listing is a heading line followed by entries of nine lines; an
// output listing is the heading line, the rule, then for every entry a block
// of six lines followed by the rule. With the entry a..i:
//
//   input            output
//   Heading          Heading
//   a                ************************************************************
//   b                a g d
//   c                b
//   d                f, i
//   e                (H)e
//   f                (C)c
//   g                (W)h
//   h                ************************************************************
//   i
//
// Fields are opaque: the bytes of their code units, bytes or UTF-16, passed
// through as read; nothing is trimmed, checked or escaped. Lines are read by
// listing/line_reader.hpp and written by listing/line_writer.hpp, both of
// one kind of unit; the labels, separators and rule are put in that kind.
// Nothing here keeps state or touches the console.
#pragma once

#include <cstddef>
#include <string>

#include "listing/line_reader.hpp"
#include "listing/line_writer.hpp"

namespace listing {

// Written as one line: the three fields joined by single spaces.
struct SpacedGroup {
  std::string first;
  std::string second;
  std::string third;
};

// Written as two lines: `first`, then `second` and `third` joined by ", ".
struct SplitGroup {
  std::string first;
  std::string second;
  std::string third;
};

// Written as three lines, behind the labels "(H)", "(C)" and "(W)".
struct LabelledGroup {
  std::string first;
  std::string second;
  std::string third;
};

// The nine fields of one entry, in the order they are written.
struct Entry {
  SpacedGroup spaced;
  SplitGroup split;
  LabelledGroup labelled;
};

// The line written under the heading and under every block: the program's
// own text, put in the listing's units.
inline constexpr char rule[] = "************************************************************";

// The number of lines in an entry of the input.
inline constexpr std::size_t linesPerEntry = 9;

// Reads the next nine lines of `in` into `entry`, each replacing its field
// whole; returns how many of them the input held (fewer than nine when it
// ended part-way through the entry). A field whose line is missing is left
// empty. A read failure shows in `in.failed()`.
template <typename Units>
std::size_t readEntry(BasicLineReader<Units>& in, Entry& entry) {
  // The input holds the fields in this order, not in the order of the block.
  std::string* const fieldsInReadOrder[linesPerEntry] = {
      &entry.spaced.first,  &entry.split.first,    &entry.labelled.second,
      &entry.spaced.third,  &entry.labelled.first, &entry.split.second,
      &entry.spaced.second, &entry.labelled.third, &entry.split.third,
  };
  std::size_t present = 0;
  for (std::string* const field : fieldsInReadOrder) {
    if (in.readLine(*field) == BasicLineReader<Units>::Got::line) {
      ++present;
    }
  }
  return present;
}

// Writes the six lines of `entry`'s block, each in one write; the rule
// after it is the caller's. Returns false when writing failed
// (`out.error()` says why), else true.
template <typename Units>
bool writeEntry(BasicLineWriter<Units>& out, const Entry& entry) {
  return out.writeLine(entry.spaced.first, " ", entry.spaced.second, " ", entry.spaced.third) &&
         out.writeLine(entry.split.first) &&
         out.writeLine(entry.split.second, ", ", entry.split.third) &&
         out.writeLine("(H)", entry.labelled.first) &&
         out.writeLine("(C)", entry.labelled.second) && out.writeLine("(W)", entry.labelled.third);
}

}  // namespace listing
