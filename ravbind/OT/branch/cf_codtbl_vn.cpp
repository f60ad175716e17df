// The VN branch templates and the change records the branch pass files: a
// branch rewritten in its new kind, an inserted jump or call, a deleted
// branch, and the branch's relocation retyped for its new form.
#include <algorithm>
#include <cstring>
#include <vector>

#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OT/branch/cf_main_vn.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"

namespace {
// These functions turn a branch record into what the update step needs: new bytes, old and new
// sizes, the place of the change and the relocation that goes with it. A rewrite looks up the new
// kind in a template table built once, then carries the operand and bit number over from the code
// as it stands. Insertions and deletions need no template. The kind bits drive the sizes, the
// field offsets and the relocation types alike, so a change to one of these must be matched in the
// others. Failures are reported through oc_internal and answered with 0 or OC_NOREL.
const char kSource[] = "OT/cf_main";

// Kind bits outside this mask, 0x2000, 0x200 and 0x80 among them, play no part in the template
// search: 0x00180 finds the row of 0x00100.
constexpr uint32_t kKeyMask = 0x3DD7F;

// The sizes (new, old) of the shortening ids 0 to 16 and the widening ids 0
// to 54.
const uint8_t kShortenSizes[17][2] = {{0, 0}, {2, 4}, {4, 4}, {2, 4}, {4, 4}, {2, 4}, {2, 4}, {2, 4}, {2, 4},
                                      {2, 4}, {4, 2}, {2, 2}, {2, 6}, {4, 6}, {4, 6}, {2, 6}, {4, 6}};
// The mode does not tell the direction of the change: id 24 grows from 8 to 10 bytes, but id 10
// goes from 4 to 2.
const uint8_t kExpandSizes[55][2] = {
    {4, 6}, {4, 2}, {4, 2}, {4, 4}, {4, 2}, {4, 2}, {4, 4}, {4, 2}, {4, 2}, {4, 2}, {2, 4},
    {2, 2}, {6, 2}, {6, 4}, {6, 2}, {6, 4}, {2, 2}, {2, 4}, {4, 2}, {4, 2}, {6, 2}, {6, 4},
    {6, 4}, {8, 6}, {10, 8}, {6, 4}, {6, 4}, {8, 6}, {10, 8}, {4, 4}, {4, 4}, {6, 6}, {8, 8},
    {4, 4}, {4, 4}, {6, 6}, {8, 8}, {4, 6}, {4, 6}, {6, 8}, {8, 10}, {4, 6}, {4, 6}, {6, 8},
    {8, 10}, {4, 6}, {4, 6}, {6, 8}, {8, 10}, {4, 6}, {4, 6}, {6, 8}, {8, 10}, {6, 4}, {6, 4}};

std::vector<CFTemplateVN> makeTemplates() {
    std::vector<CFTemplateVN> t;
    auto add = [&](uint32_t key, std::initializer_list<uint8_t> bytes) {
        CFTemplateVN row{};
        row.key = key;
        row.size = static_cast<uint8_t>(bytes.size());
        std::memcpy(row.code, bytes.begin(), bytes.size());
        t.push_back(row);
    };
    add(0x00020, {0x5E, 0, 0, 0});
    add(0x00040, {0x5A, 0, 0, 0});
    add(0x04020, {0x5D, 0x08, 0, 0, 0, 0});
    add(0x04040, {0x59, 0x08, 0, 0, 0, 0});
    add(0x00110, {0x55, 0});
    add(0x00010, {0x5C, 0, 0, 0});
    // The low four key bits are the condition. The short form holds it in the low half of the
    // opcode byte, the long form in the high half of the second byte: condition 7 gives 47 00 here
    // and 58 70 00 00 in the next loop.
    for (uint8_t c = 0; c < 16; ++c) add(0x00100 + c, {uint8_t(0x40 + c), 0});
    for (uint8_t c = 0; c < 16; ++c) add(0x00000 + c, {0x58, uint8_t(c * 16), 0, 0});
    add(0x00500, {0x40, 0x01});
    // The bit tests: the operand forms @ERd, @aa:8, @aa:16, @aa:32, each
    // followed by its branch.
    auto bitTests = [&](const uint32_t keys[4], std::initializer_list<uint8_t> branch) {
        // Keys and heads pair up by index. A row is the head followed by the branch, so the
        // longest is 6 + 4 = 10 bytes, which row.code must hold.
        const std::initializer_list<uint8_t> heads[4] = {{0x7C, 0}, {0x7E, 0}, {0x6A, 0x10, 0, 0}, {0x6A, 0x30, 0, 0, 0, 0}};
        for (int f = 0; f < 4; ++f) {
            CFTemplateVN row{};
            row.key = keys[f];
            std::memcpy(row.code, heads[f].begin(), heads[f].size());
            std::memcpy(row.code + heads[f].size(), branch.begin(), branch.size());
            row.size = static_cast<uint8_t>(heads[f].size() + branch.size());
            t.push_back(row);
        }
    };
    // For one operand form the 16-bit keys have a size field one higher than the 8-bit keys, since
    // the branch is two bytes longer: 0x20900 is 8 bytes, 0x30800 is 10.
    const uint32_t braBc8[4] = {0x08900, 0x00900, 0x10900, 0x20900};
    const uint32_t braBs8[4] = {0x08D00, 0x00D00, 0x10D00, 0x20D00};
    const uint32_t braBc16[4] = {0x18800, 0x10800, 0x20800, 0x30800};
    const uint32_t braBs16[4] = {0x18C00, 0x10C00, 0x20C00, 0x30C00};
    const uint32_t bsrBc16[4] = {0x19010, 0x11010, 0x21010, 0x31010};
    const uint32_t bsrBs16[4] = {0x19410, 0x11410, 0x21410, 0x31410};
    bitTests(braBc8, {0x40, 0});
    bitTests(braBs8, {0x48, 0});
    bitTests(braBc16, {0x58, 0, 0, 0});
    bitTests(braBs16, {0x58, 0x80, 0, 0});
    bitTests(bsrBc16, {0x5C, 0, 0, 0});
    bitTests(bsrBs16, {0x5C, 0x80, 0, 0});
    return t;
}

// VNBRA_BRAS lies in the same field without being a bit test, so it must be excluded or it would
// be measured with an operand it does not have.
bool isBitTest(uint32_t kind) { return (kind & VNBRA_FIELD) && (kind & VNBRA_FIELD) != VNBRA_BRAS; }
bool isShort(uint32_t kind) { return kind & VNBRA_D8; }
uint32_t bitSize(uint32_t kind) { return (kind & VNBRA_BIT_SIZE) >> 16; }

uint32_t sizeOfKind(uint32_t kind) {
    // Asked first, because a bit test may also have the short displacement and would then be taken
    // for 2 bytes.
    if (isBitTest(kind)) return cf_bitbra_len(kind);
    return isShort(kind) ? 2 : (kind & VNBRA_ADDR32) ? 6 : 4;
}

// Where the bit number of a bit test lies: its byte and whether it sits in
// bits 4 to 6 (the long form) rather than 0 to 2.
uint32_t bitNumberByte(uint32_t kind) { return (isShort(kind) ? 2 : 1) + bitSize(kind) * 2; }

uint32_t branchOffset(const OFFINF_VN* r) {
    return oc_obtoseoff_byPos(r->objfil_posp, r->obsecsub_posp, r->secoffset);
}
}  // namespace

const std::vector<CFTemplateVN>& cf_templates_vn() {
    // The table is never changed after it is built, so the row pointers handed out by the search
    // stay valid.
    static const std::vector<CFTemplateVN> t = makeTemplates();
    return t;
}

const CFTemplateVN* cf_findTemplate_vn(uint32_t kind) {
    for (const CFTemplateVN& row : cf_templates_vn())
        if (row.key == (kind & kKeyMask)) return &row;
    return nullptr;
}

// The size field counts two-byte steps above the shortest form: 0 gives 4 bytes, 3 gives 10.
uint32_t cf_bitbra_len(uint32_t kind) { return 4 + 2 * bitSize(kind); }

bool cf_movableDelaySlot(const OTPassContext& cx, const OFFINF_VN* r, PSDTBL& decoded) {
    const CMPosition q = r->secsub_posp;
    const OBSectionSub* piece = q ? SUB_AT(q) : nullptr;
    if (!piece || !piece->m_object) return false;
    const uint32_t off = oc_obtoseoff_byPos(r->objfil_posp, r->obsecsub_posp, r->secoffset);
    const uint32_t size = piece->m_object->getSize();
    // A branch at the end of its piece has none; only a 2-byte one fits in
    // front of the branch.
    if (off + 2 >= size) return false;
    // The decoder is offered no byte past the end of the piece: with a size of 0x20 and the branch
    // at 0x1A, 4 bytes are left.
    const uint32_t available = std::min<uint32_t>(14, size - (off + 2));
    return oc_obtopse(cx, available, piece->m_object->data() + off + 2, r->objfil_posp, q, off + 2, &decoded) == 2;
}

// On false both sizes are left as they were, and the caller must work them out from the kinds.
bool cf_changeSizes(uint16_t mode, uint32_t id, uint32_t& newSize, uint32_t& oldSize) {
    if (mode == CF_CHG_SHORTEN && id < 17) {
        newSize = kShortenSizes[id][0];
        oldSize = kShortenSizes[id][1];
        return true;
    }
    if (mode == CF_CHG_EXPAND && id < 55) {
        newSize = kExpandSizes[id][0];
        oldSize = kExpandSizes[id][1];
        return true;
    }
    return false;
}

uint16_t cf_codtblmk1(uint16_t mode, uint32_t id, const OFFINF_VN* r, int32_t displacement, CODCH& c) {
    // off_bra_kind must already hold the new kind, while off_bra_kindc still describes the bytes
    // in the code; the old operand is read by the latter.
    const uint32_t nk = r->off_bra_kind, ok = r->off_bra_kindc;
    const CFTemplateVN* row = cf_findTemplate_vn(nk);
    if (!row) {
        oc_internal("8713", kSource, __LINE__, "Not Find Branch Code", "cf_codtblmk1()");
        return 0;
    }
    std::memset(c.chg_code, 0, sizeof c.chg_code);
    std::memcpy(c.chg_code, row->code, row->size);
    const uint32_t at = branchOffset(r);
    if (isBitTest(nk)) {
        uint8_t old[10] = {};
        const OBSectionSub* piece = SUB_AT(r->secsub_posp);
        if (!piece) {
            oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
            return 0;
        }
        const uint32_t oldLength = cf_bitbra_len(ok);
        if (piece->m_object) piece->m_object->getAt(at, old, oldLength);
        if (nk & VNBRA_BIT_REGISTER) {
            c.chg_code[1] = old[1];
        } else {
            // A long branch adds one step to the size field, so it is taken off to leave the
            // address form: 0 for 8 bits, 1 for 16, 2 for 32. Key 0x30800 gives 3 - 1 = 2, and
            // four address bytes are copied.
            uint32_t n = bitSize(nk) - (isShort(nk) ? 0 : 1);
            if (n == 0) c.chg_code[1] = old[1];
            else if (n == 1) std::memcpy(c.chg_code + 2, old + 2, 2);
            else std::memcpy(c.chg_code + 2, old + 2, 4);
        }
        // The bit number changes both byte and position between the forms. Widening 7E aa 45 dd
        // takes bit 5 from byte 2 and puts it in byte 3 as 50, giving 7E aa 58 50 00 00. It is
        // ORed in so that the 80 of some templates survives.
        const uint32_t from = bitNumberByte(ok), to = bitNumberByte(nk);
        uint8_t bit = from < oldLength ? old[from] : 0;
        bit = isShort(ok) ? (bit & 0x07) : ((bit >> 4) & 0x07);
        if (to < row->size) c.chg_code[to] |= isShort(nk) ? bit : static_cast<uint8_t>(bit << 4);
    }
    // A branch with a relocation keeps a zero field here and hands its relocation on below.
    // Otherwise the displacement is stored high byte first: -300 gives FE D4.
    if (!(nk & VNBRA_REL)) {
        if (isShort(nk)) {
            c.chg_code[1] = static_cast<uint8_t>(displacement);
        } else {
            c.chg_code[2] = static_cast<uint8_t>(displacement >> 8);
            c.chg_code[3] = static_cast<uint8_t>(displacement);
        }
    }
    c.chg_flg = COD_CHG;
    uint32_t newSize = 0, oldSize = 0;
    // The table's sizes take precedence; the kinds are measured only for a mode or id it does not
    // cover.
    if (!cf_changeSizes(mode, id, newSize, oldSize)) {
        newSize = sizeOfKind(nk);
        oldSize = sizeOfKind(ok);
    }
    c.chg_new_sz = newSize;
    c.chg_old_sz = oldSize;
    c.chg_ob_off = at;
    c.obf_pos = r->objfil_posp;
    c.chg_rel_posp = (nk & VNBRA_REL) ? r->reltblp_posp : OC_NOREL;
    return 1;
}

uint16_t cf_codtblmk2(uint16_t mode, const OFFINF_VN* r, CODCH& c) {
    if (!r) {
        oc_internal("8714", kSource, __LINE__, "Illegal Parameter(OFFINF NULL)", "cf_codtblmk2()");
        return 0;
    }
    const uint32_t k = r->off_bra_kind;
    // An insertion leaves the address bytes zero and names no relocation. Modes other than 2 and 3
    // set just the file and relocation fields and still answer 1.
    if (mode == 2) {
        const bool far = k & VNBRA_ADDR32;
        const bool jump = k & VNBRA_JMP;
        std::memset(c.chg_code, 0, sizeof c.chg_code);
        if (far) {
            c.chg_code[0] = jump ? 0x59 : 0x5D;
            c.chg_code[1] = 0x08;
        } else {
            c.chg_code[0] = jump ? 0x5A : 0x5E;
        }
        c.chg_new_sz = far ? 6 : 4;
        c.chg_old_sz = 0;
        c.chg_flg = COD_ADD;
        c.chg_ob_off = branchOffset(r);
    } else if (mode == 3) {
        c.chg_new_sz = 0;
        // The deleted length comes from off_bra_kind, unlike in cf_codtblmk1, so that field must
        // still match the code here.
        c.chg_old_sz = sizeOfKind(k);
        c.chg_flg = COD_DEL;
        c.chg_ob_off = branchOffset(r);
    }
    c.obf_pos = r->objfil_posp;
    c.chg_rel_posp = OC_NOREL;
    return 1;
}

// The mask is compared for equality, not by range: an operand of 4 with 0xFFFFFF gives 8, and a
// value not listed falls to 6. A relative branch ignores the mask.
uint8_t cf_reltype(bool absolute, uint32_t operand, uint32_t mask) {
    if (!absolute) return operand == 1 ? 32 : 31;
    if (operand == 3) return mask == 0xFFFFu ? 16 : mask == 0xFFFFFu ? 15 : 14;
    if (operand == 4)
        return mask == 0xFFFFu      ? 10
               : mask == 0xFFFFFu   ? 9
               : mask == 0xFFFFFFu  ? 8
               : mask == 0xFFFFFFFu ? 7
                                    : 6;
    return 18;
}

uint16_t cf_relrawchg(const OTPassContext& cx, const OFFINF_VN* r) {
    OBRelocationList* list = cx.tables.m_relocations;
    if (!r->reltblp_posp || !list || oc_relIndex(cx, r->reltblp_posp) >= list->getCount()) {
        oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
        return 0;
    }
    if (r->off_inf & OFFVN_DBL_LABEL) {
        oc_internal("8711", kSource, __LINE__, "Not support Label-Label rerocation.", "cf_relrawchg()");
        return 0;
    }
    const uint32_t k = r->off_bra_kind;
    const uint32_t off = branchOffset(r);
    uint8_t type = 0;
    uint32_t field = 0;
    if (!(k & (VNBRA_JSR | VNBRA_JMP))) {
        const uint32_t length = isBitTest(k) ? cf_bitbra_len(k) : 0;
        type = cf_reltype(false, isShort(k) ? 1 : 2, 0);
        // In a bit test the displacement is at the very end, behind the operand: a short one of 8
        // bytes has it at off + 7, a long one of 10 bytes at off + 8. Other branches have it right
        // behind the opcode.
        field = isBitTest(k) ? off + length - (isShort(k) ? 1 : 2) : off + (isShort(k) ? 1 : 2);
    } else if (k & VNBRA_ADDR32) {
        type = cf_reltype(true, 4, cx.globals.m_spaceLimit);
        field = off + 2;
    } else {
        type = cf_reltype(true, 3, cx.globals.m_spaceLimit);
        field = off + 1;
    }
    const uint32_t index = oc_relIndex(cx, r->reltblp_posp);
    OBRelocation rel = list->get(index);
    // Only the last term is retyped; the terms before it keep their types. The term is a copy, so
    // it takes effect through setTerm.
    const uint32_t last = rel.termCount() ? rel.termCount() - 1 : 0;
    OBRelocationTerm term = rel.term(last);
    term.m_type = type;
    list->setTerm(index, last, term);
    list->setOffset(index, field);
    return 1;
}

OCRelPos cf_makeRelocation(const OTPassContext& cx, OCRelPos after, CMPosition module, CMPosition piecePos, uint32_t offset,
                           const OBRelocationTerm* terms, uint32_t count) {
    OBRelocationList* list = cx.tables.m_relocations;
    if (!list || !piecePos || !terms || !count) {
        oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
        return OC_NOREL;
    }
    // With no neighbour given, oc_make_reltbl makes the entry; otherwise it goes directly behind
    // the given one.
    if (after == OC_NOREL) {
        OCRelPos made = oc_make_reltbl(cx, module, piecePos, offset, terms, count, 1);
        if (made == OC_NOREL) oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
        return made;
    }
    const uint32_t at = oc_relIndex(cx, after) + 1;
    // An index equal to the count is allowed and appends at the end.
    if (at > list->getCount()) {
        oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
        return OC_NOREL;
    }
    std::vector<OBRelocationTerm> made(terms, terms + count);
    // The flag chains the terms of one relocation: three terms get 1, 1, 0. Only the first takes
    // the offset.
    for (OBRelocationTerm& t : made) t.m_more = 1;
    made.back().m_more = 0;
    made.front().m_offset = offset;
    if (list->insert(at, piecePos, made.data(), count) != 0) {
        oc_internal("8876", kSource, __LINE__, "Position is NULL", "REL_AT");
        return OC_NOREL;
    }
    // The places behind the insertion moved: the searches forget theirs.
    oc_clearRelocationCaches(cx.tables);
    REL_OPT* record = oc_make<REL_OPT>(1);
    if (!record) return OC_NOREL;
    list->setOptimizeInfo(at, record);
    // A place is the slot number plus one, not the list index; oc_relIndex turns it back into an
    // index.
    return list->slotAt(at) + 1;
}
