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
// record) stay pointers, as a read there costs more than the bytes it saves.
// A load's list link and the head of its cells are links too, which brings a
// load record to 24 bytes, and so are a literal's head of its cells (24
// bytes) and both fields of a cell (8 bytes, not 16): the passes that splice
// a load list or a cell list by address hold the address as an OCLinkAt,
// which stands for a pointer (a load list's head in its piece's record) or a
// link alike, or, over a cell list, whose links are all four-byte ones, as
// the link's own address.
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
// is zero, and the link 0 reads as null; the lowest window, which holds no
// record the C library or a pool hands out, reads through it too, its links
// being its addresses in four-byte steps.
inline uintptr_t* oc_windowTable() {
    static uintptr_t table[OC_WINDOWS];
    return table;
}

// The windows asked last, by their low bits: the records a reader links lie
// in one or two windows, found here without a call.  An entry holds the
// window's first address and what a record's address in four-byte steps
// less gives its link; an empty entry (all zero) stands for the lowest
// window, whose links are its addresses in four-byte steps.
struct OCWindowSeen {
    uintptr_t base;  // the window's first address
    uintptr_t less;  // the address in four-byte steps less this is the link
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

// One comparison tells a record in the window its entry holds, at four-byte
// alignment: the address's window bits and its two lowest against the
// window's first address.  Null compares equal only with an entry of the
// lowest window, which answers 0 for it.
inline uint32_t oc_recordLink(const void* record) {
    const auto address = reinterpret_cast<uintptr_t>(record);
    const OCWindowSeen& seen = oc_windowsSeen()[(address >> OC_WINDOW_SHIFT) & (OC_WINDOWS_SEEN - 1)];
    constexpr uintptr_t kWindowAndStep = ~((uintptr_t{1} << OC_WINDOW_SHIFT) - 1) | 3;
    if ((address & kWindowAndStep) == seen.base) return static_cast<uint32_t>((address >> 2) - seen.less);
    if (!address) return 0;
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
    // Two links name the same record when they are the same number: no read.
    friend bool operator==(const OCRecordRef& a, const OCRecordRef& b) { return a.m_link == b.m_link; }

private:
    uint32_t m_link;
};

// The address of a list's link to a T, where the list's head is a pointer and
// its records' links are four-byte ones, or the other way round: a splice by
// address (find the link in front of a place, put a record there, take the
// record there out) steps from the one into the others.  Null (made by
// default) stands for no address.
template <class T>
class OCLinkAt {
public:
    OCLinkAt() = default;
    explicit OCLinkAt(OCRecordRef<T>& link) : m_link(&link) {}
    explicit OCLinkAt(T*& pointer) : m_pointer(&pointer) {}
    // A list's head kept as an untyped pointer, as a piece's record keeps its
    // lists (and as the passes have always read them).
    static OCLinkAt head(void*& pointer) {
        OCLinkAt at;
        at.m_pointer = reinterpret_cast<T**>(&pointer);
        return at;
    }
    // The record the link names, null at a list's end.
    T* get() const { return m_link ? static_cast<T*>(*m_link) : *m_pointer; }
    // The link made to name the record.
    void set(T* record) const {
        if (m_link) *m_link = record;
        else *m_pointer = record;
    }
    // The record put at the link, its own link (next, a pointer or a
    // four-byte link) taking what this one named.
    template <class Next>
    void put(T* record, Next& next) const {
        next = get();
        set(record);
    }
    bool operator==(const OCLinkAt& other) const { return m_link == other.m_link && m_pointer == other.m_pointer; }

private:
    OCRecordRef<T>* m_link = nullptr;
    T** m_pointer = nullptr;
};
