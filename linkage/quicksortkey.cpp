/*
 * Sorts a range of key/line pairs by converting each key once, quicksorting small byte/index
 * entries, and moving the pairs through a second list into the order found. The index ties an
 * entry to its pair, so the pairs stay put while the entries are swapped.
 */
#include "linkage/quicksortkey.h"

#include "platform/text.h"

#include <utility>

namespace linkage {

namespace {

// The keys in CP932 once, so that each comparison is a plain byte comparison.
struct Entry {
    std::string bytes;
    std::size_t index;
};

// Both scans stop on a key equal to the pivot, so equal keys are swapped too: b1, a, b2 becomes a,
// b1, b2 and then a, b2, b1.
void sortRange(std::vector<Entry>& a, int low, int high) {
    int i = low;
    int j = high;
    const std::string pivot = a[static_cast<std::size_t>((low + high) / 2)].bytes;
    do {
        while (a[static_cast<std::size_t>(i)].bytes < pivot) ++i;
        while (a[static_cast<std::size_t>(j)].bytes > pivot) --j;
        if (i <= j) {
            std::swap(a[static_cast<std::size_t>(i)], a[static_cast<std::size_t>(j)]);
            ++i;
            --j;
        }
    } while (i <= j);
    if (low < j) sortRange(a, low, j);
    if (i < high) sortRange(a, i, high);
}

}  // namespace

void QuickSortKey(SortKeys& items, int low, int high) {
    if (items.empty()) return;
    if (low < 0) low = 0;
    if (high > static_cast<int>(items.size()) - 1) high = static_cast<int>(items.size()) - 1;
    if (low >= high) return;
    // std::string compares as unsigned char, which is CP932 byte order.
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(high - low + 1));
    for (int k = low; k <= high; ++k)
        entries.push_back({text::toCp932(items[static_cast<std::size_t>(k)].Key), static_cast<std::size_t>(k)});
    sortRange(entries, 0, static_cast<int>(entries.size()) - 1);
    SortKeys sorted;
    sorted.reserve(entries.size());
    for (const Entry& e : entries) sorted.push_back(std::move(items[e.index]));
    // Entries count from 0, so low is added back here.
    for (std::size_t k = 0; k < sorted.size(); ++k) items[static_cast<std::size_t>(low) + k] = std::move(sorted[k]);
}

}  // namespace linkage
