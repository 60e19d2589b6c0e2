#include "listing/entry.hpp"

#include "listing/line.hpp"

namespace listing {

void readEntry(std::istream& in, Entry& entry) {
  // The input holds the fields in this order, not in the order of the block.
  std::string* const fieldsInReadOrder[] = {
      &entry.spaced.first,  &entry.split.first,    &entry.labelled.second,
      &entry.spaced.third,  &entry.labelled.first, &entry.split.second,
      &entry.spaced.second, &entry.labelled.third, &entry.split.third,
  };
  for (std::string* const field : fieldsInReadOrder) {
    readLine(in, *field);
  }
}

void writeEntry(std::ostream& out, const Entry& entry) {
  writeLine(out, entry.spaced.first, " ", entry.spaced.second, " ", entry.spaced.third);
  writeLine(out, entry.split.first);
  writeLine(out, entry.split.second, ", ", entry.split.third);
  writeLine(out, "(H)", entry.labelled.first);
  writeLine(out, "(C)", entry.labelled.second);
  writeLine(out, "(W)", entry.labelled.third);
}

}  // namespace listing
