// A link between records in four bytes.  The records that hang on a piece's
// offset records point back at them (a load at its literal's offset record, a
// branch at its own and at its load's, a shared constant at the pieces that
// hold it), eight bytes a pointer, where all of them lie in a few megabytes of
// the heap.  The address space is cut into windows of 4 MB; a table numbers
// each window the first time a record in it is linked, and a link holds the
// window's number in its top bits and the record's place in the window, in
// four-byte steps, below.  It reads as the pointer and is assigned one, so
// the code that follows the links reads them as before.  Any record of
// four-byte alignment can be linked, whichever pool, the C library or a
// test's stack it came from.  A window's number is never given back, so a
// link stays right while its record lives.  Reading a link is a look-up of
// the table by the number, with no test and no search; the chains that the
// passes walk most (an offset record's next and its load, literal or branch
// record) and the links whose address the passes hold stay pointers, as a
// read there costs more than the bytes it saves.
#pragma once
#include <cstdint>

enum : uint32_t {
    OC_WINDOW_SHIFT = 22,                     // 4 MB windows
    OC_PLACE_BITS = OC_WINDOW_SHIFT - 2,      // a place in four-byte steps
    OC_WINDOWS = 1u << (32 - OC_PLACE_BITS),  // 4,096 numbers, 0 the null link's
    OC_WINDOWS_SEEN = 16,
};

// The windows by number.  An entry holds the window's first address less its
// number shifted to the top of a link, so that a link's address is the entry
// plus the link itself in four-byte steps: the number's bits cancel.  Entry 0
// is zero, and the link 0 reads as null.
inline uintptr_t* oc_windowTable() {
    static uintptr_t table[OC_WINDOWS];
    return table;
}

// The windows asked last, by their low bits: the records a reader links lie
// in one or two windows, found here without a call.
struct OCWindowSeen {
    uintptr_t window;  // the address shifted by OC_WINDOW_SHIFT, plus one (0 an empty entry)
    uint32_t top;      // the window's number in a link's top bits
};
inline OCWindowSeen* oc_windowsSeen() {
    static OCWindowSeen seen[OC_WINDOWS_SEEN];
    return seen;
}

// The link of a non-null record, its window numbered now if it has no number
// yet; std::bad_alloc past the last number, std::invalid_argument for an
// address that is not of four-byte alignment (no link could read as it).
uint32_t oc_recordLinkNew(uintptr_t address);
// How many windows have a number.
uint32_t oc_windowCount();

inline uint32_t oc_recordLink(const void* record) {
    const auto address = reinterpret_cast<uintptr_t>(record);
    if (!address) return 0;
    const uintptr_t window = (address >> OC_WINDOW_SHIFT) + 1;
    const OCWindowSeen& seen = oc_windowsSeen()[window & (OC_WINDOWS_SEEN - 1)];
    if (seen.window == window && !(address & 3))
        return seen.top | static_cast<uint32_t>((address >> 2) & ((1u << OC_PLACE_BITS) - 1));
    return oc_recordLinkNew(address);
}

inline void* oc_recordAt(uint32_t link) {
    return reinterpret_cast<void*>(oc_windowTable()[link >> OC_PLACE_BITS] + (static_cast<uintptr_t>(link) << 2));
}

// A plain field of a zero-filled record: all bits zero is the null link.
template <class T>
class OCRecordRef {
public:
    OCRecordRef() = default;
    // So that a null stands for a link where a record's fields are listed
    // or a conditional gives a link or none.
    constexpr OCRecordRef(decltype(nullptr)) : m_link(0) {}
    OCRecordRef& operator=(T* record) {
        m_link = oc_recordLink(record);
        return *this;
    }
    OCRecordRef& operator=(decltype(nullptr)) {
        m_link = 0;
        return *this;
    }
    operator T*() const { return static_cast<T*>(oc_recordAt(m_link)); }
    T* operator->() const { return static_cast<T*>(oc_recordAt(m_link)); }
    explicit operator bool() const { return m_link != 0; }
    friend bool operator==(const OCRecordRef& ref, decltype(nullptr)) { return ref.m_link == 0; }

private:
    uint32_t m_link;
};
