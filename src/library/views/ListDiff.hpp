#pragma once
// The rows two lists share at their start and at their end, compared by key:
// the list models apply a new list by changing those in place and replacing
// only the middle, so views keep their place.
#include <cstddef>

namespace zarid {

struct CommonEnds {
    std::size_t prefix = 0;
    std::size_t suffix = 0;
};

template <class List, class SameKey>
CommonEnds commonEnds(const List& old, const List& next, SameKey sameKey) {
    CommonEnds e;
    while (e.prefix < old.size() && e.prefix < next.size() && sameKey(old[e.prefix], next[e.prefix])) ++e.prefix;
    while (e.suffix < old.size() - e.prefix && e.suffix < next.size() - e.prefix &&
           sameKey(old[old.size() - 1 - e.suffix], next[next.size() - 1 - e.suffix]))
        ++e.suffix;
    return e;
}

} // namespace zarid
