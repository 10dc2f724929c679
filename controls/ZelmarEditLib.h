#pragma once
// The keys that move the focus away from an input control of the family, and the automatic moves
// of the formatted edit. Both sets are one byte, bit n for the member of ordinal n, as stored with
// the forms.
#include <cstdint>
#include <initializer_list>

namespace controls {

// A set over an enumeration of at most eight members; bits above the defined members never enter.
template <typename Enum, int Count>
class SmallEnumSet {
    static_assert(Count > 0 && Count <= 8);

public:
    constexpr SmallEnumSet() = default;
    constexpr SmallEnumSet(std::initializer_list<Enum> members) {
        for (Enum m : members) include(m);
    }
    static constexpr SmallEnumSet fromByte(uint8_t bits) {
        SmallEnumSet s;
        s.m_bits = static_cast<uint8_t>(bits & mask());
        return s;
    }
    constexpr uint8_t toByte() const { return m_bits; }
    constexpr bool contains(Enum m) const { return (m_bits & bit(m)) != 0; }
    constexpr bool empty() const { return m_bits == 0; }
    constexpr void include(Enum m) { m_bits = static_cast<uint8_t>(m_bits | bit(m)); }
    constexpr void exclude(Enum m) { m_bits = static_cast<uint8_t>(m_bits & ~bit(m)); }
    friend constexpr bool operator==(SmallEnumSet, SmallEnumSet) = default;

private:
    static constexpr uint8_t mask() { return static_cast<uint8_t>((1u << Count) - 1u); }
    static constexpr uint8_t bit(Enum m) {
        const int n = static_cast<int>(m);
        return n >= 0 && n < Count ? static_cast<uint8_t>(1u << n) : 0;
    }
    uint8_t m_bits = 0;
};

enum TKeyStyle : uint8_t { ksEnter, ksLeft, ksUp, ksRight, ksDown };
using TKeyStyles = SmallEnumSet<TKeyStyle, 5>;

enum TAutoNextCtl : uint8_t { acMaxLength, acTabKey, acDownKey, acSendEnter };
using TAutoNextCtls = SmallEnumSet<TAutoNextCtl, 4>;

// [ksEnter, ksUp] (byte 5): the default of the check box, radio button, mask edit, edit and combo.
inline constexpr TKeyStyles defaultKeyStyles{ksEnter, ksUp};

}  // namespace controls
