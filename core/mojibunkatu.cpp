/*
 * Splits a text in one pass from left to right. Each turn of the outer loop takes one quoted or
 * plain item, then the blanks and at most one delimiter after it. Count is set from Items last,
 * and GetItem checks an index against both.
 */
#include "core/mojibunkatu.h"

namespace {

constexpr char Quote = '"';

// The lower bound also keeps out UTF-8 bytes above 127, which are negative where char is signed.
bool isBlank(char c) { return c >= 1 && c <= ' '; }

}  // namespace

void TMojiBunkatu::Clear() {
    Count = 0;
    Items.clear();
}

std::string TMojiBunkatu::GetItem(int index) const {
    if (index < 0 || index >= Count || static_cast<std::size_t>(index) >= Items.size()) return {};
    return Items[static_cast<std::size_t>(index)];
}

void TMojiBunkatu::Execute(std::string_view text) {
    Clear();
    std::size_t p = 0;
    const std::size_t n = text.size();
    while (p < n && isBlank(text[p])) ++p;
    // With ',' the text a b,"c""d", gives four items: a, b, c"d and an empty one.
    while (p < n) {
        std::string item;
        if (text[p] == Quote) {
            ++p;
            while (p < n) {
                if (text[p] == Quote) {
                    if (p + 1 < n && text[p + 1] == Quote) {
                        item += Quote;
                        p += 2;
                        continue;
                    }
                    ++p;  // the closing quote
                    break;
                }
                item += text[p++];
            }
        } else {
            std::size_t start = p;
            while (p < n && !isBlank(text[p]) && text[p] != Delimiter) ++p;
            item.assign(text.substr(start, p - start));
        }
        Items.push_back(std::move(item));
        while (p < n && isBlank(text[p])) ++p;
        if (p < n && text[p] == Delimiter) {
            if (p + 1 == n) Items.emplace_back();
            do {
                ++p;
            } while (p < n && isBlank(text[p]));
        }
    }
    if (Items.empty()) Items.emplace_back();
    Count = static_cast<std::int32_t>(Items.size());
}
