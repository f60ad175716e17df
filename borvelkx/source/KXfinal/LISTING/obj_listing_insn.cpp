/*
 * The object listing of instructions.  Every machine instruction that the
 * object pass wrote for a pseudo-instruction becomes a listing line of its
 * own, in the order the object pass wrote them: an inverted branch around a
 * far branch, a call through a pool literal, a floating constant load or a
 * delay-slot NOP are several lines.  The texts are the assembly source's
 * (the operand and literal texts of the assembly writer, measured from the
 * listing location); the forms below follow the object code emitter's
 * choices line by line, so that each line's code is the word the emitter
 * wrote for it.
 */
#include "KXfinal/LISTING/obj_listing.h"

#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXPseudoGen/pseudo_code.h"
#include "KXfinal/final_main.h"
#include "KXfinal/insn_format.h"
#include "MD/insn_format_imm.h"
#include "KXfinal/insn_table.h"
#include "KXfinal/obj_pool.h"
#include "KXfinal/orv_section.h"
#include "KXfinal/orv_asm.h"
#include "KXfinal/orv_objout.h"
#include "KXfinal/tbr_table.h"
#include "KXrefine/refine.h"
#include "cmn/cominf.h"

#include <cstring>
#include <string>

namespace {

enum : uint16_t {
    ID_BF = 6, ID_BRA = 7, ID_BSR = 8, ID_BT = 9, ID_CASEJMP = 10, ID_CENT = 11, ID_MOVA_CONST = 103,
    ID_MOVA_FC = 113, ID_RTS = 130, ID_ADD_GBR = 193, ID_RTE = 194, ID_BRAF = 195, ID_BRA_DELAYED = 218,
    ID_ENTRY_STACK = 221, ID_MOV_GBR = 226, ID_JSRN = 445
};

const PseudoCode& cur() { return Final.record; }
uint8_t branch_flags() { return cur().RefineFlags[3]; }
bool slot_filled() { return (branch_flags() & OBJ_BRANCH_SLOT_FILLED) != 0; }
bool want_delayed_form() { return (cur().RefineFlags[2] & 1) != 0; }
const char* row_mnemonic() { return Final.row ? Final.row->mnemonic : ""; }

/* The assembly writer's operand pieces measure their reach from its location
 * counter: here that is the listing location of the line being built. */
void at_listing_location()
{
    Asm.section = nullptr;
    Asm.location_fallback = Lis.location;
}

void line(const char* mnemonic, const std::string& operand)
{
    Asm.line.mnemonic = mnemonic;
    Asm.line.operand = operand;
    lis_put_line();
}

void nop_line() { line("NOP", ""); }

void imm20_line(const char* mnemonic, const std::string& operand, const std::string& comment)
{
    /* MOVI20 and MOVI20S take 4 bytes of the code, the OR or ADD of a pair 2 */
    Lis.long_item = std::strncmp(mnemonic, "MOVI20", 6) == 0 ? 1 : 0;
    Asm.line.comment = comment;
    line(mnemonic, operand);
}

int32_t pool_literal(uint32_t kind, uint32_t val1, uint32_t val2, const void* symbol)
{
    at_listing_location();
    const int32_t at = orv_literal_find_any(2, kind, val1, val2, symbol);
    if (at < 0)
        LOGICAL_ERROR(1, "referenced data is not in the literal pool");
    return at;
}

/* A call or branch through a PC-relative offset in the pool: MOV.L, the
 * offset's base label, BSRF or BRAF. */
void lis_long_call()
{
    const PseudoCode& p = cur();
    const bool call = p.Code == ID_BSR || p.Code == ID_JSRN;
    int32_t at;
    if (!call || p.Addr.AddrKind == ADDR_LABEL)
        at = pool_literal(RFLIT_LABEL_DIFF, (uint32_t)p.Addr.AddrLabel, p.Addr.AddrLabel2, nullptr);
    else if (p.Addr.AddrKind == ADDR_SYMBOL)
        at = pool_literal(RFLIT_SYMBOL_DIFF, 0, p.Addr.AddrLabel2, reinterpret_cast<const void*>(p.Addr.AddrLabel));
    else
        LOGICAL_ERROR(1, "operand kind is invalid");
    const uint32_t reg =
        (branch_flags() & OBJ_BRANCH_SHORT_CALL) && p.Reg3 != PS_NO_REG ? p.Reg3 : (uint32_t)PSR_R3;
    line("MOV.L", orv_pool_reference(at) + "," + orv_reg_name(reg));
    Asm.line.label = orv_label(p.Addr.AddrLabel2);
    lis_put_line();
    line(call ? "BSRF" : "BRAF", orv_reg_name(reg));
}

/* The unconditional part of a branch, with its delay-slot NOP. */
void lis_far_branch()
{
    const uint32_t target = (uint32_t)cur().Addr.AddrLabel;
    if (branch_flags() & OBJ_BRANCH_POOL_JUMP) {
        const int32_t at = pool_literal(RFLIT_LABEL, target, 0, nullptr);
        line("MOV.L", orv_pool_reference(at) + ",R3");
        line("JMP", "@R3");
    } else if (branch_flags() & OBJ_BRANCH_LONG_CALL) {
        lis_long_call();
    } else {
        line("BRA", orv_label(target));
    }
    const uint16_t id = cur().Code;
    if (!slot_filled() || id == ID_BF || id == ID_BT)
        nop_line();
}

void lis_conditional_branch()
{
    const PseudoCode& p = cur();
    const bool bf = p.Code == ID_BF;
    if (branch_flags() & OBJ_BRANCH_CONDITIONAL) {
        const bool delayed = slot_filled() || want_delayed_form();
        line(delayed ? (bf ? "BF/S" : "BT/S") : row_mnemonic(), orv_label((uint32_t)p.Addr.AddrLabel));
        if (!slot_filled() && want_delayed_form())
            nop_line();
        return;
    }
    const std::string skip = orv_label((uint32_t)p.Imm);
    if (!slot_filled()) {
        const bool delayed = want_delayed_form();
        line(bf ? (delayed ? "BT/S" : "BT") : (delayed ? "BF/S" : "BF"), skip);
        if (delayed)
            nop_line();
        lis_far_branch();
        return;
    }
    if (Final.deferred_branch == 0) {
        line(bf ? "BT/S" : "BF/S", skip);
        Final.deferred_branch = 1;
        Final.saved_branch = PS_mgr_get_current();
    } else if (Final.deferred_branch == 3) {
        lis_far_branch();
    }
}

/* BSR, the delayed BRA and JSR/N @Rm. */
void lis_call()
{
    const PseudoCode& p = cur();
    const uint16_t id = p.Code;
    if (p.Reg2 != PS_NO_REG) {
        if (p.Addr.AddrKind == ADDR_REGISTER)
            LOGICAL_ERROR(1, "LABEL typ NONE");
        if (p.Addr.AddrKind != ADDR_SYMBOL && p.Addr.AddrKind != ADDR_LABEL)
            LOGICAL_ERROR(1, "BLI_typ Operation");
        line(id == ID_BSR ? "JSR" : id == ID_JSRN ? "JSR/N" : "JMP", std::string("@") + orv_reg_name(p.Reg2));
        return;
    }
    if (branch_flags() & OBJ_BRANCH_SHORT_CALL) {
        const char* mnemonic = id == ID_BRA_DELAYED ? "BRA" : "BSR";
        if (p.Addr.AddrKind == ADDR_LABEL)
            line(mnemonic, orv_label((uint32_t)p.Addr.AddrLabel));
        else if (p.Addr.AddrKind == ADDR_SYMBOL)
            line(mnemonic, orv_function_label(reinterpret_cast<const DictSymbol*>(p.Addr.AddrLabel)));
        else
            LOGICAL_ERROR(1, "operand kind is invalid");
        return;
    }
    if (branch_flags() & OBJ_BRANCH_LONG_CALL) {
        lis_long_call();
        return;
    }
    /* through a register loaded from the pool, or by a 20-bit form */
    const uint32_t reg = p.Reg3 != PS_NO_REG ? p.Reg3 : (uint32_t)PSR_R3;
    if (p.Addr.AddrKind == ADDR_SYMBOL && (p.GenFlags2 & GENFLAG2_MOVI20)) {
        orv_expand_imm20_load(&p, orv_pseudo_code_of_operand(reinterpret_cast<const void*>(p.Addr.AddrLabel),
                                                             p.Addr.AddrDisp, reg),
                              reg, imm20_line);
    } else {
        int32_t at;
        const void* callee = reinterpret_cast<const void*>(p.Addr.AddrLabel);
        const bool word = p.Addr.AddrKind == ADDR_SYMBOL && orv_symbol_fits_16(callee);
        if (p.Addr.AddrKind == ADDR_LABEL) {
            at = pool_literal(RFLIT_LABEL, (uint32_t)p.Addr.AddrLabel, 0, nullptr);
        } else if (word) {
            at_listing_location();
            at = orv_literal_find(1, RFLIT_SYMBOL, 0, 0, callee);
            if (at < 0)
                LOGICAL_ERROR(1, "referenced data is not in the literal pool");
        } else if (p.Addr.AddrKind == ADDR_SYMBOL) {
            at = pool_literal(RFLIT_SYMBOL, 0, 0, callee);
        } else {
            LOGICAL_ERROR(1, "operand kind is invalid");
        }
        line(word ? "MOV.W" : "MOV.L", orv_pool_reference(at) + "," + orv_reg_name(reg));
    }
    const bool empty_jsrn = id == ID_JSRN && !slot_filled();
    line(id == ID_BSR ? "JSR" : empty_jsrn ? "JSR/N" : "JMP", std::string("@") + orv_reg_name(reg));
}

/* One case-table entry: the distance between two labels, 2 or 4 bytes. */
void lis_case_entry()
{
    const PseudoCode& p = cur();
    const bool is_long = p.RefineFlags[1] == 4;
    Lis.long_item = is_long ? 1 : 0;
    Lis.whole_value = 1;
    line(is_long ? ".DATA.L" : ".DATA.W", orv_label((uint32_t)p.Addr.AddrLabel) + "-" + orv_label(p.Addr.AddrLabel2));
}

std::string signed_value(int32_t v)
{
    if (v > 0)
        return "+" + std::to_string(v);
    return v < 0 ? std::to_string(v) : std::string();
}

/* MOV.x @(disp,GBR), MOV.x R0,@(disp,GBR) and ADD/MOV #imm of a GBR-based variable. */
void lis_gbr_operand()
{
    const PseudoCode& p = cur();
    if (p.Addr.AddrKind != ADDR_SYMBOL || !p.Addr.AddrLabel)
        LOGICAL_ERROR(1, "symbol (kind) is wrong");
    const DictSymbol* s = reinterpret_cast<const DictSymbol*>(p.Addr.AddrLabel);
    if (!(s->ExtraFlags & (SYMX_GBR_BASE | SYMX_GBR_BASE1)))
        LOGICAL_ERROR(1, "GBR-base variable section information is wrong");
    const std::string name = obj_symbol_relocation_name(s);
    const std::string value = name + "-(STARTOF $G0)" + signed_value(p.Addr.AddrDisp);
    Asm.line.mnemonic = row_mnemonic();
    if (p.Code == ID_ADD_GBR || p.Code == ID_MOV_GBR)
        Asm.line.operand = "#" + value + "," + orv_reg_name(p.Reg1);
    else if (p.Code >= 185 && p.Code <= 187)
        Asm.line.operand = "@(" + value + ",GBR)," + orv_reg_name(p.Reg1);
    else
        Asm.line.operand = std::string(orv_reg_name(p.Reg1)) + ",@(" + value + ",GBR)";
}

/* JSR/N @@(disp8,TBR), or the BSR that replaces it for a function outside the table. */
void lis_tbr_call()
{
    const PseudoCode& p = cur();
    const DictSymbol* callee = reinterpret_cast<const DictSymbol*>(p.Addr.AddrLabel);
    if (p.Addr.AddrKind != ADDR_SYMBOL || !callee)
        LOGICAL_ERROR(1, "operand kind is invalid");
    if (p.Reg2 == PS_NO_REG && branch_flags() == OBJ_BRANCH_SHORT_CALL) {
        Asm.line.mnemonic = "BSR";
        Asm.line.operand = orv_function_label(callee);
        return;
    }
    if (Tbr_HasFixedSlot(callee)) {
        Asm.line.operand = "@@(" + std::to_string(Tbr_EntryOffset(callee)) + ",TBR)";
        return;
    }
    std::string label, section;
    Tbr_EntryLabel(&label, callee);
    Tbr_SectionName(&section, callee);
    Asm.line.operand = "@@(" + label + "-(STARTOF " + section + "),TBR)";
}

void record_comment()
{
    if (Final.row && Final.row->format != 0x45 && Asm.line.comment.empty())
        if (const char* c = orv_record_comment(cur()))
            Asm.line.comment = std::string(" ") + c;
}

} // namespace

void lis_instruction(void)
{
    lis_line_dump();
    const PseudoCode& p = cur();
    if (p.Code == PS_PSEUDO_OP)
        return;
    at_listing_location();
    switch (p.Code) {
    case ID_BF: case ID_BT: lis_conditional_branch(); break;
    case ID_BRA:
        lis_far_branch();
        ObjEmit.flow_ends = 1;
        break;
    case ID_BSR: case ID_BRA_DELAYED: case ID_JSRN:
        lis_call();
        if (p.Code == ID_BRA_DELAYED)
            ObjEmit.flow_ends = 1;
        break;
    case ID_CASEJMP: break;
    case ID_CENT: lis_case_entry(); break;
    case ID_MOVA_CONST:
        /* a floating constant: its address, then the value into FRn */
        Asm.line.mnemonic = "MOVA";
        orv_put_imm(p.Imm);
        Asm.line.mnemonic = "MOVA";
        Asm.line.operand += std::string(",") + orv_reg_name(p.Reg2);
        lis_put_line();
        line("FMOV.S", std::string("@") + orv_reg_name(p.Reg2) + "," + orv_reg_name(p.Reg1));
        break;
    case ID_MOVA_FC: break;
    case ID_RTS: case ID_RTE:
        Asm.line.mnemonic = row_mnemonic();
        ObjEmit.flow_ends = 1;
        break;
    case 185: case 186: case 187: case 188: case 189: case 190: case ID_ADD_GBR: case ID_MOV_GBR:
        lis_gbr_operand();
        break;
    case 227: {
        /* the offset from the start of $G0, a word or a long of the pool */
        const bool word = p.RefineFlags[1] == 2;
        const void* s = p.Addr.AddrKind == ADDR_SYMBOL ? reinterpret_cast<const void*>(p.Addr.AddrLabel) : nullptr;
        const uint32_t kind = s ? (word ? RFLIT_GBR16 : RFLIT_GBR32) : (word ? RFLIT_G0_16 : RFLIT_ABS32);
        at_listing_location();
        const int32_t at = word ? orv_literal_find(1, kind, s ? (uint32_t)p.Imm : (uint32_t)p.Addr.AddrDisp,
                                                   s ? (uint32_t)p.Addr.AddrDisp : 0, s)
                                : pool_literal(kind, s ? (uint32_t)p.Imm : (uint32_t)p.Addr.AddrDisp,
                                               s ? (uint32_t)p.Addr.AddrDisp : 0, s);
        if (at < 0)
            LOGICAL_ERROR(1, "referenced data is not in the literal pool");
        Asm.line.mnemonic = word ? "MOV.W" : "MOV.L";
        Asm.line.operand = orv_pool_reference(at) + "," + orv_reg_name(p.Reg1);
        Final.g0_used = 1;
        break;
    }
    case 191: case 192: LOGICAL_ERROR(1, "inline expansion requested in ELF object output");
    case ID_BRAF:
        line("BRAF", orv_reg_name(p.Reg2));
        Asm.line.mnemonic = "NOP";
        break;
    case ID_ENTRY_STACK: {
        const int32_t at = pool_literal(RFLIT_ENTRY, 0, 0, nullptr);
        Asm.line.mnemonic = "MOV.L";
        Asm.line.operand = orv_pool_reference(at) + ",R15";
        break;
    }
    case 248: case 249: case 250: case 251:
        Asm.line.mnemonic = row_mnemonic();
        Asm.line.comment = " REPEAT  COUNTER";
        break;
    default: Asm.line.mnemonic = row_mnemonic(); break;
    }
    record_comment();
}

void lis_operands(void)
{
    const PseudoCode& p = cur();
    if (p.Code == PS_PSEUDO_OP) {
        if (p.PsKind == PS_LABEL) {
            ObjEmit.flow_ends = 0;
            lis_label_line(orv_label((uint32_t)p.Args[0]) + ":");
            Asm.line.label.clear();
            Asm.line.mnemonic.clear();
        }
        return;
    }
    if (!Final.row)
        LOGICAL_ERROR(1, "no row of the instruction table for a pseudo-code");
    at_listing_location();
    if (Final.row->format == 0xA5)
        lis_tbr_call();
    else
        orv_compose_operands();
    record_comment();
}
