#include "listing/entry.hpp"

namespace listing {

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

template <typename Units>
bool writeEntry(BasicLineWriter<Units>& out, const Entry& entry) {
  return out.writeLine(entry.spaced.first, " ", entry.spaced.second, " ", entry.spaced.third) &&
         out.writeLine(entry.split.first) &&
         out.writeLine(entry.split.second, ", ", entry.split.third) &&
         out.writeLine("(H)", entry.labelled.first) &&
         out.writeLine("(C)", entry.labelled.second) && out.writeLine("(W)", entry.labelled.third);
}

template std::size_t readEntry(LineReader&, Entry&);
template std::size_t readEntry(BasicLineReader<Utf16<false>>&, Entry&);
template std::size_t readEntry(BasicLineReader<Utf16<true>>&, Entry&);
template bool writeEntry(LineWriter&, const Entry&);
template bool writeEntry(BasicLineWriter<Utf16<false>>&, const Entry&);
template bool writeEntry(BasicLineWriter<Utf16<true>>&, const Entry&);

}  // namespace listing
