/*
 * Immediate-load forms and symbol operand text.  A value in [low, high] can
 * be loaded by every form whose immediate covers the range: the 8-bit MOV,
 * the sign-extended 20 bits of MOVI20, the 20 bits shifted by 8 of MOVI20S
 * (only for a value whose low byte is 0), and the 28-bit pairs of MOVI20S with
 * OR #imm8,R0 (unsigned low byte, R0 only) or ADD #imm8,Rn (signed low byte,
 * so its range is shifted by 0x80).  The form of a record is checked before
 * its text or its bits are written, so that a refiner fault cannot turn into
 * a silently truncated constant.
 */
#include "MD/insn_format_imm.h"

#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXPseudoGen/pseudo_code.h"
#include "KXfinal/elf_writer.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/insn_format.h"
#include "KXfinal/obj_pool.h"
#include "KXfinal/orv_objout.h"
#include "KXfinal/orv_section.h"
#include "KXfinal/orv_section_kind.h"
#include "KXfinal/final_text.h"
#include "KXrefine/refine.h"
#include "MD/md_cpu.h"
#include "cmn/cominf.h"

#include <cstdio>
#include <cstring>

namespace {

enum : uint32_t {
    R_KX_ABS8 = 0x62, R_KX_ABS8U = 0x65, R_KX_DIR20S = 0x39, R_KX_DIR20SH = 0x3A, R_KX_ABS20S = 0x79,
    R_KX_ABS20SH = 0x7A, R_KX_SYM = 0x80, R_KX_OPadd = 0x82, R_KX_OPsctsize = 0x88, R_KX_OPlow = 0x8C,
    R_KX_OPscttop = 0x8D
};

char check_text[256];
char label_buffer[16];
char error_buffer[512];

bool forms_offered() { return MD_CpuRecordIsKxm(); }

bool has_symbol(const PseudoCode* r) { return r->Addr.AddrKind == ADDR_SYMBOL && r->Addr.AddrLabel != 0; }
const void* symbol_of(const PseudoCode* r) { return reinterpret_cast<const void*>(r->Addr.AddrLabel); }

/* The pair of the MOVI20S being written by orv_expand_imm20_load, which has
 * no record of its own after it; 0 otherwise. */
int32_t expanded_pair = 0;

/* The pair a MOVI20S opens, seen from the instruction that follows it. */
int32_t pair_flags(const PseudoCode* r)
{
    if (r->Code != PS_MOVI20S)
        return 0;
    if (expanded_pair)
        return expanded_pair;
    const PseudoCode* at = r->Next || r->Prev ? r : PS_mgr_get_current();
    if (!at || at->Code != PS_MOVI20S)
        return IMM_PAIR_PLAIN;
    for (const PseudoCode* n = at->Next; n; n = n->Next) {
        if (n->Code == PS_PSEUDO_OP || n->Code == PS_DELETED)
            continue;
        return n->Code == PS_ORI8S ? IMM_PAIR_OR : n->Code == PS_ADDI8S ? IMM_PAIR_ADD : IMM_PAIR_PLAIN;
    }
    return IMM_PAIR_PLAIN;
}

const char* tag_of(uint16_t code)
{
    switch (code) {
    case PS_MOVI20: return "KXMOVI20";
    case PS_MOVI20S: return "KXMOVI20S";
    case PS_ORI8S: return "KXORI8S";
    default: return "KXADDI8S";
    }
}

int32_t fail(int32_t number, const char* tag, const char* reason, const int32_t* value)
{
    if (value)
        std::snprintf(check_text, sizeof check_text, "[L%d] %s: %s (%d)", number, tag, reason, *value);
    else
        std::snprintf(check_text, sizeof check_text, "[L%d] %s: %s", number, tag, reason);
    return 0;
}

void relocate(const char* name, int32_t addend, uint32_t type, int32_t form, int32_t label)
{
    obj_select_relocation_section();
    Elf_AddRelocation(name, addend, type, form, label, nullptr);
}

} // namespace

uint32_t orv_imm_range_forms(int64_t low, int64_t high)
{
    if (!forms_offered())
        return low >= -128 && high <= 127 ? (uint32_t)IMM_FORM_MOV8 : 0u;
    uint32_t flags;
    if (low >= -128 && high <= 127)
        flags = 0x11011;
    else if (low >= -0x80000 && high <= 0x7FFFF)
        flags = 0x11010;
    else {
        flags = 0;
        if (low >= -0x8000000 && high <= 0x7FFFFFF)
            flags |= IMM_FORM_MOVI20S_OR;
        if (low >= -0x8000080 && high <= 0x7FFFF7F)
            flags |= IMM_FORM_MOVI20S_ADD;
    }
    if (low == high && (low & 0xFF) == 0 && low >= -0x8000000 && low <= 0x7FFFFFF)
        flags |= IMM_FORM_MOVI20S;
    return flags;
}

int32_t orv_symbol_address_class(const void* symbol)
{
    return symbol ? orv_address_width(static_cast<const DictSymbol*>(symbol)) : 0;
}

int32_t orv_symbol_fits_16(const void* symbol)
{
    return orv_symbol_address_class(symbol) == 16 || RF_map_literal_fits_16() ? 1 : 0;
}

uint32_t orv_symbol_imm_forms(const void* symbol, int32_t value)
{
    if (!symbol)
        return orv_imm_range_forms(value, value);
    if (!forms_offered())
        return 0;
    /* A symbol of the 16- or 20-bit class lies where MOVI20 sign-extends its
     * address, so its address plus a displacement within the class is reached
     * by MOVI20 or a pair; of the 28-bit class only the ADD pair, whose signed
     * low byte covers every address of the class, is sure to reach it. */
    uint32_t forms = 0;
    switch (orv_symbol_address_class(symbol)) {
    case 16: case 20: forms = IMM_FORM_MOVI20 | IMM_FORM_MOVI20S_OR | IMM_FORM_MOVI20S_ADD; break;
    case 28: forms = IMM_FORM_MOVI20S_ADD; break;
    default: break;
    }
    int64_t low = 0, high = 0;
    if (RF_map_address_range(static_cast<const DictSymbol*>(symbol), value, &low, &high))
        forms |= orv_imm_range_forms(low, high);
    return forms;
}

uint16_t orv_pseudo_code_of_operand(const void* symbol, int32_t value, uint32_t reg)
{
    const uint32_t f = orv_symbol_imm_forms(symbol, value);
    if (f & IMM_FORM_MOV8) return PS_MOVI8;
    if (f & IMM_FORM_MOVI20) return PS_MOVI20;
    if (f & IMM_FORM_MOVI20S) return PS_MOVI20S;
    if (f & IMM_FORM_MOVI20S_ADD) return PS_ADDI8S;
    if ((f & IMM_FORM_MOVI20S_OR) && reg == PSR_R0) return PS_ORI8S;
    return 0;
}

const char* orv_imm20_check_text(void) { return check_text; }

int32_t orv_check_imm20_operand(const PseudoCode* r)
{
    const int32_t v = r->Imm;
    const char* tag = tag_of(r->Code);
    const bool sym = has_symbol(r);
    uint32_t required = 0;
    switch (r->Code) {
    case PS_MOVI20:
        if (!sym && (v < -0x80000 || v > 0x7FFFF))
            return fail(1, tag, "the immediate value exceeds the range of the instruction", &v);
        required = IMM_FORM_MOVI20;
        break;
    case PS_MOVI20S: {
        const int32_t pair = pair_flags(r);
        if (!sym) {
            if (v < -0x8000000 || v > 0x7FFFF00)
                return fail(4, tag, "the immediate value exceeds the range of the instruction", &v);
            if (v & 0xFF)
                return fail(5, tag, "the low 8 bits of the immediate value are not 0", &v);
        }
        required = pair == IMM_PAIR_OR ? IMM_FORM_MOVI20S_OR : pair == IMM_PAIR_ADD ? IMM_FORM_MOVI20S_ADD
                                                                                    : IMM_FORM_MOVI20S;
        tag = pair == IMM_PAIR_OR ? "KXMOVI20S_OR" : pair == IMM_PAIR_ADD ? "KXMOVI20S_ADD" : "KXMOVI20S alone";
        break;
    }
    case PS_ORI8S:
        if (!sym && (v < 0 || v > 0xFF))
            return fail(8, tag, "the immediate value exceeds the range of the instruction", &v);
        required = IMM_FORM_MOVI20S_OR;
        break;
    case PS_ADDI8S:
        if (!sym && (v < -0x80 || v > 0x7F))
            return fail(11, tag, "the immediate value exceeds the range of the instruction", &v);
        required = IMM_FORM_MOVI20S_ADD;
        break;
    default:
        LOGICAL_ERROR(1, "the pseudo-code of the 20-bit immediate form is invalid");
    }
    if (!sym)
        return 1;
    const uint32_t forms = orv_symbol_imm_forms(symbol_of(r), v);
    if (forms & IMM_FORM_MOV8)
        return fail(2, tag, "a MOV instruction is to be used", nullptr);
    if (!(forms & required))
        return fail(3, tag, "the operand lies outside the range where the instruction applies", nullptr);
    return 1;
}

void orv_imm20_operand_strings(const PseudoCode* r, std::string* operand, std::string* comment)
{
    if (!orv_check_imm20_operand(r))
        LOGICAL_ERROR(1, check_text);
    if (r->Code == PS_ORI8S && r->Reg1 != PSR_R0)
        LOGICAL_ERROR(1, "an expansion of MOVI20S+OR with a register other than R0 was attempted");
    if (r->Code < PS_MOVI20 || r->Code > PS_ADDI8S)
        LOGICAL_ERROR(1, "the pseudo-code of the 20-bit immediate form is invalid");
    const int32_t v = r->Imm;
    char number[32];
    std::snprintf(number, sizeof number, "%d", v);
    *operand = "#";
    comment->clear();
    if (!has_symbol(r)) {
        comment->assign(" ").append(Hex_Text((uint32_t)v, 8));
        operand->append(number);
        return;
    }
    std::string text;
    int32_t kind = 0;
    orv_symbol_text(&text, &kind, symbol_of(r), r->Addr.AddrDisp);
    std::string plus;
    if (v != 0)
        plus.append(v > 0 ? "+" : "").append(number);
    if (r->Code == PS_MOVI20 || r->Code == PS_MOVI20S) {
        operand->append(text).append(plus);
        if (r->Code == PS_MOVI20S && pair_flags(r) == IMM_PAIR_ADD)
            operand->append("+H'80");
    } else {
        /* a blank would end the operand field of the assembler's line, so the
         * operator always takes its operand in parentheses */
        operand->append("Low(").append(text).append(plus).append(")");
    }
}

void orv_imm20_operand_text(const PseudoCode* r)
{
    std::string operand, comment;
    orv_imm20_operand_strings(r, &operand, &comment);
    FinalIo_PutText(Final.current_stream, operand.c_str(), FIELD_OPERAND);
    if (!comment.empty())
        FinalIo_PutText(Final.current_stream, comment.c_str(), FIELD_COMMENT);
}

namespace {

/* The operand field of a 20-bit immediate form that holds the number V. */
uint32_t number_bits(uint16_t code, int32_t v)
{
    switch (code) {
    case PS_MOVI20: return (((uint32_t)v & 0xF0000) << 4) | ((uint32_t)v & 0xFFFF);
    case PS_MOVI20S: {
        const uint32_t s = (uint32_t)(v >> 8);
        return ((s & 0xF0000) << 4) | (s & 0xFFFF);
    }
    default: return (uint32_t)v & 0xFF;
    }
}

} // namespace

uint32_t orv_imm20_operand_bits(const PseudoCode* r)
{
    if (!orv_check_imm20_operand(r))
        LOGICAL_ERROR(1, check_text);
    const int32_t v = r->Imm;
    if (!has_symbol(r))
        return number_bits(r->Code, v);
    /* A variable of `#pragma address` lives in an absolute section, whose
     * symbols the assembler takes as numbers: the field holds the address
     * itself and no relocation follows, as in the literal pools. */
    uint32_t fixed = 0;
    if (!obj_is_constant_literal(symbol_of(r)) &&
        orv_fixed_address(static_cast<const DictSymbol*>(symbol_of(r)), &fixed)) {
        const uint32_t pair_round = r->Code == PS_MOVI20S && pair_flags(r) == IMM_PAIR_ADD ? 0x80u : 0u;
        return number_bits(r->Code, (int32_t)(fixed + (uint32_t)v + pair_round));
    }
    if (ObjEmit.pass != 1 || Final_OutputKind() != OUTPUT_MACHINE)
        return 0;
    std::string text;
    int32_t kind = 0;
    const int32_t label = orv_current_symbol_text(&text, &kind);
    const char* name = label >= 0 ? nullptr : text.c_str();
    const bool low_byte = r->Code == PS_ORI8S || r->Code == PS_ADDI8S;
    const int32_t saved_adjust = ObjectRelocState.big_endian_adjust;
    if (low_byte)
        ObjectRelocState.big_endian_adjust = 1;
    const int32_t addend =
        v + (r->Code == PS_MOVI20S && pair_flags(r) == IMM_PAIR_ADD ? 0x80 : 0);
    if (kind >= 1 && kind <= 3) {
        if (kind == 1 || kind == 2)
            relocate(text.c_str(), 0, R_KX_OPscttop, 1, -1);
        if (kind == 2 || kind == 3)
            relocate(text.c_str(), 0, R_KX_OPsctsize, 1, -1);
        if (kind == 2)
            relocate(nullptr, 0, R_KX_OPadd, 1, -1);
        if (addend != 0) {
            relocate(nullptr, addend, R_KX_SYM, 1, -1);
            relocate(nullptr, 0, R_KX_OPadd, 1, -1);
        }
        switch (r->Code) {
        case PS_MOVI20: relocate(text.c_str(), v, R_KX_ABS20S, 0, -1); break;
        case PS_MOVI20S: relocate(text.c_str(), 0, R_KX_ABS20SH, 0, -1); break;
        default:
            relocate(nullptr, 0, R_KX_OPlow, 1, -1);
            relocate(nullptr, 0, r->Code == PS_ORI8S ? R_KX_ABS8U : R_KX_ABS8, 0, -1);
            break;
        }
    } else {
        switch (r->Code) {
        case PS_MOVI20: relocate(name, v, R_KX_DIR20S, 0, label); break;
        case PS_MOVI20S: relocate(name, addend, R_KX_DIR20SH, 0, label); break;
        default:
            relocate(name, v, R_KX_SYM, 1, label);
            relocate(nullptr, 0, R_KX_OPlow, 1, -1);
            relocate(nullptr, 0, r->Code == PS_ORI8S ? R_KX_ABS8U : R_KX_ABS8, 0, -1);
            break;
        }
    }
    ObjectRelocState.big_endian_adjust = saved_adjust;
    return 0;
}

void orv_expand_imm20_load(const PseudoCode* record, uint16_t code, uint32_t reg, Imm20LineWriter put_line)
{
    PseudoCode local{};
    local.Reg1 = reg == PS_NO_REG ? (uint16_t)PSR_R3 : (uint16_t)reg;
    local.Reg2 = local.Reg3 = PS_NO_REG;
    if (code == PS_ORI8S && local.Reg1 != PSR_R0)
        LOGICAL_ERROR(1, "an expansion of MOVI20S+OR with a register other than R0 was attempted");
    if (code < PS_MOVI20 || code > PS_ADDI8S)
        LOGICAL_ERROR(1, "the pseudo-code of the 20-bit immediate form is invalid");
    local.Addr = record->Addr;
    local.Addr.AddrKind = ADDR_SYMBOL;
    local.Imm = 0;
    const bool pair = code == PS_ORI8S || code == PS_ADDI8S;
    const uint16_t codes[2] = {code == PS_MOVI20 ? PS_MOVI20 : PS_MOVI20S, pair ? code : (uint16_t)0};
    const PseudoCode saved = Final.record;
    for (uint16_t c : codes) {
        if (!c)
            break;
        local.Code = c;
        expanded_pair = c != PS_MOVI20S ? 0 : code == PS_ORI8S ? IMM_PAIR_OR : code == PS_ADDI8S ? IMM_PAIR_ADD
                                                                                                  : IMM_PAIR_PLAIN;
        /* the second instruction is a 2-byte one; a MOVI20S is written whole */
        Final.record = local;
        const InstrFormatEntry& e = orv_format_entry(orv_find_format(c));
        if (!put_line && Final_OutputKind() == OUTPUT_MACHINE) {
            const uint32_t word = e.opcode | orv_imm20_operand_bits(&local) | obj_reg_field(local.Reg1, e.shift[2]);
            ObjEmit.four_byte_form = c == PS_MOVI20 || c == PS_MOVI20S;
            obj_emit_word(word);
            ObjEmit.four_byte_form = 0;
        }
        if (put_line || Final_OutputKind() != OUTPUT_MACHINE) {
            std::string operand, comment;
            orv_imm20_operand_strings(&local, &operand, &comment);
            operand.append(",").append(PS_RegisterName(local.Reg1));
            if (put_line) {
                put_line(e.mnemonic, operand, comment);
            } else {
                FinalIo_PutText(Final.current_stream, e.mnemonic, FIELD_INSTRUCTION);
                FinalIo_PutText(Final.current_stream, operand.c_str(), FIELD_OPERAND);
                FinalIo_NewLine(Final.current_stream);
            }
        }
        expanded_pair = 0;
    }
    Final.record = saved;
}

int32_t orv_symbol_text(std::string* text, int32_t* kind, const void* symbol, int32_t)
{
    *kind = 0;
    if (!symbol)
        LOGICAL_ERROR(1, "operand kind is invalid");
    const std::string name = obj_symbol_relocation_name(symbol);
    const std::string head = name.substr(0, 5);
    const bool relocation_pass = ObjEmit.pass == 1 && Final_OutputKind() == OUTPUT_MACHINE;
    if (head == "_#top" || head == "_#end" || head == "_#siz") {
        const std::string section = name.substr(5);
        Sec_NoteAddressSection(section.c_str());
        *kind = head == "_#top" ? 1 : head == "_#end" ? 2 : 3;
        text->clear();
        if (!relocation_pass && *kind != 3)
            text->append("STARTOF ").append(section);
        if (!relocation_pass && *kind == 2)
            text->append("+");
        if (!relocation_pass && *kind != 1)
            text->append("SIZEOF ").append(section);
        if (relocation_pass)
            text->assign(section);
        return -1;
    }
    *text = name;
    return -1;
}

int32_t orv_current_symbol_text(std::string* text, int32_t* kind)
{
    const PseudoCode& p = Final.record;
    if (p.Addr.AddrKind != ADDR_SYMBOL)
        LOGICAL_ERROR(1, "the operand kind of the symbol operand is invalid");
    return orv_symbol_text(text, kind, reinterpret_cast<const void*>(p.Addr.AddrLabel), p.Addr.AddrDisp);
}

const char* orv_label_text(int32_t n)
{
    std::snprintf(label_buffer, sizeof label_buffer, "L%d", n);
    return label_buffer;
}

void orv_decimal_text(int32_t v, char* out) { std::sprintf(out, "%d", v); }
void orv_short_decimal_text(int32_t v, char* out) { std::sprintf(out, "%d", (int32_t)(int16_t)v); }
void orv_small_decimal_text(int32_t v, char* out) { std::sprintf(out, "%d", v); }

const char* orv_internal_error_text(int32_t, uint32_t value)
{
    std::memset(error_buffer, 0, sizeof error_buffer);
    std::snprintf(error_buffer, sizeof error_buffer, "!! NOT FOUND THIS TEXT TYPE ? !!-- (%x)\n", value);
    return error_buffer;
}
