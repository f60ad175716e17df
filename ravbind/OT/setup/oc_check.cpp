// Record checks, literal look-ups and the table sort of the passes.
#include "OT/setup/oc_check.h"

#include <utility>

#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/setup/oc_records.h"

namespace {
// Yes-or-no tests on linker records, two look-ups in the optimizer's side records and a generic
// sort. The tests come in pairs: the form taking a list position resolves it and hands over to the
// pointer form, which interprets the flag. The tests and look-ups report a null argument through
// oc_internal and then give 0 or null, so a caller can't tell a bad call from a plain no by the
// result. The sort instead returns silently on input it can't work with.
const char kSource[] = "OT/oc_inopt";

// The reported line is the one in this helper, so the caller string is what tells which test
// received the flag.
uint8_t invalidFlag(const char* caller) {
    oc_internal("8899", kSource, __LINE__, "flg is invalid", caller);
    return 0;
}

bool isDataOrCode(uint8_t type) { return type == STT_NOTYPE || type == STT_OBJECT || type == STT_FUNC; }
}  // namespace

// The flag is compared as a whole value, not as a mask: 0x003 is reported as invalid although
// 0x001 and 0x002 are both known. File symbols answer 0 before the flag is looked at.
uint8_t oc_CheckSymbol(const OBSymbol* s, uint16_t flg) {
    if (!s) {
        oc_internal("8899", kSource, __LINE__, "pSym is NULL", "oc_CheckSymbol");
        return 0;
    }
    uint8_t type = s->type();
    if (type == STT_FILE) return 0;
    uint8_t status = s->m_status;
    uint16_t index = s->m_sectionIndex;
    switch (flg) {
    // Bit 3 counts here as well, so a status of 0x08 answers 1 to both 0x001 and 0x008.
    case 0x001: return (status & 0x09) ? 1 : 0;
    case 0x002: return (status & 0x02) ? 1 : 0;
    case 0x004: return (status & 0x04) ? 1 : 0;
    case 0x008: return (status & 0x08) ? 1 : 0;
    // Differs from 0x080 for untyped symbols: with status 0, STT_NOTYPE gives 1 here and 0 there.
    case 0x00F: return (type == STT_NOTYPE || (status & 0x0F)) ? 1 : 0;
    case 0x010: return 0;
    // Stricter than 0x100, which accepts an undefined symbol whether or not m_link is set.
    case 0x020: return (isDataOrCode(type) && index == SHN_UNDEF && !s->m_link.get()) ? 1 : 0;
    case 0x040: return index == SHN_ABS ? 1 : 0;
    case 0x080: return (status & 0x0F) ? 1 : 0;
    case 0x100: return (isDataOrCode(type) && index == SHN_UNDEF) ? 1 : 0;
    case 0x200:
        // Absolute symbols pass too, since undefined and common are the two section indexes ruled
        // out.
        return ((isDataOrCode(type) || type == STT_ENTRY_POINT) && index != SHN_UNDEF && index != SHN_COMMON) ? 1 : 0;
    case 0x400: return 0;
    default: return invalidFlag("oc_CheckSymbol");
    }
}

// The report's code and text differ from those of oc_CheckSymbol, which separates a null position
// from a null symbol.
uint8_t oc_CheckSymbolAt(CMPosition symbolPos, uint16_t flg) {
    if (!symbolPos) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return 0;
    }
    return oc_CheckSymbol(SYM_AT(symbolPos), flg);
}

uint8_t oc_CheckSub(const OBSectionSub* piece, uint16_t flg) {
    if (!piece) {
        oc_internal("8899", kSource, __LINE__, "pSub is NULL", "oc_CheckSub");
        return 0;
    }
    if (flg != 0x0F) return invalidFlag("oc_CheckSub");
    return (piece->m_status & 0x0F) ? 1 : 0;
}

uint8_t oc_CheckSubAt(CMPosition piecePos, uint16_t flg) {
    if (!piecePos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return 0;
    }
    return oc_CheckSub(SUB_AT(piecePos), flg);
}

uint8_t oc_CheckMdl(const OBModule* module, uint16_t flg) {
    if (!module) {
        oc_internal("8899", kSource, __LINE__, "pMdl is NULL", "oc_CheckMdl");
        return 0;
    }
    // Modules take 1 for the question that pieces take 0x0F for: is one of the low four status
    // bits set.
    if (flg != 1) return invalidFlag("oc_CheckMdl");
    return (module->m_editStatus & 0x0F) ? 1 : 0;
}

uint8_t oc_CheckMdlAt(CMPosition modulePos, uint16_t flg) {
    if (!modulePos) {
        oc_internal("8880", kSource, __LINE__, "Position is NULL", "MDL_AT");
        return 0;
    }
    return oc_CheckMdl(OBModuleList::at(modulePos), flg);
}

uint8_t oc_CheckObf(const OBObjectFile* file, uint16_t flg) {
    if (!file) {
        oc_internal("8899", kSource, __LINE__, "pObf is NULL", "oc_CheckObf");
        return 0;
    }
    if (flg != 1) return invalidFlag("oc_CheckObf");
    // The sense is inverted against the other tests: a nonzero field gives 0.
    return file->m_optimizeKind == 0 ? 1 : 0;
}

uint8_t oc_CheckObfAt(CMPosition objFilePos, uint16_t flg) {
    if (!objFilePos) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return 0;
    }
    return oc_CheckObf(OBF_AT(objFilePos), flg);
}

LCONST* oc_search_lconst(const OTPassContext& cx, OCRelPos relocation) {
    OBRelocationList* list = cx.tables.m_relocations;
    if (relocation == OC_NOREL || !list) {
        oc_internal("8970", kSource, __LINE__, "pRel is NULL", "oc_search_lconst");
        return nullptr;
    }
    uint32_t i = oc_relIndex(cx, relocation);
    if (i >= list->getCount()) {
        oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
        return nullptr;
    }
    OBRelocation r = list->get(i);
    if (r.termCount() == 0) {
        oc_internal("8970", kSource, __LINE__, "relmng_pos is NULL", "oc_search_lconst");
        return nullptr;
    }
    OBRelocationTerm first = r.term(0);
    // A relocation whose first term has no addend gets null without a report, before its symbol is
    // even checked.
    if (first.m_addend == 0) return nullptr;
    if (!first.m_symbol) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return nullptr;
    }
    const SYM_OPT* o = oc_getSymOpt_bySymbol(SYM_AT(first.m_symbol), 0, "oc_search_lconst");
    if (!o) return nullptr;
    for (LCONST* c = o->lconstptr; c; c = c->lc_next) {
        oc_poll();
        // Places name relocations by their store slots, so two places are
        // the same relocation exactly when they are equal.
        if (c->lc_relpos == OC_NOREL) {
            // A record without a relocation ends the search, so the records chained behind it are
            // not compared.
            oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
            return nullptr;
        }
        if (c->lc_relpos == relocation) return c;
    }
    return nullptr;
}

// The chain takes over the record, and oc_freeSymOptRecord later releases it with std::free, so it
// must come from malloc or its kin. Its lc_next is left as it is: it must be null, and the record
// must not be in the chain already, or the chain would loop.
void oc_newlconst_set(CMPosition symbolPos, LCONST* record) {
    if (!symbolPos || !record) {
        oc_internal("8961", kSource, __LINE__, "invalid parameter", "oc_newlconst_set");
        if (!symbolPos) oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return;
    }
    SYM_OPT* o = oc_getSymOpt_bySymbol(SYM_AT(symbolPos), 1, "oc_newlconst_set");
    if (!o) return;
    // A symbol without literal constants yet gets the record as its first:
    // leaving the chain empty would lose the record and the addend updates
    // that the passes make through it.
    if (!o->lconstptr) {
        o->lconstptr = record;
        return;
    }
    LCONST* last = o->lconstptr;
    while (last->lc_next) {
        oc_poll();
        last = last->lc_next;
    }
    last->lc_next = record;
}

// A literal belongs to the range by its start alone and then counts in full. For the range 0x100
// to 0x110, a 4-byte literal at 0x100 and a 2-byte one at 0x10C add up to 6, while one at 0x110 is
// left out. The result is 6 if either has litr_addrflag 1, otherwise 0.
uint32_t oc_getLitrSizeInRange(const SCT_SUB_OPT* record, uint32_t from, uint32_t to) {
    if (!record) {
        oc_internal("8899", kSource, __LINE__, "pSub is NULL", "oc_getLitrSizeInRange");
        return 0;
    }
    uint32_t count = 0;
    bool address = false;
    for (const OFFINF_KX* o = record->sub_opt_offinftopp; o; o = o->next) {
        oc_poll();
        const auto* l = static_cast<const LITRINF*>(o->off_infptr);
        // off_infptr is read as a LITRINF only once INST_LITR is known to be set.
        if ((o->off_inf & DEL_ON) || !(o->off_inst_kind & INST_LITR) || !l) continue;
        uint32_t offset = oc_obtoseoff_byPos(record->sub_opt_objfil_posp, record->sub_opt_obobsub_posp,
                                             l->litr_secoffset);
        if (offset < from || offset >= to) continue;
        count += l->litr_size4 ? 4 : 2;
        if (l->litr_addrflag == 1) address = true;
    }
    return address ? count : 0;
}

namespace {
// Elements are numbered from 1 to count, as the tables the pass sorts are.
struct Sorter {
    unsigned char* base;
    size_t size;
    int (*compare)(const void*, const void*);
    // at(1) is base itself; index 0 would lie before the table.
    unsigned char* at(size_t i) const { return base + (i - 1) * size; }
    // Elements move as raw bytes, so they must be plain data that nothing points to by address.
    void swap(size_t a, size_t b) const {
        unsigned char* x = at(a);
        unsigned char* y = at(b);
        for (size_t k = 0; k < size; ++k) std::swap(x[k], y[k]);
    }
    // Quicksort around a middle element, tracked by index rather than copied. With keys 3, 1, 2
    // the pivot is element 2; swapping elements 1 and 2 gives 1, 3, 2, and the next round orders
    // elements 2 and 3. The inner scans have no bounds test and rely on compare being a consistent
    // order that returns 0 for equal elements. Equal elements may change places.
    void sort(size_t low, size_t high) const {
        while (low < high) {
            size_t pivot = low + (high - low) / 2;
            size_t i = low, j = high;
            while (i <= j) {
                while (compare(at(i), at(pivot)) < 0) ++i;
                while (compare(at(pivot), at(j)) < 0) --j;
                if (i > j) break;
                if (i != j) {
                    swap(i, j);
                    // The pivot travels with the swap.
                    if (pivot == i)
                        pivot = j;
                    else if (pivot == j)
                        pivot = i;
                }
                ++i;
                if (j == 0) break;
                --j;
            }
            // The smaller side by recursion, the larger in this call.
            if (j + 1 - low < high + 1 - i) {
                // The recursive call gets at most half of the range, which keeps the stack depth
                // logarithmic even when the splits are uneven.
                if (low < j) sort(low, j);
                low = i;
            } else {
                if (i < high) sort(i, high);
                if (j < low) break;
                high = j;
            }
        }
    }
};
}  // namespace

void oc_qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*)) {
    if (!base || count < 2 || size == 0 || !compare) return;
    Sorter{static_cast<unsigned char*>(base), size, compare}.sort(1, count);
}
