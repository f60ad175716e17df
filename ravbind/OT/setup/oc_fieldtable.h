// A field per object, found by the object's address: the optimizer hangs a
// record beside each linker object that has no room for one (a symbol is a
// fixed slot of its list).  The fields live in chunks that never move, so a
// reference to one stays valid while other objects gain fields (a caller
// fills the field it asked for after making the record); the addresses sit in
// an open-addressed index of their own, so a search touches one or two slots
// and no field, and emptying the table walks the chunks, not a node per field.
// Fields are never removed one by one: a released record leaves a null field.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

template <class Object, class Value>
class OCFieldTable {
public:
    // The object's field, a null one added when the object has none.
    Value*& field(const Object* object) {
        if (!object) return m_nullField;
        if ((m_count + 1) * 2 > m_slots.size()) grow();
        Slot& slot = m_slots[slotOf(object)];
        if (slot.object == object) return *slot.field;
        if ((m_count & kChunkMask) == 0) m_chunks.emplace_back(new Value*[kChunkMask + 1]);
        Value*& v = m_chunks[m_count >> 10][m_count & kChunkMask];
        ++m_count;
        v = nullptr;
        slot = {object, &v};
        return v;
    }
    // The object's field, null when it has none.
    Value* find(const Object* object) const {
        if (!object) return m_nullField;
        if (m_slots.empty()) return nullptr;
        const Slot& s = m_slots[slotOf(object)];
        return s.object == object ? *s.field : nullptr;
    }
    // Empties the table, then hands every non-null field to release in the
    // order the objects were added (release may use the emptied table).
    template <class Release>
    void releaseAll(Release release) {
        std::vector<std::unique_ptr<Value*[]>> chunks;
        chunks.swap(m_chunks);
        const uint32_t count = m_count;
        Value* null = m_nullField;
        m_nullField = nullptr;
        m_slots = std::vector<Slot>();
        m_mask = 0;
        m_count = 0;
        for (uint32_t k = 0; k < count; ++k)
            if (Value* v = chunks[k >> 10][k & kChunkMask]) release(v);
        if (null) release(null);
    }
    uint32_t size() const { return m_count; }

private:
    static constexpr uint32_t kChunkMask = 1023;
    struct Slot {
        const Object* object = nullptr;
        Value** field = nullptr;
    };

    // The slot of the object, or the free slot where it would go (a null
    // address has a field of its own, outside the index).
    size_t slotOf(const Object* object) const {
        size_t i = static_cast<size_t>((reinterpret_cast<uintptr_t>(object) * 0x9E3779B97F4A7C15ull) >> m_shift);
        while (m_slots[i].object && m_slots[i].object != object) i = (i + 1) & m_mask;
        return i;
    }
    void grow() {
        std::vector<Slot> old;
        old.swap(m_slots);
        const size_t size = old.empty() ? 64 : old.size() * 2;
        m_slots.assign(size, Slot());
        m_mask = size - 1;
        m_shift = 64;
        for (size_t s = size; s > 1; s >>= 1) --m_shift;
        for (const Slot& s : old)
            if (s.object) m_slots[slotOf(s.object)] = s;
    }

    std::vector<std::unique_ptr<Value*[]>> m_chunks;
    std::vector<Slot> m_slots;
    Value* m_nullField = nullptr;
    size_t m_mask = 0;
    uint32_t m_count = 0;
    unsigned m_shift = 64;
};
