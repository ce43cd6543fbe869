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
#include "core/WorkerPool.hpp"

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
    // Each element goes straight to its place in the result; the few that
    // give nothing are closed up afterwards.
    std::vector<T> out(parts->size());
    std::vector<unsigned char> kept(parts->size(), 0);
    try {
        WorkerPool::shared().forEachChunk(parts->size(), 64, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                if (std::optional<T> value = element(json::parse((*parts)[i]))) {
                    out[i] = std::move(*value);
                    kept[i] = 1;
                }
        });
    } catch (...) {
        // Whatever failed, the whole decode says it the usual way.
        out.clear();
        return whole(text);
    }
    std::size_t next = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!kept[i]) continue;
        if (next != i) out[next] = std::move(out[i]);
        ++next;
    }
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(next), out.end());
    return out;
}

} // namespace zarid
