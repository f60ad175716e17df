// The WZ short-format decisions.
#include "OT/varaccess/sf_main_vn.h"
#include "OT/varaccess/sf_main_wz.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_hash.h"
#include "CM/cm_message.h"
#include "OB/ob_symbl.h"
#include "OT/branch/cf_main_wz.h"
#include "OT/iop/in_cainf_symbol.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_check.h"
#include "OT/setup/oc_relayout.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/update/ot_udphase_wz.h"
#include "OT/update/ot_util.h"

namespace {
// Two spans of these codes are tested by value in sf_classify: OP_BMGEU to OP_BMNO (19 to 32) and
// OP_SCGEU to OP_SCNO (97 to 110). A code added between such a pair falls under the rule for the
// whole span.
enum : uint8_t {
    OP_ADC = 1, OP_ADD = 2, OP_AND = 3, OP_BCLR = 4, OP_BMGEU = 19, OP_BMNO = 32, OP_BNOT = 33, OP_BSET = 36,
    OP_BTST = 38, OP_CMP = 40, OP_DIV = 41, OP_DIVU = 42, OP_EMUL = 43, OP_EMULU = 44, OP_FADD = 45, OP_FCMP = 46,
    OP_FDIV = 47, OP_FMUL = 48, OP_FSUB = 49, OP_FTOI = 50, OP_ITOF = 52, OP_MAX = 57, OP_MIN = 58, OP_MOV = 59,
    OP_MOVU = 60, OP_MUL = 61, OP_OR = 74, OP_PUSH = 78, OP_ROUND = 89, OP_SBB = 96, OP_SCGEU = 97, OP_SCNO = 110,
    OP_SUB = 122, OP_TST = 125, OP_XCHG = 127, OP_XOR = 128,
};

bool arithmetic(uint8_t o) {
    switch (o) {
    case OP_ADC: case OP_ADD: case OP_AND: case OP_CMP: case OP_DIV: case OP_DIVU: case OP_EMUL: case OP_EMULU:
    case OP_FADD: case OP_FCMP: case OP_FDIV: case OP_FMUL: case OP_FSUB: case OP_FTOI: case OP_ITOF: case OP_MAX:
    case OP_MIN: case OP_MUL: case OP_OR: case OP_ROUND: case OP_SBB: case OP_SUB: case OP_TST: case OP_XCHG:
    case OP_XOR: return true;
    default: return false;
    }
}
bool in(uint8_t k, std::initializer_list<uint8_t> set) {
    for (uint8_t s : set)
        if (k == s) return true;
    return false;
}
}  // namespace

// m_psd points at the operand entries of this same object, so what the codec writes through m_psd
// is what the decisions read from m_ea. The three tables are indexed by the change codes of a
// packed change: m_immKind and m_dspKind give the operand's new type, and m_immRelType gives the
// relocation type for the same change. IMM_S8, for example, leads to operand type 7 and relocation
// type 8 (R_WZ_DIR8S).
OTSFOptWZ::OTSFOptWZ(const OTPassContext& cx) : m_cx(cx) {
    for (int k = 0; k < 3; ++k) m_psd.wz_ea[k] = &m_ea[k];
    m_immKind[IMM_S16] = 10, m_immKind[IMM_S8] = 7, m_immKind[IMM_S24] = 11, m_immKind[IMM_U8] = 8;
    m_dspKind[DSP_8] = 19, m_dspKind[DSP_NONE] = 17;
    m_immRelType[IMM_S16] = 5, m_immRelType[IMM_S8] = 8, m_immRelType[IMM_S24] = 2, m_immRelType[IMM_U8] = 7;
}

namespace {
bool relocationOf(const OTPassContext& cx, uint32_t relocation, OBRelocationList** list, uint32_t* index);
void setField(OBRelocationList* list, uint32_t index, uint32_t offset);
// The first term of a relocation that names a symbol, with the symbol it
// names followed from a reference to its definition.
const OBSymbol* termSymbol(const OBRelocation& rel, OBRelocationTerm& term) {
    for (uint32_t t = 0; t < rel.termCount(); ++t) {
        term = rel.term(t);
        if (!term.m_symbol) continue;
        const OBSymbol* s = SYM_AT(term.m_symbol);
        if (s && s->m_sectionIndex == 0 && s->m_link.get()) s = SYM_AT(s->m_link.get());
        // The first term with a symbol decides, even when the lookup yields null; later terms are
        // not tried. On success the caller finds in term the addend that belongs to this symbol.
        return s;
    }
    return nullptr;
}
bool baseSymbol(const OBSymbol* s) {
    const char* name = OBSymbolList::nameOfOffset(s->m_name);
    return name && (!std::strcmp(name, "__ROM_TOP") || !std::strcmp(name, "__RAM_TOP") || !std::strcmp(name, "__PID_TOP"));
}
}  // namespace

// Computes the final value a relocated field will hold, which sf_immCode and sf_dspCode then
// measure. A relocation with one term is resolved here, one with four terms by sf_exprValue, and
// any other count is refused. On false the value is 0 and must not be used, since 0 is also a
// valid result.
bool OTSFOptWZ::sf_relocTargetValue(uint32_t relocation, uint32_t* value) {
    *value = 0;
    OBRelocationList* list = m_cx.tables.m_relocations;
    if (!list || !relocation || oc_relIndex(m_cx, relocation) >= list->getCount()) return false;
    const OBRelocation rel = list->get(oc_relIndex(m_cx, relocation));
    if (rel.termCount() > 1) return rel.termCount() == 4 && sf_exprValue(relocation, value);
    if (rel.termCount() != 1) return false;
    OBRelocationTerm term;
    const OBSymbol* s = termSymbol(rel, term);
    if (!s) return false;
    // 0xFFF1 is the ELF section index of an absolute symbol. A base symbol also lands here, but
    // its address counts only when both flags of its area are set, that is, when sf_findBaseArea
    // saw no code ahead of it in its group.
    if (s->m_sectionIndex == 0xFFF1) {
        if (const SFBase* base = baseOf(s)) {
            if (!base->a || !base->b) return false;
            *value = base->address;
            return true;
        }
        if (baseSymbol(s)) return false;
        // The addend counts: the field holds the symbol plus it.
        *value = s->m_value + static_cast<uint32_t>(term.m_addend);
        return true;
    }
    const OBSectionSub* piece = s->m_piece.get() ? SUB_AT(s->m_piece.get()) : nullptr;
    if (!piece) return false;
    *value = oc_offset_to_abs_2(m_cx, piece, static_cast<uint32_t>(term.m_addend) + (s->type() == 3 ? 0 : s->m_value));
    return true;
}

// Asks more than sf_relocTargetValue: not just whether the value is known now, but whether a field
// chosen for it still fits after later edits have moved code. sf_relocationsAllow requires this
// for a relocated operand whose field changes.
bool OTSFOptWZ::sf_valueStays(uint32_t relocation) {
    OBRelocationList* list = m_cx.tables.m_relocations;
    if (!list || !relocation || oc_relIndex(m_cx, relocation) >= list->getCount()) return false;
    const OBRelocation rel = list->get(oc_relIndex(m_cx, relocation));
    // A base-relative value: an absolute symbol less a fixed base does not
    // move, and a symbol in a section of the base's table stays within the
    // slack its value was given for the places the edits may still move.
    if (rel.termCount() == 4) {
        uint32_t v = 0;
        return sf_exprValue(relocation, &v);
    }
    OBRelocationTerm term;
    const OBSymbol* s = rel.termCount() == 1 ? termSymbol(rel, term) : nullptr;
    if (!s) return false;
    if (s->m_sectionIndex == 0xFFF1) return !baseSymbol(s);
    // A place in a piece: the edits of the run and of the passes behind it
    // only take code out, so the place can only move to a lower address.  A
    // field measured for the value still holds it when the value cannot fall
    // below 0: the place lies at or behind its symbol, and neither wraps.
    const OBSectionSub* piece = s->m_piece.get() ? SUB_AT(s->m_piece.get()) : nullptr;
    uint32_t value = 0;
    if (!piece || !sf_relocTargetValue(relocation, &value)) return false;
    const uint32_t symbol = oc_offset_to_abs_2(m_cx, piece, s->type() == 3 ? 0 : s->m_value);
    // With the symbol at 0x1000, a value of 0x1010 passes. An addend of -4 gives 0xFFC, which lies
    // below the symbol and is refused, as is a value from 0x80000000 up, which reads as negative
    // here.
    return static_cast<int32_t>(value) >= 0 && symbol <= value;
}

// Decides whether the relocations of the working instruction permit the change, and collects in
// kept those the change record must carry. The code holds the first operand's immediate change in
// bits 16-23, its displacement change in bits 8-15 and the second operand's displacement change in
// bits 0-7. On false kept is empty and the caller must leave the instruction alone.
bool OTSFOptWZ::sf_relocationsAllow(uint32_t code, bool inRun, SFKept* kept) {
    *kept = SFKept{};
    const uint8_t b2 = static_cast<uint8_t>(code >> 16), b1 = static_cast<uint8_t>(code >> 8),
                  b0 = static_cast<uint8_t>(code);
    const uint32_t operands = std::min<uint32_t>(m_psd.wz_eacnt, 3);
    uint32_t keep[2] = {}, count = 0;
    for (uint32_t k = 0; k < operands; ++k) {
        const uint32_t rel = m_ea[k].wz_rel;
        if (!rel) continue;
        // Outside a run a change keeps no relocation of its instruction; a
        // third operand's field has no place the codec tells.
        if (!inRun || k == 2) return false;
        // An operand is touched when its own byte of the code is set, and gone when that change
        // drops its displacement. An untouched operand needs no stable value, yet its relocation
        // is still kept, because its field may move within the shorter instruction.
        const bool touched = k == 0 ? (b2 || b1) : b0 != 0;
        const bool gone = k == 0 ? (!b2 && b1 == DSP_NONE) : b0 == DSP_NONE;
        if (touched && !sf_valueStays(rel)) return false;
        if (gone) continue;
        keep[count++] = rel;
    }
    if (count == 2) {
        // The record names the first of the two in the link's list and the
        // one behind it: operands whose relocations lie apart keep their
        // fields.
        const uint32_t a = oc_relIndex(m_cx, keep[0]), b = oc_relIndex(m_cx, keep[1]);
        // Indices 7 and 8 pass in either operand order, with the relocation at 7 named as the
        // first; indices 7 and 9 are refused.
        if (a + 1 != b && b + 1 != a) return false;
        kept->first = a < b ? keep[0] : keep[1];
        kept->second = true;
    } else if (count == 1) {
        kept->first = keep[0];
    }
    return true;
}

// Gives the place of an operand's field, in bytes from the start of the instruction, or 0xFF when
// it has none. It reads the operand types and the codec's positions, so it describes the new form
// only after sf_applyChange and sf_recordChange have run.
uint8_t OTSFOptWZ::sf_fieldOf(uint32_t operand, uint32_t code) const {
    const uint8_t b2 = static_cast<uint8_t>(code >> 16), b1 = static_cast<uint8_t>(code >> 8);
    if (operand == 1) return in(m_ea[1].wz_type, {19, 20}) ? m_codec.getEa2DspPos() : 0xFF;
    if (operand != 0) return 0xFF;
    if (b2) return m_codec.getEa1DtPos();
    if (b1) return m_codec.getEa1DspPos();
    // No change was made to the first operand, so its type tells whether its field is an immediate
    // or a displacement.
    if (in(m_ea[0].wz_type, {2, 6, 7, 8, 9, 10, 11, 12})) return m_codec.getEa1DtPos();
    if (in(m_ea[0].wz_type, {19, 20})) return m_codec.getEa1DspPos();
    return 0xFF;
}

// Brings the relocations into line with the new form: a changed field gets a new type and place,
// an unchanged one at most a new place. The offset is that of the instruction in its piece, to
// which the codec's field positions are added. It must run after sf_recordChange, which settles
// the form those positions belong to.
void OTSFOptWZ::sf_updateRelocation(uint32_t code, uint32_t offset) {
    const uint8_t b2 = static_cast<uint8_t>(code >> 16), b1 = static_cast<uint8_t>(code >> 8),
                  b0 = static_cast<uint8_t>(code);
    if (b2) sf_ImmEaRelOptimize(b2, m_ea[0].wz_rel, offset + m_codec.getEa1DtPos());
    if (b1) sf_DspEaRelOptimize(b1, m_ea[0].wz_rel, offset + m_codec.getEa1DspPos());
    OBRelocationList* list = nullptr;
    uint32_t index = 0;
    if (b0) {
        sf_DspEaRelOptimize(b0, m_ea[1].wz_rel, offset + m_codec.getEa2DspPos());
        // The first operand's field keeps its width but may sit elsewhere in
        // the new form (behind the second operand's shorter displacement).
        const uint8_t field = sf_fieldOf(0, code);
        if (!b2 && !b1 && field != 0xFF && relocationOf(m_cx, m_ea[0].wz_rel, &list, &index))
            setField(list, index, offset + field);
        return;
    }
    // The first operand's field shrank, so the second's may start earlier although its width is
    // the same. Without this move its relocation would still point at the old place.
    if ((b2 || b1) && relocationOf(m_cx, m_ea[1].wz_rel, &list, &index))
        setField(list, index, offset + m_codec.getEa2DspPos());
}

// Sorts the working instruction by which operands could take a shorter field: 1 for the immediate,
// 2 for the first displacement, 3 for the second, 4 for both displacements, 5 for the immediate
// and the second displacement, 0 for none. The values are not looked at here; sf_makeChangeCode
// measures them. An operand count outside 1 to 3 leaves both types 0 and so yields 0.
uint16_t OTSFOptWZ::sf_classify() const {
    const uint8_t o = m_psd.wz_op, z = m_psd.wz_size;
    const uint8_t n = m_psd.wz_eacnt >= 1 && m_psd.wz_eacnt <= 3 ? m_psd.wz_eacnt : 0;
    const uint8_t k1 = n ? m_ea[0].wz_type : 0, k2 = n >= 2 ? m_ea[1].wz_type : 0;
    // Covers the cases where just the second operand's displacement can shrink. That operand must
    // be of type 20, and the first must be of a type listed for the operation and size, so the
    // result is either 3 or 0.
    auto destination = [&]() -> uint16_t {
        if (k2 != 20) return 0;
        if (in(o, {OP_BCLR, OP_BNOT, OP_BSET, OP_BTST})) return in(k1, {16, 2}) ? 3 : 0;
        if (o >= OP_BMGEU && o <= OP_BMNO) return k1 == 2 ? 3 : 0;
        if (o == OP_MOV) {
            if (in(k1, {16, 17, 19, 20})) return 3;
            if (z == 2 && k1 == 6) return 3;
            if (z == 3 && in(k1, {7, 9})) return 3;
            if (z == 5 && in(k1, {7, 10, 12})) return 3;
        }
        return 0;
    };
    // A MOV of size 5 with a first operand of type 12 gives 1 when the second is of type 16, and 5
    // when it is of type 20, since then both fields may shrink.
    if (k1 == 12) {
        if (o == OP_MOV && z == 5) return in(k2, {16, 17, 19}) ? 1 : k2 == 20 ? 5 : 0;
        if (o == OP_MOV) return destination();
        if (o == OP_ADD && n == 3) return 1;
        return destination();
    }
    if (in(k1, {10, 11}) && o == OP_ADD && n == 3) return 1;
    if (k1 == 20) {
        // This test must come before the general MOV test below, which gives 0 for a second
        // operand of type 20 and would lose the case where both displacements can shrink.
        if (k2 == 20 && o == OP_MOV) return 4;
        if (arithmetic(o)) return k2 == 16 ? 2 : destination();
        if (o == OP_PUSH || (o >= OP_SCGEU && o <= OP_SCNO)) return 2;
        if (o == OP_MOVU) return in(z, {2, 3}) && k2 == 16 ? 2 : destination();
        if (o == OP_MOV) return in(k2, {16, 17, 19}) ? 2 : 0;
        return destination();
    }
    return destination();
}

// Picks the narrowest immediate that holds the value and returns its change code in bits 16-23. It
// returns 0, meaning no change, for other patterns, for a target that cannot be resolved and for
// values outside the signed 24-bit range.
uint32_t OTSFOptWZ::sf_immCode(uint16_t pattern) {
    if (pattern != 1 && pattern != 5) return 0;
    const PSDTBL_WZ_EA& e = m_ea[0];
    int32_t v;
    if (e.wz_rel) {
        uint32_t value = 0;
        if (!sf_relocTargetValue(e.wz_rel, &value)) return 0;
        v = static_cast<int32_t>(value);
    } else {
        // Types 10 and 11 hold their value in the signed member, the others in the unsigned one.
        // The cast lets a large unsigned value count as a small negative one: 0xFFFFFF80 becomes
        // -128 and fits IMM_S8.
        v = e.wz_type == 10 || e.wz_type == 11 ? e.wz_sval : static_cast<int32_t>(e.wz_uval);
    }
    const uint8_t k2 = m_psd.wz_eacnt >= 2 ? m_ea[1].wz_type : 0;
    uint32_t change = 0;
    // The tests run from narrow to wide, so the first match is the shortest. A value of 200
    // becomes IMM_U8 in a MOV to an operand of type 16 but IMM_S16 elsewhere; 40000 needs IMM_S24;
    // 0x800000 keeps its field.
    if (v >= -128 && v <= 127) change = IMM_S8;
    else if (v >= 0 && v <= 255 && m_psd.wz_op == OP_MOV && k2 == 16) change = IMM_U8;
    else if (v >= -32768 && v <= 32767) change = IMM_S16;
    else if (v >= -0x800000 && v <= 0x7FFFFF) change = IMM_S24;
    return change << 16;
}

// Measures the displacements the pattern names and returns the first operand's change in bits 8-15
// and the second's in bits 0-7. An operand whose target cannot be resolved contributes 0 and keeps
// its field, while the other may still change.
uint32_t OTSFOptWZ::sf_dspCode(uint16_t pattern) {
    if (pattern < 2 || pattern > 5) return 0;
    const uint8_t z = m_psd.wz_size;
    auto change = [&](const PSDTBL_WZ_EA& e) -> uint8_t {
        uint32_t d = e.wz_disp;
        if (e.wz_rel) {
            uint32_t value = 0;
            if (!sf_relocTargetValue(e.wz_rel, &value)) return 0;
            d = value;
        }
        // A displacement of 0 needs no field at all. Otherwise it is measured in units of the
        // operand size, 2 bytes for size 3 and 4 bytes for size 5, and must stay below 256 units.
        // For size 5, 1020 is 255 units and gives DSP_8, while 1024 is 256 units and gives 0.
        if (d == 0) return DSP_NONE;
        if (z == 3) d >>= 1;
        else if (z == 5) d >>= 2;
        return d < 256 ? DSP_8 : 0;
    };
    uint32_t code = 0;
    if ((pattern == 2 || pattern == 4) && m_ea[0].wz_type == 20) code |= uint32_t{change(m_ea[0])} << 8;
    if ((pattern == 3 || pattern == 4 || pattern == 5) && m_psd.wz_eacnt >= 2 && m_ea[1].wz_type == 20) {
        uint8_t c = change(m_ea[1]);
        if (c == DSP_NONE) return code | DSP_NONE;
        code |= c;
    }
    return code;
}

// The two parts can be joined by a plain OR because sf_immCode fills bits 16-23 and sf_dspCode
// only the bits below. Pattern 5 is the one that can fill both.
uint32_t OTSFOptWZ::sf_makeChangeCode(uint16_t pattern) { return sf_immCode(pattern) | sf_dspCode(pattern); }

// Rewrites the operand types of the working entry so that the codec finds the shorter form. The
// bytes of the code serve as table indices, hence the bounds. The first operand takes one change,
// with the immediate ahead of the displacement.
void OTSFOptWZ::sf_applyChange(uint32_t code) {
    const uint8_t b2 = static_cast<uint8_t>(code >> 16), b1 = static_cast<uint8_t>(code >> 8),
                  b0 = static_cast<uint8_t>(code);
    PSDTBL_WZ_EA& first = m_ea[0];
    if (b2 < 20 && m_immKind[b2]) {
        const uint8_t old = first.wz_type;
        first.wz_type = m_immKind[b2];
        // Type 12 keeps its value in the unsigned member, while types 7, 10 and 11 are signed and
        // use the other one. The value has to move along with the type, or the new form would be
        // encoded from the wrong member. Type 8 stays unsigned and needs no move.
        if (old == 12 && in(first.wz_type, {7, 10, 11})) {
            first.wz_sval = static_cast<int32_t>(first.wz_uval);
            first.wz_uval = 0;
        }
    } else if (b1 < 20 && m_dspKind[b1]) {
        first.wz_type = m_dspKind[b1];
    }
    if (b0 < 20 && m_dspKind[b0]) m_ea[1].wz_type = m_dspKind[b0];
}

// The address at which the record's part of the piece begins. The places in the offset records
// count from there, so sf_checkDataArea adds it to them. It is 0 when the record names no part.
uint32_t OTSFOptWZ::partStart(const SCT_SUB_OPT* record) {
    CMPosition p = record->sub_opt_obobsub_posp;
    const auto* piece = p ? static_cast<const OBObjectSectionSub*>(p->m_data) : nullptr;
    return piece ? oc_offset_to_abs(m_cx, record->sub_opt_obsecsub_posp, piece->m_offset) : 0;
}

// Tells whether the address holds code. True means it may be decoded; false with a length means an
// area of that size to be skipped; false with length 0 means a record without its object file.
bool OTSFOptWZ::sf_checkDataArea(const SCT_SUB_OPT* record, uint32_t address, uint32_t* length) {
    *length = 0;
    const uint32_t start0 = partStart(record);
    for (const OFFINF_WZ* r = in_WZ_Offinf_Head(record); r; r = r->next) {
        oc_poll();
        if (!r->objfil_posp) {
            oc_internal("8870", "OT/sf_main", __LINE__, "Position is NULL", "OBF_AT");
            return false;
        }
        if ((r->off_flg & 0x01) || !(r->off_kind & OFFPQ_AREA)) continue;
        const uint32_t start = start0 + r->secoffset;
        // The records are expected in ascending order of place, so an area that starts behind the
        // address ends the search. With the part at 0x1000 and an area of 8 bytes at 0x20, address
        // 0x101C is code, 0x1020 yields a length of 8, and 0x1028 goes on to the next record.
        if (address < start) return true;
        if (address < start + r->off_gapsize) {
            *length = r->off_gapsize;
            return false;
        }
    }
    return true;
}

// Gives the offset record of a changed instruction its new size. A record matches when both its
// place and its old size agree with the change. The result is the record to resume from for a
// later place, or null at the end of the list. The change's offset must count from the start of
// the part, as the records' places do.
OFFINF_WZ* OTSFOptWZ::sf_updateOffinf(OFFINF_WZ* cursor, const OFFINF_WZ* end, const CODCH* change) {
    if (!cursor || (end && cursor == end->next)) return nullptr;
    for (OFFINF_WZ* r = cursor; r; r = r->next) {
        oc_poll();
        if (r->secoffset > change->chg_ob_off) return r;
        if (r->secoffset == change->chg_ob_off && r->off_gapsize == change->chg_old_sz) {
            r->off_gapsize = change->chg_new_sz;
            return r->next;
        }
    }
    return nullptr;
}

namespace {
// The WZ relocation types the short format uses: the direct ones and, 64
// above each, the final type of the same field.
enum : uint8_t {
    R_WZ_DIR24S = 2, R_WZ_DIR16U = 4, R_WZ_DIR16S = 5, R_WZ_DIR8U = 7, R_WZ_DIR8S = 8, R_WZ_DIR16UL = 12,
    R_WZ_DIR16UW = 13, R_WZ_DIR8UL = 14, R_WZ_DIR8UW = 15, R_WZ_FINAL = 64,
};

void invalidRel(const char* tag) { oc_internal("9102", "OT/sf_main", __LINE__, "Invalid Rel Info", tag); }

// The relocation's list and index; false when it is none of the list's.
bool relocationOf(const OTPassContext& cx, uint32_t relocation, OBRelocationList** list, uint32_t* index) {
    *list = cx.tables.m_relocations;
    if (!*list || !relocation) return false;
    *index = oc_relIndex(cx, relocation);
    return *index < (*list)->getCount();
}

// The term is a copy, so the new type takes effect only through setTerm. The other members are
// written back as they were.
void setType(OBRelocationList* list, uint32_t index, uint32_t term, uint8_t type) {
    OBRelocationTerm t = list->get(index).term(term);
    t.m_type = type;
    list->setTerm(index, term, t);
}

// The offset is stored twice, in the first term and in the relocation itself, and both must be
// written to stay in agreement.
void setField(OBRelocationList* list, uint32_t index, uint32_t offset) {
    OBRelocationTerm t = list->get(index).term(0);
    t.m_offset = offset;
    list->setTerm(index, 0, t);
    list->setOffset(index, offset);
}
}  // namespace

// Retypes the relocation of a shortened immediate and moves it to its field. A relocation with one
// term takes the direct type. In one with four terms the last term carries the field's type, 64
// above the direct one: IMM_S16 gives 5 + 64 = 69. Other combinations are reported and left as
// they are.
void OTSFOptWZ::sf_ImmEaRelOptimize(uint8_t change, uint32_t relocation, uint32_t fieldOffset) {
    OBRelocationList* list = nullptr;
    uint32_t index = 0;
    if (!change || !relocationOf(m_cx, relocation, &list, &index)) return;
    const uint32_t terms = list->get(index).termCount();
    if (terms == 1 && change < 20 && m_immRelType[change]) {
        setType(list, index, 0, m_immRelType[change]);
    } else if (terms == 4 && (change == IMM_S16 || change == IMM_S8 || change == IMM_S24)) {
        const uint8_t direct = change == IMM_S16 ? R_WZ_DIR16S : change == IMM_S8 ? R_WZ_DIR8S : R_WZ_DIR24S;
        setType(list, index, 3, static_cast<uint8_t>(direct + R_WZ_FINAL));
    } else {
        invalidRel("OTSFOptWZ::sf_ImmEaRelOptimize");
        return;
    }
    setField(list, index, fieldOffset);
}

// Takes a displacement relocation from its 16-bit type to the 8-bit type of the same unit, or
// marks it when the field is dropped. For four terms the last one is translated through its direct
// type: 77 less 64 is 13 (R_WZ_DIR16UW), which becomes 15 and is stored as 79.
void OTSFOptWZ::sf_DspEaRelOptimize(uint8_t change, uint32_t relocation, uint32_t fieldOffset) {
    OBRelocationList* list = nullptr;
    uint32_t index = 0;
    if (!change || !relocationOf(m_cx, relocation, &list, &index)) return;
    const OBRelocation rel = list->get(index);
    const uint32_t terms = rel.termCount();
    auto shorter = [](uint8_t type) -> uint8_t {
        switch (type) {
        case R_WZ_DIR16U: return R_WZ_DIR8U;
        case R_WZ_DIR16UL: return R_WZ_DIR8UL;
        case R_WZ_DIR16UW: return R_WZ_DIR8UW;
        default: return 0;
        }
    };
    uint32_t typed = 0;
    uint8_t type = 0;
    if (terms == 4) {
        const uint8_t old = rel.term(3).m_type;
        type = old >= R_WZ_FINAL ? shorter(static_cast<uint8_t>(old - R_WZ_FINAL)) : 0;
        if (!type) {
            invalidRel("OTSFOptWZ::sf_DspEaRelOptimize");
            return;
        }
        type = static_cast<uint8_t>(type + R_WZ_FINAL);
        typed = 3;
    } else if (terms == 1) {
        type = shorter(rel.term(0).m_type);
        if (!type) return;
    } else {
        invalidRel("OTSFOptWZ::sf_DspEaRelOptimize");
        return;
    }
    // The relocation of a dropped field stays in the list and is only marked. Its optimize info
    // may not exist yet and is then created; if that allocation fails, the mark is not set.
    if (change == DSP_NONE) {
        auto* opt = static_cast<REL_OPT*>(list->getOptimizeInfo(index));
        if (!opt) {
            opt = static_cast<REL_OPT*>(oc_maketbl(sizeof(REL_OPT), 1));
            if (!opt) return;
            list->setOptimizeInfo(index, opt);
        }
        opt->rel_opt_accinf |= REL_FIELD_GONE;
        return;
    }
    setType(list, index, typed, type);
    setField(list, index, fieldOffset);
}

// --- The walk over a link's code.

namespace {
const char kPrefix[] = "_sf_opt";
}  // namespace

// Accepts a piece of code that has bytes, has no fixed address, passes oc_CheckSub and has at
// least one part record, since sf_run walks those records.
bool OTSFOptWZ::sf_sub_check(CMPosition piecePos) {
    const OBSectionSub* piece = piecePos ? SUB_AT(piecePos) : nullptr;
    return piece && (piece->m_type & 1) && (piece->m_attribute & 4) && !oc_CheckSub(piece, 0xF) &&
           !piece->m_absolute && piece->m_object && oc_subOptHead(piece);
}

// Decodes the instruction at a piece offset into the working entry and returns its length, or
// 0xFFFF when nothing can be read or no pattern matches. The entry is cleared first, so that no
// value or relocation of the previous instruction survives into the next decision.
uint16_t OTSFOptWZ::sf_decode(CMPosition piecePos, uint32_t offset) {
    m_psd.wz_op = 0, m_psd.wz_size = 0, m_psd.wz_eacnt = 0;
    for (auto& e : m_ea) e = PSDTBL_WZ_EA{};
    const OBSectionSub* piece = piecePos ? SUB_AT(piecePos) : nullptr;
    if (!piece || !piece->m_object) return 0xFFFF;
    uint8_t code[8] = {};
    const uint32_t size = piece->m_object->getSize();
    // Near the end of the piece fewer than 8 bytes remain, and the codec is told how many are
    // real. The rest of the buffer stays zero.
    const uint32_t got = offset < size ? std::min<uint32_t>(sizeof code, size - offset) : 0;
    if (!got || !piece->m_object->getAt(offset, code, got)) return 0xFFFF;
    const uint16_t length = m_codec.lookupPattern(code, got);
    if (length == 0xFFFF) return length;
    m_codec.objectToPsdtbl(code, &m_psd);
    m_codec.searchRelPos(m_cx, piecePos, offset, &m_psd);
    return length;
}

// Encodes the changed working entry into out and returns its size, or 0 when the codec has no
// pattern for such a form. The buffer must hold the longest form; sf_scan passes 16 bytes.
uint32_t OTSFOptWZ::sf_recordChange(uint8_t* out) {
    m_codec.searchPattbl(&m_psd);
    const WZ_PAT_T* pattern = m_codec.m_sPatIdx >= 0 ? oc_wz_pattern(m_codec.m_sPatIdx) : nullptr;
    if (!pattern) return 0;
    m_codec.psdtblToObject(&m_psd, out);
    return pattern->m_ubytOpSize;
}

// Walks the instructions between two piece offsets, shortens those it can and returns the number
// of bytes saved. Each one is decoded, classified, measured, checked against its relocations and
// re-encoded. In an update run the change is filed in the tree and the code stays put; otherwise
// it is applied at once.
uint32_t OTSFOptWZ::sf_scan(SCT_SUB_OPT* record, CMPosition piecePos, uint32_t from, uint32_t to) {
    uint32_t lost = 0;
    for (uint32_t offset = from; offset < to;) {
        oc_poll();
        const uint32_t address = oc_offset_to_abs(m_cx, piecePos, offset);
        uint32_t skip = 0;
        if (!sf_checkDataArea(record, address, &skip)) {
            // A length of 0 still advances by one byte, or the loop would stay at this offset for
            // good.
            offset += skip ? skip : 1;
            continue;
        }
        const uint16_t length = sf_decode(piecePos, offset);
        // Without a length the start of the next instruction is unknown, so the rest of the range
        // is left unscanned.
        if (length == 0xFFFF || length == 0) break;
        const uint16_t pattern = sf_classify();
        const uint32_t code = pattern ? sf_makeChangeCode(pattern) : 0;
        // Relocated operands change only in an update run: an operand whose
        // field changes when the edits cannot move its value out of the
        // measured range (sf_valueStays), and the change carries the
        // relocations of the fields that stay, each moved to its field in
        // the new form (sf_relocationsAllow).  Elsewhere the code stays.
        auto* run = dynamic_cast<OTUdTreeWZ*>(m_tree);
        SFKept kept;
        if (!code || !sf_relocationsAllow(code, run != nullptr, &kept)) {
            offset += length;
            continue;
        }
        // The working entry describes the new form from here on. Giving up later needs no undo,
        // because sf_decode clears the entry before the next instruction is looked at.
        sf_applyChange(code);
        uint8_t bytes[16] = {};
        const uint32_t size = sf_recordChange(bytes);
        bool placed = size != 0;
        // A relocation that has no field to point at in the new form rules the change out. This is
        // settled before sf_updateRelocation, which alters the relocation list itself.
        for (uint32_t k = 0; placed && k < 2 && k < m_psd.wz_eacnt; ++k)
            if (m_ea[k].wz_rel && sf_fieldOf(k, code) == 0xFF) placed = false;
        if (!placed || size > length || size > 10) {
            offset += length;
            continue;
        }
        CODCH* change = cf_newChangeWZ();
        if (!change) return lost;
        if (m_ea[0].wz_rel || m_ea[1].wz_rel) {
            sf_updateRelocation(code, offset);
            // A field that goes takes its relocation with it.
            change->chg_rel_posp = kept.first;
            if (kept.second) change->chg_genflg |= CHG_SECOND_REL;
        }
        std::memcpy(change->chg_code, bytes, size);
        change->chg_flg = COD_CHG;
        change->chg_old_sz = length;
        change->chg_new_sz = size;
        change->obf_pos = record->sub_opt_objfil_posp;
        const OBSectionSub* piece = SUB_AT(piecePos);
        // The change is filed under the symbol that covers it, so code without one first gets a
        // generated label. The search at the filing step below is made anew and can then find that
        // label.
        if (!oc_Search_Target_Symbol(m_cx, piece, offset))
            cf_makeLabelSymbol(m_cx, m_labelCount, record->sub_opt_objfil_posp, piecePos, kPrefix);
        const OBObjectSectionSub* objectPiece = oc_getObObSub(record, "OTSFOpt::optimize");
        if (objectPiece) {
            // The offset records count from the start of the part, while the change counts from
            // the start of the piece, so a copy is adjusted. With the part at 0x100, an
            // instruction at 0x120 is looked up at 0x20.
            CODCH atRecord = *change;
            atRecord.chg_ob_off = offset - objectPiece->m_offset;
            sf_updateOffinf(in_WZ_Offinf_Head(record), nullptr, &atRecord);
        }
        if (auto* run = dynamic_cast<OTUdTreeWZ*>(m_tree)) {
            // The code stays as it is until the run's phases apply the change.
            change->chg_ob_off = offset;
            change->sym_pos = oc_Search_Target_Symbol(m_cx, piece, offset);
            if (run->fileOwned(piece, change)) {
                ++m_changed;
                lost += length - size;
            }
            // The bytes have not moved yet, so the step is the old length even though the change
            // is filed.
            offset += length;
            continue;
        }
        cf_applyChangeAt(m_cx, record, piecePos, offset, change);
        ++m_changed;
        lost += length - size;
        // The code behind the instruction has already moved up, so the end of the range moves too
        // and the step is the new size. When 6 bytes become 4, the end drops by 2 and the scan
        // goes on 4 bytes further.
        to -= length - size;
        offset += size;
    }
    return lost;
}

// Visits the parts of each accepted piece and scans their code. sf_prepare must come first,
// because base-relative values are resolved through the areas and tables it builds. Parts that are
// deleted, accessed absolutely or forbidden are passed over.
void OTSFOptWZ::sf_run() {
    OBLinkModel* model = m_cx.tables.m_model;
    if (!model) return;
    sf_prepare();
    for (CMPosition q = model->m_pieces.m_pieces.getHeadPosition(); q; q = q->m_next) {
        oc_poll();
        if (!sf_sub_check(q)) continue;
        for (SCT_SUB_OPT* record = oc_subOptHead(SUB_AT(q)); record; record = record->sub_opt_nexttblp) {
            oc_poll();
            if (record->sub_opt_inf & (SUBINF_DELETED | SUBINF_ABSOLUTE_ACCESS | SUBINF_FORBID)) continue;
            if (!record->sub_opt_objfil_posp) {
                oc_internal("8870", "OT/sf_main", __LINE__, "Position is NULL", "OBF_AT");
                return;
            }
            const OBObjectSectionSub* objectPiece = oc_getObObSub(record, "OTSFOpt::optimize");
            if (!objectPiece) continue;
            uint32_t start = objectPiece->m_offset;
            const uint32_t end = start + objectPiece->m_size;
            // A part made otherwise is scanned whole, from the entry point on
            // when it holds it.
            if (!(record->sub_opt_inf & SUBINF_COMPILER)) {
                uint32_t from = start;
                while (from < end && oc_check_entry(m_cx, record, from)) ++from;
                sf_scan(record, q, from, end);
                continue;
            }
            // A compiled part: its functions, each from its start to its end.
            const OBObjectFile* file = OBObjectFileList::at(record->sub_opt_objfil_posp);
            // The functions are gathered before any is scanned, because sf_scan can create label
            // symbols while it works. Only positions are kept; value and size are read when the
            // function's turn comes.
            std::vector<CMPosition> functions;
            for (CMPosition p = model->m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
                const OBSymbol* s = OBSymbolList::at(p);
                // Both the piece and the module must match, so that a symbol of another object
                // file is not taken for a function of this part. Symbols without a size give no
                // range to scan and are dropped below.
                if (!s || s->m_piece.get() != q || !file || s->m_module.get() != file->m_module) continue;
                if (s->m_value < start || s->m_value >= end || s->m_size == 0) continue;
                const SYM_OPT* o = oc_findSymOpt(s);
                if (!o || !((o->sym_opt_inf & SYMINF_OBJ_C) || (o->sym_opt_showinf & CRT_SYM))) continue;
                if (o->sym_opt_forbid & 0x200) continue;
                functions.push_back(p);
            }
            for (CMPosition p : functions) {
                const OBSymbol* s = OBSymbolList::at(p);
                if (s) sf_scan(record, q, s->m_value, s->m_value + s->m_size);
            }
        }
    }
}

// The tree is set only while sf_run works. sf_scan looks at its type to choose between filing
// changes and applying them.
void OTSFOptWZ::optimize(OTUdTree& tree) {
    m_tree = &tree;
    sf_run();
    m_tree = nullptr;
}

// Finds the labels by the prefix sf_scan made them with, so both must use kPrefix. sf_main calls
// it once the run is over, when changes no longer have to be filed under them.
void OTSFOptWZ::sf_deleteAsmSymbols() { cf_markGeneratedLabels(m_cx, m_labelCount, kPrefix); }

// Chooses the pass by processor family: bit 0x800 goes to the VNQ pass, either bit of 0x18000 to
// the WZ pass below, and anything else is reported. The inner block makes the update and the
// runner end before the shared utility is released.
void sf_main(const OTPassContext& cx) {
    const uint32_t cpu = cx.globals.m_cpuMode;
    if (cpu & 0x800) return sf_main_vnq(cx);
    if (!(cpu & 0x18000)) {
        oc_internal("9100", "OT/sf_main", __LINE__, "Invalid Cpu kind ", "sf_main");
        return;
    }
    OTUtility::getInstanceWZ(cx);
    {
        OTWZUpdate update(false);
        OTOptRunner runner;
        // The optimizer is used again after the run to mark its labels, so it has to outlive
        // runner.run().
        auto* optimizer = new OTSFOptWZ(cx);
        update.prepare(runner, new OTUdTreeWZ(cx, update.treeUtility()), optimizer);
        runner.run();
        optimizer->sf_deleteAsmSymbols();
    }
    OTUtility::release(cx);
}

// --- The bases of the family.

namespace {
// The index ties the arrays together: name k has area kind kBaseKinds[k], its area in m_bases[k]
// and its sections in m_baseTables[k]. The first and third names share kind 1 and so lead to the
// same area.
const char* const kBaseNames[3] = {"__ROM_TOP", "__RAM_TOP", "__PID_TOP"};
const uint16_t kBaseKinds[3] = {1, 2, 1};

// A symbol with section index 0 is merely referenced and counts as absent here, so sf_prepare
// looks for no area for it.
const OBSymbol* definedSymbol(const OTPassContext& cx, const char* name) {
    OBLinkModel* model = cx.tables.m_model;
    if (!model) return nullptr;
    OBSymbolHashSub e = model->m_symbols.findSymbol(1, name);
    const OBSymbol* s = e ? OBSymbolList::at(e.position()) : nullptr;
    return s && s->m_sectionIndex != 0 ? s : nullptr;
}

const OBSymbol* followed(CMPosition p) {
    const OBSymbol* s = p ? SYM_AT(p) : nullptr;
    if (s && s->m_sectionIndex == 0 && s->m_link.get()) s = SYM_AT(s->m_link.get());
    return s;
}

// Links count from 1, so link 1 is the section at index 0. Zero and the two highest values name no
// section.
OBSection* sectionAtIndex(const OTPassContext& cx, uint32_t link) {
    OBLinkModel* model = cx.tables.m_model;
    if (!model || link == 0 || link == 0xFFFFFFFFu || link == 0xFFFFFFFEu) return nullptr;
    return static_cast<OBSection*>(model->m_sections.m_sections.getAtIndex(link - 1));
}
}  // namespace

// Matches by name alone, whether or not an area was found, so callers must check the flags a and b
// before relying on the address. The result points into m_bases, from which sf_exprValue works out
// the index.
OTSFOptWZ::SFBase* OTSFOptWZ::baseOf(const OBSymbol* symbol) {
    const char* name = symbol ? OBSymbolList::nameOfOffset(symbol->m_name) : nullptr;
    for (int k = 0; name && k < 3; ++k)
        if (!std::strcmp(name, kBaseNames[k])) return &m_bases[k];
    return nullptr;
}

// The kind of base area a section belongs to. Without a partner its own data kind counts. A
// partner that is read-only data (allocated, neither writable nor executable) or uninitialised
// data makes it 2; a writable partner leaves the section's own kind.
uint16_t OTSFOptWZ::sf_sectionBaseKind(const OTPassContext& cx, const OBSection* section) {
    if (!section) return 0;
    const OBSection* partner = sectionAtIndex(cx, section->m_romLink);
    if (!partner) return section->m_dataKind;
    const bool readOnly = partner->m_type == 1 && (partner->m_attribute & 2) && !(partner->m_attribute & 5);
    const bool bss = partner->m_type == 8 && (partner->m_attribute & 2);
    return readOnly || bss ? 2 : section->m_dataKind;
}

// Finds the section of the given kind with the lowest start address and records how firmly its
// place is known. Flag a lets sections of the same group be measured from the base, flag b those
// of other groups. No code ahead sets both, code ahead of the first section of an entry sets only
// a, and otherwise neither is set.
bool OTSFOptWZ::sf_findBaseArea(uint16_t kind, SFBase& base) {
    base = SFBase{};
    uint32_t best = 0xFFFFFFFFu;
    bool found = false, codeSeen = false, started = false;
    uint32_t lastGroup = 0;
    for (CMPosition g = ob_startList().m_groups.getHeadPosition(); g; g = g->m_next) {
        oc_poll();
        const OBStartManage* entry = OBStartList::groupAt(g);
        // Entries that continue the same group are laid out as one here, so code seen in an
        // earlier one still counts. A new group starts afresh.
        if (!started || entry->m_continueGroup != lastGroup) codeSeen = false;
        started = true;
        lastGroup = entry->m_continueGroup;
        // Every start entry of this linker has a start address of its own.
        bool firstOfEntry = true;
        for (CMPosition r = entry->m_records.getHeadPosition(); r; r = r->m_next) {
            oc_poll();
            const OBStartSection* rec = OBStartManage::at(r);
            OBSection* section = rec ? rec->m_section : nullptr;
            if (!section) continue;
            const bool first = firstOfEntry;
            firstOfEntry = false;
            if (section->m_attribute & 4) codeSeen = true;
            // Because of the comparison with >=, the first of several sections at the same address
            // is kept.
            if (sf_sectionBaseKind(m_cx, section) != kind || rec->m_address >= best) continue;
            best = rec->m_address;
            base = SFBase{};
            base.address = rec->m_address;
            base.group = entry->m_continueGroup;
            base.section = section;
            if (!codeSeen) base.a = base.b = 1;
            else if (first) base.a = 1;
            found = true;
        }
    }
    return found;
}

// Enters the sections whose distance from the base can be given into the base's table, keyed by
// address, with an index into m_baseSections as the value. With neither flag set the table stays
// empty and sf_exprValue refuses symbols in those sections.
void OTSFOptWZ::sf_collectBaseSections(const SFBase& base, CMAddrHashTable& table, uint16_t kind) {
    if (!base.a && !base.b) return;
    uint32_t slack = 4;
    for (CMPosition g = ob_startList().m_groups.getHeadPosition(); g; g = g->m_next) {
        oc_poll();
        const OBStartManage* entry = OBStartList::groupAt(g);
        const bool own = entry->m_continueGroup == base.group;
        for (CMPosition r = entry->m_records.getHeadPosition(); r; r = r->m_next) {
            oc_poll();
            const OBStartSection* rec = OBStartManage::at(r);
            OBSection* section = rec ? rec->m_section : nullptr;
            if (!section) continue;
            // The slack is the largest alignment met so far in the base's group, at least 4, and
            // sections of other kinds count too, as they sit in between. Alignments 4, 16 and 8 in
            // turn store slacks of 3, 15 and 15.
            if (own && section->m_align > slack) slack = section->m_align;
            if (sf_sectionBaseKind(m_cx, section) != kind) continue;
            if (own ? !base.a : !base.b) continue;
            m_baseSections.push_back({section, own ? slack - 1 : 0});
            if (!table.insert(section->m_address, uint32_t(m_baseSections.size() - 1)))
                CMMessage::instance().putMessage(3320);
        }
    }
}

// Rebuilds the areas and tables from the current layout. The section list and the tables are
// renewed together, because the tables hold indices into that one list, which all three bases
// share.
void OTSFOptWZ::sf_prepare() {
    m_baseSections.clear();
    bool found[3] = {};
    for (int k = 0; k < 3; ++k) {
        m_bases[k] = SFBase{};
        m_baseTables[k] = std::make_unique<CMAddrHashTable>(1024, 1, 0);
        if (definedSymbol(m_cx, kBaseNames[k])) found[k] = sf_findBaseArea(kBaseKinds[k], m_bases[k]);
    }
    for (int k = 0; k < 3; ++k)
        if (found[k]) sf_collectBaseSections(m_bases[k], *m_baseTables[k], kBaseKinds[k]);
}

// Evaluates a relocation of four terms: a symbol, a base symbol, an operation and the type of the
// field. The result is the symbol's distance from the base. Any other shape, or a distance that
// later edits could change beyond the slack, gives false.
bool OTSFOptWZ::sf_exprValue(uint32_t relocation, uint32_t* value) {
    *value = 0;
    OBRelocationList* list = m_cx.tables.m_relocations;
    if (!list || !relocation || oc_relIndex(m_cx, relocation) >= list->getCount()) return false;
    const OBRelocation rel = list->get(oc_relIndex(m_cx, relocation));
    if (rel.termCount() != 4) return false;
    const OBRelocationTerm t0 = rel.term(0), t1 = rel.term(1), t2 = rel.term(2), t3 = rel.term(3);
    // The accepted field types do not include the 8-bit ones, so a relocation that
    // sf_DspEaRelOptimize has already shortened is not evaluated again.
    static const uint8_t kFinal[] = {R_WZ_FINAL + 1, R_WZ_FINAL + 2, R_WZ_FINAL + 5,
                                     R_WZ_FINAL + R_WZ_DIR16UL, R_WZ_FINAL + R_WZ_DIR16UW, R_WZ_FINAL + R_WZ_DIR16U};
    if (t0.m_type != 0x80 || t1.m_type != 0x80 || t2.m_type != 0x83 ||
        std::find(std::begin(kFinal), std::end(kFinal), t3.m_type) == std::end(kFinal))
        return false;
    SFBase* base = baseOf(followed(t1.m_symbol));
    if (!base) return false;
    const int k = int(base - m_bases);
    // Distances count from the base address rounded down to a multiple of 4: a base at 0x1006
    // gives the origin 0x1004.
    const uint32_t origin = base->address & ~3u;
    const bool fixed = base->a && base->b;
    const OBSymbol* s = followed(t0.m_symbol);
    if (!s) return false;
    if (s->m_sectionIndex == 0xFFF1) {
        // An absolute symbol stays put, so its distance is dependable only when the base cannot
        // move either.
        if (!fixed) return false;
        *value = s->m_value - origin;
        return true;
    }
    const OBSectionSub* piece = s->m_piece.get() ? SUB_AT(s->m_piece.get()) : nullptr;
    if (!piece) return false;
    // The RAM copy of a ROM piece stands for the piece it is loaded from.
    if (piece->m_romLink == 0xFFFFFFFEu) {
        OBLinkModel* model = m_cx.tables.m_model;
        const auto* loaded = model && piece->m_ramLink && piece->m_ramLink != 0xFFFFFFFFu
                                 ? static_cast<const OBSectionSub*>(model->m_pieces.m_pieces.getAtIndex(piece->m_ramLink - 1))
                                 : nullptr;
        if (!loaded) return false;
        piece = loaded;
    }
    const OBSection* section = piece->m_owner;
    const CMAddrHashTable* table = m_baseTables[k].get();
    if (!section || !table) return false;
    const uint32_t at = section->m_address;
    const SFBaseSection* entry = nullptr;
    // Several sections can share one address, so the older entries are followed until one names
    // this very section.
    for (const CMAddrHashEntry* e = table->find(at); e && !entry; e = e->m_older)
        if (e->m_value < m_baseSections.size() && m_baseSections[e->m_value].section == section)
            entry = &m_baseSections[e->m_value];
    // A section outside the table has no dependable distance. For one inside, a piece at 0x20 in a
    // section at 0x1000, symbol value 4, addend 0, origin 0x1000 and slack 3 give 0x27. The slack
    // makes the field wide enough for a distance that grows by alignment.
    if (!entry) return false;
    *value = piece->m_address + s->m_value + uint32_t(t0.m_addend) - origin + at + (fixed ? 0 : entry->slack);
    return true;
}
