// Instruction analysis of the KX family: which instruction a word is, how long
// it is and which encoding record describes it.  The opcode map is built once
// from the records: per first nibble, the records whose fixed bits (the word
// without its operand fields) match, most specific first.  A word that no
// record matches has code 0 and is "unknown" (0xFFFF) to every caller, so a
// piece of code the codec does not know is left as it is.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "CD/cd_executor.h"
#include "OB/ob_head.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OT/setup/in_devtb.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_serch.h"

const EAPAT_KX& oc_lastKxRecord(const OCLinkTables& tables) {
    static const EAPAT_KX none{};
    return tables.m_lastKxRecord ? *tables.m_lastKxRecord : none;
}
void oc_setLastKxRecord(const OCLinkTables& tables, const EAPAT_KX& record) { tables.m_lastKxRecord = &record; }

namespace {

const char kSource[] = "OT/oc_lyz";

struct MapEntry {
    uint32_t mask, value;
    uint16_t code;
    int bits;
    uint8_t need;  // NEED_DSP: only on the DSP models; NEED_WIDE: only where the 32-bit forms may occur
};
enum : uint8_t { NEED_NONE = 0, NEED_DSP = 1, NEED_WIDE = 2 };

void clearField(uint32_t& mask, int width, const KX_FLD& f) {
    if (!f.pos) return;
    int first = (f.pos - 1) * 8 + f.off;  // bit number from the word's top bit
    for (int b = first; b < first + f.wid && b < width; ++b) mask &= ~(1u << (width - 1 - b));
}

// The bits of an encoding that its operands fill, beyond the field descriptors.
void clearImplied(uint32_t& mask, int width, const EAPAT_KX& r) {
    for (int i = 0; i < r.kx_eacnt; ++i) {
        switch (r.kx_type[i]) {
        case KXEA_DISP4: clearField(mask, width, KX_FLD{2, 4, 4}); break;
        case KXEA_PCREL12: clearField(mask, width, KX_FLD{1, 4, 12}); break;
        case KXEA_IMM20: clearField(mask, width, KX_FLD{3, 0, 16}); break;
        case KXEA_DISP12: clearField(mask, width, KX_FLD{3, 4, 12}); break;
        default: break;
        }
    }
}

struct KxMap {
    std::vector<MapEntry> narrow[16], wide[16];
    KxMap() {
        for (size_t c = 1; c < oc_kx16cnt; ++c) add(narrow, oc_kx16tbl[c], uint16_t(c), 16);
        for (size_t c = 0; c < oc_kx32cnt; ++c) add(wide, oc_kx32tbl[c], uint16_t(4000 + c), 32);
        for (auto* group : {narrow, wide})
            for (int n = 0; n < 16; ++n)
                std::stable_sort(group[n].begin(), group[n].end(),
                                 [](const MapEntry& a, const MapEntry& b) { return a.bits > b.bits; });
    }
    static void add(std::vector<MapEntry>* group, const EAPAT_KX& r, uint16_t code, int width) {
        uint32_t mask = width == 16 ? 0xFFFFu : 0xFFFFFFFFu;
        uint8_t need = width == 32 ? NEED_WIDE : NEED_NONE;
        if (oc_kxIsDsp(r.kx_op)) {
            need = NEED_DSP;
            clearDsp(mask, width, r);
        } else {
            for (int i = 0; i < r.kx_eacnt; ++i) clearField(mask, width, r.kx_fld[i]);
            clearImplied(mask, width, r);
        }
        uint32_t value = width == 16 ? uint32_t(r.kx_code[0]) << 8 | r.kx_code[1]
                                     : uint32_t(r.kx_code[0]) << 24 | uint32_t(r.kx_code[1]) << 16 |
                                           uint32_t(r.kx_code[2]) << 8 | r.kx_code[3];
        // The double-precision forms share the single-precision words (the
        // FPU mode decides at run time); the map answers the single form.
        int bits = __builtin_popcount(mask) - (r.kx_group == 0x10 ? 64 : 0);
        group[r.kx_code[0] >> 4].push_back(MapEntry{mask, value & mask, code, bits, need});
    }
    // The bits a DSP encoding's operands fill: each register field of its
    // kind, the shift count, and in the 32-bit forms the A field.
    static void clearDsp(uint32_t& mask, int width, const EAPAT_KX& r) {
        if (width == 32) mask &= ~0x03FF0000u;
        for (int i = 0; i < r.kx_eacnt; ++i) {
            uint8_t type = i < 2 ? uint8_t(r.kx_type[i]) : uint8_t(KXEA_DSPREG);
            if (type == KXEA_IMM7) {
                mask &= ~0x7F0u;
                continue;
            }
            uint8_t kind = oc_dspkind_kx(r.kx_op, i, type, r.kx_eacnt, r.kx_code);
            if (kind == 0xFF) continue;
            int byte, shift, bits;
            oc_dspkindplace_kx(kind, &byte, &shift, &bits);
            int low = (width / 8 - 1 - byte) * 8 + shift;
            mask &= ~(((1u << bits) - 1) << low);
        }
    }
    // The DSP models' 0xF... words are DSP forms only: there the
    // floating-point rows never answer, elsewhere the DSP rows never do.
    static uint16_t find(const std::vector<MapEntry>& list, uint32_t word, bool dsp, bool wide) {
        bool fpuNibble = (word >> (wide ? 28 : 12)) == 0xF;
        for (const MapEntry& e : list) {
            if (e.need == NEED_DSP ? !dsp : dsp && fpuNibble) continue;
            if ((word & e.mask) == e.value) return e.code;
        }
        return 0;
    }
};

const KxMap& kxMap() {
    static const KxMap map;
    return map;
}

// The narrow map's answer is a function of the word and of the model kind
// alone, and a walk over a piece asks it of the same few words again and
// again: each answer is kept once found (the code + 1, 0 while unasked).
// The table is zero from the start, as the program's zero data is, so only
// the pages of the words asked are ever touched: a table filled with zeros
// when first asked would hold all its 256 KB.
uint16_t narrowCode(uint32_t word, bool dsp) {
    static uint16_t known[2u << 16];
    uint16_t& slot = known[(dsp ? 1u << 16 : 0u) | (word & 0xFFFFu)];
    if (!slot) slot = uint16_t(KxMap::find(kxMap().narrow[(word >> 12) & 0xF], word, dsp, false) + 1);
    return uint16_t(slot - 1);
}

}  // namespace

uint16_t oc_searchmap_kx_walk(uint32_t word, bool dsp, bool wide) {
    const KxMap& map = kxMap();
    return KxMap::find(wide ? map.wide[(word >> 28) & 0xF] : map.narrow[(word >> 12) & 0xF], word, dsp, wide);
}

const EAPAT_KX* oc_narrowRecord_kx(uint32_t word) {
    // Record 0 describes nothing and is no word's record: it marks a word
    // the map does not know; a null slot is a word not asked yet.  Zero from
    // the start, as narrowCode's table is (512 KB, of which a link touches the
    // pages of the words it asks).
    static const EAPAT_KX* known[1u << 16];
    const EAPAT_KX*& slot = known[word & 0xFFFFu];
    if (!slot) {
        const EAPAT_KX* r = oc_kxrecord(narrowCode(word & 0xFFFFu, false));
        slot = r ? r : &oc_kx16tbl[0];
    }
    return slot == &oc_kx16tbl[0] ? nullptr : slot;
}

namespace {
// A walk over a piece asks the shape of every instruction word it passes, and
// the answer is a function of the half-word alone.  The table is zero
// (nothing known) from the start: a link that walks no code pays nothing.
OCNarrowSlot* narrowShapes() {
    static OCNarrowSlot kept[1u << 16];
    return kept;
}
}  // namespace

const OCNarrowSlot* oc_narrowShapes_kx() { return narrowShapes(); }

const OCNarrowShape& oc_narrowShape_kx(uint32_t word) {
    OCNarrowSlot& slot = narrowShapes()[word & 0xFFFFu];
    if (!slot.known) {
        OCNarrowShape s{oc_narrowRecord_kx(word & 0xFFFFu), JSR_LABEL, 0, 0, false};
        if (const EAPAT_KX* r = s.record) {
            s.whole = r->kx_eacnt >= 1 && r->kx_type[0] > KXEA_LAST;
            s.op = r->kx_op;
            // A DSP operation of more than two operands keeps them as registers only.
            if (r->kx_eacnt >= 1 && !(oc_kxIsDsp(r->kx_op) && r->kx_eacnt > 2)) s.firstType = uint8_t(r->kx_type[0]);
            s.jumpKind = oc_kx_jsrkind(s.op);
        }
        slot = {s, true};
    }
    return slot.shape;
}

uint8_t oc_is32bit_kx(const OTPassContext& cx, CMPosition) {
    // The models with 32-bit forms are the ones the output's header names:
    // 2 the DSP models (their operations), 4 and 5 the KX-M models; every
    // module of a link shares it.
    const INOptGlobals& g = cx.globals;
    uint32_t model = g.m_elfFlags & 7;
    return g.m_machine == EM_KX && (model == 2 || model == 4 || model == 5) ? 1 : 0;
}

uint8_t oc_kxdsp_model(const OTPassContext& cx) {
    const INOptGlobals& g = cx.globals;
    return g.m_machine == EM_KX && (g.m_elfFlags & 7) == 2 ? 1 : 0;
}

uint16_t oc_searchmap_kx(const OTPassContext& cx, uint16_t* code, const uint8_t* objdata, CMPosition objPos) {
    const KxMap& map = kxMap();
    uint32_t word = uint32_t(objdata[0]) << 8 | objdata[1];
    *code = 0;
    bool dsp = oc_kxdsp_model(cx);
    if (oc_is32bit_kx(cx, objPos)) {
        uint32_t wide = word << 16 | uint32_t(objdata[2]) << 8 | objdata[3];
        *code = KxMap::find(map.wide[objdata[0] >> 4], wide, dsp, true);
    }
    if (!*code) *code = narrowCode(word, dsp);
    // A DSP field holding a value that names no register makes the word no
    // instruction (literal data among the code): it is unknown.
    const EAPAT_KX* r = oc_kxrecord(*code);
    if (r && oc_kxIsDsp(r->kx_op)) {
        for (int i = 0; i < r->kx_eacnt && i < 6; ++i) {
            uint8_t type = i < 2 && r->kx_eacnt <= 2 ? uint8_t(r->kx_type[i]) : uint8_t(KXEA_DSPREG);
            uint8_t kind = oc_dspkind_kx(r->kx_op, i, type, r->kx_eacnt, objdata);
            if (kind == 0xFF) continue;
            int byte, shift, width;
            oc_dspkindplace_kx(kind, &byte, &shift, &width);
            if (oc_dspkindreg_kx(kind, (objdata[byte] >> shift) & ((1u << width) - 1)) == 0xFF) *code = 0;
        }
    }
    return 0;
}

uint8_t oc_dcmode_kx(uint16_t code) {
    // A DSP operation whose second half-word starts with a set bit keeps its
    // DC condition in that half-word's bits 9-8: 2 DCT, 3 DCF (0 and 1 are
    // the unconditional forms).  The other 32-bit forms have none.
    const EAPAT_KX* r = code >= 4000 ? oc_kxrecord(code) : nullptr;
    if (!r || !oc_kxIsDsp(r->kx_op) || !(r->kx_code[2] & 0x80)) return 0;
    uint8_t cond = r->kx_code[2] & 3;
    return cond == 2 ? 1 : cond == 3 ? 2 : 0;
}

namespace {
// The analysis of oc_comanalyz, with the map's code of the word for a caller
// that needs more of it (0 when the word is not analysed).
uint16_t analyse(const OTPassContext& cx, uint16_t* op, uint8_t* eacnt, uint32_t maxsiz, const uint8_t* objdata,
                 CMPosition objPos, uint16_t* found) {
    *found = 0;
    if (cd_checkItem("OPT_COMMON", 10000)) {
        printf("maxsiz[%03d], ", static_cast<int>(maxsiz));
        printf("objdata = 0x ");
        for (uint32_t i = 0; objdata && i < 14 && i < maxsiz; ++i) printf("%02X ", objdata[i]);
        printf("\n");
    }
    if (!objdata || maxsiz == 0) {
        oc_internal("8954", kSource, __LINE__, "oc_comanalyz()", "invalid parameter");
        return 0xFFFF;
    }
    if (!(oc_cpumod(cx) & CPUMOD_KX)) return 0xFFFF;  // the other families' codecs are not part of this link's set
    uint16_t code = 0;
    oc_searchmap_kx(cx, &code, objdata, objPos);
    const EAPAT_KX* record = oc_kxrecord(code);
    // An undecodable word is unknown: record 0 of the table describes nothing.
    if (!record) return 0xFFFF;
    uint16_t length = code >= 4000 ? 4 : 2;
    if (length > maxsiz) return 0xFFFF;
    *op = record->kx_op;
    *eacnt = record->kx_eacnt;
    oc_setLastKxRecord(cx.tables, *record);
    *found = code;
    return length;
}
}  // namespace

uint16_t oc_comanalyz(const OTPassContext& cx, uint16_t* op, uint8_t* eacnt, uint32_t maxsiz, const uint8_t* objdata,
                      CMPosition objPos) {
    uint16_t code;
    return analyse(cx, op, eacnt, maxsiz, objdata, objPos, &code);
}

uint16_t oc_comanalyz_2(const OTPassContext& cx, PSDTBL* table, uint32_t maxsiz, const uint8_t* objdata,
                        CMPosition objPos) {
    uint16_t code;
    uint16_t length = analyse(cx, &table->psd_op, &table->psd_eacnt, maxsiz, objdata, objPos, &code);
    if (length != 0xFFFF && (oc_cpumod(cx) & CPUMOD_KX)) table->psd_dcmode = length == 4 ? oc_dcmode_kx(code) : 0;
    return length;
}

uint32_t oc_kx_jsrkind(uint16_t op) {
    // 51 is RTE (0x002B) and 75 TRAPA (0xC3xx) in the instruction set, so
    // their kinds follow the instructions, not the other way round.
    switch (op) {
    case KXOP_BT: return 0x00001;
    case KXOP_BF: return 0x00002;
    case KXOP_BT_S: return 0x00004;
    case KXOP_BF_S: return 0x00008;
    case KXOP_BSR: return 0x00010;
    case KXOP_BRA: return 0x00020;
    case KXOP_BSRF: return 0x00040;
    case KXOP_BRAF: return 0x00080;
    case KXOP_JSR: return 0x00100;
    case KXOP_JMP: return 0x00200;
    case KXOP_RTS: return 0x00400;
    case KXOP_RTE: return 0x00800;
    case KXOP_TRAPA: return 0x01000;
    case KXOP_JSR_N: return 0x04000;
    case KXOP_RTS_N: return 0x10000;
    case KXOP_RTV_N: return 0x20000;
    default: return 0x02000;
    }
}

namespace {
// The branch kind of the instruction at a record (JSR_LABEL for a word the
// codec does not know) and its displacement field as the decoder keeps it.
uint32_t branchKindAt(const OTPassContext& cx, const OFFINF_KX* record, uint32_t& field) {
    uint32_t offset = oc_obtoseoff(record);
    const OBSectionSub* piece = SUB_AT(record->secsub_posp);
    uint8_t bytes[14] = {};
    uint32_t have = 0;
    if (piece && piece->m_object && offset < piece->m_object->getSize()) {
        have = piece->m_object->getSize() - offset;
        if (have > sizeof bytes) have = sizeof bytes;
        if (!piece->m_object->getAt(offset, bytes, have)) have = 0;
    }
    if (!have) return JSR_LABEL;
    return oc_branchKindOfWord(cx, bytes, have, record->objfil_posp, record->secsub_posp, offset, field);
}

const uint32_t kPcRelativeKinds = JSR_BT | JSR_BF | JSR_BTS | JSR_BFS | JSR_BSR | JSR_BRA;

bool branchKindAgrees(uint32_t kind, uint32_t expectedKind) {
    if (expectedKind != 0 && expectedKind != JSR_LABEL) return kind == expectedKind;
    return !(kind & kPcRelativeKinds);
}
}  // namespace

uint32_t oc_branchKindOfWord(const OTPassContext& cx, const uint8_t* bytes, uint32_t have, CMPosition objPos,
                             CMPosition piecePos, uint32_t offset, uint32_t& field) {
    if (oc_cpumod(cx) & CPUMOD_KX) {
        // The displacement fields of the PC-relative branches are the low
        // bits of their first half-word, which the shape need not decode.
        uint16_t op = 0;
        uint8_t type = 0;
        uint16_t length = oc_obtoshape(cx, have, bytes, objPos, piecePos, offset, &op, &type);
        uint8_t b0 = bytes[0], b1 = have > 1 ? bytes[1] : 0;
        field = oc_cpulittle(cx) == 1 ? uint32_t(b1) << 8 | b0 : uint32_t(b0) << 8 | b1;
        return length == 0xFFFF ? JSR_LABEL : oc_kx_jsrkind(op);
    }
    EA_TBL_ANY ea[2] = {};
    PSDTBL table = {};
    table.psd_eatbl[0] = &ea[0];
    table.psd_eatbl[1] = &ea[1];
    uint16_t length = oc_obtopse_norel(cx, have, bytes, objPos, piecePos, offset, &table);
    field = static_cast<uint32_t>(ea[0].kx.ea_const);
    return length == 0xFFFF ? JSR_LABEL : oc_kx_jsrkind(table.psd_op);
}

bool oc_isBranchKindAt(const OTPassContext& cx, const OFFINF_KX* record, uint32_t expectedKind, uint32_t& field) {
    field = 0;
    return record && branchKindAgrees(branchKindAt(cx, record, field), expectedKind);
}

namespace {
// What oc_jsranal writes into the branch record of a word of the expected
// kind, from the word's displacement field.
void jsranalOfField(OFFINF_KX* record, uint32_t expectedKind, uint32_t field);
}  // namespace

void oc_jsranal(const OTPassContext& cx, OFFINF_KX* record, uint32_t expectedKind) {
    if (!record) {
        oc_internal("1701", kSource, __LINE__, "oc_jsranal", "pOff->off_inst_kind is invalid");
        return;
    }
    // A word the codec does not know is no branch: its kind is LABEL.
    uint32_t field = 0;
    uint32_t kind = branchKindAt(cx, record, field);
    if (!branchKindAgrees(kind, expectedKind)) {
        oc_internal("1701", kSource, __LINE__, "oc_jsranal",
                    expectedKind != 0 && expectedKind != JSR_LABEL ? "uJsrKind is not uhOpKind" : "uhOpKind is invalid");
        return;
    }
    jsranalOfField(record, expectedKind, field);
}

void oc_jsranalOfField(const OTPassContext& cx, OFFINF_KX* record, uint32_t expectedKind, uint32_t field) {
    if (!record) {
        oc_internal("1701", kSource, __LINE__, "oc_jsranal", "pOff->off_inst_kind is invalid");
        return;
    }
    // A developer's run traces each decode of the word, as oc_jsranal made
    // its own after the check's.
    if (cd_anyItem()) {
        uint32_t again = 0;
        branchKindAt(cx, record, again);
    }
    jsranalOfField(record, expectedKind, field);
}

namespace {
void jsranalOfField(OFFINF_KX* record, uint32_t expectedKind, uint32_t field) {
    const uint32_t noRecord = JSR_LABEL | JSR_RTS | JSR_RTE | JSR_TRAPA | JSR_RTSN | JSR_RTVN;
    if (expectedKind == 0 || (expectedKind & noRecord)) return;
    if (!(record->off_inst_kind & INST_JSR)) {
        oc_internal("1701", kSource, __LINE__, "oc_jsranal", "pOff->off_inst_kind is invalid");
        return;
    }
    auto* jsr = static_cast<JSRINF*>(record->off_infptr);
    if (!jsr) {
        oc_internal("1701", kSource, __LINE__, "oc_jsranal", "pJsr is NULL");
        return;
    }
    jsr->jsr_kind = expectedKind;
    // The decoder keeps the raw field; the sign is the field's own width's.
    if (expectedKind & (JSR_BT | JSR_BF | JSR_BTS | JSR_BFS))
        jsr->jsr_disp = static_cast<int8_t>(field & 0xFF);
    else if (expectedKind & (JSR_BSR | JSR_BRA))
        jsr->jsr_disp = static_cast<int16_t>((field & 0x800) ? static_cast<int32_t>(field & 0xFFF) - 0x1000
                                                             : static_cast<int32_t>(field & 0xFFF));
}
}  // namespace
