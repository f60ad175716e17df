// The per-family optimizer utility.  The base class holds the searches that
// every family shares and the WZ/PQ gap rules; the family classes change only
// what differs: which offset records a search may answer, how a gap's size
// is kept and how a symbol is aligned.
#include "OT/update/ot_util.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obj.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/ot_udtree.h"

namespace {
const char kSource[] = "OT/ot_util";

// The line number reported is the one inside this helper, the same for each use, so the caller's
// name is what tells the reports apart. The helper only reports; callers must still return by
// themselves.
void nullParameter(const char* caller, const char* reason = "Parameter is null") {
    oc_internal("8200", kSource, __LINE__, reason, caller);
}

// Deleting a record sets a flag and leaves it in its chain, so a walk that wants present code has
// to test each record it meets.
bool live(const OFFINF_KX* r) { return !(r->off_inf & DEL_ON); }

// The records the utility makes come from their kinds' pools, as the
// reader's do: a release of the link's records then finds none elsewhere.
OFFINF_KX* newBehind(OFFINF_KX* record, SCT_SUB_OPT* owner, uint16_t kind, uint8_t skip) {
    // The new record takes its predecessor's offset and stands right behind it, which keeps the
    // chain in rising order. OFF_MAKE_ON sets it apart from the records that were read: findOffinf
    // passes over it, findLiveOffinf may answer it.
    OFFINF_KX* r = oc_makeInPool<OFFINF_KX>(1);
    r->objfil_posp = record->objfil_posp;
    r->obsecsub_posp = record->obsecsub_posp;
    r->secsub_posp = record->secsub_posp;
    r->secoffset = record->secoffset;
    r->off_inf = OFF_MAKE_ON;
    r->off_skip = skip;
    r->off_inst_kind = kind;
    r->next = record->next;
    record->next = r;
    // A record put behind the last one becomes the chain's end. Without an owner the end pointer
    // stays as it was, so a caller that appends at the tail should give the owner.
    if (owner && owner->sub_opt_offinfendp == record) owner->sub_opt_offinfendp = r;
    return r;
}

// Whether a symbol takes part in the symbol walks.
bool walked(const OBSymbol* s, bool sized) {
    // The record look-up comes last, after the tests that need only the symbol itself. A symbol
    // with no optimizer record, or with one that is neither variable nor function, takes no part.
    if (s->m_status & 0x0D) return false;
    uint8_t type = s->type();
    if (type != 1 && type != 2 && type != 14) return false;
    if (s->m_sectionIndex == 0 || s->m_sectionIndex == 0xFFF2) return false;
    if (sized && s->m_size == 0) return false;
    const SYM_OPT* o = oc_findSymOpt(s);
    return o && (o->sym_opt_attr & (SYM_VARIABLE | SYM_FUNCTION));
}

CMPosition moduleOfFile(CMPosition objFilePos) {
    if (!objFilePos) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return nullptr;
    }
    // Both a null file position and a file without a module are reported here and give null, so
    // callers need only test the result.
    CMPosition m = OBObjectFileList::at(objFilePos)->m_module;
    if (!m) oc_internal("8880", kSource, __LINE__, "Position is NULL", "MDL_AT");
    return m;
}

const OBSection* sectionOf(const OBSectionSub* piece) { return piece ? piece->m_owner : nullptr; }

// Null means that the section stands in no start group. Callers must test for it before comparing
// two groups, or two unplaced sections would pass for neighbours.
CMPosition startGroupOf(const OBSection* section) {
    CMPosition group = nullptr, record = nullptr;
    if (!section || !ob_startList().findEntry(section, group, record)) return nullptr;
    return group;
}

// The halves of a ROM/RAM pair of the rom option name each other by their
// 1-based place in the link's piece or section list: the ROM half holds
// 0xFFFFFFFE as its ROM link and the RAM half's place as its RAM link, the RAM
// half the ROM half's place as its ROM link.
constexpr uint32_t kNoRomLink = 0xFFFFFFFFu, kRomSide = 0xFFFFFFFEu;

// The ROM piece whose copy a RAM piece is (the piece itself otherwise): its
// data and alignment are the ROM piece's.
OBSectionSub* romPieceOf(const OBLinkModel* model, OBSectionSub* piece) {
    // Only a real 1-based place may reach the subtraction below: 0 would wrap round, and the two
    // marks are no places. A link of 5 reads the entry at index 4.
    if (!piece || !model || piece->m_romLink == kNoRomLink || piece->m_romLink == kRomSide || !piece->m_romLink)
        return piece;
    auto* rom = static_cast<OBSectionSub*>(model->m_pieces.m_pieces.getAtIndex(piece->m_romLink - 1));
    return rom ? rom : piece;
}

// The RAM section a ROM section is copied to (the section itself otherwise):
// the copy is where the program runs it, so its placement counts.
const OBSection* ramSectionOf(const OBLinkModel* model, const OBSection* section) {
    // The opposite direction to romPieceOf: only a ROM half with a RAM place is replaced, so a RAM
    // half or an unpaired section comes back unchanged.
    if (!section || !model || section->m_romLink != kRomSide || !section->m_ramLink) return section;
    auto* ram = static_cast<const OBSection*>(model->m_sections.m_sections.getAtIndex(section->m_ramLink - 1));
    return ram ? ram : section;
}
}  // namespace

// m_tables starts as null because attach first looks at the tables held before; only then are the
// given ones taken over.
OTUtility::OTUtility(Family family, const OCLinkTables& tables) : m_family(family), m_tables(nullptr) {
    attach(&tables);
}

// The records of the symbols made are this instance's alone: a copy's
// variable record keeps its record's address only as the mark that it has
// one, and nothing reads through it once the passes of the instance end.
OTUtility::~OTUtility() {
    // Leaving the tables first takes this instance out of their look-ups, which would otherwise
    // keep a pointer to a destroyed object.
    attach(nullptr);
    for (OPT_CRTSYM* c = m_createdHead; c;) {
        // The link is read before the record that holds it is freed.
        OPT_CRTSYM* next = c->crt_next;
        std::free(c);
        c = next;
    }
}

// The remembered searches point into the offset records of the tables
// searched: those tables' look-ups forget them with their own caches and
// whenever offset records are freed, and no other link's reach them.
void OTUtility::attach(const OCLinkTables* tables) {
    // The registration is withdrawn only if it still names this instance; another utility may have
    // attached to the same tables since, and its entry must stay.
    if (m_tables && m_tables->m_lookups.searches == this) m_tables->m_lookups.searches = nullptr;
    m_tables = tables;
    if (m_tables) m_tables->m_lookups.searches = this;
}

void OTUtility::forgetRememberedSearches() { clearMemories(true); }

// Gives the utility the context holds and never makes one: the result is null until a getInstance
// call has succeeded, and again after release.
OTUtility* OTUtility::instance(const OTPassContext& cx) { return cx.utility.get(); }

void OTUtility::release(const OTPassContext& cx) { cx.utility.reset(); }

OTUtility* OTUtility::instance(const OTUdTreeSubNode* owner) {
    return owner && owner->cx ? instance(*owner->cx) : nullptr;
}

void OTUtility::forgetSearches(const OTPassContext& cx) {
    if (cx.utility) cx.utility->clearMemories(true);
}

void OTUtility::clearMemories(bool literal) {
    // Each memory is only a starting point for a later search, so dropping one costs time but
    // changes no answer. Keeping one past the release of its records would leave a dangling
    // pointer.
    m_offinf = {};
    m_relocation = {};
    if (literal) m_literal = {};
}

// A context holds one utility at a time. The first call makes it; later calls for the same family
// attach it to the tables of the asking context and clear its memories. A call for another family
// is reported and gets null, while the utility already held stays alive.
template <class Utility>
OTUtility* OTUtility::getInstance(const OTPassContext& cx, Family family, const char* caller) {
    if (OTUtility* u = cx.utility.get()) {
        // A pass that asks for its family's utility while another family's is
        // alive would run that family's rules on its records.
        if (u->m_family != family) {
            oc_internal("8201", kSource, __LINE__, "Parameter is not correct", caller);
            return nullptr;
        }
        u->attach(&cx.tables);
        u->clearMemories(family == FAMILY_KX);
        return u;
    }
    // A failed allocation gives null here instead of an exception; the message is put and the
    // caller receives null.
    cx.utility.reset(new (std::nothrow) Utility(cx.tables));
    if (!cx.utility) CMMessage::instance().putMessage(3320);
    return cx.utility.get();
}

OTUtility* OTUtility::getInstanceKX(const OTPassContext& cx) {
    return getInstance<OTUtilityKX>(cx, FAMILY_KX, "getInstanceKX");
}
OTUtility* OTUtility::getInstanceVN(const OTPassContext& cx) {
    return getInstance<OTUtilityVN>(cx, FAMILY_VN, "getInstanceVN");
}
OTUtility* OTUtility::getInstanceWZ(const OTPassContext& cx) {
    return getInstance<OTUtilityWZ>(cx, FAMILY_WZ, "getInstanceWZ");
}
OTUtility* OTUtility::getInstancePQ(const OTPassContext& cx) {
    return getInstance<OTUtilityPQ>(cx, FAMILY_PQ, "getInstancePQ");
}

// --- Offset records.

OFFINF_KX* OTUtility::findOffinfFrom(SCT_SUB_OPT* owner, uint32_t offset, OFFINF_KX* start, uint8_t mask) {
    // Answers the first record at or past the offset that has none of the mask's flags, or null.
    // The chain must rise by offset, since everything ahead of the starting record is taken to be
    // too low.
    OFFINF_KX* r;
    // A start given by the caller wins over the remembered record. The caller vouches that no
    // wanted record stands ahead of it.
    if (start) {
        r = start;
        m_offinf = {owner, start};
    } else if (m_offinf.owner == owner && owner && m_offinf.record && m_offinf.record->secoffset < offset) {
        r = m_offinf.record;
    } else {
        r = owner ? owner->sub_opt_offinftopp : nullptr;
        m_offinf = {owner, nullptr};
    }
    for (; r; r = r->next) {
        oc_poll();
        if ((r->off_inf & mask) || r->secoffset < offset) continue;
        break;
    }
    // A miss stores null, which sends the next search without a start back to the head of the
    // chain.
    m_offinf.record = r;
    return r;
}

OFFINF_KX* OTUtility::findLiveOffinf(SCT_SUB_OPT* owner, uint32_t offset, OFFINF_KX* start) {
    return findOffinfFrom(owner, offset, start, DEL_ON);
}

// Unlike findLiveOffinf, this also passes over the records the utility made itself, so the answer
// is a record without the OFF_MAKE_ON mark.
OFFINF_KX* OTUtility::findOffinf(SCT_SUB_OPT* owner, uint32_t offset, OFFINF_KX* start) {
    return findOffinfFrom(owner, offset, start, DEL_ON | OFF_MAKE_ON);
}

namespace {
// A zero-length alignment record at the offset is no answer of the KX searches.
OFFINF_KX* passEmptyAlignment(OFFINF_KX* r, uint32_t offset, uint8_t mask) {
    // Only an alignment record exactly at the offset asked for is passed over, and only while its
    // skip is 0. For 0x40, an empty alignment record there yields to the instruction behind it at
    // 0x40, while one with a skip of 2 is itself the answer. Once the walk is past the offset, an
    // empty alignment record can be answered too.
    while (r && ((r->off_inf & mask) ||
                 (r->secoffset == offset && (r->off_inst_kind & INST_ALIGN) && r->off_skip == 0))) {
        oc_poll();
        r = r->next;
    }
    return r;
}
}  // namespace

OFFINF_KX* OTUtilityKX::findLiveOffinf(SCT_SUB_OPT* owner, uint32_t offset, OFFINF_KX* start) {
    OFFINF_KX* r = passEmptyAlignment(OTUtility::findLiveOffinf(owner, offset, start), offset, DEL_ON);
    // The base search remembered its own answer; the memory is moved on to the record really
    // given, so that the next question need not pass the same empty records again.
    m_offinf.record = r;
    return r;
}

OFFINF_KX* OTUtilityKX::findOffinf(SCT_SUB_OPT* owner, uint32_t offset, OFFINF_KX* start) {
    OFFINF_KX* r = passEmptyAlignment(OTUtility::findOffinf(owner, offset, start), offset, DEL_ON | OFF_MAKE_ON);
    m_offinf.record = r;
    return r;
}

// Looks for the last live record ahead of the offset. A record at the offset itself counts only if
// it is an alignment record: with records at 0x10, 0x14 and 0x18 and the offset 0x18, the answer
// is the one at 0x18 if it aligns and the one at 0x14 otherwise.
OFFINF_KX* OTUtility::getLastOffinfBefore(uint32_t offset, OFFINF_KX* first) {
    if (!first) return nullptr;
    OFFINF_KX* last = nullptr;
    for (OFFINF_KX* r = first; r; r = r->next) {
        oc_poll();
        if (r->secoffset > offset) break;
        if (r->secoffset == offset) {
            if (r->off_inst_kind & INST_ALIGN) last = r;
            break;
        }
        if (live(r)) last = r;
    }
    // With nothing found the first record is given back, even if it is deleted or stands at or
    // past the offset. Null comes only from an empty chain, so a caller that needs a record truly
    // ahead must check the offset.
    return last ? last : first;
}

OFFINF_KX* OTUtility::getNextLiveOffinf(OFFINF_KX* record) {
    for (OFFINF_KX* r = record ? record->next : nullptr; r; r = r->next) {
        oc_poll();
        if (live(r)) return r;
    }
    return nullptr;
}

// Gives -1 when a stands ahead of b in the chain and 1 when it stands behind. A deleted b also
// gives 1. The result is 0 for the same record, for records of different object pieces and for a
// null argument, so 0 does not prove that the two are one.
int OTUtility::compareOffinfWithChain(OFFINF_KX* a, OFFINF_KX* b) {
    if (!a || !b) {
        nullParameter("compareOffinfWithChain");
        return 0;
    }
    if (a == b || a->obsecsub_posp != b->obsecsub_posp) return 0;
    if (!live(b)) return 1;
    // Order is taken from the links and not from the offsets, because a record made by newBehind
    // shares the offset of the one ahead of it. When a is the later one, the walk runs to the end
    // of the chain.
    for (OFFINF_KX* r = a->next; r; r = r->next) {
        oc_poll();
        if (r == b) return -1;
    }
    return 1;
}

OFFINF_KX* OTUtility::makeAlignOffinf(OFFINF_KX* record, SCT_SUB_OPT* owner) {
    if (!record) {
        nullParameter("makeAlignOffinf");
        return nullptr;
    }
    // The alignment record starts with a skip of 0, and until it is given a size the KX searches
    // pass over it at its offset. The owner may be null here, unlike in makeLiteralOffinf, since
    // no table of the owner is filled.
    return newBehind(record, owner, INST_ALIGN, 0);
}

OFFINF_KX* OTUtility::makeLiteralOffinf(OFFINF_KX* record, SCT_SUB_OPT* owner) {
    if (!record || !owner) {
        nullParameter("makeLiteralOffinf");
        return nullptr;
    }
    // A new literal begins as a 2-byte one. It needs two linked parts: the offset record in the
    // code chain and a LITRINF in the owner's literal table, both at the same offset.
    OFFINF_KX* r = newBehind(record, owner, INST_LITR, 2);
    LITRINF* entry = oc_makeInPool<LITRINF>(1);
    entry->litr_secoffset = r->secoffset;
    insertLiteralEntry(owner, r->secoffset, entry);
    r->off_infptr = entry;
    return r;
}

// Keeps the owner's literal table in rising order of offset, with a new entry behind those of
// equal offset: 0x20 put into 0x10, 0x20, 0x30 lands between the old 0x20 and 0x30.
void OTUtility::insertLiteralEntry(SCT_SUB_OPT* owner, uint32_t offset, LITRINF* entry) {
    if (!owner || !entry) {
        nullParameter("insertLiteralEntry");
        return;
    }
    LITRINF* before = nullptr;
    auto* head = static_cast<LITRINF*>(owner->sub_opt_litrtopp);
    LITRINF* at = head;
    // An equal offset is good enough to start from here, unlike in findOffinfFrom, because the new
    // entry belongs behind its equals anyway.
    if (m_literal.owner == owner && m_literal.entry && m_literal.entry->litr_secoffset <= offset) {
        before = m_literal.entry;
        at = before->litr_nexttblp;
    }
    for (; at && at->litr_secoffset <= offset; before = at, at = at->litr_nexttblp) oc_poll();
    entry->litr_nexttblp = at;
    if (before) before->litr_nexttblp = entry;
    else owner->sub_opt_litrtopp = entry;
    // Reaching the end of the table means that the new entry is the last, so the end pointer must
    // follow it.
    if (!at) owner->sub_opt_litrendp = entry;
    // What is remembered is the entry ahead of the new one, not the new one. After an insertion at
    // the head it is null, and the next insertion walks from the head.
    m_literal = {owner, before};
}

// --- KX literal pairs.

OFFINF_KX* OTUtility::checkPairedCode(OFFINF_KX* record) {
    // Answers the second of two neighbouring 2-byte literals, such as the one at 0x102 for a
    // record at 0x100. It gives null if the first is a 4-byte literal, if the next live record is
    // no literal exactly 2 bytes on, or if the second has its address flag set.
    if (!record || !(record->off_inst_kind & INST_LITR)) return nullptr;
    const auto* entry = static_cast<const LITRINF*>(record->off_infptr);
    if (!entry || entry->litr_size4) return nullptr;
    OFFINF_KX* next = getNextLiveOffinf(record);
    if (!next || !(next->off_inst_kind & INST_LITR) || next->secoffset != record->secoffset + 2) return nullptr;
    const auto* pair = static_cast<const LITRINF*>(next->off_infptr);
    return pair && pair->litr_addrflag == 0 ? next : nullptr;
}

// Gives 2 for the half marked OFFKX_DBL_LOW, 1 for the half ahead of it and 0 for any other
// literal.
int OTUtility::getDoubleLiteralHalf(OFFINF_KX* record) {
    if (!record) return 0;
    if (record->off_relflg & OFFKX_DBL_LOW) return 2;
    // The first half has no mark of its own and is known only by its neighbour: a record at 0x20
    // is a first half if the next live record stands at 0x24 and is marked. An edit that puts a
    // live record between the two breaks the recognition.
    OFFINF_KX* next = getNextLiveOffinf(record);
    return next && next->secoffset == record->secoffset + 4 && (next->off_relflg & OFFKX_DBL_LOW) ? 1 : 0;
}

// The test goes from a MOV record to the literal it refers to and answers 1 only if that literal
// is live and marked as the low half of a double. A missing link on the way gives 0.
int oc_isDelaySlotCode(const OFFINF_KX* record) {
    if (!record || !(record->off_inst_kind & INST_MOV) || !record->off_infptr) return 0;
    const OFFINF_KX* literal = static_cast<const MOVINF*>(record->off_infptr)->mov_litroffp;
    if (!literal || !(literal->off_inst_kind & INST_LITR) || !live(literal)) return 0;
    return (literal->off_relflg & OFFKX_DBL_LOW) ? 1 : 0;
}

// --- Gaps.

uint32_t OTUtility::getGapSize(void*) { return 0; }
void OTUtility::setGapSize(void*, uint32_t) {}
// A family that keeps this default has no gap information, so getNextGap finds nothing for it and
// the function-end marks below do nothing.
OR_A_GAP_INF* OTUtility::getGapInfo(void*) { return nullptr; }
OFFINF_WZ* OTUtility::getNextGapInFunc(OFFINF_WZ*, uint32_t) { return nullptr; }

uint32_t OTUtilityKX::getGapSize(void* record) {
    return record ? static_cast<OFFINF_KX*>(record)->off_skip : 0;
}

void OTUtilityKX::setGapSize(void* record, uint32_t size) {
    if (!record) return;
    // The skip count is one byte; a larger gap is an update fault, never a
    // silently shortened fill.
    if (size > 0xFF) {
        oc_internal("8201", kSource, __LINE__, "Parameter is not correct", "setGapSize");
        return;
    }
    // The limit above keeps this cast exact: 255 is the largest gap that fits, and 256 would have
    // been stored as 0.
    static_cast<OFFINF_KX*>(record)->off_skip = static_cast<uint8_t>(size);
}

uint32_t OTUtilityWZ::getGapSize(void* record) { return record ? static_cast<OFFINF_WZ*>(record)->off_gapsize : 0; }

void OTUtilityWZ::setGapSize(void* record, uint32_t size) {
    if (record) static_cast<OFFINF_WZ*>(record)->off_gapsize = size;
}

OR_A_GAP_INF* OTUtilityWZ::getGapInfo(void* record) {
    auto* r = static_cast<OFFINF_WZ*>(record);
    // The kind has to be tested before the cast, because off_infptr is also set in records of
    // other kinds, function heads among them.
    return r && r->off_kind == OFFWZ_GAP ? static_cast<OR_A_GAP_INF*>(r->off_infptr) : nullptr;
}

// Answers the first gap at or behind the record whose offset lies from low to high, both included.
// The search gives up at the first record past high, so the chain must be in rising order.
OFFINF_WZ* OTUtility::getNextGap(uint32_t low, uint32_t high, OFFINF_WZ* record) {
    if (!record) {
        nullParameter("getNextGap");
        return nullptr;
    }
    for (OFFINF_WZ* r = record; r; r = r->next) {
        oc_poll();
        if ((r->off_flg & 0x01) || r->secoffset < low) continue;
        if (r->secoffset > high) return nullptr;
        if (getGapInfo(r)) return r;
    }
    return nullptr;
}

OFFINF_WZ* OTUtilityWZ::getNextGapInFunc(OFFINF_WZ* list, uint32_t limit) {
    if (!list) {
        nullParameter("getNextGapInFunc");
        return nullptr;
    }
    for (OFFINF_WZ* r = list; r; r = r->next) {
        oc_poll();
        if (r->off_flg & 0x01) continue;
        // The limit alone does not end the search; a function head at or past it does. With a
        // limit of 0x40, a gap at 0x44 is still answered if the next head stands at 0x48, but a
        // gap behind that head is not. Heads ahead of the limit are passed.
        if (r->secoffset >= limit && r->off_kind == OFFWZ_FUNCTION_HEAD && r->off_infptr) return nullptr;
        if (getGapInfo(r)) return r;
    }
    return nullptr;
}

// The greatest alignment that the gaps of one piece ask for between two offsets. Where gaps cannot
// be consulted, the alignment of the whole piece stands in as the answer.
uint32_t OTUtility::getBetweenAlignSub(uint32_t low, uint32_t high, OBSectionSub* piece) {
    if (!piece) {
        nullParameter("getBetweenAlignSub");
        return 1;
    }
    // A RAM copy is judged by its ROM piece, whose records describe the data; from here on, type,
    // alignment and gaps are all the ROM piece's.
    piece = romPieceOf(m_tables->m_model, piece);
    uint32_t align = piece->m_align;
    const SCT_SUB_OPT* record = oc_subOptHead(piece);
    if (piece->m_type != 1 || piece->m_attribute != 6 || !record) return align;
    if (!record->sub_opt_objfil_posp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return align;
    }
    if (OBObjectFileList::at(record->sub_opt_objfil_posp)->m_information.empty()) return align;
    auto* first = reinterpret_cast<OFFINF_WZ*>(record->sub_opt_offinftopp);
    // Without a single offset record there is no gap that could ask for more than 1.
    if (!first) return 1;
    uint32_t result = 1;
    // The search resumes behind the gap just handled. The test of the link is needed because
    // getNextGap reports a null record as an error.
    for (OFFINF_WZ* gap = getNextGap(low, high, first); gap; gap = gap->next ? getNextGap(low, high, gap->next) : nullptr) {
        oc_poll();
        const OR_A_GAP_INF* info = getGapInfo(gap);
        if (info && info->value > result) result = info->value;
    }
    return result;
}

// The strictest alignment met on the way between two places in the link. The three cases are one
// piece, two pieces of one section, and two sections of one start group. The result is at least 1,
// except for -1 when the sections share no start group and 0 when a piece is null.
int32_t OTUtility::getBetweenAlign(uint32_t a, uint32_t b, OBSectionSub* pieceA, OBSectionSub* pieceB) {
    if (!pieceA || !pieceB) {
        nullParameter("getBetweenAlign");
        return 0;
    }
    uint32_t result = 1;
    if (pieceA == pieceB) {
        uint32_t sub = getBetweenAlignSub(a < b ? a : b, a < b ? b : a, pieceA);
        return static_cast<int32_t>(sub > 1 ? sub : 1);
    }
    auto raise = [&](uint32_t align) {
        if (align > result) result = align;
    };
    const OBSection* sa = sectionOf(pieceA);
    const OBSection* sb = sectionOf(pieceB);
    if (sa && sa == sb) {
        OBSectionSub* firstMet = nullptr;
        for (CMPosition p = sa->m_pieces.getHeadPosition(); p; p = p->m_next) {
            oc_poll();
            auto* piece = static_cast<OBSectionSub*>(p->m_data);
            bool isA = piece == pieceA, isB = piece == pieceB;
            // Raising before the match test leaves out the first piece's own alignment but counts
            // the second's. For pieces aligned to 4, 16 and 8 with the outer two asked about, 16
            // and then 8 are seen, giving 16; the 4 plays no part.
            if (firstMet) raise(piece->m_align);
            if (isA || isB) {
                if (firstMet) break;
                firstMet = piece;
            }
        }
        // Which of the two comes first is known only after the walk. Its gaps count from the asked
        // offset to the end of the piece, so a and b may be given in either order.
        if (firstMet) raise(getBetweenAlignSub(firstMet == pieceA ? a : b, firstMet->m_size, firstMet));
        return static_cast<int32_t>(result);
    }
    CMPosition ga = startGroupOf(sa), gb = startGroupOf(sb);
    // Sections outside a common start group have no fixed distance, so there is no alignment to
    // give. The null test keeps two unplaced sections from matching.
    if (!ga || ga != gb) return -1;
    const OBStartManage* group = OBStartList::groupAt(ga);
    const OBSection* firstMet = nullptr;
    for (CMPosition r = group->m_records.getHeadPosition(); r; r = r->m_next) {
        oc_poll();
        const OBSection* section = OBStartManage::at(r)->m_section;
        if (!section) continue;
        // The same scheme as for pieces: the sections behind the first one met count, up to and
        // including the second.
        if (firstMet) raise(section->m_align);
        if (section == sa || section == sb) {
            if (firstMet) break;
            firstMet = section;
        }
    }
    if (firstMet) {
        OBSectionSub* piece = firstMet == sa ? pieceA : pieceB;
        raise(getBetweenAlignSub(firstMet == sa ? a : b, piece->m_size, piece));
        bool behind = false;
        // The first section still has pieces behind the asked one, and they too lie between the
        // two places. The flag is set after the raise, so the piece itself is not counted.
        for (CMPosition p = firstMet->m_pieces.getHeadPosition(); p; p = p->m_next) {
            oc_poll();
            auto* other = static_cast<OBSectionSub*>(p->m_data);
            if (behind) raise(other->m_align);
            if (other == piece) behind = true;
        }
    }
    return static_cast<int32_t>(result);
}

void OTUtility::markGapAtFunctionEnd(void* record) {
    // The mark lives in the gap's information record, not in the offset record, so every offset
    // record that points to the same information shows it.
    if (OR_A_GAP_INF* info = record ? getGapInfo(record) : nullptr) info->flags |= ORAL_AT_FUNCTION_END;
}

int OTUtility::isGapAtFunctionEnd(void* record) {
    OR_A_GAP_INF* info = record ? getGapInfo(record) : nullptr;
    return info && (info->flags & ORAL_AT_FUNCTION_END) ? 1 : 0;
}

void OTUtility::clearGapAtFunctionEnd(void* record) {
    if (OR_A_GAP_INF* info = record ? getGapInfo(record) : nullptr) info->flags &= ~ORAL_AT_FUNCTION_END;
}

void OTUtility::freeGapChains() {
    OBLinkModel* model = m_tables->m_model;
    // The WZ and PQ units keep their range records (the information of
    // their gap records) on this chain: the update still needs them.
    if (!model || m_family == FAMILY_WZ || m_family == FAMILY_PQ) return;
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        // One piece can hold contributions of several object files, each with its own record and
        // gap chain; all of them are emptied.
        for (SCT_SUB_OPT* r = oc_subOptHead(OBSectionSubList::at(p)); r; r = r->sub_opt_nexttblp) {
            for (void* g = r->sub_opt_gaptopp; g;) {
                // The first word of each gap entry is its link to the next, read before the entry
                // is freed. The entries go to std::free, so they must come from the C allocator.
                void* next = *static_cast<void**>(g);
                std::free(g);
                g = next;
            }
            // Clearing the head makes a second call harmless and keeps later walks off the freed
            // entries.
            r->sub_opt_gaptopp = nullptr;
        }
    }
}

// --- Symbols.

uint32_t OTUtilityKX::getSymbolAlignSize(const OBSymbol* symbol) {
    const SYM_OPT* o = oc_getSymOpt_bySymbol(symbol, 1, "getSymbolAlignSize()");
    // A given alignment is kept in units of 8 bytes, so 2 means 16. Otherwise the size decides: 0,
    // 1 and 2 give themselves, and anything larger gives 4.
    if (o && o->aligndata) return o->aligndata * 8u;
    return symbol->m_size <= 2 ? symbol->m_size : 4;
}

uint32_t OTUtilityVN::getSymbolAlignSize(const OBSymbol* symbol) { return symbol->m_size > 1 ? 2 : 1; }

uint32_t OTUtilityWZ::getSymbolAlignSize(const OBSymbol* symbol) {
    uint32_t size = symbol->m_size;
    if (size == 0) return 1;
    // Only sizes of 1, 2 and 4 are aligned to themselves; 3 or 8 bytes give 1.
    return size == 1 || size == 2 || size == 4 ? size : 1;
}

// Mode 0 the previous symbol, 1 the next, 2 the last of an object piece.
CMPosition OTUtility::symbolWalk(CMPosition objFilePos, uint32_t offset, const OBSectionSub* piece, int mode,
                                 const SCT_SUB_OPT* record) {
    CMPosition modulePos = moduleOfFile(objFilePos);
    const OBModule* module = OBModuleList::at(modulePos);
    if (!module) return nullptr;
    const OBObjectSectionSub* objectPiece = mode == 2 ? oc_getObObSub(record, "getNextSymbol_2") : nullptr;
    CMPosition best = nullptr;
    uint32_t bestValue = 0;
    // The last module's walk ends with the list.
    for (CMPosition p = module->m_firstSymbol; p; p = p->m_next) {
        oc_poll();
        const OBSymbol* s = OBSymbolList::at(p);
        // The symbols of a module stand together in the link's symbol list, so the first one of
        // another module ends the walk.
        if (s->m_module.get() != modulePos) break;
        // The previous and next searches leave out symbols without a size, while the search for
        // the last symbol of an object piece accepts them.
        if (!walked(s, mode != 2)) continue;
        CMPosition sp = s->m_piece.get();
        if (!sp) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return nullptr;
        }
        const OBSectionSub* symbolPiece = OBSectionSubList::at(sp);
        if (symbolPiece != piece) continue;
        const SYM_OPT* o = oc_findSymOpt(s);
        // Several object files can contribute to one piece, so matching the piece is not enough
        // for mode 2: the symbol must also belong to the very record asked about.
        const SCT_SUB_OPT* own = oc_getSymOpt_bySubOffset(*m_tables, o->objfil_posp, symbolPiece, s->m_value, 0, "symbolWalk");
        uint32_t v = s->m_value;
        bool better = false;
        // On equal values the later symbol in the list wins. Before 0x30, with symbols at 0x10,
        // 0x20, 0x20 and 0x30, the second one at 0x20 is the answer; the one at 0x30 is not ahead
        // of the offset.
        if (mode == 0) better = v < offset && (!best || v >= bestValue);
        else if (mode == 1) better = v > offset && (!best || v <= bestValue);
        else
            better = own == record && v >= objectPiece->m_offset && v - objectPiece->m_offset < objectPiece->m_size &&
                     (!best || v >= bestValue);
        if (better) {
            best = p;
            bestValue = v;
        }
    }
    return best;
}

CMPosition OTUtility::getPrevSymbol(CMPosition objFilePos, uint32_t offset, const OBSectionSub* piece) {
    return symbolWalk(objFilePos, offset, piece, 0, nullptr);
}

CMPosition OTUtility::getNextSymbol(CMPosition objFilePos, uint32_t offset, const OBSectionSub* piece) {
    return symbolWalk(objFilePos, offset, piece, 1, nullptr);
}

CMPosition OTUtility::getNextSymbol_2(const OBSectionSub* piece, const SCT_SUB_OPT* record) {
    if (!piece || !record) {
        nullParameter("getNextSymbol_2");
        return nullptr;
    }
    return symbolWalk(record->sub_opt_objfil_posp, 0, piece, 2, record);
}

CMPosition OTUtility::findSymbolAtOffset(CMPosition piecePos, CMPosition objFilePos, uint32_t offset) {
    const OBModule* module = OBModuleList::at(moduleOfFile(objFilePos));
    if (!module) return nullptr;
    // Here the module's symbol count bounds the walk, so a list that ends before the count is used
    // up is reported as an error.
    uint32_t left = module->m_symbolCount;
    for (CMPosition p = module->m_firstSymbol; left; p = p->m_next, --left) {
        oc_poll();
        if (!p) {
            oc_internal("8879", kSource, __LINE__, "Position is NULL", "SYM_NEXT");
            return nullptr;
        }
        const OBSymbol* s = OBSymbolList::at(p);
        if (!walked(s, false) || s->m_piece.get() != piecePos) continue;
        // The end is exclusive: a symbol at 0x100 of size 8 covers 0x107 but not 0x108. Comparing
        // the difference avoids a sum that could wrap, and a symbol of size 0 covers nothing.
        if (s->m_value <= offset && offset - s->m_value < s->m_size) return p;
    }
    return nullptr;
}

// Makes a symbol modelled on another one, in the same piece and object file, and remembers it in a
// record of this instance. Null comes back if the source symbol, its optimizer record or the new
// symbol cannot be had.
CMPosition OTUtility::createOptSymbol(const char* optimization, CMPosition symbolPos, const char* name) {
    const OBSymbol* from = SYM_AT(symbolPos);
    if (!from) return nullptr;
    SYM_OPT* source = oc_getSymOpt_bySymbol(from, 1, "createOptSymbol");
    if (!source) return nullptr;
    CMPosition piecePos = from->m_piece.get();
    CMPosition made = oc_make_sym(*m_tables, source->objfil_posp, piecePos, name, 0x11, 1);
    if (!made) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return nullptr;
    }
    OBSymbol* n = SYM_AT(made);
    // The new symbol begins at the present end of the piece. The piece is not enlarged here, so a
    // second symbol made before it grows would get the same value.
    n->m_value = SUB_AT(piecePos)->m_size;
    n->m_size = from->m_size;
    // These records are freed one by one with std::free in the destructor, so they must not come
    // from a pool.
    auto* created = oc_make<OPT_CRTSYM>(1);
    created->crt_objfil_posp = source->objfil_posp;
    created->crt_secsub_posp = piecePos;
    created->crt_sym_posp = made;
    if (m_createdTail) m_createdTail->crt_next = created;
    else m_createdHead = created;
    m_createdTail = created;
    SYM_OPT* copy = oc_findSymOpt(n);
    *copy = *source;
    // The copy's variable record is its own: four empty words and the
    // created-symbol record.
    auto* vari = static_cast<PVARI_OPT*>(oc_maketbl(sizeof(PVARI_OPT), 1));
    std::memset(vari, 0, sizeof *vari);
    // The pointer is stored under a type it does not have. Code that meets it may test whether it
    // is set but must not read an SNI_VAR through it.
    vari->sni_var_p = reinterpret_cast<SNI_VAR*>(created);
    copy->persymp = vari;
    copy->sym_opt_showinf |= 0x02;
    // The whole record was copied from the source, so what counts or lists the source's own
    // references has to be reset for the new symbol.
    copy->ref_cnt = 0;
    copy->lconstptr = nullptr;
    CMMessage::instance().putMessage(2, name, optimization);
    return made;
}

CMPosition OTUtility::addSymbolToModule(CMPosition piecePos, const char* name, uint8_t info) {
    if (!piecePos || !name) {
        nullParameter("addSymbolToModule");
        return nullptr;
    }
    const OBSectionSub* piece = SUB_AT(piecePos);
    CMPosition objFilePos = oc_getObfPos_bySubOffset(*m_tables, piece, 0, 0, "addSymbolToModule");
    if (!objFilePos) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return nullptr;
    }
    // The module's generated symbol in the piece, without an optimizer record.
    return oc_make_sym(*m_tables, objFilePos, piecePos, name, info, 2);
}

int OTUtility::checkForbidRange(const SYM_OPT* record, uint32_t offset, uint32_t mask) {
    if (!record) {
        nullParameter("checkForbidRange", "Parameter is Null");
        return 0;
    }
    // persymp points to a function record only for functions; for a variable it holds a PVARI_OPT.
    // The attribute must therefore be tested before the cast below.
    if (!(record->sym_opt_attr & SYM_FUNCTION) || !record->persymp) return 0;
    const auto* function = static_cast<const PFUNC_OPT*>(record->persymp);
    for (auto* r = static_cast<const FORBID_RANGE*>(function->forbid_rangetopp); r; r = r->next) {
        oc_poll();
        // A range that starts at 0x10 with size 4 covers 0x10 to 0x13. One common bit between its
        // flags and the mask is enough, so a mask of 0 never matches.
        if (r->fbr_start <= offset && offset - r->fbr_start < r->fbr_size && (r->fbr_flags & mask)) return 1;
    }
    return 0;
}

int OTUtility::checkSameStartMng(CMPosition a, CMPosition b) {
    if (!a || !b) {
        nullParameter("checkSameStartMng");
        return 0;
    }
    const OBSectionSub* pa = OBSectionSubList::at(a);
    const OBSectionSub* pb = OBSectionSubList::at(b);
    if (!pa || !pb) {
        oc_internal("8201", kSource, __LINE__, "Parameter is not correct", "checkSameStartMng");
        return 0;
    }
    // Pieces of one section are together by definition, even if the section stands in no start
    // group. Two pieces without a section are not taken as equal.
    if (a == b || (pa->m_owner && pa->m_owner == pb->m_owner)) return 1;
    const OBLinkModel* model = m_tables->m_model;
    // A ROM section is looked up by its RAM copy, so a section copied to RAM counts as a neighbour
    // of the sections placed around the copy.
    CMPosition ga = startGroupOf(ramSectionOf(model, pa->m_owner));
    CMPosition gb = startGroupOf(ramSectionOf(model, pb->m_owner));
    return ga && ga == gb ? 1 : 0;
}

int OTUtility::isRtosFunction(CMPosition symbolPos) {
    if (!symbolPos) return 0;
    const OBSymbol* symbol = OBSymbolList::at(symbolPos);
    const SYM_OPT* record = symbol ? oc_findSymOpt(symbol) : nullptr;
    if (!record || !(record->sym_opt_attr & SYM_FUNCTION) || !record->persymp) return 0;
    const auto* own = static_cast<const SNI_OWN*>(static_cast<const PFUNC_OPT*>(record->persymp)->sni_own_p);
    // Only the value 1 counts as yes; a missing record on the way to it, or a symbol that is no
    // function, gives 0.
    return own && own->sni_own_rtos_info == 1 ? 1 : 0;
}

// --- Relocations.

uint32_t OTUtility::findFirstRelocation(CMPosition piecePos) {
    // A remembered answer is used only for the same piece and only while its place is not zero,
    // which stands for nothing remembered.
    if (m_relocation.place && m_relocation.key == piecePos) return m_relocation.place;
    // The place remembered last is handed on even if it was found for another piece. A failed
    // search is not remembered, so the older place stays for the next call.
    OCRelPos found = oc_firstRelocationOfPiece(*m_tables, piecePos, m_relocation.place);
    if (found != OC_NOREL) m_relocation = {piecePos, found};
    return found;
}

uint16_t oc_readCodeHalf(const OCLinkTables& tables, const OBObject* code, uint32_t at) {
    uint8_t b[2] = {0, 0};
    code->getAt(at, b, 2);
    // The bytes 0x12 0x34 read as 0x3412 on a little-endian target and as 0x1234 on a big-endian
    // one, whatever the host's own byte order.
    return oc_cpulittle(tables) ? static_cast<uint16_t>(b[0] | b[1] << 8) : static_cast<uint16_t>(b[0] << 8 | b[1]);
}

std::vector<uint8_t> oc_make_nop_fill(const OCLinkTables& tables, uint32_t n) {
    std::vector<uint8_t> fill(n);
    // Repeats the halfword 0x0009 in the target's byte order: 4 bytes are 09 00 09 00 in
    // little-endian and 00 09 00 09 in big-endian. The pattern starts with a whole halfword, so
    // the fill must begin on an even address; an odd length ends in half of one.
    for (uint32_t k = 0; k < n; ++k) fill[k] = (k % 2 == 0) == !oc_cpulittle(tables) ? 0x00 : 0x09;
    return fill;
}

// The counterpart of oc_readCodeHalf: a value written here reads back unchanged for the same
// tables.
void oc_writeCodeHalf(const OCLinkTables& tables, OBObject* code, uint32_t at, uint16_t v) {
    uint8_t b[2];
    if (oc_cpulittle(tables)) {
        b[0] = static_cast<uint8_t>(v);
        b[1] = static_cast<uint8_t>(v >> 8);
    } else {
        b[0] = static_cast<uint8_t>(v >> 8);
        b[1] = static_cast<uint8_t>(v);
    }
    code->setAt(at, b, 2);
}
