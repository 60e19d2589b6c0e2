#include "transfer/reason.hpp"

#include "sys/terminal.hpp"

namespace transfer {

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

}  // namespace transfer
