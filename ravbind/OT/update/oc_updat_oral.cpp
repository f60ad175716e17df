// The gaps that .ORG and .ALIGN directives leave in the object code follow an
// edit in front of them: the code behind an .ALIGN lands on its alignment
// again (its gap grows or shrinks and the code behind may move), the code
// behind an .ORG stays at its origin (its gap takes up the whole movement),
// and nothing behind an origin or an unmoved alignment moves.  Every offset
// here is an object offset: the edit's section offset is taken to its object
// piece first, so that a piece that does not start its section piece is not
// updated at the wrong place.
#include <cstdio>

#include "CD/cd_executor.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"

namespace {
const char kSource[] = "OT/oc_updat";

// Set once the fill of the last update is in the object code: a second call
// for the same update must not fill again.  The next update clears it.
constexpr uint32_t OR_AL_FILLED = 0x10;

bool directive(const OR_AL_INF* r) { return r->or_al_info & (OR_AL_ORG_ON | OR_AL_ALIGN_ON); }

uint32_t objectBase(const SCT_SUB_OPT* record, const char* caller) {
    if (!record->sub_opt_objfil_posp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return 0;
    }
    const OBObjectSectionSub* piece = oc_getObObSub(record, caller);
    return piece ? piece->m_offset : 0;
}

OR_AL_INF* headOf(const SCT_SUB_OPT* record) { return static_cast<OR_AL_INF*>(record->sub_opt_or_al_topp); }
}  // namespace

void oc_Update_OR_AL_INF(const OCLinkTables& tables, CMPosition f, CMPosition q, uint32_t offset, const CODCH* c) {
    if (!q) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    const OBSectionSub* piece = SUB_AT(q);
    SCT_SUB_OPT* owner = oc_getSymOpt_bySubOffset(tables, f, piece, offset, 1, "oc_update_ORG_ALIGN_Inf-1");
    if (!owner || !headOf(owner)) return;
    for (OR_AL_INF* r = headOf(owner); r; r = r->or_al_nextp) {
        r->or_gap_update_size = 0;
        r->or_al_change_value = 0;
        r->or_al_info &= OR_AL_ORG_ON | OR_AL_ALIGN_ON;
    }
    uint16_t kind = oc_codetbl_check(c);
    if (kind == CODE_CHG_EQ || kind == CODE_NONE) return;
    uint32_t p = offset - objectBase(owner, "oc_Update_OR_AL_INF"), n = 0;
    const bool shrinking = oc_codetbl_range(kind, &p, &n, c) == 1;
    const bool trace = cd_checkItem("OC_DUMP", 30000);
    if (trace) printf("START - oc_Update_OR_AL_INF()\n");
    bool first = true, atOrigin = false;
    const OR_AL_INF* previous = nullptr;
    for (OR_AL_INF* r = headOf(owner); r; r = r->or_al_nextp) {
        oc_poll();
        if (!directive(r) || r->or_al_gap_secoffset <= p) continue;
        if (r->or_al_info & OR_AL_ALIGN_ON) {
            const uint32_t g0 = r->or_al_gap_size, a0 = r->or_al_secoffset;
            const uint32_t align = r->or_al_align_value ? r->or_al_align_value : 1;
            uint32_t start;
            if (first) {
                start = shrinking ? r->or_al_gap_secoffset - n : r->or_al_gap_secoffset + n;
                first = false;
            } else {
                start = r->or_al_gap_secoffset + static_cast<uint32_t>(previous->or_al_change_value);
            }
            uint32_t fill = align - start % align;
            if (fill == align) fill = 0;
            r->or_al_gap_secoffset = start;
            r->or_al_secoffset = start + fill;
            r->or_al_gap_size = fill;
            r->or_gap_update_size = static_cast<int32_t>(fill - g0);
            r->or_al_change_value = static_cast<int32_t>(r->or_al_secoffset - a0);
            if (fill != g0) r->or_al_info |= OR_AL_GAPSIZ_UP;
            if (r->or_al_secoffset == a0) break;
            r->or_al_info |= OR_AL_ALISIZ_UP;
            previous = r;
        } else {
            int32_t m = previous ? previous->or_al_change_value
                                 : (shrinking ? -static_cast<int32_t>(n) : static_cast<int32_t>(n));
            // Code that grows into an origin would need a gap below zero: the
            // filler would be written over code.
            if (m > 0 && static_cast<uint32_t>(m) > r->or_al_gap_size) {
                oc_internal("8898", kSource, __LINE__, "Code Over Next ORIGN Address", "oc_Update_OR_AL_INF()");
                return;
            }
            r->or_al_gap_secoffset += static_cast<uint32_t>(m);
            r->or_gap_update_size = -m;
            r->or_al_gap_size -= static_cast<uint32_t>(m);
            r->or_al_secoffset = r->or_al_gap_secoffset + r->or_al_gap_size;
            r->or_al_info |= OR_AL_GAPSIZ_UP;
            atOrigin = true;
            break;
        }
    }
    if (trace) printf(atOrigin ? "END1 - oc_Update_OR_AL_INF()\n" : "END2 - oc_Update_OR_AL_INF()\n");
}

void oc_Update_OBObject_OR_AL_INF(const OCLinkTables& tables, CMPosition f, CMPosition q, OBObject* object,
                                  uint32_t offset) {
    if (!q) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    const OBSectionSub* piece = SUB_AT(q);
    if (!object || piece->m_size <= offset) return;
    SCT_SUB_OPT* owner = oc_getSymOpt_bySubOffset(tables, f, piece, offset, 1, "oc_Update_OBObject_OR_AL_INF");
    if (!owner) return;
    for (OR_AL_INF* r = headOf(owner); r; r = r->or_al_nextp) {
        oc_poll();
        if (!directive(r) || !(r->or_al_info & OR_AL_GAPSIZ_UP) || (r->or_al_info & OR_AL_FILLED)) continue;
        const uint32_t s = objectBase(owner, "oc_Update_OBObject_OR_AL_INF") + r->or_al_gap_secoffset;
        const int32_t u = r->or_gap_update_size;
        static const uint8_t kZero[2] = {0, 0};
        bool done = true;
        if (u > 0) {
            for (int32_t k = 0; k < u / 2 && done; ++k) done = object->insert(s + 2 * uint32_t(k), kZero, 2, 1);
            if (done && u % 2) done = object->insert(s + 2 * uint32_t(u / 2), kZero, 1, 1);
        } else if (u < 0) {
            done = object->remove(s, static_cast<uint32_t>(-u));
        }
        if (!done) {
            oc_internal("8899", kSource, __LINE__, "Illegal Parameter(gap outside the object code)",
                        "oc_Update_OBObject_OR_AL_INF()");
            return;
        }
        r->or_al_info |= OR_AL_FILLED;
    }
}

OR_AL_INF* oc_search_or_al(const SCT_SUB_OPT* record, uint32_t x, int32_t* gapChange, int mode) {
    *gapChange = 0;
    auto position = [&](const OR_AL_INF* r) {
        return r->or_al_gap_secoffset - (mode == 1 ? static_cast<uint32_t>(r->or_al_change_value) : 0u);
    };
    for (OR_AL_INF* r = headOf(record); r; r = r->or_al_nextp) {
        oc_poll();
        if (!directive(r)) continue;
        uint32_t at = position(r);
        if (at < x) {
            if (!r->or_al_nextp) return r;
            continue;
        }
        OR_AL_INF* next = r->or_al_nextp;
        if (!next) {
            *gapChange = r->or_gap_update_size;
            return r;
        }
        if (x < position(next)) {
            OR_AL_INF* answer = x == at ? next : r;
            *gapChange = answer->or_gap_update_size;
            return answer;
        }
    }
    return nullptr;
}

uint16_t oc_or_al_shift(const SCT_SUB_OPT* record, uint32_t c, uint32_t i, uint32_t* amount,
                        const uint16_t* direction) {
    const uint32_t d0 = *amount;
    if (i < c || !record || !headOf(record)) return 0;
    const uint32_t base = objectBase(record, "oc_or_al_shift");
    c -= base;
    i -= base;
    int32_t ignored = 0;
    const OR_AL_INF* A = oc_search_or_al(record, c, &ignored, 1);
    const OR_AL_INF* B = oc_search_or_al(record, i, &ignored, 1);
    if (!A) return 0;  // no directive behind the edit: nothing to say
    auto E = [](const OR_AL_INF* r) {
        int32_t v = r->or_al_change_value;
        return r->or_al_secoffset + static_cast<uint32_t>(v < 0 ? -v : v);
    };
    auto moved = [&](const OR_AL_INF* r) {
        uint32_t v = static_cast<uint32_t>(r->or_al_change_value);
        return *direction == 1 ? 0u - v : v;
    };
    const bool originA = A->or_al_info & OR_AL_ORG_ON;
    // An origin between the two directives that the item lies behind keeps
    // the item where it is, whatever the directive before the edit did.
    for (const OR_AL_INF* r = A->or_al_nextp; r; r = r->or_al_nextp) {
        oc_poll();
        if ((r->or_al_info & OR_AL_ORG_ON) && i >= E(r)) return 1;
        if (r == B) break;
    }
    if (!B) {
        *amount = moved(A);
        if (!A->or_al_nextp && E(A) <= i) *amount = d0;
        return 0;
    }
    if (A == B && originA) return (i >= E(B) && E(B) > c) || (E(B) == c && c == i) ? 1 : 0;
    if (i < E(B)) {
        if (originA) return A != B ? 1 : 0;
        *amount = E(A) <= i ? moved(A) : d0;
        return 0;
    }
    if (originA) return A != B ? 1 : 0;
    if (A != B) return 0;
    *amount = E(B) == i || E(B) > c ? moved(B) : d0;
    return 0;
}

void oc_add_or_al_gapsize(const SCT_SUB_OPT* record, uint16_t* direction, uint32_t* amount) {
    int64_t t = 0;
    for (const OR_AL_INF* r = headOf(record); r; r = r->or_al_nextp)
        if (directive(r) || !r->or_al_nextp) t += r->or_gap_update_size;
    int64_t v = (*direction == 1 ? -static_cast<int64_t>(*amount) : static_cast<int64_t>(*amount)) + t;
    if (v < 0) {
        *direction = 1;
        *amount = static_cast<uint32_t>(-v);
    } else {
        *direction = 0;
        *amount = static_cast<uint32_t>(v);
    }
}
