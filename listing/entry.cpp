#include "listing/entry.hpp"

#include <iterator>

#include "listing/line.hpp"

namespace listing {

void readEntry(std::istream& in, Entry& entry) {
  // The input holds the fields in this order, not in the order of the block.
  std::string* const fieldsInReadOrder[] = {
      &entry.spaced.first,  &entry.split.first,    &entry.labelled.second,
      &entry.spaced.third,  &entry.labelled.first, &entry.split.second,
      &entry.spaced.second, &entry.labelled.third, &entry.split.third,
  };
  readLines(in, fieldsInReadOrder, std::size(fieldsInReadOrder));
}

void writeEntry(std::ostream& out, const Entry& entry) {
  writeLines(out, [&entry](auto line) {
    return line(entry.spaced.first, " ", entry.spaced.second, " ", entry.spaced.third) &&
           line(entry.split.first) &&                            //
           line(entry.split.second, ", ", entry.split.third) &&  //
           line("(H)", entry.labelled.first) &&                  //
           line("(C)", entry.labelled.second) &&                 //
           line("(W)", entry.labelled.third);
  });
}

}  // namespace listing
