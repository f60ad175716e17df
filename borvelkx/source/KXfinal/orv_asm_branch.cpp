/*
 * The forms of the instruction writer that need more than one line or a
 * check of their own: far branches (a literal load of the target and a
 * register jump, or a PC-relative BRAF/BSRF over an anchor label), jump-table
 * entries, the repeat-address operands, BSR and TBR calls, and the checks
 * that each register operand lies in the class its instruction accepts.  The
 * reach checks compare the location counter with the addresses the refiner
 * recorded for labels and functions; once inline assembly was copied the
 * counter no longer matches the code and no check is made.
 */
#include "KXfinal/orv_asm.h"

#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXfinal/final_main.h"
#include "KXfinal/insn_table.h"
#include "KXfinal/tbr_table.h"
#include "KXrefine/refine.h"
#include "cmn/cominf.h"

#include <cstdio>
#include <cstring>

namespace {

const PseudoCode& R() { return Final.record; }
// The form bits of the current record. Here 0x04 asks for the literal load with JMP and 0x20 for
// the BRAF pair, 0x02 says an instruction already fills the delay slot, and 0x10 stands for a
// direct call or, in the BRAF pair, lets Reg3 take the place of R3.
uint8_t form_flags() { return R().RefineFlags[3]; }

// The flush empties mnemonic, operand and comment again, so successive calls do not mix.
// Asm.line.label has to be empty on entry: the flush writes a label by itself and drops the other
// fields.
void write_line(const char* mnemonic, const std::string& operand)
{
    Asm.line.mnemonic = mnemonic;
    Asm.line.operand = operand;
    orv_flush_asm_line();
}

[[noreturn]] void reg_error(const char* which, uint32_t reg)
{
    char text[160];
    std::snprintf(text, sizeof text, "the operand %s of %s is invalid (register code %u)", which,
                  Final.row ? Final.row->mnemonic : "?", reg);
    LOGICAL_ERROR(1, text);
}

// Codes 0 to 15 pass. The code is unsigned, so one comparison also turns away every special
// register and large marker value.
void need_general(uint32_t reg, const char* which)
{
    if (reg > 15)
        reg_error(which, reg);
}
void need(uint32_t reg, uint32_t wanted, const char* which)
{
    if (reg != wanted)
        reg_error(which, reg);
}

} // namespace

// The value of bits selects the rule: 0 for MOVA, 8 for a conditional branch, anything else for
// the 12-bit forms. It must run before the line is flushed, because the flush moves the counter
// past the instruction.
void orv_check_branch_reach(uint32_t label, int32_t bits)
{
    if (Asm.inline_asm)
        return;
    const RfLocation* at = RF_find_location(label);
    if (!at)
        return; /* a label the refiner did not place is not checked */
    // With the counter at 0x102 the base is 0x106 rounded down to 0x104, so labels from 0x104 to
    // 0x500 on a multiple of 4 pass. The limit 1020 is 255 long words.
    if (bits == 0) {
        /* MOVA: forward from the next long-word boundary, in long words */
        const int32_t d = (int32_t)at->location - (int32_t)((orv_location() + 4) & ~3u);
        if (d < 0 || d > 1020 || (d & 3))
            LOGICAL_ERROR(1, "the displacement exceeds the permitted range");
        return;
    }
    const int32_t d = (int32_t)at->location - (int32_t)((orv_location() + 4) & ~1u);
    // The displacement is signed and counts 2-byte units: 8 bits give -128*2 to 127*2, 12 bits
    // give -2048*2 to 2047*2. A conditional branch at 0x100 has the base 0x104 and so reaches
    // 0x004 to 0x202.
    const int32_t low = bits == 8 ? -256 : -4096;
    const int32_t high = bits == 8 ? 254 : 4094;
    if (d < low || d > high)
        LOGICAL_ERROR(1, "the displacement exceeds the permitted range");
}

// Size 1 is a word literal and size 2 a long one, as in the literal searches. The pool is the one
// in Asm.current, so the search for the literal has to come first.
void orv_check_literal_reach(int32_t offset, int32_t size)
{
    if (Asm.inline_asm || !Asm.current.record)
        return;
    const uint32_t pool = (uint32_t)Asm.current.record->Args[4];
    // A long load counts from the rounded-down base, a word load from the plain one. For a long
    // load at 0x102 and a pool at 0x200 with offset 8, the distance is 0x208 - 0x104 = 0x104,
    // inside the limit of 255*4.
    const int32_t from = size == 1 ? (int32_t)(orv_location() + 4) : (int32_t)((orv_location() + 4) & ~3u);
    const int32_t d = (int32_t)(pool + (uint32_t)offset) - from;
    if (d < 0 || d > (size == 1 ? 0x1FE : 0x3FC))
        LOGICAL_ERROR(1, "the literal is out of reach of its load");
}

// Serves code 7 directly and is also the second half of a conditional branch that cannot reach its
// target. Bit 0x04 is tested before 0x20; with neither set a plain BRA is written.
void orv_far_branch(void)
{
    const uint32_t target = (uint32_t)R().Addr.AddrLabel;
    const uint16_t code = R().Code;
    if (form_flags() & 0x04) {
        // The address goes through R3, so R3 is overwritten by this form.
        const int32_t offset = orv_literal_find_any(2, RFLIT_LABEL, target, 0, nullptr);
        if (offset == -1)
            LOGICAL_ERROR(1, "the referenced data is not in a literal pool");
        orv_check_literal_reach(offset, 2);
        write_line("MOV.L", orv_pool_reference(offset) + ",R3");
        write_line("JMP", "@R3");
        Asm.delay_slot = 1;
    } else if (form_flags() & 0x20) {
        orv_far_branch_braf();
    } else {
        // A target the refiner has not placed is left unchecked; otherwise the 12-bit range
        // applies, counted from the counter plus 4.
        if (!Asm.inline_asm) {
            const int32_t d = (int32_t)orv_label_address(target) - (int32_t)((orv_location() + 4) & ~1u);
            if (RF_find_location(target) && (d < -4096 || d > 4094))
                LOGICAL_ERROR(1, "the displacement exceeds the permitted range");
        }
        write_line("BRA", orv_label(target));
        Asm.delay_slot = 1;
    }
    // For codes 6 and 9 bit 0x02 speaks of the slot of the inverted branch written earlier, so the
    // far branch still needs a NOP of its own. Once that NOP stands, the slot no longer counts as
    // open.
    if (!(form_flags() & 0x02) || code == 6 || code == 9) {
        write_line("NOP", "");
        Asm.delay_slot = 0;
    }
}

// Writes the load of a distance, the anchor label and the register branch, in this order. The
// literal is the target's distance from the anchor, so nothing may come between the anchor and the
// branch. It leaves the delay slot open for the caller.
void orv_far_branch_braf(void)
{
    const uint16_t code = R().Code;
    const uint32_t anchor = R().Addr.AddrLabel2;
    int32_t offset = -1;
    // Codes 8 and 218 also come from call_forms and may name a function symbol; for the other
    // codes the address is taken as a label number without looking at its kind.
    const bool call_or_second = code == 8 || code == 218;
    if (!call_or_second || R().Addr.AddrKind == ADDR_LABEL) {
        offset = orv_literal_find_any(2, RFLIT_LABEL_DIFF, (uint32_t)R().Addr.AddrLabel, anchor, nullptr);
    } else if (R().Addr.AddrKind == ADDR_SYMBOL) {
        offset = orv_literal_find_any(2, RFLIT_SYMBOL_DIFF, 0, anchor, reinterpret_cast<const void*>(R().Addr.AddrLabel));
    } else {
        LOGICAL_ERROR(1, "invalid operand kind");
    }
    if (offset == -1)
        LOGICAL_ERROR(1, "the referenced data is not in a literal pool");
    orv_check_literal_reach(offset, 2);
    // Without bit 0x10 the value in Reg3 is ignored and R3 is used, even if Reg3 names a register.
    const uint32_t reg = (form_flags() & 0x10) && R().Reg3 != PS_NO_REG ? R().Reg3 : (uint32_t)PSR_R3;
    write_line("MOV.L", orv_pool_reference(offset) + "," + orv_reg_name(reg));
    // Flushed alone, the label takes no bytes, so the counter stays at the address of the branch
    // that follows.
    Asm.line.label = orv_label(anchor);
    if (KX_Cominf)
        ++KX_Cominf->label;
    orv_flush_asm_line();
    write_line(code == 8 ? "BSRF" : "BRAF", orv_reg_name(reg));
    Asm.delay_slot = 1;
}

// An entry is the distance between two labels, such as "L12-L10", 4 bytes wide if RefineFlags[1]
// is 4 and otherwise 2. long_entry carries that width to the flush, which the caller makes.
void orv_jump_table_entry(void)
{
    if (R().RefineFlags[1] == 4) {
        Asm.line.mnemonic = ".DATA.L";
        Asm.long_entry = 1;
    } else {
        Asm.line.mnemonic = ".DATA.W";
        Asm.long_entry = 0;
    }
    Asm.line.operand = orv_label((uint32_t)R().Addr.AddrLabel) + "-" + orv_label(R().Addr.AddrLabel2);
}

// Appends to the operand instead of replacing it. The row's mnemonic tells start from end; any
// other row, or none, is an error.
void orv_put_repeat_label(void)
{
    Asm.line.operand += orv_label((uint32_t)R().Addr.AddrLabel);
    const char* m = Final.row ? Final.row->mnemonic : "";
    if (std::strcmp(m, "LDRS") == 0)
        Asm.line.comment = " REPEAT  START ADDRESS";
    else if (std::strcmp(m, "LDRE") == 0)
        Asm.line.comment = " REPEAT  END ADDRESS";
    else
        LOGICAL_ERROR(1, "invalid operand kind of the DSP loop pseudo-code");
}

// Fills the line's fields but does not flush them, and returns the instruction word as far as it
// is known here.
uint32_t orv_put_call(void)
{
    const InsnTableEntry& row = *Final.row;
    const DictSymbol* f = reinterpret_cast<const DictSymbol*>(R().Addr.AddrLabel);
    if (R().Reg2 == PS_NO_REG && form_flags() == 0x10) {
        Asm.line.mnemonic = "BSR";
        Asm.line.operand = orv_function_label(f);
        uint32_t word = row.opcode;
        if (!Asm.inline_asm) {
            const int32_t d = (int32_t)orv_proc_value(f) - (int32_t)((orv_location() + 4) & ~1u);
            if (d < -4096 || d > 4094)
                LOGICAL_ERROR(1, "the displacement exceeds the permitted range");
            // The distance is halved and cut to 12 bits: 0x100 becomes 0x080, and -2 becomes
            // 0xFFF. After inline assembly the word goes back without a displacement.
            word |= (uint32_t)(d >> 1) & 0xFFFu;
        }
        Asm.delay_slot = 1;
        return word;
    }
    if (!f || !Tbr_IsMember(f))
        LOGICAL_ERROR(1, "TBR pseudo-code without TBR support");
    Asm.line.mnemonic = "JSR/N";
    if (Tbr_HasFixedSlot(f)) {
        const int32_t offset = Tbr_EntryOffset(f);
        Asm.line.operand = "@@(" + std::to_string(offset) + ",TBR)";
        // The byte offset is scaled by the row's size as a shift: with size 2, offset 40 gives the
        // field value 10. A size of zero or less means no shift.
        return row.opcode | ((((uint32_t)offset & 0xFFFF) >> (row.size > 0 ? row.size : 0)) & 0xFF);
    }
    /* the entry's distance from the start of the table the linker builds */
    Tbr_AddMember(f);
    std::string label, section;
    Tbr_EntryLabel(&label, f);
    Tbr_SectionName(&section, f);
    Asm.line.operand = "@@(" + label + "-(STARTOF " + section + "),TBR)";
    return row.opcode;
}

// A function missing from the table is an error here, whereas the label checks pass over a label
// without a location.
uint32_t orv_proc_value(const DictSymbol* symbol)
{
    const RfProc* p = RF_find_proc(symbol);
    if (!p)
        LOGICAL_ERROR(1, "PROC table not found");
    return p->pLocation;
}

// The row's format decides which of Reg1, Reg2 and the base register are looked at and what each
// must be. need() covers operands fixed to one register, need_general() a free choice among
// sixteen. Formats not listed pass unchecked.
void orv_check_reg_operands(void)
{
    const PseudoCode& r = R();
    const uint32_t A = r.Reg1, B = r.Reg2, base = r.Addr.AddrBase;
    switch (Final.row->format) {
    case 0x02: need_general(A, "Rn"); break;
    case 0x03:
        /* the two-register rows of TBR name it as an operand of its own kind */
        if (Final.row->kinds[0] == 0x02)
            need_general(B, "Rm");
        if (Final.row->kinds[1] == 0x02)
            need_general(A, "Rn");
        break;
    case 0x05: case 0x46: need_general(B, "Rm"); break;
    case 0x92: case 0x9C: need(A, PSR_R0, "R0"); need_general(B, "Rn"); break;
    case 0x93: case 0x9A: need_general(B, "Rm"); need(A, PSR_R0, "R0"); break;
    case 0x94: case 0x95: need_general(A, "Rn"); need_general(base, "displacement Rn"); break;
    case 0x96: case 0x9F: need_general(A, "Rn"); break;
    case 0x97: need_general(A, "Rn"); need(B, PSR_R15, "R15"); break;
    case 0x98: need(B, PSR_R15, "R15"); need_general(A, "Rn"); break;
    case 0x99: need(B, PSR_R0, "R0"); need_general(A, "Rn"); break;
    case 0x9B: need_general(B, "Rm"); need(A, PSR_TBR, "TBR"); break;
    case 0x9D: need(B, PSR_TBR, "TBR"); need_general(A, "Rn"); break;
    case 0x9E: need_general(base, "displacement Rn"); break;
    case 0xA0: need_general(B, "Rm"); break;
    case 0xA1: case 0xA3:
        need_general(base, "displacement Rn");
        if (A < PSR_FR0 || A > PSR_FR15)
            reg_error("FRn", A);
        break;
    case 0xA2: case 0xA4:
        if (A < PSR_DR0 || A > PSR_DR14)
            reg_error("DRn", A);
        need_general(base, "displacement Rn");
        break;
    case 0xA5: need(base, PSR_TBR, "displacement TBR"); break;
    default: break;
    }
}

// Pairs operand i with the row's kind i and stops at the first zero kind. Each case that can fail
// also sets cls, so the message below has a class name to print; kinds without a case are
// accepted.
void orv_check_dsp_operands(const uint32_t operands[3])
{
    const InsnTableEntry& row = *Final.row;
    for (int i = 0; i < 3 && row.kinds[i] != 0; ++i) {
        const uint32_t r = operands[i];
        // An absent operand is passed over, but the operands after it are still checked.
        if (r == PS_NO_REG)
            continue;
        const char* cls = nullptr;
        bool ok = true;
        auto in = [&](std::initializer_list<uint32_t> regs) {
            for (uint32_t x : regs)
                if (x == r)
                    return true;
            return false;
        };
        switch (row.kinds[i]) {
        case 0x20: cls = "DSPSX"; ok = in({PSR_X0, PSR_X1, PSR_A0, PSR_A1}); break;
        case 0x21: cls = "DSPSY"; ok = in({PSR_Y0, PSR_Y1, PSR_M0, PSR_M1}); break;
        case 0x22: cls = "DSPDU"; ok = in({PSR_X0, PSR_Y0, PSR_A0, PSR_A1}); break;
        // A range test, so it rests on the register codes from PSR_X0 to PSR_M1 being numbered
        // without foreign registers between them. DSPDS below adds the two guard registers by
        // name.
        case 0x23: cls = "DSPDZ"; ok = r >= PSR_X0 && r <= PSR_M1; break;
        case 0x2A: cls = "DSPDS"; ok = (r >= PSR_X0 && r <= PSR_M1) || r == PSR_A0G || r == PSR_A1G; break;
        case 0x24: cls = "DSPDX"; ok = in({PSR_X0, PSR_X1}); break;
        case 0x25: cls = "DSPDY"; ok = in({PSR_Y0, PSR_Y1}); break;
        case 0x26: cls = "DSPAX"; ok = in({PSR_R4, PSR_R5}); break;
        case 0x27: cls = "DSPAY"; ok = in({PSR_R6, PSR_R7}); break;
        case 0x28: cls = "DSPAS"; ok = in({PSR_R2, PSR_R3, PSR_R4, PSR_R5}); break;
        case 0x29: cls = "the accumulator class"; ok = in({PSR_A0, PSR_A1}); break;
        case 0x2B: cls = "DSPMOD"; ok = r == PSR_MOD; break;
        case 0x2D: cls = "DSPRS"; ok = r == PSR_RS; break;
        case 0x2C: cls = "DSPRE"; ok = r == PSR_RE; break;
        case 0x34: cls = "DSPDSR"; ok = r == PSR_DSR; break;
        default: break;
        }
        if (!ok) {
            char text[120];
            std::snprintf(text, sizeof text, "invalid register number: register code %u is not of %s", r, cls);
            LOGICAL_ERROR(1, text);
        }
    }
}
