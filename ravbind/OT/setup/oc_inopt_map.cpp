// The free address maps of the short absolute areas.  Every range the link
// already occupies (start groups, absolute_forbid areas, the room kept behind
// C$BSEC) is taken out of the address space; what is left is cut to the cpu
// option's ROM/EEPROM spaces (constants) and RAM spaces (variables), and then
// to the 8-bit and 16-bit absolute windows of the CPU.
#include <algorithm>
#include <cstdlib>

#include "CD/cd_access.h"
#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_optcmds.h"
#include "OB/ob_start.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_inopt.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/va_records.h"

namespace {

const char kSource[] = "OT/oc_inopt_map";

constexpr uint32_t kModeBits = 0x700;
// The order matters, since oc_mem_check returns the index of the matching limit.
constexpr uint32_t kLimits[5] = {0xFFFFu, 0xFFFFFu, 0xFFFFFFu, 0xFFFFFFFu, 0xFFFFFFFFu};

// The first address of the upper 16-bit absolute window (0 in a 16-bit space).
uint32_t upperWindow(uint32_t limit) { return limit == 0xFFFFu ? 0 : limit - 0x7FFFu; }

// Both ends belong to the range, hence the 1 in the size: 0x100 to 0x1FF is 0x100 bytes.
ASSINF2* newEntry(uint32_t start, uint32_t end) {
    auto* e = oc_make<ASSINF2>();
    if (!e) return nullptr;
    e->ass2_stadr = start;
    e->ass2_endadr = end;
    e->ass2_size = end - start + 1;
    return e;
}

// Appends at the tail pointer and moves it on.
void append(ASSINF2**& tail, ASSINF2* e) {
    if (!e) return;
    // An entry moved over from another list still points at its old successor. The link is cut
    // here, so a caller walking that list must have read the successor before.
    e->ass2_nxasstp = nullptr;
    *tail = e;
    tail = &e->ass2_nxasstp;
}

// Kind 1 takes two space kinds and kind 2 only RAM. Any other kind fits no space and so leads to
// an empty area list.
bool kindFits(int kind, uint16_t spaceKind) {
    if (kind == 1) return spaceKind == CD_CPU_ROM || spaceKind == CD_CPU_TEMP4;
    return kind == 2 && spaceKind == CD_CPU_RAM;
}

}  // namespace

ASSINF2*& oc_constAreaList(const OCLinkTables& tables) { return tables.m_constAreas; }
ASSINF2*& oc_varAreaList(const OCLinkTables& tables) { return tables.m_varAreas; }
OCReservedRange& oc_bssReservedRange(const OCLinkTables& tables) { return tables.m_bssReserved; }

CDCpuCommand* oc_cpuOption() { return cd_getExecutor() ? cd_cpuCommand() : nullptr; }
CDSbrCommand* oc_sbrOption() { return cd_getExecutor() ? cd_sbrCommand() : nullptr; }

OCMapSettings oc_mapSettings(const OTPassContext& cx) {
    OCMapSettings s;
    const INOptGlobals& g = cx.globals;
    s.cpuMode = g.m_cpuMode;
    s.spaceLimit = g.m_spaceLimit;
    s.optimizeBits = g.m_optimizeBits;
    const CDCpuCommand* cpu = oc_cpuOption();
    s.cpuGiven = cpu && cpu->m_stored == 1;
    // The address is taken whenever the option object exists, even if the option was not given;
    // without the object the default of OCMapSettings stays. Only a stored option can set sbrUser.
    if (const CDSbrCommand* sbr = oc_sbrOption()) {
        s.sbrUser = sbr->m_stored == 1 && sbr->m_user;
        s.sbr = sbr->m_address.m_low;
    }
    return s;
}

std::vector<OCMapSpace> oc_mapSpaces() {
    std::vector<OCMapSpace> spaces;
    const CDCpuCommand* cpu = oc_cpuOption();
    if (!cpu || cpu->m_stored != 1) return spaces;
    // getNextSpace moves the position on itself, so the loop header has no step.
    for (CMPosition p = cpu->getTopSpace(); p;) {
        oc_poll();
        const CDCpuArea* a = cpu->getNextSpace(p);
        if (a && CDCpuCommand::isSpaceKind(a->m_kind)) spaces.push_back({a->start(), a->end(), a->m_kind});
    }
    return spaces;
}

void oc_freeMapList(ASSINF2* entry) {
    while (entry) {
        ASSINF2* next = entry->ass2_nxasstp;
        std::free(entry);
        entry = next;
    }
}

void oc_freeRangeList(OCMapRange* list) {
    while (list) {
        OCMapRange* next = list->next;
        std::free(list);
        list = next;
    }
}

// The error value 0xFFFF is not an index, so a caller must not use the result as one unchecked.
uint32_t oc_mem_check(uint32_t limit) {
    for (uint32_t i = 0; i < 5; ++i)
        if (kLimits[i] == limit) return i;
    oc_internal("8910", kSource, __LINE__, "oc_mem_check", "mem_sze is invalid");
    return 0xFFFF;
}

// Keeps the list ascending and free of overlaps. With 0x100-0x1FF and 0x300-0x3FF in use, adding
// 0x180-0x320 widens the first entry to 0x320, then swallows the second and leaves 0x100-0x3FF.
// The range is copied, so the caller may pass a local.
int oc_cmp_sctadr(OCMapRange*& used, const OCMapRange* range, int areaSet) {
    if (!range || (areaSet != 0 && areaSet != 1)) {
        oc_internal("8913", kSource, __LINE__, "oc_cmp_sctadr", "invalid parameter");
        return 0;
    }
    OCMapRange** link = &used;
    // The walk ends at the first entry that starts behind the new range; link is then the place to
    // insert it.
    for (; *link && (*link)->start <= range->end; link = &(*link)->next) {
        oc_poll();
        OCMapRange* e = *link;
        if (e->start <= range->start && e->end >= range->end) return 1;
        // An entry that ends before the range is passed over even when it is adjacent: 0x100-0x1FF
        // and a new 0x200-0x2FF remain two entries.
        if (e->end < range->start) continue;
        // The entry reaches into the new range: widen it and swallow what now overlaps.
        e->start = std::min(e->start, range->start);
        e->end = std::max(e->end, range->end);
        // The widened end may now reach several followers, and each one swallowed can push it
        // further, so the test uses the updated end every time.
        while (e->next && e->next->start <= e->end) {
            oc_poll();
            OCMapRange* gone = e->next;
            e->end = std::max(e->end, gone->end);
            e->next = gone->next;
            std::free(gone);
        }
        return 1;
    }
    auto* r = oc_make<OCMapRange>();
    if (!r) return 0;
    r->start = range->start;
    r->end = range->end;
    r->next = *link;
    *link = r;
    return 1;
}

void oc_addStartRanges(OCMapRange*& used, int areaSet) {
    OBStartList& starts = ob_startList();
    for (CMPosition g = starts.m_groups.getHeadPosition(); g; g = g->m_next) {
        oc_poll();
        const OBStartManage* group = OBStartList::groupAt(g);
        // An empty group occupies nothing, and the inclusive end computed below would fall before
        // its start.
        if (!group || group->m_size == 0) continue;
        OCMapRange r{group->m_address, group->m_address + group->m_size - 1, nullptr};
        if (!oc_cmp_sctadr(used, &r, areaSet)) return;
    }
}

// Relies on the ascending order that oc_cmp_sctadr keeps. Used ranges 0-0xFF and 0x200-0x2FF with
// a limit of 0xFFFF leave 0x100-0x1FF and 0x300-0xFFFF. An empty used list gives the whole space
// as one range.
OCMapRange* oc_freeRangesOf(const OCMapRange* used, uint32_t limit) {
    OCMapRange* head = nullptr;
    OCMapRange** tail = &head;
    auto add = [&](uint32_t start, uint32_t end) {
        auto* r = oc_make<OCMapRange>();
        if (!r) return;
        r->start = start;
        r->end = end;
        *tail = r;
        tail = &r->next;
    };
    // Needs 64 bits: after a used range ending at 0xFFFFFFFF it becomes 0x100000000, which is past
    // every limit. In 32 bits it would wrap to 0 and the occupied space would look free.
    uint64_t next = 0;  // the first address not yet accounted for
    for (const OCMapRange* u = used; u && next <= limit; u = u->next) {
        oc_poll();
        if (u->start > limit) break;
        if (u->start > next) add(static_cast<uint32_t>(next), u->start - 1);
        next = std::max<uint64_t>(next, uint64_t{u->end} + 1);
    }
    if (next <= limit) add(static_cast<uint32_t>(next), limit);
    return head;
}

// Intersects each fitting space with each free range. The result is made of new entries owned by
// the caller; the free ranges are only read.
ASSINF2* oc_mkAreaList(int kind, const OCMapRange* freeRanges, const std::vector<OCMapSpace>& spaces) {
    ASSINF2* head = nullptr;
    for (const OCMapSpace& space : spaces) {
        oc_poll();
        if (!kindFits(kind, space.kind)) continue;
        for (const OCMapRange* f = freeRanges; f; f = f->next) {
            oc_poll();
            if (f->end < space.start) continue;
            // Free ranges ascend, so none of the later ones can reach this space.
            if (f->start > space.end) break;
            uint64_t start = std::max(f->start, space.start);
            uint64_t end = std::min(f->end, space.end);
            // A free part 0x101-0x200 shrinks to 0x102-0x1FF, so that entries start even and hold
            // an even number of bytes.
            start = (start + 1) & ~uint64_t{1};
            if (!(end & 1)) --end;
            // An end of 0 has wrapped to the largest value one line above and is dropped here. A
            // single free byte goes too: 0x101-0x101 becomes start 0x102 and end 0x101.
            if (end == UINT64_MAX || start >= end) continue;
            ASSINF2* e = newEntry(static_cast<uint32_t>(start), static_cast<uint32_t>(end));
            if (!e) return head;
            // The spaces come in the order of the option, not by address, so each entry is
            // inserted at its sorted place.
            ASSINF2** link = &head;
            while (*link && (*link)->ass2_stadr <= e->ass2_stadr) link = &(*link)->ass2_nxasstp;
            e->ass2_nxasstp = *link;
            *link = e;
        }
    }
    return head;
}

// Every entry of the list is either freed or moved into the result, so the caller must replace its
// pointer with the returned one. The list must ascend, because several steps below stop at the
// first entry of a window.
ASSINF2* oc_cutArea(int operation, ASSINF2* list, const OCMapSettings& s) {
    bool modeBit = (s.cpuMode & kModeBits) != 0;
    bool vnq = operation == 2 || operation == 3;
    uint32_t upper = upperWindow(s.spaceLimit);
    ASSINF2* result = nullptr;
    ASSINF2** tail = &result;
    bool window = false;
    if (vnq) {
        if (s.sbrUser) {
            oc_freeMapList(list);
            return nullptr;
        }
        uint32_t sbr = s.sbr;
        // No separate 8-bit window is made when sbr already lies in a 16-bit window, whose entries
        // cover it. With a limit of 0xFFFFFF the upper window is 0xFF8000-0xFFFFFF, so an sbr of
        // 0xFFFF00 adds nothing.
        bool none = modeBit ? (sbr < 0x8000 || (sbr >= upper && uint64_t{sbr} <= uint64_t{upper} + 0x7FFF))
                            : sbr == 0xFF00;
        if (!none) {
            window = true;
            uint64_t wEnd = uint64_t{sbr} + 0xFF;
            for (ASSINF2* e = list; e; e = e->ass2_nxasstp) {
                oc_poll();
                if (e->ass2_endadr < sbr || e->ass2_stadr > wEnd) continue;
                uint32_t start = std::max(e->ass2_stadr, sbr);
                uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(e->ass2_endadr, wEnd));
                // The overlap is added as a new entry and the list stays untouched, since the cuts
                // below still need it. These entries come first, so the result as a whole need not
                // ascend.
                append(tail, newEntry(start, end));
            }
        }
    }
    if (!modeBit) {
        // A 16-bit space: its short window is the top page from 0xFF00 on.
        ASSINF2* e = list;
        // With an sbr window in a 16-bit space, the entries cut from that window are the whole
        // result.
        if (window) {
            oc_freeMapList(e);
            e = nullptr;
        }
        while (e && e->ass2_endadr < 0xFF00) {
            oc_poll();
            ASSINF2* next = e->ass2_nxasstp;
            std::free(e);
            e = next;
        }
        // Only the first remaining entry can begin below the page, as the list ascends.
        if (e && e->ass2_stadr < 0xFF00) e->ass2_stadr = 0xFF00;
        for (ASSINF2* k = e; k; k = k->ass2_nxasstp) k->ass2_size = k->ass2_endadr - k->ass2_stadr + 1;
        *tail = e;
        return result;
    }
    uint32_t low = 0;
    // Under these two conditions the bottom of the low window is left out. With low at 0x100, an
    // entry 0x80-0x1FF becomes 0x100-0x1FF.
    if ((s.optimizeBits & 0x10) && s.cpuGiven) low = vnq ? 0x400 : 0x100;
    ASSINF2* e = list;
    while (e) {
        oc_poll();
        // Read before the entry is freed or appended, since append clears its link.
        ASSINF2* next = e->ass2_nxasstp;
        if (e->ass2_endadr < low) {
            std::free(e);
        } else if (e->ass2_endadr < 0x8000) {
            e->ass2_stadr = std::max(e->ass2_stadr, low);
            e->ass2_size = e->ass2_endadr - e->ass2_stadr + 1;
            append(tail, e);
        } else if (e->ass2_endadr >= upper) {
            // An entry may span both windows and everything between. With a limit of 0xFFFFFF,
            // 0x7000-0xFFFFFF becomes a new entry 0x7000-0x7FFF, and the old one shrinks to
            // 0xFF8000-0xFFFFFF.
            if (e->ass2_stadr < 0x8000) {
                append(tail, newEntry(std::max(e->ass2_stadr, low), 0x7FFF));
                e->ass2_stadr = upper;
            } else if (e->ass2_stadr < upper) {
                e->ass2_stadr = upper;
            }
            e->ass2_size = e->ass2_endadr - e->ass2_stadr + 1;
            // It and all entries behind it lie in the upper window.
            *tail = e;
            return result;
        } else if (e->ass2_stadr > 0x7FFF) {
            // Lies wholly between the two windows, where no short instruction reaches.
            std::free(e);
        } else {
            // Starts in the low window and ends between the two: 0x7F00-0x9000 is cut to
            // 0x7F00-0x7FFF.
            e->ass2_endadr = 0x7FFF;
            e->ass2_stadr = std::max(e->ass2_stadr, low);
            e->ass2_size = e->ass2_endadr - e->ass2_stadr + 1;
            append(tail, e);
        }
        e = next;
    }
    return result;
}

void oc_cutAreaLists(const OTPassContext& cx, int areaSet, int vnq) {
    (void)areaSet;
    OCMapSettings s = oc_mapSettings(cx);
    // oc_cutArea consumes the list it gets, so its result replaces the pointer at once.
    if (cx.tables.m_constAreas) cx.tables.m_constAreas = oc_cutArea(vnq ? 2 : 0, cx.tables.m_constAreas, s);
    if (cx.tables.m_varAreas) cx.tables.m_varAreas = oc_cutArea(vnq ? 3 : 1, cx.tables.m_varAreas, s);
}

// Collects everything occupied, inverts it, and cuts the rest first to the cpu option's spaces and
// then to the short windows. A bad area set returns before anything is freed, so the previous
// lists remain.
void oc_mkmaptbl(const OTPassContext& cx, int areaSet, int vnq) {
    if (areaSet != 0 && areaSet != 1) {
        oc_internal("8908", kSource, __LINE__, "oc_mkmaptbl", "invalid parameter");
        return;
    }
    OCMapRange* used = nullptr;
    oc_addStartRanges(used, areaSet);
    for (const INAbsoluteForbidArea* a = in_Absolute_Forbid_Areas(cx.tables); a; a = a->next) {
        oc_poll();
        OCMapRange r{a->start, a->end, nullptr};
        oc_cmp_sctadr(used, &r, areaSet);
    }
    // Set by oc_getemp_init_bss; without this step a rebuild would offer the room behind C$BSEC to
    // new sections again.
    if (cx.tables.m_bssReserved.set) {
        OCMapRange r{cx.tables.m_bssReserved.start, cx.tables.m_bssReserved.end, nullptr};
        oc_cmp_sctadr(used, &r, areaSet);
    }
    OCMapRange* freeRanges = oc_freeRangesOf(used, cx.globals.m_spaceLimit);
    oc_freeMapList(cx.tables.m_constAreas);
    oc_freeMapList(cx.tables.m_varAreas);
    // Without a cpu option there are no spaces, and both area lists come out empty.
    std::vector<OCMapSpace> spaces = oc_mapSpaces();
    cx.tables.m_constAreas = oc_mkAreaList(1, freeRanges, spaces);
    cx.tables.m_varAreas = oc_mkAreaList(2, freeRanges, spaces);
    oc_cutAreaLists(cx, areaSet, vnq);
    // The area lists hold entries of their own, so both range lists can go now.
    oc_freeRangeList(used);
    oc_freeRangeList(freeRanges);
}
