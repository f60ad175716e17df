/*
 * Compares a search block, the base, with the blocks behind it in its hash chain and builds a
 * master with its occurrences from those that hold the same code. compareChain drives the walk:
 * the family's hooks check and place, the length rules fix the common length, and the default
 * virtuals pass on to the pass's free functions. Both code copies live in slots of the shared
 * CCState, so the candidate's slot must be emptied, by release or by hand-over, before the next
 * candidate is filled.
 */
#include "OT/samecode/cc_compare.h"

#include <algorithm>
#include <cstdlib>

#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

//                                      fromBlockSize equalSizes growPrefix shrinkByRelocations
const CCLengthRules cc_rules_kx = {true, true, false, false};
const CCLengthRules cc_rules_kx_literend = {true, true, false, true};
const CCLengthRules cc_rules_vn = {false, false, true, true};
const CCLengthRules cc_rules_wz = {false, false, true, true};

void CCCompare::fillCopy(CC_SRCHBLK* block, uint16_t mode) { cc_extract_objcd(m_cx, block, mode); }

void CCCompare::releaseCopy(uint16_t mode) { cc_srch_blk_free(m_cx, mode); }

uint16_t CCCompare::compareRelocations(uint32_t* length, uint16_t first) { return cc_cmp_reltbl(m_cx, length, first); }

COMCODE* CCCompare::makeCommon(MSTCODE* master, CC_SRCHBLK* block, CC_SETRLS* table) {
    return cc_make_common(m_cx, master, block, table);
}

void CCCompare::excludeBlock(CC_SRCHBLK* block, uint32_t length) { cc_optblk_check(block, length); }

uint8_t CCCompare::fsymbolOf(const CC_SRCHBLK* block) {
    return block->owner ? uint8_t(block->owner->sub_opt_inf & SUBINF_FSYMBOL) : 0;
}

uint32_t CCCompare::grownLength(const CC_SRCHBLK* base, const CC_SRCHBLK* c, uint32_t length) {
    const CCState& st = m_cx.sameCode;
    // Neither copy may be read beyond its filled size. For blocks of one piece at 0x100 and 0x110
    // the limit also drops to 16 bytes.
    uint32_t limit = std::min(st.cc_base_size, st.cc_next_size);
    // Two blocks of one piece share no byte.
    if (c->sub_pos == base->sub_pos)
        limit = std::min(limit, c->offset > base->offset ? c->offset - base->offset : base->offset - c->offset);
    while (length < limit && st.cc_base_buffptr[length] == st.cc_next_buffptr[length]) {
        oc_poll();
        ++length;
    }
    return cutToInstructions(st.cc_base_buffptr, length, c);
}

void CCCompare::compareChain(CC_SRCHBLK* base) {
    if (!base->hashnext) return;
    CCState& st = m_cx.sameCode;
    st.cmnTail = nullptr;
    if (!prepareBase(base)) return;
    // Kept apart from length, because a first match that fails later on has to give the next
    // candidate the starting length back.
    const uint32_t initial = m_rules.fromBlockSize ? base->size : st.sameSize;
    uint32_t length = initial;
    MSTCODE* master = nullptr;
    for (CC_SRCHBLK* c = base->hashnext; c; c = c->hashnext) {
        oc_poll();
        // A nonzero state marks a block already covered by an occurrence or found unfit to move.
        if (c->state != 0 || (m_rules.equalSizes && c->size != length)) continue;
        const Admit admitted = admit(base, c, master, length);
        if (admitted == Admit::Stop) break;
        if (admitted == Admit::Skip) continue;
        fillCopy(c, CC_SRCH_NEXT);
        if (!fits(base, c, length)) {
            releaseCopy(CC_SRCH_NEXT);
            continue;
        }
        if (!master && m_rules.growPrefix) {
            length = grownLength(base, c, length);
            if (length < st.sameSize) {
                // Shorter than the least common code: this base gives up.
                releaseCopy(CC_SRCH_NEXT);
                break;
            }
        }
        if (!compareRelocations(&length, m_rules.shrinkByRelocations && !master ? 1 : 0)) {
            releaseCopy(CC_SRCH_NEXT);
            if (!master) length = initial;
            continue;
        }
        if (!master) {
            master = placeMaster(base, c, length);
            if (!master) {
                releaseCopy(CC_SRCH_NEXT);
                length = initial;
                continue;
            }
            COMCODE* first = makeCommon(master, base, st.cc_base_rls);
            excludeBlock(base, length);
            keptBase(master, base, first, length);
        }
        keepingCandidate(c, length);
        COMCODE* occurrence = makeCommon(master, c, st.cc_next_rls);
        excludeBlock(c, length);
        // The occurrence keeps its relocation table; its code copy goes.
        st.cc_next_rls = nullptr;
        std::free(st.cc_next_buffptr);
        st.cc_next_buffptr = nullptr;
        st.cc_next_size = 0;
        keptCandidate(master, c, occurrence, length);
    }
    if (!master) {
        releaseCopy(CC_SRCH_BASE);
        return;
    }
    // The base slot stays filled through the whole loop, since each later candidate is compared
    // with it. From here on the master owns the code and the first occurrence the relocation
    // table, so the slot is only cleared, not freed.
    adoptBase(master);
    // The base copy is the master's image now.
    st.cc_base_buffptr = nullptr;
    st.cc_base_rls = nullptr;
    st.cc_base_size = 0;
    ++st.masterCount;
    closed(master);
}
