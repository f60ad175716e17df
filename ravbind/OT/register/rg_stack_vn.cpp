/*
 * Rewrites the instructions through which a function reaches its stack when the distance to that
 * data changes by delta bytes. rg_chspcode_vn and rg_chspcode_vnq walk the function's STKACC list,
 * decode the recorded instructions, let the helpers widen displacements or fold delta into
 * constants, and return the total growth in bytes. Rewritten instructions are queued as CODCH
 * records and not patched into the loaded code. The helpers share cx.registers: go set to 0 ends
 * the pass, and quiet marks an end without a message. Callers have to look at go, since the
 * returned size does not show a refusal.
 */
#include "OT/register/rg_stack_vn.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CD/cd_executor.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/codec/oc_chgob_nq.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/register/rg_main.h"

namespace {

const char kSource[] = "OT/rg_svrcc";
constexpr uint16_t kAdd = 0x00, kAdds = 0x01, kInc = 0x2E, kMov = 0x35;
constexpr uint8_t kHighByte = 0x10;  // a byte register's high half, in the register code
constexpr uint8_t kStackPointer = 7;

bool trace(uint32_t n) { return cd_checkItem("OPT_REGISTER", n) != 0; }
void refuse(const OTPassContext& cx) { cx.registers.go = 0; }

// The operand slot is cast and dereferenced without a test, so k has to name a slot that is
// filled, normally one below psd_eacnt.
EA_TBL_VN& ea(PSDTBL& t, int k) { return *static_cast<EA_TBL_VN*>(t.psd_eatbl[k]); }
const EA_TBL_VN& ea(const PSDTBL& t, int k) { return *static_cast<const EA_TBL_VN*>(t.psd_eatbl[k]); }

// Sizes other than 1 and 2 count as 32 bits here and in widthOf.
uint32_t maskOf(int8_t size) { return size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu; }
uint8_t widthOf(int8_t size) { return size == 1 ? VNW_8 : size == 2 ? VNW_16 : VNW_32; }
// A constant that would pass the largest value of its size.
bool overflows(uint32_t c, int8_t size, int16_t delta) {
    // delta is taken from the limit and not added to the constant, so nothing wraps. For a byte
    // and delta 4 the limit is 0xFB: 0xFB passes and 0xFC overflows. A delta of 0 or less is not
    // tested.
    return delta > 0 && c > maskOf(size) - static_cast<uint32_t>(delta);
}
bool highByte(const EA_TBL_VN& e) { return e.ea_type == VNEA_REG && (e.ea_reg & kHighByte); }

using Decoded = RgDecodedVN;

// The argument what is both the trace text and the switch for it: with null the record is chained
// without any output.
void chain(const OTPassContext& cx, CODCH* c, CMPosition piecePos, const char* what) {
    rg_ChainCodeChg(cx.tables, c, piecePos);
    if (what && trace(101)) {
        std::printf("%s", what);
        ex_CodeChange_Dump(cx, piecePos, SUB_AT(piecePos)->m_object, c);
    }
}

// The stack accesses of a function that use a register, with what their
// rewriting needs: false when there are none (or a position is missing).
struct StackAccesses {
    STKACC* first = nullptr;
    uint32_t value = 0;
    const OBObject* code = nullptr;
    CMPosition obf = nullptr;
};

// first is the head of the whole list and not the first access with a register, so the walks still
// have to skip records whose stkacc_reg is 0. value is the symbol's own value, which they add to
// stkacc_offset to get the address to decode.
bool stack_accesses(CMPosition symbolPos, CMPosition piecePos, const char* routine, StackAccesses& acc) {
    if (!symbolPos) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return false;
    }
    SYM_OPT* o = oc_getSymOpt_bySymPos(symbolPos, 1, routine);
    auto* f = o ? static_cast<PFUNC_OPT*>(o->persymp) : nullptr;
    auto* first = f ? static_cast<STKACC*>(f->stkacctopp) : nullptr;
    bool any = false;
    for (const STKACC* k = first; k && !any; k = k->stkacc_nexttblp) {
        oc_poll();
        any = k->stkacc_reg != 0;
    }
    if (!any) return false;
    // The piece is checked after a usable access has been found, so a function without one ends
    // quietly even when piecePos is null.
    if (!piecePos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return false;
    }
    const OBSymbol* s = OBSymbolList::at(symbolPos);
    acc.first = first;
    acc.value = s ? s->m_value : 0;
    acc.code = SUB_AT(piecePos)->m_object;
    acc.obf = o->objfil_posp;
    return true;
}

}  // namespace

// Answers whether the displacement needs a wider form, and returns 1 once the operand has been
// changed to it. A value that still fits is not written and gives 0; 0 with go cleared means that
// the new value cannot be taken. A direction of 0 subtracts delta, any other adds it.
uint16_t rg_AdjustRegDisp_vn(const OTPassContext& cx, EA_TBL_VN* e, uint16_t direction, int16_t delta, uint16_t* go) {
    if (!e || !go) return 0;
    const int64_t d = direction == 0 ? -int64_t(delta) : int64_t(delta);
    switch (e->ea_width) {
    case VNW_16: {
        const int64_t n = int64_t(int16_t(e->ea_value)) + d;
        // From 0x7FF8 a delta of 6 gives 0x7FFE and stays in 16 bits; a delta of 8 gives 0x8000
        // and needs the wider form.
        if (n >= -0x8000 && n <= 0x7FFE) return 0;
        // Without CPUMOD_ADV, or with VN3L or VN3, there is no wider form to turn to and go is
        // cleared below.
        if ((oc_cpumod(cx) & CPUMOD_ADV) && !(oc_cpumod(cx) & (CPUMOD_VN3L | CPUMOD_VN3))) {
            e->ea_value = int32_t(n);
            e->ea_width = (oc_cpumod(cx) & CPUMOD_VN3H) ? VNW_24 : VNW_32;
            return 1;
        }
        *go = 0;
        return 0;
    }
    case VNW_24: {
        // Only the low 24 bits count. Shifting them up and back extends the sign, so 0xFFFFFC is
        // read as -4. This form is not widened any further, so a value out of range can only clear
        // go.
        const uint32_t raw = uint32_t(e->ea_value) & 0xFFFFFF;
        const int64_t n = int64_t(int32_t(raw << 8) >> 8) + d;
        if (n < -0x800000 || n > 0x7FFFFE) *go = 0;
        return 0;
    }
    case VNW_32: {
        // In 64 bits: a sum below the least 32-bit value does not wrap round.
        const int64_t n = int64_t(e->ea_value) + d;
        if (n < INT_MIN || n > 0x7FFFFFFE) *go = 0;
        return 0;
    }
    default:
        oc_internal("8414", kSource, __LINE__, "EA DISP is not Correct", "rg_AdjustRegDisp_vn");
        return 0;
    }
}

// Encodes the changed entry into a queued CODCH and returns the new length minus the old one: 6
// bytes in place of 2 give 4. A return of 0 may mean an equal length or an entry that could not be
// encoded; the latter shows in registers.go.
int32_t rg_make_codch_vn(const OTPassContext& cx, PSDTBL* entry, const OBObject*, CMPosition objFilePos,
                         CMPosition piecePos, CMPosition symbolPos, uint32_t address, uint32_t oldLength) {
    OBJCODE out{};
    // A form the codec holds no row for cannot be written: the pass does
    // not go on with half of its changes.
    if (!entry || oc_psetoob(cx.tables, entry, &out) == 0xFFFF || out.objlen < 0 || out.objlen > 14) {
        cx.registers.go = 0;
        cx.registers.quiet = 1;
        return 0;
    }
    auto* c = oc_make<CODCH>();
    if (!c) return 0;
    const uint32_t n = uint32_t(out.objlen);
    std::memcpy(c->chg_code, out.objdata, n < sizeof c->chg_code ? n : sizeof c->chg_code);
    // chg_code takes the front of the instruction and chg_code_fill the rest.
    // rg_UpdateRelocation_vnq joins them again in this order, so the split must stay the same in
    // both places.
    if (n > sizeof c->chg_code) std::memcpy(c->chg_code_fill, out.objdata + sizeof c->chg_code, n - sizeof c->chg_code);
    c->chg_new_sz = n;
    c->chg_old_sz = oldLength;
    // An entry that encodes to no bytes becomes a deletion of the oldLength bytes.
    c->chg_flg = n ? COD_CHG : COD_DEL;
    c->chg_rg_flg = RG_NORMAL;
    c->chg_ob_off = address;
    c->obf_pos = objFilePos;
    c->sym_pos = symbolPos;
    if ((oc_cpumod(cx) & CPUMOD_VNQ) && n) c->chg_rel_posp = entry->psd_rel_posp;
    chain(cx, c, piecePos, " @@rg_svrcc/rg_make_codch_vn CHG/DEL Peep Hole@@\n");
    return int32_t(n) - int32_t(oldLength);
}

// Has three answers: 2 means that the entry is no constant form and is untouched, 0 that the new
// constant cannot be written, 1 that the entry is rewritten. rg_chg_imm_vns ends the pass on 0,
// while 2 lets rg_make_chg_inst_vn go on to look for a MOV sequence.
uint16_t rg_stack_imm_vn(PSDTBL& t, int16_t delta, uint16_t direction) {
    const uint16_t op = t.psd_op;
    if ((op != kMov && op != kInc && op != kAdds && op != kAdd) || t.psd_eacnt < 1 || ea(t, 0).ea_type != VNEA_IMM)
        return 2;
    if (op == kMov && t.psd_eacnt > 1 && highByte(ea(t, 1))) return 0;
    EA_TBL_VN& imm = ea(t, 0);
    const uint32_t c = uint32_t(imm.ea_value);
    // Tested before the first write, so a refused entry keeps its operation and its constant.
    if (overflows(c, t.psd_size, delta)) return 0;
    // INC and ADDS can encode just a few small constants, so ADDS #4 with delta 8 has to become
    // ADD #12.
    if (op != kMov) t.psd_op = kAdd;
    imm.ea_value = int32_t(direction ? c + uint32_t(delta) : c - uint32_t(delta));
    imm.ea_width = widthOf(t.psd_size);
    return 1;
}

uint16_t rg_stack_move_vn3(PSDTBL& copy, PSDTBL& add, int16_t delta) {
    // MOV Rsp,Rn; ADDS #c,Rn  ->  MOV #c+delta,Rn; ADD.W Rsp,Rn
    const EA_TBL_VN sp = ea(copy, 0);
    uint32_t c = uint32_t(ea(add, 0).ea_value);
    if (add.psd_size == 1) c &= 0xFF;
    else if (add.psd_size == 2) c &= 0xFFFF;
    if (overflows(c, copy.psd_size, delta)) return 0;
    EA_TBL_VN& imm = ea(copy, 0);
    imm = ea(add, 0);
    imm.ea_type = VNEA_IMM;
    imm.ea_value = int32_t(c + uint32_t(delta));
    imm.ea_width = copy.psd_size == 2 ? VNW_16 : VNW_32;
    add.psd_op = kAdd;
    add.psd_size = 2;
    // This needs the copy taken at the start, because operand 0 of the MOV has been overwritten
    // with the constant by now.
    ea(add, 0) = sp;
    // The ADD.W takes the register code of the MOV's destination, so both instructions name the
    // register in the same way.
    ea(add, 1).ea_type = ea(copy, 1).ea_type;
    ea(add, 1).ea_reg = ea(copy, 1).ea_reg;
    return 1;
}

// Folds the constants of one or two additions and delta into the first: ADDS #4 and ADDS #2 with
// delta 8 leave ADD #14. second is read and not changed, so the caller has to delete that
// instruction or its constant would count twice. A return of 0 refuses the change before anything
// is written.
uint16_t rg_stack_add_vn(PSDTBL& add, const PSDTBL* second, int16_t delta) {
    uint32_t c = uint32_t(ea(add, 0).ea_value) + (second ? uint32_t(ea(*second, 0).ea_value) : 0);
    if (add.psd_size == 1 && add.psd_eacnt > 1 && highByte(ea(add, 1))) return 0;
    if (add.psd_size == 1) c &= 0xFF;
    else if (add.psd_size == 2) c &= 0xFFFF;
    if (overflows(c, add.psd_size, delta)) return 0;
    add.psd_op = kAdd;
    EA_TBL_VN& imm = ea(add, 0);
    imm.ea_type = VNEA_IMM;
    imm.ea_width = widthOf(add.psd_size);
    imm.ea_value = int32_t(c + uint32_t(delta));
    return 1;
}

// changed tells a rewritten constant from an entry that was none. The returned size cannot do so,
// since a rewrite of equal length gives 0 as well.
int32_t rg_chg_imm_vns(const OTPassContext& cx, const OBObject* code, PSDTBL* t, STKACC* k, uint32_t a, uint32_t length,
                       CMPosition obf, CMPosition piecePos, CMPosition symbolPos, int16_t delta, uint16_t* changed,
                       uint16_t direction) {
    if (changed) *changed = 0;
    if (!t || !k) return 0;
    switch (rg_stack_imm_vn(*t, delta, direction)) {
    case 2: return 0;
    case 0: refuse(cx); return 0;
    default: break;
    }
    int32_t r = rg_make_codch_vn(cx, t, code, obf, piecePos, symbolPos, a, length);
    k->stkacc_chg = 1;
    if (changed) *changed = 1;
    return r;
}

// Handles an address that is built by copying the stack pointer and adding one or two constants. t
// is the decoded instruction at address a; those after it are decoded here.
int32_t rg_make_chg_inst_vn(const OTPassContext& cx, const OBObject* code, PSDTBL* t, STKACC* k, uint32_t a,
                            uint32_t length, CMPosition obf, CMPosition piecePos, CMPosition symbolPos, int16_t delta,
                            uint16_t direction) {
    if (!t || !k) return 0;
    // On VNS6 and VNS2 a direct constant is tried first. When changed stays 0 and go is still set,
    // the entry was no such constant and the MOV test below gets its turn.
    if (oc_cpumod(cx) & (CPUMOD_VNS6 | CPUMOD_VNS2)) {
        uint16_t changed = 0;
        int32_t r = rg_chg_imm_vns(cx, code, t, k, a, length, obf, piecePos, symbolPos, delta, &changed, direction);
        if (changed) return r;
        if (!cx.registers.go) return 0;
    }
    // Only the low three bits of the register code are compared, so bits above them that describe
    // size or half do not hide the stack pointer.
    if (t->psd_op != kMov || t->psd_eacnt < 2 || ea(*t, 0).ea_type != VNEA_REG ||
        (ea(*t, 0).ea_reg & 7) != kStackPointer)
        return 0;
    Decoded second, third;
    const uint32_t a2 = a + length;
    if (!second.read(cx, code, obf, piecePos, a2)) {
        oc_internal("8415", kSource, __LINE__, "2nd Instruction not Found", "rg_make_chg_inst_vn");
        return 0;
    }
    const uint32_t k2 = second.length;
    bool three = false;
    uint32_t a3 = a2 + k2, k3 = 0;
    // stkacc_cmdsize covers the whole sequence and so tells whether a third instruction belongs to
    // it: with 2-byte instructions, 4 means two and 6 means three. A size that matches neither
    // ends the pass quietly, before anything has been queued for this sequence.
    if (k->stkacc_cmdsize != length + k2) {
        three = third.read(cx, code, obf, piecePos, a3);
        k3 = three ? third.length : 0;
        if (!three || k->stkacc_cmdsize != length + k2 + k3) {
            cx.registers.go = 0;
            cx.registers.quiet = 1;
            return 0;
        }
    }
    // These CPUs add the constant with INC outside CPUMOD_ADV, and the others with ADDS. ADD is
    // accepted in both cases.
    const bool incForm = (oc_cpumod(cx) & (CPUMOD_VN3H | CPUMOD_VNS6 | CPUMOD_VNS2)) && !(oc_cpumod(cx) & CPUMOD_ADV);
    for (const Decoded* d : {&second, three ? &third : nullptr}) {
        if (!d) continue;
        const uint16_t op = d->t.psd_op;
        if (incForm && op != kInc && op != kAdd) {
            oc_internal("8417", kSource, __LINE__,
                        d == &second ? "Instruction Sequence is not Mov + INC" : "Instruction Sequence is not Mov + INC + INC",
                        "rg_make_chg_inst_vn");
            return 0;
        }
        if (!incForm && op != kAdds && op != kAdd) {
            oc_internal("8418", kSource, __LINE__,
                        d == &second ? "Instruction Sequence is not Mov + ADDS"
                                     : "Instruction Sequence is not Mov + ADDS + ADDS",
                        "rg_make_chg_inst_vn");
            return 0;
        }
    }
    int32_t sum = 0;
    if (oc_cpumod(cx) & CPUMOD_VN3) {
        // Here both instructions change, so two records are queued and both differences in length
        // go into the sum.
        if (!rg_stack_move_vn3(*t, second.t, delta)) {
            refuse(cx);
            return 0;
        }
        sum = rg_make_codch_vn(cx, t, code, obf, piecePos, symbolPos, a, length);
        sum += rg_make_codch_vn(cx, &second.t, code, obf, piecePos, symbolPos, a2, k2);
    } else {
        if (!rg_stack_add_vn(second.t, three ? &third.t : nullptr, delta)) {
            refuse(cx);
            return 0;
        }
        // The MOV stays as it was loaded; the first addition takes all the constants.
        sum = rg_make_codch_vn(cx, &second.t, code, obf, piecePos, symbolPos, a2, k2);
        // The third instruction's constant now sits in the second, so it is removed whole. If the
        // second grows from 2 to 6 bytes and the third had 2, the sum is 4 - 2 = 2.
        if (three) {
            auto* c = oc_make<CODCH>();
            if (!c) return sum;
            c->chg_flg = COD_DEL;
            c->chg_rg_flg = RG_NORMAL;
            c->chg_old_sz = k3;
            c->chg_new_sz = 0;
            c->chg_ob_off = a3;
            c->sym_pos = symbolPos;
            c->obf_pos = obf;
            c->chg_rel_posp = third.t.psd_rel_posp;
            sum -= int32_t(k3);
            chain(cx, c, piecePos, nullptr);
        }
    }
    // Tells the walk that the whole sequence is done. Without the mark it would go on and decode
    // the additions as instructions of their own.
    k->stkacc_chg = 1;
    if (trace(71)) std::printf("rg_make-chg_inst func_chsz(%ld)\n", static_cast<long>(sum));
    return sum;
}

// An early return still hands back the growth summed up so far, so the value is of use only while
// registers.go is set.
int32_t rg_chspcode_vn(const OTPassContext& cx, CMPosition symbolPos, CMPosition piecePos, int16_t delta,
                       uint16_t direction) {
    StackAccesses acc;
    if (!stack_accesses(symbolPos, piecePos, "rg_chspcode_vn", acc)) return 0;
    STKACC* const first = acc.first;
    const uint32_t v = acc.value;
    const OBObject* code = acc.code;
    const CMPosition obf = acc.obf;
    int32_t sum = 0;
    for (STKACC* k = first; k; k = k->stkacc_nexttblp) {
        oc_poll();
        if (!k->stkacc_reg) continue;
        for (uint32_t offset = 0; offset < k->stkacc_cmdsize;) {
            oc_poll();
            const uint32_t a = k->stkacc_offset + offset + v;
            Decoded d;
            if (!d.read(cx, code, obf, piecePos, a)) {
                // Code the codec holds no row for is left as loaded: the
                // pass is undone without a message.
                if (d.length == 0xFFFF) {
                    cx.registers.go = 0;
                    cx.registers.quiet = 1;
                    return sum;
                }
                oc_internal("8407", kSource, __LINE__, "OBObject Table is not Correct", "rg_chspcode_vn");
                return sum;
            }
            uint16_t changed = 0;
            for (int i = 0; i < d.t.psd_eacnt && i < 2; ++i) {
                if (!(d.e[i].ea_type & VNEA_DISP)) continue;
                changed = rg_AdjustRegDisp_vn(cx, &d.e[i], direction, delta, &cx.registers.go);
                if (!cx.registers.go) return sum;
            }
            if (changed) {
                if (trace(71)) ex_STKACC_Dump(k);
                sum += rg_make_codch_vn(cx, &d.t, code, obf, piecePos, symbolPos, a, d.length);
                if (!cx.registers.go) return sum;
                k->stkacc_chg = 1;
            }
            sum += rg_make_chg_inst_vn(cx, code, &d.t, k, a, d.length, obf, piecePos, symbolPos, delta, direction);
            if (k->stkacc_chg == 1) break;
            // Steps on by the length in the loaded code, because the addresses here are those of
            // the loaded code and do not take queued changes into account.
            offset += d.length;
        }
        if (!cx.registers.go) return sum;
    }
    return sum;
}

// --- VNQ.

namespace {

constexpr uint8_t kNqImm = 0x02, kNqImm2 = 0x11, kNqReg = 0x01, kNqSecond = 0x18;
constexpr uint8_t kWShort = 1, kW3 = 2, kW8 = 6, kW16 = 7, kW32 = 9;
constexpr uint32_t kModes = 0x700;  // Advanced, Middle or Maximum

// Selects the operand kinds that the VNQ walk hands to rg_AdjustRegDisp_vnq; operands of other
// kinds are passed over.
bool stackKind(uint16_t kind) {
    switch (kind) {
    case 0x02: case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x11: case 0x18: case 0x1D: case 0x1E: case 0x1F:
    case 0x20: return true;
    default: return false;
    }
}

uint8_t nqWidthOf(int8_t size) { return size == 1 ? kW8 : size == 2 ? kW16 : kW32; }

}  // namespace

// The direction has no name here and no effect: delta is added as it stands, so its sign decides,
// unlike in rg_AdjustRegDisp_vn. As there, a value that still fits is not written, and a return of
// 1 asks for a new encoding.
uint16_t rg_AdjustRegDisp_vnq(const OTPassContext& cx, PSDTBL& t, EA_TBL_VN* e, uint16_t, int16_t delta, uint16_t* go) {
    if (!e || !go) return 0;
    const uint16_t kind = e->ea_type;
    // From here on e may be operand 1, while kind still describes the operand that was passed in.
    if (kind == kNqSecond && t.psd_eatbl[1]) e = static_cast<EA_TBL_VN*>(t.psd_eatbl[1]);
    const int64_t s = t.psd_size;
    switch (e->ea_cdisp) {
    case kWShort: {
        const int64_t n = int64_t(e->ea_value) + delta;
        // For these sizes the short form covers 0 to 3 times the operand size. With size 4, a
        // displacement of 8 and delta 4 gives 12 and fits; delta 8 gives 16 and moves to the
        // 16-bit form.
        const bool sized = s == 1 || s == 2 || s == 4;
        if (sized ? (n == 0 || n == s || n == 2 * s || n == 3 * s) : n == 0) return 0;
        e->ea_cdisp = kW16;
        e->ea_value = int32_t(n);
        return 1;
    }
    case kW3: {
        const int64_t n = int64_t(e->ea_value) + delta;
        // 5 with delta 2 gives 7 and stays; with delta 4 it gives 9 and moves to the 16-bit form.
        if (n >= 1 && n <= 7) return 0;
        e->ea_cdisp = kW16;
        e->ea_value = int32_t(n);
        return 1;
    }
    case kW16: {
        // Both ends of the 16-bit range: a displacement that went below
        // -32768 no longer fits either.
        const int64_t n = int64_t(int16_t(e->ea_value)) + delta;
        if (n >= -0x8000 && n <= 0x7FFE) return 0;
        // The constant of a 16-bit operation cannot grow past 16 bits, and a displacement grows to
        // 32 bits only in one of the modes of kModes.
        if ((kind == kNqImm && s == 2) || !(oc_cpumod(cx) & kModes)) {
            *go = 0;
            return 0;
        }
        e->ea_cdisp = kW32;
        e->ea_value = int32_t(n);
        return 1;
    }
    default: {
        // The remaining forms are checked but not changed. A constant is compared unsigned with
        // the largest value of the operation size, other operands as signed values.
        const int64_t v = e->ea_value;
        bool fails;
        if (kind == kNqImm) {
            const uint32_t m = s == 1 ? 0xFFu : s == 2 ? 0xFFFFu : 0xFFFFFFFFu;
            fails = delta > 0 && uint32_t(v) > m - uint32_t(delta);
        } else {
            const int64_t lo = s == 1 ? -128 : s == 2 ? -32768 : INT_MIN;
            const int64_t hi = s == 1 ? 126 : s == 2 ? 32766 : 0x7FFFFFFE;
            // The limit is moved by delta in place of the value. With size 1, a value of 124 and
            // delta 4 fails, since 124 is above 126 - 4.
            fails = v >= 0 ? (delta > 0 && v > hi - delta) : (delta < 0 && v < lo - delta);
        }
        if (fails) *go = 0;
        return 0;
    }
    }
}

// Decodes the new form again, which checks that it reads back with its recorded length.
// extensionPositions is given no instruction, so it is asked straight after that decode; another
// decode in between could change its answer.
void rg_UpdateRelocation_vnq(const OTPassContext& cx, CODCH* c, CMPosition obf, CMPosition piecePos, const STKACC* k) {
    if (!c || !k) return;
    Decoded d;
    uint8_t bytes[14] = {};
    std::memcpy(bytes, c->chg_code, sizeof c->chg_code);
    std::memcpy(bytes + sizeof c->chg_code, c->chg_code_fill, sizeof c->chg_code_fill);
    // A record of length 0 is not decoded; the 0xFFFF makes the comparison below fail.
    d.length = c->chg_new_sz ? oc_obtopse(cx, c->chg_new_sz, bytes, obf, piecePos, c->chg_ob_off, &d.t) : 0xFFFF;
    if (d.length != c->chg_new_sz) {
        oc_internal("8407", kSource, __LINE__, "The instruction is wrong", "rg_UpdateRelocation_vnq");
        return;
    }
    // With stkacc_eainf 1 or 2 one operand reaches the stack and the other may carry the
    // relocation. With any other value, or with relocation index 0, there is nothing to move.
    if (!c->chg_rel_posp || (k->stkacc_eainf != 1 && k->stkacc_eainf != 2)) return;
    // The relocation belongs to the operand that does not reach the stack:
    // it follows that operand's extension in the new form.
    uint8_t first = 0, second = 0;
    if (OTOCChangeObjNQ* codec = cx.tables.m_nqCodec) codec->extensionPositions(first, second);
    const uint8_t at = k->stkacc_eainf == 1 ? second : first;
    OBRelocationList* list = cx.tables.m_relocations;
    // Both at and chg_rel_posp count from 1, with 0 for none, hence the subtractions below. An
    // instruction at 0x100 with its extension at position 3 gets the relocation offset 0x102.
    if (!at || !list || c->chg_rel_posp > list->getCount()) {
        oc_internal("8440", kSource, __LINE__, "The instruction is wrong", "rg_UpdateRelocation_vnq");
        return;
    }
    list->setOffset(c->chg_rel_posp - 1, c->chg_ob_off + at - 1u);
}

// Makes no range test of its own: for the operands that stkacc_eainf names, the walk has called
// rg_AdjustRegDisp_vnq before. A return of 0 therefore says that operand 0 is no constant, and not
// that the change is refused.
uint16_t rg_stack_imm_vnq(PSDTBL& t, int16_t delta) {
    EA_TBL_VN& e = ea(t, 0);
    if (t.psd_eacnt < 1 || (e.ea_type != kNqImm && e.ea_type != kNqImm2)) return 0;
    if (t.psd_op == kInc || t.psd_op == kAdds) t.psd_op = kAdd;
    // The constant gets the full width of the operation, since a short form might not hold the new
    // sum.
    e.ea_cdisp = nqWidthOf(t.psd_size);
    e.ea_type = kNqImm;
    e.ea_value = int32_t(uint32_t(e.ea_value) + uint32_t(delta));
    return 1;
}

// Has no way to refuse, unlike rg_stack_add_vn. INC #2 and INC #2 with delta 4 leave ADD #8, and
// the caller has to delete the second addition.
void rg_stack_add_vnq(PSDTBL& add, const PSDTBL* second, int16_t delta) {
    EA_TBL_VN& e = ea(add, 0);
    const uint32_t c = uint32_t(e.ea_value) + (second ? uint32_t(ea(*second, 0).ea_value) : 0);
    add.psd_op = kAdd;
    e.ea_type = kNqImm;
    e.ea_cdisp = nqWidthOf(add.psd_size);
    e.ea_value = int32_t(c + uint32_t(delta));
}

int32_t rg_make_chg_inst_vnq(const OTPassContext& cx, const OBObject* code, PSDTBL* t, STKACC* k, uint32_t a,
                             uint32_t length, CMPosition obf, CMPosition piecePos, CMPosition symbolPos,
                             int16_t delta) {
    // A displacement that was just widened already includes delta, and the walk has set stkacc_chg
    // for it. Returning here keeps delta from being added a second time.
    if (!t || !k || k->stkacc_chg) return 0;
    const uint16_t op = t->psd_op;
    // With stkacc_eainf 2 it is the second operand that reaches the stack, so a constant or
    // register in operand 0 must not be changed.
    if ((op != kMov && op != kInc && op != kAdds && op != kAdd) || k->stkacc_eainf == 2) return 0;
    if (rg_stack_imm_vnq(*t, delta)) {
        int32_t r = rg_make_codch_vn(cx, t, code, obf, piecePos, symbolPos, a, length);
        k->stkacc_chg = 1;
        if (trace(71)) std::printf("rg_make_chg_instvnq func_chsz(%ld)\n", static_cast<long>(r));
        return r;
    }
    if (op != kMov || t->psd_eacnt < 2 || ea(*t, 0).ea_type != kNqReg || (ea(*t, 0).ea_reg & 7) != kStackPointer)
        return 0;
    Decoded second, third;
    const uint32_t a2 = a + length;
    if (!second.read(cx, code, obf, piecePos, a2)) {
        oc_internal("8415", kSource, __LINE__, "2nd Instruction not Found", "rg_make_chg_inst_vnq");
        return 0;
    }
    const uint32_t k2 = second.length, a3 = a2 + k2;
    bool three = false;
    uint32_t k3 = 0;
    // The recorded size has to match two or three instructions exactly, as in rg_make_chg_inst_vn;
    // otherwise nothing of the sequence is touched.
    if (k->stkacc_cmdsize != length + k2) {
        three = third.read(cx, code, obf, piecePos, a3);
        k3 = three ? third.length : 0;
        if (!three || k->stkacc_cmdsize != length + k2 + k3) {
            cx.registers.go = 0;
            cx.registers.quiet = 1;
            return 0;
        }
    }
    // In the modes of kModes the additions are expected as ADDS, elsewhere as INC, with ADD
    // allowed in both.
    const bool modes = oc_cpumod(cx) & kModes;
    for (const Decoded* d : {&second, three ? &third : nullptr}) {
        if (!d) continue;
        const uint16_t o = d->t.psd_op;
        if (modes && o != kAdds && o != kAdd) {
            oc_internal("8418", kSource, __LINE__, "Instruction Sequence is not Mov + ADDS", "rg_make_chg_inst_vnq");
            return 0;
        }
        if (!modes && o != kInc && o != kAdd) {
            oc_internal("8417", kSource, __LINE__, "Instruction Sequence is not Mov + INC", "rg_make_chg_inst_vnq");
            return 0;
        }
    }
    rg_stack_add_vnq(second.t, three ? &third.t : nullptr, delta);
    int32_t r = rg_make_codch_vn(cx, &second.t, code, obf, piecePos, symbolPos, a2, k2);
    // The constant of the third instruction has been folded into the second above, so its k3 bytes
    // go and count against the growth.
    if (three) {
        auto* c = oc_make<CODCH>();
        if (!c) return r;
        c->chg_flg = COD_DEL;
        c->chg_rg_flg = RG_DELETE;
        c->chg_new_sz = 0;
        c->chg_old_sz = k3;
        c->chg_ob_off = a3;
        c->sym_pos = symbolPos;
        c->obf_pos = obf;
        c->chg_rel_posp = third.t.psd_rel_posp;
        r -= int32_t(k3);
        chain(cx, c, piecePos, nullptr);
    }
    k->stkacc_chg = 1;
    if (trace(71)) std::printf("rg_make_chg_instvnq func_chsz(%ld)\n", static_cast<long>(r));
    return r;
}

// direction is handed on to rg_AdjustRegDisp_vnq, which ignores it, so the sign of delta alone
// decides which way the stack data moves.
int32_t rg_chspcode_vnq(const OTPassContext& cx, CMPosition symbolPos, CMPosition piecePos, int16_t delta,
                        uint16_t direction) {
    StackAccesses acc;
    if (!stack_accesses(symbolPos, piecePos, "rg_chspcode_vnq", acc)) return 0;
    STKACC* const first = acc.first;
    const uint32_t v = acc.value;
    const OBObject* code = acc.code;
    const CMPosition obf = acc.obf;
    int32_t total = 0;
    for (STKACC* k = first; k; k = k->stkacc_nexttblp) {
        oc_poll();
        if (!k->stkacc_reg) continue;
        for (uint32_t offset = 0; offset < k->stkacc_cmdsize;) {
            oc_poll();
            const uint32_t a = k->stkacc_offset + offset + v;
            Decoded d;
            if (!d.read(cx, code, obf, piecePos, a)) {
                // Code the codec holds no row for is left as loaded: the
                // pass is undone without a message.
                if (d.length == 0xFFFF) {
                    cx.registers.go = 0;
                    cx.registers.quiet = 1;
                    return total;
                }
                oc_internal("8407", kSource, __LINE__, "OBObject Table is not Correct", "rg_chspcode_vnq");
                return total;
            }
            int32_t widened = 0;
            for (int i = 0; i < d.t.psd_eacnt && i < 2; ++i) {
                const uint8_t inf = k->stkacc_eainf;
                // stkacc_eainf names the operands that reach the stack: 1 the first, 2 the second,
                // 3 both. An operand it does not name is left alone even if its kind would
                // qualify.
                const bool taken = i == 0 ? (inf == 1 || inf == 3) : (inf == 2 || inf == 3);
                if (!taken || !stackKind(d.e[i].ea_type)) continue;
                widened += rg_AdjustRegDisp_vnq(cx, d.t, &d.e[i], direction, delta, &cx.registers.go);
                if (!cx.registers.go) return total;
            }
            // widened counts the operands that took a longer form, so one new encoding covers both
            // of them.
            if (int16_t(widened) != 0) {
                OBJCODE out{};
                // Unlike rg_make_codch_vn, this path moves the relocation before the record is
                // chained, and it refuses a length of 0 where that function would record a
                // deletion.
                if (oc_psetoob(cx.tables, &d.t, &out) == 0xFFFF || out.objlen <= 0 || out.objlen > 14) {
                    cx.registers.go = 0;
                    cx.registers.quiet = 1;
                    return total;
                }
                auto* c = oc_make<CODCH>();
                if (!c) return total;
                const uint32_t n = uint32_t(out.objlen);
                std::memcpy(c->chg_code, out.objdata, n < sizeof c->chg_code ? n : sizeof c->chg_code);
                if (n > sizeof c->chg_code)
                    std::memcpy(c->chg_code_fill, out.objdata + sizeof c->chg_code, n - sizeof c->chg_code);
                c->chg_new_sz = n;
                c->sym_pos = symbolPos;
                c->obf_pos = obf;
                c->chg_old_sz = d.length;
                c->chg_flg = COD_CHG;
                c->chg_rg_flg = RG_NORMAL;
                c->chg_ob_off = a;
                c->chg_rel_posp = d.t.psd_rel_posp;
                rg_UpdateRelocation_vnq(cx, c, obf, piecePos, k);
                if (!cx.registers.go) {
                    // The record has not been chained yet, so it has to be freed here.
                    std::free(c);
                    return total;
                }
                if (trace(71)) ex_STKACC_Dump(k);
                total += int32_t(n) - int32_t(d.length);
                chain(cx, c, piecePos, " @@rg_svrcc/rg_chspcode_vnq Change Stack Disp@@\n");
                k->stkacc_chg = 1;
            }
            // This is also reached after a widening, where the stkacc_chg test at its start makes
            // it return 0.
            total += rg_make_chg_inst_vnq(cx, code, &d.t, k, a, d.length, obf, piecePos, symbolPos, delta);
            if (k->stkacc_chg == 1) break;
            offset += d.length;
        }
        if (!cx.registers.go) return total;
    }
    return total;
}

// Returns 0, leaving length and t as they were, when there is no code or the address is not inside
// it; otherwise returns what the decoder reports.
uint16_t RgDecodedVN::decodeAt(const OTPassContext& cx, const OBObject* code, CMPosition objFilePos,
                               CMPosition piecePos, uint32_t at) {
    const uint32_t size = code ? code->getSize() : 0;
    if (at >= size) return 0;
    uint8_t bytes[14] = {};
    // After the test above size - at cannot wrap. With size 0x20 and at 0x18, 8 bytes are read and
    // the last 6 of the buffer stay 0.
    const uint32_t have = size - at < sizeof bytes ? size - at : uint32_t(sizeof bytes);
    code->getAt(at, bytes, have);
    length = oc_obtopse(cx, have, bytes, objFilePos, piecePos, at, &t);
    return length;
}
