// The numbers of windows (see oc_recordref.h): the table by number, and an
// open-addressed index from a window to its number that a look-up probes from
// the slot of the window's hash.  Every answer is noted among the windows
// seen, which a link's assignment asks first.  The index lies in zero-filled
// static storage, so that only the pages its few windows hash to are touched.
#include "OT/setup/oc_recordref.h"

#include <new>
#include <stdexcept>

namespace {
enum : uint32_t { kSlots = 2 * OC_WINDOWS };  // never more than half full

struct WindowNumbers {
    uint32_t count;                // numbers given, the null link's 0 not counted
    uintptr_t slotWindow[kSlots];  // the window plus one, 0 an empty slot
    uint32_t slotNumber[kSlots];
};

WindowNumbers& numbers() {
    static WindowNumbers n;
    return n;
}
}  // namespace

uint32_t oc_recordLinkNew(uintptr_t address) {
    if (address & 3) throw std::invalid_argument("a record link of an address not of four-byte alignment");
    // The lowest window is read through entry 0 and answered by an empty
    // entry of the windows seen: it takes no number.
    if (address >> OC_WINDOW_SHIFT == 0) return static_cast<uint32_t>(address >> 2);
    const uintptr_t window = (address >> OC_WINDOW_SHIFT) + 1;
    WindowNumbers& n = numbers();
    uint32_t s = static_cast<uint32_t>((window * 0x9E3779B97F4A7C15ull) >> 40) & (kSlots - 1);
    while (n.slotWindow[s] && n.slotWindow[s] != window) s = (s + 1) & (kSlots - 1);
    if (!n.slotWindow[s]) {
        if (n.count + 1 >= OC_WINDOWS) throw std::bad_alloc();
        const uint32_t number = ++n.count;
        n.slotWindow[s] = window;
        n.slotNumber[s] = number;
        // The window's first address less the number's bits, which a link's
        // own bits add back.
        oc_windowTable()[number] =
            ((window - 1) << OC_WINDOW_SHIFT) - (static_cast<uintptr_t>(number) << OC_WINDOW_SHIFT);
    }
    const uint32_t top = n.slotNumber[s] << OC_PLACE_BITS;
    const uintptr_t base = (window - 1) << OC_WINDOW_SHIFT;
    oc_windowsSeen()[(window - 1) & (OC_WINDOWS_SEEN - 1)] = {base, (base >> 2) - top};
    return top | static_cast<uint32_t>((address >> 2) & ((1u << OC_PLACE_BITS) - 1));
}

uint32_t oc_windowCount() { return numbers().count; }
