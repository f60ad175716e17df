/*
 * Turns the edits recorded in the update tree into new offsets, new sizes and the new bytes of
 * each section piece. OTUdPhase1 walks sections, pieces and symbol nodes; what differs by
 * processor family, such as fill bytes, the flagging of deleted records and the alignment repairs,
 * goes through the utility it was constructed with. Nodes are handled first, then sizes are
 * summed, and only then is a piece's code copied, because the copy reads old offsets and new sizes
 * together. The gap calculation carries sums of added and removed bytes from function to function,
 * so functions have to come in address order.
 */
#include "OT/update/ot_udphase1.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/iop/in_cainf_regassign.h"
#include "OT/iop/in_sni_pq.h"
#include "OT/codec/oc_chgob_wz.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_udtree_util.h"
#include "OT/update/ot_util.h"

namespace {
const char kSource[] = "ot_udphase1.cpp";

OTUdTreeSecNode* secAt(const OTTablePos& p) { return p.as<OTUdTreeSecNode>(); }
OTUdTreeSubNode* subAt(const OTTablePos& p) { return p.as<OTUdTreeSubNode>(); }
OTURUdTreeSymNode* symAt(const OTTablePos& p) { return p.as<OTURUdTreeSymNode>(); }

bool isAlign(const OFFINF_KX* r) { return r && (r->off_inst_kind & INST_ALIGN); }
bool isLiteral(const OFFINF_KX* r) { return r && (r->off_inst_kind & INST_LITR); }
// The information pointer is read as a literal entry only behind the kind check: records of other
// kinds keep other structures in the same pointer, a MOVINF for instance.
const LITRINF* entryOf(const OFFINF_KX* r) {
    return isLiteral(r) ? static_cast<const LITRINF*>(r->off_infptr) : nullptr;
}
bool isLiteral4(const OFFINF_KX* r) { return entryOf(r) && entryOf(r)->litr_size4; }
// A literal record without an entry, or whose entry lacks litr_addrflag, counts as a gap.
bool isGapLiteral(const OFFINF_KX* r) { return isLiteral(r) && (!entryOf(r) || !entryOf(r)->litr_addrflag); }

// A missing or zero alignment counts as 4, so callers can divide by the result.
uint32_t alignOf(const OBSectionSub* piece) { return piece && piece->m_align ? piece->m_align : 4; }

OFFINF_KX* firstRecord(OTURUdTreeSymNode* n) { return static_cast<OFFINF_KX*>(n->getFirstOffinf()); }

OTUdEditItem* lastItem(CMPoolList* list) {
    CMPosition t = list ? list->getTailPosition() : nullptr;
    return t ? static_cast<OTUdEditItem*>(t->m_data) : nullptr;
}

// The table is reached through the node itself, so a walk stays within the nodes of one piece; a
// null position gives a null position back.
OTTablePos nextNode(OTTablePos p) { return p ? symAt(p)->subNode->symTable->getNextPosition(p) : OTTablePos(); }
OTTablePos prevNode(OTTablePos p) { return p ? symAt(p)->subNode->symTable->getPrevPosition(p) : OTTablePos(); }

// A new 2-byte gap literal behind a record of the node's object piece.
OFFINF_KX* newGapLiteral(OFFINF_KX* behind, OTURUdTreeSymNode* n) {
    OTUtility* u = OTUtility::instance(n->subNode);
    SCT_SUB_OPT* owner = n->getSubOpt();
    return u && behind && owner ? u->makeLiteralOffinf(behind, owner) : nullptr;
}
}  // namespace

// --- Fill bytes and gap sizes.

void OTUdPhase1Utility::writeFill(OBObject* object, uint32_t offset, uint32_t count) {
    if (!object) return;
    // A pattern length of zero counts as one byte, as the loop would not advance otherwise. The
    // pattern starts again at its first byte for each unit: 100 bytes with a 64-byte pattern are
    // written as 64 and 36.
    uint32_t unit = m_fillLength ? m_fillLength : 1;
    while (count) {
        oc_poll();
        uint32_t n = count < unit ? count : unit;
        object->setAt(offset, m_fill, n);
        offset += n;
        count -= n;
    }
}

// Gives the size the gap needs once the code in front of it has grown or shrunk by delta bytes.
// Delta is unsigned and wraps, so a shrink by 2 arrives as 0xFFFFFFFE and the addition to the
// offset still comes out right. A deleted record or one without gap information is an internal
// error and gives 0.
uint32_t OTUdPhase1Utility::calcGapSize(OTUtility* u, void* record, uint32_t delta) {
    OFFINF_WZ* r = static_cast<OFFINF_WZ*>(record);
    if (!r || (r->off_flg & 0x01) || !u) {
        oc_internal("8161", kSource, __LINE__, "Illegal parameter ", "calcGapSize");
        return 0;
    }
    OR_A_GAP_INF* info = u->getGapInfo(r);
    if (!info) {
        oc_internal("8161", kSource, __LINE__, "Illegal parameter ", "calcGapSize");
        return 0;
    }
    uint32_t position = r->secoffset + delta;
    switch (info->ubytOrAlKind) {
    case ORAL_ALIGN:
        if (!info->value) {
            oc_internal("8161", kSource, __LINE__, "Align value is 0 ", "calcGapSize");
            return 0;
        }
        // With an alignment of 8, a gap at offset 20 and a delta of -2, the position is 18, 18 % 8
        // is 2 and the gap becomes 6.
        return position % info->value ? info->value - position % info->value : 0;
    case 2:
        // Code in front that moved past the origin has no gap left to give.
        if (position > info->value) {
            oc_internal("8161", kSource, __LINE__, "Origin is passed ", "calcGapSize");
            return 0;
        }
        // Here the value is the offset the gap must reach: at position 48 with value 64 the gap is
        // 16.
        return info->value - position;
    case ORAL_INSTALIGN:
        if (info->value != 4 && info->value != 8) {
            oc_internal("8161", kSource, __LINE__, "Illegal Align value", "OTUdPhase1Utility::calcGapSize");
            return 0;
        }
        return calcInstAlignGapSize(info, delta);
    default:
        oc_internal("8161", kSource, __LINE__, "Illegal type ubytOrAlKind", "OTUdPhase1Utility::calcGapSize");
        return 0;
    }
}

namespace {
// A generated gap change; a change is never more bytes than chg_code and its
// filler hold, so a longer insertion is given as several changes.
constexpr uint32_t kCodeRoom = sizeof(CODCH{}.chg_code) + sizeof(CODCH{}.chg_code_fill);

// The entry comes from calloc, so sizes and flags not set here are zero, and it has to be released
// with free. CHG_GEN_GAP tells it from an optimizer's change when the list is summed up.
CODCH* newGapChange(OFFINF_WZ* gap, CMPosition objFile, uint32_t at) {
    CODCH* c = static_cast<CODCH*>(std::calloc(1, sizeof(CODCH)));
    if (!c) throw CMBlockErr(3320);
    c->chg_ob_off = at;
    c->obf_pos = objFile;
    c->chg_gaprecp = gap;
    c->chg_genflg = CHG_GEN_GAP;
    return c;
}

// Keeps the change list in offset order: the entry goes behind the last counted change, else in
// front of the first uncounted one, else into the empty list. Previous moves on to the new entry,
// so several changes for one gap stay in the order they were made. An entry that cannot be linked
// is freed before the throw.
void insertAfter(CMPoolList* list, CMPosition& previous, CMPosition cursor, CODCH* c) {
    CMPosition at;
    if (previous) at = list->insertAfter(previous, c);
    else if (cursor) at = list->insertBefore(cursor, c);
    else at = list->addHead(c);
    if (!at) {
        std::free(c);
        throw CMBlockErr(3320);
    }
    previous = at;
}

const CODCH* changeAt(CMPosition p) { return static_cast<const CODCH*>(p->m_data); }
}  // namespace

// Merges two sequences that both run by rising offset, the function's gaps and its code changes,
// in one forward walk. Each gap is resized for the bytes added and removed before it, and its own
// change then enters the sums, so later gaps see it too. Returns the function's new size.
uint32_t OTUdPhase1Utility::updateGapsOfFunction(OTTablePos symPos, CMPoolList* changes) {
    OTURUdTreeSymNode* n = symAt(symPos);
    OTUtility* u = OTUtility::instance(n->subNode);
    uint32_t end = n->oldOffset + n->oldSize;
    SCT_SUB_OPT* owner = n->getSubOpt();
    CMPosition objFile = owner ? owner->sub_opt_objfil_posp : nullptr;
    // Records count from their object's start while changes count in chg_ob_off; this base
    // converts between the two and must be added or subtracted wherever they meet.
    const uint32_t base = changeOffsetBase(n);
    uint32_t added = 0, removed = 0;
    CMPosition cursor = changes ? changes->getHeadPosition() : nullptr, previous = nullptr;
    auto* first = static_cast<OFFINF_WZ*>(n->getFirstOffinf());
    OFFINF_WZ* gap = first && first->next && u ? u->getNextGapInFunc(first->next, end - base) : nullptr;
    // Adds up the changes that start before the limit and leaves the cursor on the first one that
    // does not; a change at the gap's own offset therefore counts as behind the gap. Generated gap
    // changes already in the list are passed over.
    auto count = [&](uint32_t limit) {
        for (; cursor; cursor = cursor->m_next) {
            oc_poll();
            const CODCH* c = changeAt(cursor);
            if (c->chg_genflg & CHG_GEN_GAP) continue;
            if (c->chg_ob_off >= limit) break;
            added += c->chg_new_sz;
            removed += c->chg_old_sz;
            previous = cursor;
        }
    };
    while (gap) {
        oc_poll();
        const uint32_t at = gap->secoffset + base;
        count(at);
        uint32_t delta = added - removed;
        OR_A_GAP_INF* info = u->getGapInfo(gap);
        if (info && info->ubytOrAlKind == ORAL_INSTALIGN) {
            // A gap in front of the next function depends on that function's first instruction,
            // whose change is in the next node's list and not in this one.
            CMPosition look = info->headSymbol ? getChangeAfterFunctionHead(symPos) : cursor;
            // The stored instruction size is replaced only if the change touches the code directly
            // behind the gap; otherwise the old size still holds.
            if (look && isGapBeforeCode(u, gap, changeAt(look)->chg_ob_off - base))
                info->nextInstSize = getNextCodeSizeOfInstAlign(look, owner, changes);
            uint32_t now = calcGapSize(u, gap, delta);
            uint32_t was = u->getGapSize(gap);
            if (CODCH* c = makeInstAlignChange(u, gap, objFile, now)) {
                // The new change carries the record's own offset, so it is moved to the base of
                // the list before it is linked in.
                c->chg_ob_off = at;
                if (now > was) added += now - was;
                else removed += was - now;
                insertAfter(changes, previous, cursor, c);
                u->setGapSize(gap, now);
            }
            // Comes last for this gap, because it may flag the record and its information as
            // deleted after their size has been read and set.
            if (info->headSymbol) deleteHeadGapOfDeletedFunction(u, gap);
        } else if (delta) {
            // With an alignment of 8, a 4-byte gap at 20 and 2 bytes deleted before it, delta is
            // -2 and the gap grows to 6. The 2 bytes added cancel the 2 removed, so the code
            // behind the gap does not move and a following gap of this kind sees a delta of 0.
            uint32_t now = calcGapSize(u, gap, delta);
            uint32_t was = u->getGapSize(gap);
            if (now > was) {
                uint32_t grow = now - was;
                added += grow;
                for (uint32_t done = 0; done < grow;) {
                    CODCH* c = newGapChange(gap, objFile, at);
                    uint32_t part = grow - done < kCodeRoom ? grow - done : kCodeRoom;
                    c->chg_flg = COD_ADD;
                    c->chg_new_sz = part;
                    // The part may be longer than chg_code alone: kCodeRoom counts the filler too,
                    // so the copy relies on chg_code_fill following it directly.
                    std::memcpy(c->chg_code, getFillPattern(part, info ? info->ubytOrAlKind : 0), part);
                    insertAfter(changes, previous, cursor, c);
                    done += part;
                }
                if (at == end) u->markGapAtFunctionEnd(gap);
            } else if (now < was) {
                CODCH* c = newGapChange(gap, objFile, at);
                c->chg_flg = COD_DEL;
                c->chg_old_sz = was - now;
                removed += was - now;
                insertAfter(changes, previous, cursor, c);
            }
            if (now != was) u->setGapSize(gap, now);
        }
        gap = gap->next ? u->getNextGapInFunc(gap->next, end - base) : nullptr;
    }
    // Takes in the changes behind the last gap, which the loop had no reason to reach; the
    // returned size would miss them otherwise.
    count(0xFFFFFFFFu);
    // Kept in the utility for the functions behind this one: calcInstAlignGapSize adds the
    // difference to get the address a gap will really have.
    m_added += added;
    m_removed += removed;
    return n->oldSize + added - removed;
}

// --- The families' fill bytes and deleted functions.

void OTUdPhase1UtilityKX::initFillPattern(const OCLinkTables& tables) {
    for (int k = 0; k < 32; ++k) {
        oc_poll();
        m_fill[2 * k] = oc_cpulittle(tables) ? 0x09 : 0x00;
        m_fill[2 * k + 1] = oc_cpulittle(tables) ? 0x00 : 0x09;
    }
    m_fillLength = 64;
}

// These three families fill with one repeated byte, so the byte order in the link tables plays no
// part.
void OTUdPhase1UtilityVN::initFillPattern(const OCLinkTables&) { std::memset(m_fill, 0x00, sizeof m_fill); }
void OTUdPhase1UtilityWZ::initFillPattern(const OCLinkTables&) { std::memset(m_fill, 0x03, sizeof m_fill); }
void OTUdPhase1UtilityPQ::initFillPattern(const OCLinkTables&) { std::memset(m_fill, 0x04, sizeof m_fill); }

// Flags the function's records as deleted. They are in offset order, so the walk ends at the first
// live record that belongs to the code behind; the limit is first turned into an offset within the
// object, as records count from there.
void OTUdPhase1UtilityKX::deleteOffinf(OTURUdTreeSymNode* n) {
    uint32_t limit = n->oldOffset + n->oldSize - n->getObjectOffset();
    for (OFFINF_KX* r = firstRecord(n); r; r = r->next) {
        oc_poll();
        bool wasDeleted = r->off_inf & DEL_ON;
        // Records deleted earlier need nothing more, except a move in a delay slot: it still holds
        // a link to its literal, which must be cut now that the whole function goes.
        if (wasDeleted && !((r->off_inst_kind & INST_MOV) && oc_isDelaySlotCode(r) == 1)) continue;
        if (r->secoffset > limit) break;
        // A record exactly at the end belongs to what follows, unless it is an empty alignment,
        // which closes this function and goes with it.
        if (r->secoffset == limit && !(isAlign(r) && r->off_skip == 0)) break;
        if (wasDeleted) {
            if (auto* mov = static_cast<MOVINF*>(r->off_infptr)) mov->mov_litroffp = nullptr;
            r->off_inst_kind &= static_cast<uint16_t>(~INST_MOV);
        }
        r->off_inf |= DEL_ON;
    }
}

void OTUdPhase1UtilityVN::deleteOffinf(OTURUdTreeSymNode* n) {
    uint32_t limit = n->oldOffset + n->oldSize - n->getObjectOffset();
    for (OFFINF_KX* r = firstRecord(n); r; r = r->next) {
        oc_poll();
        if (r->off_inf & DEL_ON) continue;
        // Unlike the KX family, an empty alignment standing exactly at the end stays here.
        if (r->secoffset >= limit) break;
        r->off_inf |= DEL_ON;
    }
}

namespace {
// An instruction-alignment gap in front of a function serves that function, so it outlives the
// deletion of the code before it, unless the function it serves carries SYM_NOREF as well. A
// function without an optimizer record keeps its gap.
bool headGapStays(const OR_A_GAP_INF* info) {
    if (!info || info->ubytOrAlKind != ORAL_INSTALIGN || !info->headSymbol) return false;
    const SYM_OPT* o = oc_findSymOpt(OBSymbolList::at(info->headSymbol));
    return !(o && (o->sym_opt_attr & SYM_NOREF));
}
// Information records keep their deletion flag in their first byte behind
// the next link, as the gap information does.
void markInfoDeleted(OFFINF_WZ* r) {
    if (r->off_kind & OFFWZ_GAP) static_cast<OR_A_GAP_INF*>(r->off_infptr)->flags |= 0x01;
}
}  // namespace

// The end of the function is found by the head record of another symbol and not by an offset, so
// the function's own head record has to name its own symbol.
void OTUdPhase1UtilityWZ::deleteOffinf(OTURUdTreeSymNode* n) {
    for (auto* r = static_cast<OFFINF_WZ*>(n->getFirstOffinf()); r; r = r->next) {
        oc_poll();
        if ((r->off_kind & OFFWZ_GAP) && headGapStays(static_cast<OR_A_GAP_INF*>(r->off_infptr))) continue;
        if ((r->off_kind & OFFWZ_FUNCTION_HEAD) && r->off_infptr && r->off_infptr != n->symbol) break;
        // Information on a record that is neither a gap nor a function head would be cleared below
        // without its type being known, so it stops the walk as an internal error.
        if (r->off_infptr && !(r->off_kind & (OFFWZ_GAP | OFFWZ_FUNCTION_HEAD))) {
            oc_internal("8161", kSource, __LINE__, "Illegal type OFFINF_WZ", "deleteOffinf");
            return;
        }
        r->off_flg |= 0x01;
        // The information must be flagged before the pointer to it is cleared in the next step;
        // afterwards it can no longer be reached from the record.
        if (r->off_infptr) markInfoDeleted(r);
        r->off_infptr = nullptr;
    }
}

void OTUdPhase1UtilityPQ::deleteOffinf(OTURUdTreeSymNode* n) {
    for (auto* r = static_cast<OFFINF_QC*>(n->getFirstOffinf()); r; r = r->next) {
        oc_poll();
        if (r->off_flg & 0x01) continue;
        if ((r->off_kind & OFFWZ_FUNCTION_HEAD) && r->off_infptr && r->off_infptr != n->symbol) break;
        // An empty gap at the function's very first offset is left alone. The node's offset counts
        // within the piece and the record's within the object, hence the subtraction.
        if ((r->off_kind & OFFWZ_GAP) && r->off_gapsize == 0 && r->secoffset == n->oldOffset - n->getObjectOffset())
            continue;
        if (r->off_infptr && !(r->off_kind & (OFFWZ_GAP | OFFWZ_FUNCTION_HEAD))) {
            oc_internal("8161", kSource, __LINE__, "Illegal type OFFINF_QC", "deleteOffinf");
            return;
        }
        if (r->off_infptr) markInfoDeleted(r);
        r->off_flg |= 0x01;
    }
}

// --- WZ instruction alignment.

uint32_t OTUdPhase1UtilityWZ::calcInstAlignGapSize(OR_A_GAP_INF* info, uint32_t delta) {
    if (!info) {
        oc_internal("8160", kSource, __LINE__, "NULL is OR_A_GAP_INF", "OTUdPhase1UtilityWZ::calcInstAlignGapSize");
        return 0;
    }
    uint32_t k = info->nextInstSize;
    // Zero means that no next instruction is known, for example at the end of the piece; such a
    // gap needs no bytes.
    if (k == 0 || k > 8) return 0;
    const auto* r = static_cast<const OFFINF_WZ*>(info->record);
    if (!r || !r->secsub_posp) {
        oc_internal("8160", kSource, __LINE__, "NULL is SectionSub Position",
                    "OTUdPhase1UtilityWZ::calcInstAlignGapSize");
        return 0;
    }
    const OBSectionSub* piece = OBSectionSubList::at(r->secsub_posp);
    uint32_t base = piece->m_address + (piece->m_owner ? piece->m_owner->m_address : 0);
    uint32_t address = base + r->secoffset + delta + (m_added - m_removed);
    uint32_t a = info->value;
    if (a != 4 && a != 8) return 0;
    uint32_t rest = address % a;
    // On a 4-byte boundary only the part in the last word counts: sizes 1 to 4 stay, 6 becomes 2
    // and 8 becomes 4. This keeps the size within the boundary, so an aligned address never gets a
    // gap.
    uint32_t kk = a == 8 ? k : (k - 1) % 4 + 1;
    // With a boundary of 8, an address ending on 6 and a 4-byte instruction, 6 + 4 exceeds 8 and
    // the gap is 2. Ending on 4, the sum is exactly 8, the instruction fits and the gap is 0. The
    // result is at most 7, the longest sequence getFillPattern has.
    return rest + kk > a ? a - rest : 0;
}

// Sizes 1 to 7 of an instruction-alignment gap have a sequence of their own, picked by length:
// size 3 takes the third row. A sequence is good for its full length only, so it must not be cut
// or joined from shorter ones. Everything else gets the plain fill.
const uint8_t* OTUdPhase1UtilityWZ::getFillPattern(uint32_t size, uint8_t kind) {
    static const uint8_t sequences[7][7] = {{0x03},
                                            {0xEF, 0x00},
                                            {0x0B, 0x03, 0x03},
                                            {0x0C, 0x03, 0x03, 0x03},
                                            {0x0D, 0x03, 0x03, 0x03, 0x03},
                                            {0x0E, 0x03, 0x03, 0x03, 0x03, 0x03},
                                            {0x0F, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03}};
    if (kind == ORAL_INSTALIGN && size >= 1 && size <= 7) return sequences[size - 1];
    return m_fill;
}

// Replaces the whole gap, old size against new size, where other gaps only add or drop the
// difference: the sequence for 5 bytes is not the one for 3 with 2 more behind it. Null means that
// the size stays, so the caller leaves list and sums as they are.
CODCH* OTUdPhase1UtilityWZ::makeInstAlignChange(OTUtility* u, void* record, CMPosition objFilePos, uint32_t newSize) {
    auto* r = static_cast<OFFINF_WZ*>(record);
    OR_A_GAP_INF* info = r && u ? u->getGapInfo(r) : nullptr;
    if (!info || info->ubytOrAlKind != ORAL_INSTALIGN) return nullptr;
    uint32_t was = u->getGapSize(r);
    if (was == newSize) return nullptr;
    CODCH* c = newGapChange(r, objFilePos, r->secoffset);
    c->chg_old_sz = was;
    c->chg_new_sz = newSize;
    c->chg_flg = was == 0 ? COD_ADD : newSize == 0 ? COD_DEL : COD_CHG;
    if (newSize) std::memcpy(c->chg_code, getFillPattern(newSize, ORAL_INSTALIGN), newSize < 8 ? newSize : 8);
    return c;
}

// The offset has to count from the same start as the record's own, which is why the caller takes
// its base off. A gap at 20 with 4 bytes stands before code at 24.
bool OTUdPhase1UtilityWZ::isGapBeforeCode(OTUtility* u, void* record, uint32_t offset) {
    auto* r = static_cast<OFFINF_WZ*>(record);
    OR_A_GAP_INF* info = r && u ? u->getGapInfo(r) : nullptr;
    return info && info->ubytOrAlKind == ORAL_INSTALIGN && r->secoffset + u->getGapSize(r) == offset;
}

// Finds the size of the instruction that will follow the gap. A changed or added instruction gives
// its new size; deleted ones are stepped over as long as they adjoin, and if nothing new follows
// them, the instruction left behind them is decoded from the piece's code.
uint8_t OTUdPhase1UtilityWZ::getNextCodeSizeOfInstAlign(CMPosition node, SCT_SUB_OPT* record, CMPoolList*) {
    const char* caller = "OTUdPhase1UtilityWZ::getNextCodeSizeOfInstAlign";
    if (!node) {
        oc_internal("8160", kSource, __LINE__, "NULL is CODCH Position", caller);
        return 0;
    }
    if (!record || !record->sub_opt_obsecsub_posp) {
        oc_internal("8160", kSource, __LINE__, "NULL is SectionSubPositon", caller);
        return 0;
    }
    const OBSectionSub* piece = OBSectionSubList::at(record->sub_opt_obsecsub_posp);
    if (!piece) {
        oc_internal("8160", kSource, __LINE__, "NULL is SectionSub", caller);
        return 0;
    }
    const CODCH* c = changeAt(node);
    if (c->chg_flg != COD_DEL) return static_cast<uint8_t>(c->chg_new_sz);
    uint32_t end = c->chg_ob_off + c->chg_old_sz;
    for (CMPosition p = node->m_next; p; p = p->m_next) {
        oc_poll();
        const CODCH* d = changeAt(p);
        // A hole between two changes means that unchanged code follows the deletion. With
        // deletions of 4 at 16 and 2 at 20, the end is 22: a change at 22 gives its new size,
        // while one at 30 ends the loop and the code at 22 is decoded.
        if (d->chg_ob_off != end) break;
        if (d->chg_flg != COD_DEL) return static_cast<uint8_t>(d->chg_new_sz);
        end += d->chg_old_sz;
    }
    // The deletion reaches the end of the piece, or there is no code to decode: 0 tells the gap
    // calculation that no instruction follows.
    if (end >= piece->m_size || !piece->m_object) return 0;
    // The instruction behind the deleted code, decoded.
    uint8_t code[8] = {};
    // Decodes from up to 8 bytes, fewer near the end of the piece, so that the read stays inside
    // it.
    const uint32_t available = std::min<uint32_t>(sizeof code, piece->m_size - end);
    OTOCChangeObjWZ codec;
    const uint16_t length = piece->m_object->getAt(end, code, available) ? codec.lookupPattern(code, available) : 0xFFFF;
    if (length == 0xFFFF) {
        oc_internal("8161", kSource, __LINE__, "Next Code Size Failed", caller);
        return 0;
    }
    return static_cast<uint8_t>(length);
}

namespace {
// A code piece with symbol nodes: type 1, allocated and executable.
bool codePieceWithNodes(const OTUdTreeSubNode* s) {
    const OBSectionSub* piece = s ? s->piece : nullptr;
    return piece && piece->m_type == 1 && piece->m_attribute == 6 && s->symTable && s->symTable->getCount();
}
// The function-symbol chain of the compiled unit of a piece that holds a
// symbol; else that of the first compiled unit with a chain, or null.
const OT_SYMCHAIN* chainOf(const OBSectionSub* piece, CMPosition symbol) {
    const OT_SYMCHAIN* any = nullptr;
    for (SCT_SUB_OPT* r = oc_subOptHead(piece); r; r = r->sub_opt_nexttblp) {
        if (!(r->sub_opt_inf & SUBINF_COMPILER) || !r->sub_opt_symchaintopp) continue;
        // Kept as a fallback, so the chain returned need not hold the symbol; both callers search
        // it again and cope with not finding it.
        if (!any) any = r->sub_opt_symchaintopp;
        for (const OT_SYMCHAIN* e = r->sub_opt_symchaintopp; e; e = e->next) {
            oc_poll();
            if (e->symbol == symbol) return r->sub_opt_symchaintopp;
        }
    }
    return any;
}
}  // namespace

// Functions behind the first edited one move with it, and their instruction-alignment gaps may
// need another size although nothing in them was edited. Each such function without a node gets
// one here, flagged UDSYM_HEAD_ALIGN, so that the walk over the nodes reaches it. A piece aligned
// to 1 is left out.
void OTUdPhase1UtilityWZ::UpNodeOfFollowingFuncHeadGap(OTUdTree& tree, OTTablePos p) {
    OTUdTreeSubNode* s = subAt(p);
    if (!codePieceWithNodes(s) || s->piece->m_align == 1) return;
    const CMPosition first = symAt(s->symTable->getHeadPosition())->symbol;
    const OT_SYMCHAIN* e = chainOf(s->piece, first);
    while (e && e->symbol != first) e = e->next;
    OTUtility* u = OTUtility::instance(tree.context());
    for (e = e ? e->next : nullptr; e && u; e = e->next) {
        oc_poll();
        if (!e->symbol) {
            oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
            return;
        }
        if (OTUtility::findEntryByKey(s, e->symbol)) continue;
        const SYM_OPT* o = oc_findSymOpt(OBSymbolList::at(e->symbol));
        for (OFFINF_WZ* r = o ? o->sym_lbl_offinfp : nullptr; r; r = r->next) {
            oc_poll();
            if (r->off_flg & 0x01) continue;
            // The head of the next function ends the look.
            if ((r->off_kind & OFFWZ_FUNCTION_HEAD) && r->off_infptr && r->off_infptr != e->symbol) break;
            const OR_A_GAP_INF* info = u->getGapInfo(r);
            if (!info || info->ubytOrAlKind != ORAL_INSTALIGN) continue;
            if (OTTablePos n = tree.addSymbolNode(e->symbol)) symAt(n)->flags |= UDSYM_HEAD_ALIGN;
            // One such gap is enough to need the node, so the rest of the function's records are
            // not looked at.
            break;
        }
    }
}

// When the first edited function changes at its very first instruction, the gap in front of it may
// need another size. That gap is handled with the function before, so that function gets a node
// too.
void OTUdPhase1UtilityWZ::UpNodeOfNextFuncHeadGapSizeChg(OTUdTree& tree, OTTablePos p) {
    OTUdTreeSubNode* s = subAt(p);
    if (!codePieceWithNodes(s)) return;
    OTURUdTreeSymNode* first = symAt(s->symTable->getHeadPosition());
    const CMPosition head = getHeadSymbol(first);
    const OT_SYMCHAIN* chain = head ? chainOf(s->piece, head) : nullptr;
    // The first function of the chain has none before it whose node could carry the gap.
    if (!chain || chain->symbol == head) return;
    const CMPosition* change = getHeadChange(first);
    const OBSymbol* h = OBSymbolList::at(head);
    if (!change || !*change || !h || changeAt(*change)->chg_ob_off != h->m_value) return;
    const OT_SYMCHAIN* before = nullptr;
    for (const OT_SYMCHAIN* e = chain; e && e->symbol != head; e = e->next) {
        oc_poll();
        before = e;
        // Reached only if the chain ends without the head symbol: the last function is then no
        // predecessor, and null leads to the internal error below.
        if (!e->next) before = nullptr;
    }
    if (!before) {
        oc_internal("8160", kSource, __LINE__, "NULL is BeginNode", "OTUdPhase1UtilityWZ::UpNodeOfNextFuncHeadGapSizeChg");
        return;
    }
    if (OTTablePos n = tree.addSymbolNode(before->symbol)) symAt(n)->flags |= UDSYM_HEAD_ALIGN;
}

// Null when the piece has no further node or that node has no head change; the caller then keeps
// the instruction size stored with the gap.
CMPosition OTUdPhase1UtilityWZ::getChangeAfterFunctionHead(OTTablePos symPos) {
    OTTablePos next = nextNode(symPos);
    if (!next) return nullptr;
    CMPosition* change = getHeadChange(symAt(next));
    return change ? *change : nullptr;
}

void OTUdPhase1UtilityWZ::deleteHeadGapOfDeletedFunction(OTUtility* u, void* record) {
    auto* r = static_cast<OFFINF_WZ*>(record);
    OR_A_GAP_INF* info = r && u ? u->getGapInfo(r) : nullptr;
    if (!info) return;
    if (!info->headSymbol) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return;
    }
    // The same test as in headGapStays with the opposite outcome: if the function the gap serves
    // carries SYM_NOREF, the gap goes. Record and information are both flagged, since either may
    // be asked.
    const SYM_OPT* o = oc_findSymOpt(OBSymbolList::at(info->headSymbol));
    if (o && (o->sym_opt_attr & SYM_NOREF)) {
        r->off_flg |= 0x01;
        info->flags |= 0x01;
    }
}

// --- KX alignment repairs.

void OTUdPhase1UtilityKX::keepLiteralAlignment(OTUdTree& tree, OTTablePos cPos) {
    OTURUdTreeSymNode* c = symAt(cPos);
    OTUtility* u = OTUtility::instance(tree.context());
    if (!u || (!c->oldSize && !c->newSize)) return;
    // Nodes without old and new bytes cannot stand for a symbol with code, so they are skipped
    // when nodes and symbols are walked side by side.
    auto skipEmpty = [](OTTablePos p) {
        while (p && !symAt(p)->oldSize && !symAt(p)->newSize) p = nextNode(p);
        return p;
    };
    OTTablePos p = skipEmpty(nextNode(cPos));
    SCT_SUB_OPT* owner = c->getSubOpt();
    if (!owner) return;
    uint32_t objOff = c->getObjectOffset();
    uint32_t oldEnd = c->oldOffset + c->oldSize, newEnd = c->newOffset + c->newSize;
    uint32_t offset = c->oldOffset;
    for (;;) {
        oc_poll();
        CMPosition s = u->getNextSymbol(owner->sub_opt_objfil_posp, offset, c->subNode->piece);
        if (!s) return;
        const OBSymbol* sym = OBSymbolList::at(s);
        uint32_t t = sym->m_value;
        bool found = false;
        OTTablePos n;
        if (p && symAt(p)->oldOffset == t) {
            // A node stands on this symbol already; depending on the tree's check the repair is
            // left to that node.
            if (tree.checkSymbolNode(p) == 1) return;
            found = true;
            n = p;
            p = skipEmpty(nextNode(p));
        }
        // A shift by a multiple of 4 disturbs no word alignment. An end moved from 100 to 98 does:
        // a symbol at 102 would go from remainder 2 to remainder 0.
        if ((t + (newEnd - oldEnd)) % 4 == t % 4) return;
        const SYM_OPT* o = oc_findSymOpt(sym);
        if (!o || o->objfil_posp != owner->sub_opt_objfil_posp) return;
        // This symbol's code must not be edited, so the shift is evened out before it, at the end
        // of the given node.
        if (o->sym_opt_forbid) {
            padSymbolEnd(tree, cPos);
            return;
        }
        OFFINF_KX* start = u->findOffinf(owner, t - objOff, nullptr);
        OFFINF_KX* lit = nullptr;
        OFFINF_KX* before = nullptr;
        if (start) {
            uint32_t limit = start->secoffset + sym->m_size;
            for (OFFINF_KX* r = start; r; r = r->next) {
                oc_poll();
                if (r->off_inf & DEL_ON) continue;
                if (r->secoffset >= limit) break;
                if (isLiteral4(r)) {
                    lit = r;
                    break;
                }
                // The last live record in front of the literal is where a gap can be dropped or
                // hung in; it stays null when the literal opens the symbol.
                before = r;
            }
        }
        if (!lit) {
            // No literal in this symbol: the search goes on from here, with the same shift still
            // unrepaired.
            offset = t;
            continue;
        }
        // The literal moves as far as the node's end did: one at 120 lands on 118 when the end
        // goes from 100 to 98, and 118 is off by 2.
        uint32_t newPosition = objOff + (lit->secoffset - oldEnd) + newEnd;
        if (newPosition % 4 == 0) return;
        if (!found) {
            n = tree.insertSymbolNode(*sym, s, c->subNode);
            if (!symAt(n)->createEditLists()) return;
        }
        symAt(n)->newOffset = symAt(n)->oldOffset - oldEnd + newEnd;
        fixLiteralAlignment(tree, c, symAt(n), before ? before : lit, newPosition, objOff + lit->secoffset);
        symAt(n)->flags |= UDSYM_SUMS_DONE;
        return;
    }
}

// Two repairs are possible for a literal that would land on 118: a 2-byte gap directly in front of
// it is deleted and it lands on 116, or a new gap is inserted and it lands on 120. Deleting comes
// first, as it saves the bytes.
void OTUdPhase1UtilityKX::fixLiteralAlignment(OTUdTree&, OTURUdTreeSymNode* c, OTURUdTreeSymNode* n,
                                              OFFINF_KX* before, uint32_t newPosition, uint32_t oldPosition) {
    if (!n->deletedItems && !n->createEditLists()) return;
    if (isGapLiteral(before) && before->secoffset + 2 == oldPosition - c->getObjectOffset()) {
        before->off_inf |= DEL_ON;
        OTUdEditItem* item = n->addDeletedItem(before);
        item->newPosition = newPosition - 2;
        n->flags |= UDSYM_DELETES;
        return;
    }
    OFFINF_KX* gap = newGapLiteral(before, n);
    if (!gap) return;
    gap->secoffset = oldPosition - c->getObjectOffset();
    // The literal entry holds a copy of its record's offset, which has to follow whenever the
    // record's is set.
    if (gap->off_infptr) static_cast<LITRINF*>(gap->off_infptr)->litr_secoffset = gap->secoffset;
    // The caller passes the literal itself when nothing precedes it, and the new record was hung
    // in behind it, so the two must change places in the list.
    if (before->secoffset == gap->secoffset && before->next == gap && isLiteral4(before)) {
        // The literal opens its function: the gap goes in front of it.
        SCT_SUB_OPT* owner = n->getSubOpt();
        before->next = gap->next;
        // The owner's end pointer has to be moved along with the swap, or the next record would be
        // appended in the middle of the list.
        if (owner->sub_opt_offinfendp == gap) owner->sub_opt_offinfendp = before;
        OFFINF_KX* prev = nullptr;
        for (OFFINF_KX* r = owner->sub_opt_offinftopp; r && r != before; r = r->next) prev = r;
        gap->next = before;
        (prev ? prev->next : owner->sub_opt_offinftopp) = gap;
    }
    OTUdEditItem* item = n->addInsertedItem(gap);
    item->newPosition = newPosition;
    item->oldPosition = oldPosition;
    n->flags |= UDSYM_INSERTS;
}

// Adds 2 bytes at the end of the node to even out a shift. A deleted node has no code to hold a
// gap, so the nodes adjoining in front are searched for one with changed items.
void OTUdPhase1UtilityKX::padSymbolEnd(OTUdTree& tree, OTTablePos cPos) {
    OTURUdTreeSymNode* given = symAt(cPos);
    OTURUdTreeSymNode* c = given;
    OTTablePos at = cPos;
    if (c->flags & UDSYM_DELETED) {
        uint32_t expected = c->oldOffset;
        OTTablePos q = prevNode(cPos);
        OTTablePos hit;
        for (; q; q = prevNode(q)) {
            oc_poll();
            OTURUdTreeSymNode* e = symAt(q);
            // The run must adjoin without a hole and belong to the same object; beyond that,
            // padding would end up in front of other code.
            if (e->oldOffset + e->oldSize != expected || e->getSubOpt() != given->getSubOpt()) break;
            if (e->flags & UDSYM_CHANGES) {
                hit = q;
                break;
            }
            if (e->flags & UDSYM_DELETED) expected = e->oldOffset;
        }
        if (!hit) {
            // No node can take the gap, so the deleted node keeps 2 bytes of its room, which
            // rebuildPieceCode writes as fill.
            given->newSize = 2;
            return;
        }
        at = hit;
        c = symAt(hit);
    }
    uint32_t end = c->oldOffset + c->oldSize;
    OTUtility* u = OTUtility::instance(tree.context());
    OFFINF_KX* behind = u ? u->getLastOffinfBefore(end - c->getObjectOffset(), firstRecord(c)) : nullptr;
    if (c->flags & UDSYM_CHANGES) {
        if (OTUdEditItem* last = lastItem(c->changedItems)) {
            // The list of changed items must stay in order, so the gap goes behind the last item
            // and takes its old position from that item's end.
            behind = last->record;
            end = last->oldPosition + last->oldSize;
        }
    }
    OFFINF_KX* gap = newGapLiteral(behind, c);
    if (!gap) return;
    if (!c->changedItems && !c->createEditLists()) return;
    OTUdEditItem* item = c->addChangedItem(gap);
    item->oldPosition = end;
    item->oldSize = 0;
    // Read before the size grows: the gap begins where the node ended until now.
    item->newPosition = c->newOffset + c->newSize;
    c->newSize += 2;
    // The nodes behind have moved by the 2 bytes, so their offsets are calculated again.
    if (OTTablePos next = nextNode(at)) tree.recalcCreatedRun(next);
}

// Returns the new end of the function, brought to a word boundary where the kept record is a
// 4-byte literal. With changed items the end is that of the last item; without any it comes from
// the node's new offset and size, and a piece aligned to 16 or 32 is treated separately.
uint32_t OTUdPhase1UtilityKX::alignFunctionEnd(OTUdTree& tree, OTTablePos nPos, OFFINF_KX* kept) {
    OTURUdTreeSymNode* n = symAt(nPos);
    if (n->changedItems && n->changedItems->getCount()) {
        CMPosition t = n->changedItems->getTailPosition();
        OTUdEditItem* item = static_cast<OTUdEditItem*>(t->m_data);
        // A closing alignment is not code, so the end is taken from the item before it.
        if (isAlign(item->record) && t->m_prev) item = static_cast<OTUdEditItem*>(t->m_prev->m_data);
        uint32_t e = item->newPosition + item->newSize;
        if (!isLiteral4(kept) || e % 4 == 0) return e;
        OFFINF_KX* gap = newGapLiteral(item->record, n);
        if (!gap) return e;
        OTUdEditItem* made = n->addChangedItem(gap);
        made->newPosition = e;
        made->oldSize = 0;
        // An end at 30 gets its gap at 30 and becomes 32.
        return e + 2;
    }
    uint32_t end = n->oldOffset + n->oldSize - n->getObjectOffset();
    OFFINF_KX *last = nullptr, *before = nullptr;
    for (OFFINF_KX* r = firstRecord(n); r; r = r->next) {
        oc_poll();
        if (r->off_inf & DEL_ON) continue;
        if (r->secoffset > end) break;
        // At the end itself, only a record made by the optimizer or an empty alignment still
        // belongs to this function; others open the next one.
        if (r->secoffset == end && !((r->off_inf & OFF_MAKE_ON) || (isAlign(r) && r->off_skip == 0))) break;
        before = last;
        last = r;
    }
    uint32_t a = n->subNode->piece->m_align;
    if (a == 16 || a == 32) return alignEndToPieceAlignment(tree, last, before, nPos, kept);
    return alignEndToWord(tree, last, nPos, kept);
}

namespace {
uint32_t deleteEndAlignment(OTURUdTreeSymNode* n, OFFINF_KX* last, uint32_t e) {
    if (!n->deletedItems && !n->createEditLists()) return e;
    last->off_inf |= DEL_ON;
    OTUdEditItem* item = n->addDeletedItem(last);
    // The old alignment's bytes are taken off first: its item must carry the end as it is without
    // them.
    e -= item->oldSize;
    item->newPosition = e;
    return e;
}
}  // namespace

uint32_t OTUdPhase1UtilityKX::alignEndToWord(OTUdTree&, OFFINF_KX* last, OTTablePos nPos, OFFINF_KX* kept) {
    OTURUdTreeSymNode* n = symAt(nPos);
    // The padding is no part of the function's code, so the end is taken in front of it.
    uint32_t e = n->newOffset + n->newSize - n->padding;
    if (isAlign(last)) e = deleteEndAlignment(n, last, e);
    if (!isLiteral4(kept)) return e;
    if (e % 4 && last) {
        OFFINF_KX* gap = newGapLiteral(last, n);
        if (!gap) return e;
        if (!n->changedItems && !n->createEditLists()) return e;
        OTUdEditItem* item = n->addChangedItem(gap);
        item->newPosition = e;
        item->oldSize = 0;
        e += 2;
    }
    return e;
}

uint32_t OTUdPhase1UtilityKX::alignEndToPieceAlignment(OTUdTree& tree, OFFINF_KX* last, OFFINF_KX* before,
                                                       OTTablePos nPos, OFFINF_KX* kept) {
    OTURUdTreeSymNode* n = symAt(nPos);
    uint32_t e = n->newOffset + n->newSize - n->padding;
    if (!isLiteral4(kept) && isLiteral(last)) return e;
    if (!last) return e;
    uint32_t a = alignOf(n->subNode->piece);
    if (a < 4) a = 4;
    uint32_t pad;
    bool near;
    // A literal near the end only needs the next word boundary.
    auto nearLiteral = [&](const OFFINF_KX* r) {
        return isLiteral(r) && n->getObjectOffset() + r->secoffset + 4 >= e;
    };
    OFFINF_KX* probe = last;
    if (isAlign(last)) {
        e = deleteEndAlignment(n, last, e);
        // The closing alignment is deleted now, so the record before it decides whether a literal
        // ends the function.
        probe = before;
    }
    if (nearLiteral(probe)) {
        // An end at 30 needs 2 bytes to reach the next word.
        pad = (4 - e % 4) % 4;
        near = true;
    } else {
        // An end at 36 in a piece aligned to 16 needs 12 bytes to reach 48.
        pad = (a - e % a) % a;
        near = false;
    }
    // Without a literal near the end the work goes on even for 0 bytes: the function then gets an
    // empty alignment record.
    if (pad == 0 && near) return e;
    OTUtility* u = OTUtility::instance(tree.context());
    if (!u) return e;
    OFFINF_KX* made = pad == 2 && near ? newGapLiteral(last, n) : u->makeAlignOffinf(last, n->getSubOpt());
    if (!made) return e;
    // The skip is counted in units of 2 bytes, so 12 bytes are stored as 6.
    if (isAlign(made)) made->off_skip = static_cast<uint8_t>(pad / 2);
    if (!n->changedItems && !n->createEditLists()) return e;
    OTUdEditItem* item = n->addChangedItem(made);
    item->newPosition = e;
    item->oldSize = 0;
    item->newSize = pad;
    return e + pad;
}

// --- The KX node writer.

OTUdEditItem* OTUdPhase1UtilityKX::nextEditItem(CMPosition& ins, CMPosition& del) {
    const OTUdEditItem* i = ins ? static_cast<const OTUdEditItem*>(ins->m_data) : nullptr;
    const OTUdEditItem* d = del ? static_cast<const OTUdEditItem*>(del->m_data) : nullptr;
    if (i && (!d || i->oldPosition <= d->oldPosition)) {
        ins = ins->m_next;
        return const_cast<OTUdEditItem*>(i);
    }
    if (d) {
        del = del->m_next;
        return const_cast<OTUdEditItem*>(d);
    }
    return nullptr;
}

namespace {
void copyBytes(OBObject* from, uint32_t at, OBObject* to, uint32_t out, uint32_t count) {
    // A piece without code has no objects: callers may pass null and still advance their output
    // offset.
    if (!from || !to || !count) return;
    uint8_t buffer[256];
    while (count) {
        uint32_t n = count < sizeof buffer ? count : sizeof buffer;
        from->getAt(at, buffer, n);
        to->setAt(out, buffer, n);
        at += n;
        out += n;
        count -= n;
    }
}
}  // namespace

// Writes from the first edit to the node's end; the caller has already copied the code in front of
// that edit. In a node from 100 to 120 with 2 bytes deleted at 108 and 2 inserted at 116, this
// copies 110 to 116, fills 2 bytes and copies 116 to 120.
void OTUdPhase1UtilityKX::writeEditedRange(OTURUdTreeSymNode* n, OTUdEditItem*& previous, OBObject* oldCode,
                                           OBObject* newCode, uint32_t& out) {
    CMPosition ins = n->insertedItems ? n->insertedItems->getHeadPosition() : nullptr;
    CMPosition del = n->deletedItems ? n->deletedItems->getHeadPosition() : nullptr;
    previous = nullptr;
    OTUdEditItem* item = nextEditItem(ins, del);
    // A leading deletion writes nothing and only marks where the copying resumes.
    if (item && item->newSize == 0) {
        previous = item;
        item = nextEditItem(ins, del);
    }
    for (; item; item = nextEditItem(ins, del)) {
        oc_poll();
        if (previous) {
            uint32_t from = previous->oldPosition + previous->oldSize;
            if (item->oldPosition > from) {
                copyBytes(oldCode, from, newCode, out, item->oldPosition - from);
                out += item->oldPosition - from;
            }
        } else if (item->oldPosition > n->oldOffset) {
            // The first item was an insertion: the code up to it was copied.
        }
        if (item->newSize) {
            writeFill(newCode, out, item->newSize);
            out += item->newSize;
        }
        previous = item;
    }
    // The unchanged code behind the last edit, up to the node's old end.
    uint32_t from = previous ? previous->oldPosition + previous->oldSize : n->oldOffset;
    uint32_t end = n->oldOffset + n->oldSize;
    if (end > from) {
        copyBytes(oldCode, from, newCode, out, end - from);
        out += end - from;
    }
}

void OTUdPhase1UtilityKX::writeNodeCode(OTUdTree&, OTTablePos nPos, uint32_t& out, OBObject* oldCode,
                                        OBObject* newCode) {
    OTURUdTreeSymNode* n = symAt(nPos);
    bool started = false;
    CMPosition ins = n->insertedItems ? n->insertedItems->getHeadPosition() : nullptr;
    CMPosition del = n->deletedItems ? n->deletedItems->getHeadPosition() : nullptr;
    if (OTUdEditItem* first = nextEditItem(ins, del)) {
        uint32_t count = first->oldPosition > n->oldOffset ? first->oldPosition - n->oldOffset : 0;
        copyBytes(oldCode, n->oldOffset, newCode, out, count);
        out += count;
        OTUdEditItem* previous = nullptr;
        writeEditedRange(n, previous, oldCode, newCode, out);
        started = true;
    }
    if (n->changedItems) {
        for (CMPosition p = n->changedItems->getHeadPosition(); p; p = p->m_next) {
            oc_poll();
            const OTUdEditItem* b = static_cast<const OTUdEditItem*>(p->m_data);
            if (!started) {
                // The code before the first changed item kept its length, so the distance between
                // new positions also tells how many old bytes to copy.
                uint32_t count = b->newPosition - n->newOffset;
                copyBytes(oldCode, n->oldOffset, newCode, out, count);
                out += count;
                started = true;
            }
            if (oldCode) {
                // A record made by the optimizer has no bytes in the old code, so its room is
                // filled; other items are copied from their old position.
                if (b->record->off_inf & OFF_MAKE_ON) writeFill(newCode, out, b->newSize);
                else copyBytes(oldCode, b->oldPosition, newCode, out, b->newSize);
            }
            out = b->newPosition + b->newSize;
        }
    }
    uint32_t end = n->newOffset + n->newSize - n->padding;
    if (out < end) {
        uint32_t count = end - out;
        // What is left is the unedited end of the node, so it is counted back from the old end:
        // with an old end of 140 and 10 bytes left, the copy starts at 130.
        copyBytes(oldCode, n->oldOffset + n->oldSize - count, newCode, out, count);
        out = end;
        started = true;
    }
    if (n->padding) {
        if (!started) {
            copyBytes(oldCode, n->oldOffset, newCode, out, n->oldSize);
            out += n->oldSize;
        }
        writeFill(newCode, out, n->padding);
        out += n->padding;
    }
}

// --- The first phase.

OTUdPhase1::OTUdPhase1(const OCLinkTables& tables, OTUdPhase1Utility* utility) : m_utility(utility) {
    m_utility->initFillPattern(tables);
}

void OTUdPhase1::run(OTUdTree& tree) {
    CMPagedTable& sections = tree.sections();
    for (OTTablePos s = sections.getHeadPosition(); s; s = sections.getNextPosition(s)) {
        oc_poll();
        // A section may have been done before its turn, when a section linked to it came first.
        // Doing it again would take the new code for the old.
        if (!secAt(s)->spare) updateSectionNode(tree, s);
        tree.placeNextSection(s);
    }
}

void OTUdPhase1::updateSectionNode(OTUdTree& tree, OTTablePos s) {
    // These three values stand for no link; another value is the number of the section whose
    // layout this one follows.
    uint32_t link = secAt(s)->section->m_romLink;
    if (link == 0 || link == 0xFFFFFFFFu || link == 0xFFFFFFFEu) updateSection(tree, s);
    else updateMirrorSection(tree, s);
}

void OTUdPhase1::updateSection(OTUdTree& tree, OTTablePos s) {
    OTUdTreeSecNode* sec = secAt(s);
    CMPagedTable* subs = sec->subTable;
    for (OTTablePos p = subs ? subs->getHeadPosition() : OTTablePos(); p; p = subs->getNextPosition(p)) {
        oc_poll();
        // Both calls may add nodes, so they come before the walk over the piece's nodes.
        m_utility->UpNodeOfNextFuncHeadGapSizeChg(tree, p);
        m_utility->UpNodeOfFollowingFuncHeadGap(tree, p);
        CMPagedTable* syms = subAt(p)->symTable;
        for (OTTablePos q = syms->getHeadPosition(); q; q = syms->getNextPosition(q)) onSymbolNode(tree, q);
        onPiece(tree, p);
        removeCoveredBlocks(p);
        // Offsets and sizes must be final before the rebuild, which allocates the new code with
        // the piece's new size and finds its output offsets from the nodes.
        tree.recalcRunBefore(syms->getTailPosition());
        tree.recalcSubSize(p);
        rebuildPieceCode(p, tree);
    }
    if (subs) tree.recalcSectionSize(sec);
    sec->spare = 1;
}

void OTUdPhase1::updateMirrorSection(OTUdTree& tree, OTTablePos s) {
    OTUdTreeSecNode* sec = secAt(s);
    OBLinkModel* model = tree.context().tables.m_model;
    auto* romSection =
        model ? static_cast<OBSection*>(model->m_sections.m_sections.getAtIndex(sec->section->m_romLink - 1)) : nullptr;
    OTTablePos r = tree.findSectionNode(romSection);
    if (!r) {
        updateSection(tree, s);
        return;
    }
    // The linked section's sizes are copied below, so it has to be finished first.
    if (!secAt(r)->spare) updateSection(tree, r);
    CMPagedTable* subs = sec->subTable;
    for (OTTablePos p = subs ? subs->getHeadPosition() : OTTablePos(); p; p = subs->getNextPosition(p)) {
        oc_poll();
        uint32_t link = subAt(p)->piece->m_romLink;
        if (link == 0 || link == 0xFFFFFFFFu || link == 0xFFFFFFFEu || !model) continue;
        // Link numbers start at 1 because 0 means none, while the list is indexed from 0.
        auto* romPiece = static_cast<OBSectionSub*>(model->m_pieces.m_pieces.getAtIndex(link - 1));
        OTTablePos rp = tree.findSubNode(secAt(r), romPiece);
        if (!rp) continue;
        // Only offset and size are taken over; the piece's own code is not rebuilt here.
        subAt(p)->newOffset = subAt(rp)->newOffset;
        subAt(p)->newSize = subAt(rp)->newSize;
    }
    sec->newSize = secAt(r)->newSize;
    sec->spare = 1;
}

// Drops the basic blocks that lie wholly inside deleted nodes. With a node from 100 to 120, a
// block from 104 to 112 is unlinked and freed, while one from 112 to 130 stays and ends the walk,
// as the blocks are taken to be in offset order. Holding the link itself allows the first block to
// be removed like others.
void OTUdPhase1::removeCoveredBlocks(OTTablePos p) {
    CMPagedTable* syms = subAt(p)->symTable;
    for (OTTablePos q = syms->getHeadPosition(); q; q = syms->getNextPosition(q)) {
        OTURUdTreeSymNode* n = symAt(q);
        if (!(n->flags & UDSYM_DELETED)) continue;
        SCT_SUB_OPT* owner = n->getSubOpt();
        if (!owner) continue;
        uint32_t base = n->getObjectOffset(), oldEnd = n->oldOffset + n->oldSize;
        BASEBLK** link = &owner->sub_opt_baseblktopp;
        while (BASEBLK* b = *link) {
            oc_poll();
            uint32_t start = base + b->base_sta_off, end = base + b->base_end_off;
            if (start >= n->oldOffset && start < oldEnd && end >= n->oldOffset && end <= oldEnd) {
                *link = b->base_nexttblp;
                oc_freeRecord(b);
                continue;
            }
            if (end >= oldEnd) break;
            link = &b->base_nexttblp;
        }
    }
}

// Builds the piece's new code from the old bytes, node by node. Out is the write position in the
// new code, and it advances even for a piece without code. The old object must stay until the last
// copy is done.
void OTUdPhase1::rebuildPieceCode(OTTablePos p, OTUdTree& tree) {
    OTUdTreeSubNode* sub = subAt(p);
    CMPagedTable* syms = sub->symTable;
    OBSectionSub* piece = sub->piece;
    if (!syms->getCount()) {
        if (sub->newSize != sub->oldSize && !(piece->m_attribute & 0x4)) sub->newSize = sub->oldSize;
        return;
    }
    OBObject* oldCode = piece->m_object;
    OBObject* newCode = nullptr;
    OTTablePos head = syms->getHeadPosition();
    if (oldCode) {
        std::vector<uint8_t> zero;
        try {
            zero.assign(sub->newSize, 0);
            newCode = new OBObject(zero.data(), sub->newSize, oldCode->getMode());
        } catch (const std::bad_alloc&) {
            throw CMBlockErr(3320);
        }
        if (oldCode->getMode() == OBObject::ORDER_MIX)
            newCode->updateEndianList(0, sub->newSize, oldCode->getEndian(0), 1);
        // The code in front of the first node is unchanged and keeps its offset.
        copyBytes(oldCode, 0, newCode, 0, symAt(head)->oldOffset);
    }
    uint32_t out = symAt(head)->oldOffset;
    const OTURUdTreeSymNode* previous = nullptr;
    for (OTTablePos q = head; q; q = syms->getNextPosition(q)) {
        oc_poll();
        OTURUdTreeSymNode* n = symAt(q);
        if (n->flags & UDSYM_PAD_PENDING) tree.notifyUtility(n);
        if (previous) {
            uint32_t prevEnd = previous->oldOffset + previous->oldSize;
            if (n->oldOffset >= prevEnd) {
                copyBytes(oldCode, prevEnd, newCode, out, n->oldOffset - prevEnd);
                out += n->oldOffset - prevEnd;
            } else {
                // Nodes may overlap in the old code. If the previous one ended at 120 and this one
                // starts at 116, the output goes back 4 bytes, so the shared bytes take up room
                // once.
                out -= prevEnd - n->oldOffset;
            }
        }
        if (n->flags & UDSYM_KEPT_PAD) {
            m_utility->writeFill(newCode, out, n->newSize);
            out += n->newSize;
        } else if (n->flags & UDSYM_DELETED) {
            // A deleted node normally has no size left, but padSymbolEnd may have kept 2 bytes of
            // it.
            if (n->newSize) {
                m_utility->writeFill(newCode, out, n->newSize);
                out += n->newSize;
            }
        } else {
            updateObjDepOnOpt(q, out, oldCode, newCode, tree);
        }
        previous = n;
    }
    if (out < sub->newSize) {
        uint32_t rest = sub->newSize - out;
        uint32_t lastEnd = previous->oldOffset + previous->oldSize;
        // Behind the last node the old bytes come first and fill makes up the rest: with 14 bytes
        // to go and 10 old ones left, 4 bytes are filled.
        if (oldCode && oldCode->getSize() > lastEnd) {
            uint32_t tail = oldCode->getSize() - lastEnd;
            if (tail > rest) tail = rest;
            copyBytes(oldCode, lastEnd, newCode, out, tail);
            out += tail;
            rest -= tail;
        }
        if (rest && newCode) m_utility->writeFill(newCode, out, rest);
    }
    if (oldCode) {
        delete oldCode;
        piece->m_object = newCode;
        // The relocation index was made for the old code and must not be used with the new one.
        oc_forgetRelocationIndex(tree.context().tables);
    }
}

// Deletes adjoining nodes while keeping the alignment of the code behind them: only a multiple of
// the piece's alignment may go. Of 22 bytes in a piece aligned to 4, a remainder of 2 has to be
// dealt with at the last node.
void OTUdPhase1::deleteNodeRun(OTUdTree& tree, OTTablePos first, OTTablePos last) {
    OTURUdTreeSymNode* f = symAt(first);
    OTURUdTreeSymNode* l = symAt(last);
    uint32_t total = l->oldOffset + l->oldSize - f->oldOffset;
    uint32_t a = alignOf(f->subNode->piece);
    uint32_t rem = total % a;
    auto remove = [&](OTTablePos q) {
        m_utility->deleteOffinf(symAt(q));
        tree.updateNodeGap(q);
        symAt(q)->flags |= UDSYM_CREATED;
    };
    for (OTTablePos q = first; q; q = nextNode(q)) {
        oc_poll();
        // The last node waits until it is known what becomes of the remainder.
        if (q == last && rem) break;
        remove(q);
        if (q == last) break;
    }
    if (!rem) return;
    OTUtility* u = OTUtility::instance(tree.context());
    SCT_SUB_OPT* owner = l->getSubOpt();
    CMPosition s = u && owner ? u->getNextSymbol(owner->sub_opt_objfil_posp, l->oldOffset, l->subNode->piece) : nullptr;
    if (s) {
        uint32_t distance = OBSymbolList::at(s)->m_value - l->oldOffset - l->oldSize;
        // If the bytes up to the next symbol complete the remainder to one alignment unit, as 2
        // and 2 do for 4, the last node takes them in and can go entirely.
        if (distance + rem == a) {
            l->oldSize += distance;
            remove(last);
            return;
        }
    }
    // The node's code goes all the same: only its room stays, as fill.
    m_utility->deleteOffinf(l);
    l->flags |= UDSYM_KEPT_PAD;
    l->newSize = rem;
    // The node is no longer a deleted one for the steps that follow: it has a size again, and the
    // rebuild writes it as fill.
    l->flags &= ~UDSYM_DELETED;
    tree.updateNodeGap(last);
    l->flags |= UDSYM_CREATED;
    if (l->subNode->piece->m_type == 8 || !u) return;
    OBRelocationList* relocations = tree.context().tables.m_relocations;
    CMPosition piecePos = owner ? owner->sub_opt_obsecsub_posp : nullptr;
    if (!relocations || !piecePos) return;
    OCRelPos firstRel = u->findFirstRelocation(piecePos);
    if (firstRel == OC_NOREL) return;
    for (uint32_t index = oc_relIndex(tree.context(), firstRel); index < relocations->getCount(); ++index) {
        oc_poll();
        OBRelocation e = relocations->get(index);
        // The walk stops at the first entry of another piece or behind the node, which relies on
        // the relocations being in order of piece and offset.
        if (e.piece() != piecePos || e.offset() >= l->oldOffset + l->oldSize) break;
        if (e.offset() < l->oldOffset) continue;
        if (REL_OPT* o = static_cast<REL_OPT*>(relocations->getOptimizeInfo(index))) o->rel_opt_accinf |= 0x20;
    }
}

void OTUdPhase1::deleteDeletedRun(OTUdTree& tree, OTTablePos q) {
    OTURUdTreeSymNode* n = symAt(q);
    // An earlier node's run has already covered this one; deleting it again would count its bytes
    // twice.
    if (n->flags & UDSYM_CREATED) return;
    OTTablePos last = q;
    for (OTTablePos r = nextNode(q); r; r = nextNode(r)) {
        oc_poll();
        OTURUdTreeSymNode* d = symAt(r);
        const OTURUdTreeSymNode* l = symAt(last);
        // Only deleted nodes that adjoin without a hole form one run, as their sizes are added up
        // for the alignment.
        if (!(d->flags & UDSYM_DELETED) || d->oldOffset != l->oldOffset + l->oldSize) break;
        last = r;
    }
    deleteNodeRun(tree, q, last);
}

// Releases what the optimizer stored for a deleted function and takes back its references to
// operating-system services. The symbol's own record stays, flagged as deleted.
void OTUdPhase1::freeSymOpt(OTTablePos q) {
    OTURUdTreeSymNode* n = symAt(q);
    if (!(n->flags & UDSYM_DELETED) || !n->symbol) return;
    SYM_OPT* o = oc_findSymOpt(OBSymbolList::at(n->symbol));
    if (!o) return;
    o->sym_opt_showinf |= SHOWINF_DEL_SYM;
    for (LCONST* c = o->lconstptr; c;) {
        LCONST* next = c->lc_next;
        std::free(c);
        c = next;
    }
    o->lconstptr = nullptr;
    auto* f = static_cast<PFUNC_OPT*>(o->persymp);
    // The per-symbol pointer is used as function data only for a function symbol.
    if (!(o->sym_opt_attr & SYM_FUNCTION) || !f) return;
    in_Free_Stack_Accesses(f);
    if (auto* own = static_cast<SNI_OWN*>(f->sni_own_p)) {
        for (SNI_CHILD* child = own->sni_own_child_p; child;) {
            oc_poll();
            SNI_CHILD* next = child->sni_child_next_p;
            if (OTUtility::isRtosFunction(child->sni_child_sym_pos_p)) {
                if (!child->sni_child_sym_pos_p) {
                    oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
                    return;
                }
                SYM_OPT* called = oc_findSymOpt(OBSymbolList::at(child->sni_child_sym_pos_p));
                // A service that is being called must still have a reference; a count of zero here
                // would wrap around, so it is reported instead.
                if (!called || called->ref_cnt == 0) {
                    oc_internal("8161", kSource, __LINE__, "Reference count of OSCALL symbol is not correct ",
                                "freeSymOpt");
                    return;
                }
                --called->ref_cnt;
            }
            std::free(child);
            child = next;
        }
        // The children are freed but their owner stays, so its list must be left empty.
        own->sni_own_child_p = nullptr;
    }
    // The calls of the call graph stay (the stack information lists the
    // function's callers), but an operating-system service it called loses
    // the reference.
    if (auto* parent = static_cast<PQ_OWN*>(o->pq_ownp)) {
        OTFunctionParent calls(parent);
        for (CMPosition c = calls.getFirstChildPosition(); c;) {
            oc_poll();
            PQ_CALL* call = calls.getNextChildFunction(c);
            if (!call || !OTUtility::isRtosFunction(call->pq_call_sym_pos)) continue;
            SYM_OPT* called = oc_findSymOpt(OBSymbolList::at(call->pq_call_sym_pos));
            if (!called || called->ref_cnt == 0) {
                oc_internal("8161", kSource, __LINE__, "Reference count of OSCALL symbol is not correct ",
                            "freeSymOpt");
                return;
            }
            --called->ref_cnt;
        }
    }
    in_Free_Forbid_Ranges(f->forbid_rangetopp);
    in_Free_Jump_Tables(f->jmptbl_topp);
}
