// Values numbered the first time they are asked: the values by number in one
// array (the null value at 0), and an open-addressed index from a value to
// its number that a look-up probes from the slot of the value's hash.  A
// number is never given back.  Hash answers 64 mixed bits of a value (its
// upper half picks the slot); Same tells two values equal.
#pragma once
#include <cstdint>
#include <new>
#include <vector>

template <class T, class Hash, class Same> class OCNumbering {
public:
    // The number of a value, numbered now if it has none yet (fresh then
    // tells so: the array of values may have moved).
    uint32_t numberOf(const T& value, bool& fresh) {
        fresh = false;
        const size_t mask = m_slots.size() - 1;
        size_t s = slotOf(value, mask);
        while (uint32_t k = m_slots[s]) {
            if (Same{}(m_byNumber[k], value)) return k;
            s = (s + 1) & mask;
        }
        if (m_byNumber.size() >= UINT32_MAX) throw std::bad_alloc();
        const auto k = static_cast<uint32_t>(m_byNumber.size());
        m_byNumber.push_back(value);
        fresh = true;
        if (static_cast<size_t>(k) * 2 >= m_slots.size()) {
            grow();
        } else {
            m_slots[s] = k;
        }
        return k;
    }
    T* values() { return m_byNumber.data(); }
    // How many values have a number.
    uint32_t count() const { return static_cast<uint32_t>(m_byNumber.size() - 1); }

private:
    static size_t slotOf(const T& value, size_t mask) { return static_cast<size_t>(Hash{}(value) >> 32) & mask; }
    void grow() {
        std::vector<uint32_t> slots(m_slots.size() * 2, 0);
        const size_t mask = slots.size() - 1;
        for (uint32_t k = 1; k < m_byNumber.size(); ++k) {
            size_t s = slotOf(m_byNumber[k], mask);
            while (slots[s]) s = (s + 1) & mask;
            slots[s] = k;
        }
        m_slots.swap(slots);
    }

    std::vector<T> m_byNumber{T{}};
    std::vector<uint32_t> m_slots = std::vector<uint32_t>(64, 0);  // a number, 0 an empty slot
};
