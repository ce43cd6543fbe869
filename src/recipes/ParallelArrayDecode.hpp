#pragma once
// Decodes the elements of a large JSON array (a recipe catalogue, a page of
// backend rows) on the shared worker pool: each element is parsed and mapped
// on its own, into its own slot, so the result is the one a decode of the
// whole text gives. Small texts, and any text where the split or an element
// fails, are decoded whole by the caller's own function, which then returns
// or throws exactly as it always does.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "recipes/WorkerPool.hpp"

namespace zarid {

// Texts below this size are decoded whole: the split and the hand-over cost
// more than they save.
inline constexpr std::size_t kParallelArrayDecodeMinimumBytes = 256 * 1024;

// `element(json)` maps one parsed element to an optional T (nothing drops it);
// `whole(text)` is the sequential decode of the whole text. The kept values in
// element order.
template <typename T, typename Element, typename Whole>
std::vector<T> decodeArrayInParallel(std::string_view text, Element element, Whole whole) {
    if (text.size() < kParallelArrayDecodeMinimumBytes) return whole(text);
    const auto parts = json::arrayElementTexts(text);
    if (!parts) return whole(text);
    std::vector<std::optional<T>> slots(parts->size());
    try {
        WorkerPool::shared().forEachChunk(parts->size(), 64, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) slots[i] = element(json::parse((*parts)[i]));
        });
    } catch (...) {
        // Whatever failed, the whole decode says it the usual way.
        slots.clear();
        return whole(text);
    }
    std::vector<T> out;
    out.reserve(slots.size());
    for (auto& slot : slots)
        if (slot) out.push_back(std::move(*slot));
    return out;
}

} // namespace zarid
