/*
 * Assembly operand texts.  The operand format of the instruction's row says
 * which registers of the record stand where and in which addressing syntax;
 * one table maps every format to its operand pattern, and small pieces write
 * register names, immediates, displacements, call targets and the
 * PC-relative references into the literal pools.  An immediate that the
 * instruction cannot hold becomes a pool reference and turns a MOV into a
 * MOV.W or MOV.L.
 */
#include "KXfinal/orv_asm.h"

#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_text.h"
#include "MD/insn_format_imm.h"
#include "KXfinal/insn_table.h"
#include "KXrefine/refine.h"

#include <cstdio>
#include <cstring>

namespace {

// R, Row and Op fetch from Final and Asm at the time of the call, so the functions below work on
// whatever instruction is current then and keep no copy of it. Final.row must already point to
// that instruction's row.
const PseudoCode& R() { return Final.record; }
const InsnTableEntry& Row() { return *Final.row; }
// The pieces below append to this text, so the order in which they are called is the order of the
// operands in the line.
std::string& Op() { return Asm.line.operand; }

bool is_double_constant(uintptr_t target)
{
    // The target is taken as a constant symbol, so call this just for an address kind whose target
    // is one; orv_put_pc_relative tests for ADDR_SYMBOL_KIND5 first.
    const Csym* c = reinterpret_cast<const Csym*>(target);
    return c && Csym_Type(c) == ATTR_KIND_FLOAT && Csym_AttrCode(c) == ATTR_FLOAT_8;
}

/* The operand patterns: A, B and C are the record's registers A, B and C,
 * I the immediate, D the displacement form, X the index and base pair. */
enum Pattern {
    // A pattern's name follows the written order: P_INDB_A gives "@B,A" and P_A_INDB gives "A,@B".
    // POST stands for "@r+" and PREDEC for "@-r".
    P_NONE, P_CALL, P_A, P_BA, P_IA, P_IND_B, P_INDB_A, P_A_INDB, P_A_PREDEC_B, P_A_INDEXED, P_A_DISP,
    P_POSTB_A, P_R0BASE_A, P_DISP_A, P_LITERAL, P_BCA, P_BC, P_LABEL, P_DISP4_A, P_B, P_IB, P_I, P_I_INDEXED,
    P_POSTB_POSTC, P_PREDECB_A, P_A_POSTB, P_REPEAT, P_IMM20_A, P_I_DISP, P_TBR_CALL, P_BANK, P_UNKNOWN
};

// Both ends of a range belong to it, so a single format has first equal to last.
struct FormatPattern {
    uint16_t first, last;
    Pattern pattern;
};
// Formats that share a pattern stand together, so the rows are not in numeric order and the search
// cannot stop at a larger number. Format 0x20, for example, falls in the row 0x1F to 0x20 and is
// written as P_BA.
const FormatPattern Patterns[] = {
    {0x00, 0x00, P_NONE}, {0x01, 0x01, P_CALL},
    {0x02, 0x02, P_A}, {0x1E, 0x1E, P_A}, {0x29, 0x29, P_A}, {0x89, 0x89, P_A},
    {0x03, 0x03, P_BA}, {0x1F, 0x20, P_BA}, {0x25, 0x25, P_BA}, {0x27, 0x28, P_BA}, {0x2A, 0x2B, P_BA},
    {0x2F, 0x2F, P_BA}, {0x31, 0x37, P_BA}, {0x39, 0x39, P_BA}, {0x3B, 0x3B, P_BA}, {0x3D, 0x3D, P_BA},
    {0x54, 0x56, P_BA}, {0x5A, 0x5F, P_BA}, {0x66, 0x68, P_BA}, {0x6C, 0x71, P_BA}, {0x86, 0x87, P_BA},
    {0x8B, 0x8C, P_BA}, {0x8F, 0x90, P_BA}, {0x99, 0x99, P_BA}, {0x9B, 0x9B, P_BA}, {0x9D, 0x9D, P_BA},
    {0x04, 0x04, P_IA}, {0x9F, 0x9F, P_IA}, {0x8E, 0x8E, P_IA},
    {0x05, 0x05, P_IND_B},
    {0x06, 0x08, P_INDB_A}, {0x79, 0x79, P_INDB_A}, {0x7E, 0x7E, P_INDB_A}, {0x82, 0x82, P_INDB_A}, {0x9A, 0x9A, P_INDB_A},
    {0x09, 0x09, P_A_INDB}, {0x21, 0x21, P_A_INDB}, {0x2C, 0x2C, P_A_INDB}, {0x7C, 0x7C, P_A_INDB},
    {0x80, 0x80, P_A_INDB}, {0x84, 0x84, P_A_INDB}, {0x9C, 0x9C, P_A_INDB},
    {0x0A, 0x0A, P_A_PREDEC_B}, {0x22, 0x22, P_A_PREDEC_B}, {0x26, 0x26, P_A_PREDEC_B}, {0x2D, 0x2D, P_A_PREDEC_B},
    {0x30, 0x30, P_A_PREDEC_B}, {0x38, 0x38, P_A_PREDEC_B}, {0x3A, 0x3A, P_A_PREDEC_B}, {0x3C, 0x3C, P_A_PREDEC_B},
    {0x3E, 0x3E, P_A_PREDEC_B}, {0x4E, 0x51, P_A_PREDEC_B}, {0x53, 0x53, P_A_PREDEC_B}, {0x69, 0x6B, P_A_PREDEC_B},
    {0x72, 0x77, P_A_PREDEC_B}, {0x7B, 0x7B, P_A_PREDEC_B}, {0x97, 0x97, P_A_PREDEC_B},
    {0x0B, 0x0B, P_A_INDEXED}, {0x23, 0x23, P_A_INDEXED}, {0x2E, 0x2E, P_A_INDEXED},
    {0x0C, 0x0D, P_A_DISP}, {0x94, 0x94, P_A_DISP}, {0xA3, 0xA4, P_A_DISP},
    {0x0E, 0x16, P_POSTB_A}, {0x4B, 0x4D, P_POSTB_A}, {0x52, 0x52, P_POSTB_A}, {0x57, 0x59, P_POSTB_A},
    {0x60, 0x65, P_POSTB_A}, {0x7A, 0x7A, P_POSTB_A}, {0x7F, 0x7F, P_POSTB_A}, {0x83, 0x83, P_POSTB_A},
    {0x98, 0x98, P_POSTB_A},
    {0x17, 0x19, P_R0BASE_A},
    {0x1A, 0x1B, P_DISP_A}, {0x95, 0x95, P_DISP_A}, {0xA1, 0xA2, P_DISP_A},
    {0x1C, 0x1D, P_LITERAL},
    {0x24, 0x24, P_BCA}, {0x88, 0x88, P_BCA}, {0x8D, 0x8D, P_BCA},
    {0x3F, 0x41, P_BC}, {0x8A, 0x8A, P_BC},
    {0x42, 0x42, P_LABEL},
    {0x44, 0x44, P_DISP4_A},
    {0x46, 0x46, P_B},
    {0x47, 0x47, P_IB}, {0xA0, 0xA0, P_IB},
    {0x48, 0x48, P_I},
    {0x49, 0x49, P_I_INDEXED},
    {0x4A, 0x4A, P_POSTB_POSTC},
    {0x78, 0x78, P_PREDECB_A}, {0x93, 0x93, P_PREDECB_A},
    {0x7D, 0x7D, P_A_POSTB}, {0x81, 0x81, P_A_POSTB}, {0x85, 0x85, P_A_POSTB}, {0x92, 0x92, P_A_POSTB},
    {0x91, 0x91, P_REPEAT},
    {0x96, 0x96, P_IMM20_A},
    {0x9E, 0x9E, P_I_DISP},
    {0xA5, 0xA5, P_TBR_CALL},
    {0xA7, 0xA7, P_BANK},
};

Pattern pattern_of(uint16_t format)
{
    for (const FormatPattern& p : Patterns)
        if (format >= p.first && format <= p.last)
            return p.pattern;
    // A format without a row, such as 0x43, ends here, and orv_compose_operands reports it as a
    // logical error with the row's code.
    return P_UNKNOWN;
}

/* A 20-bit load of a symbol's address, or the low byte of its pair. */
bool imm20_symbol(const PseudoCode& r)
{
    // The code test relies on the order of the enumeration from PS_MOVI20 to PS_ADDI8S. Without a
    // symbol the callers write the record's plain immediate instead.
    return r.Code >= PS_MOVI20 && r.Code <= PS_ADDI8S && r.Addr.AddrKind == ADDR_SYMBOL && r.Addr.AddrLabel;
}

void put_imm20_symbol(const PseudoCode& r)
{
    std::string operand, comment;
    // One call yields both the operand and its comment. An empty comment leaves Asm.line.comment
    // as it was, so that orv_compose_operands can still fill it from the record.
    orv_imm20_operand_strings(&r, &operand, &comment);
    Op() += operand;
    if (!comment.empty())
        Asm.line.comment = comment;
}

void put_predec(uint32_t r) { Op() += std::string("@-") + orv_reg_name(r); }
void put_postinc(uint32_t r) { Op() += std::string("@") + orv_reg_name(r) + "+"; }
void put_indexed(uint32_t r1, uint32_t r2)
{
    Op() += std::string("@(") + orv_reg_name(r1) + "," + orv_reg_name(r2) + ")";
}
void comma() { Op() += ","; }

bool is_general(uint32_t r) { return r <= 15; }

} // namespace

void orv_put_reg(uint32_t r) { Op() += orv_reg_name(r); }
void orv_put_comma_reg(uint32_t r)
{
    comma();
    orv_put_reg(r);
}
void orv_put_ind(uint32_t r) { Op() += std::string("@") + orv_reg_name(r); }

// Writes "@(displacement,base)". The range depends on the instruction's format and on the size of
// its access, so the row must be the one of the instruction being written.
void orv_put_disp(int32_t displacement, uint32_t r)
{
    const InsnTableEntry& row = Row();
    // The row's size is used as a shift count, so a negative one is taken as 0.
    const int32_t size = row.size > 0 ? row.size : 0;
    // As an unsigned number a negative displacement becomes very large, so the one upper bound
    // below catches it too.
    const uint32_t d = (uint32_t)displacement;
    switch (row.format) {
    case 0x94: case 0x95: case 0x9E: case 0xA1: case 0xA2: case 0xA3: case 0xA4:
        // The limit scales with the access size: with size 2 it is 4096 << 2 = 16384, so 16380
        // passes and 16384 is reported.
        if (d >= (4096u << size))
            LOGICAL_ERROR(1, "disp12 out of range");
        break;
    case 0xA5:
        // The same scaling with a smaller field: with size 2 the limit is 256 << 2 = 1024.
        if (d >= (256u << size))
            LOGICAL_ERROR(1, "disp8 out of range");
        break;
    default: break;
    }
    Op() += "@(" + std::to_string(displacement);
    // These codes carry the width in the text, as in "@(100:12,R4)".
    if (row.code >= 426 && row.code <= 431)
        Op() += ":12";
    Op() += ",";
    // When either operand kind is 0x0C the base is GBR, and the register passed in is ignored.
    Op() += (row.kinds[0] == 0x0C || row.kinds[1] == 0x0C) ? "GBR" : orv_reg_name(r);
    Op() += ")";
}

// Writes an immediate by the row's first operand kind. For codes 102 and 103 the value may move
// into the literal pool, which can also change the mnemonic and the comment of the line.
void orv_put_imm(int32_t value)
{
    const InsnTableEntry& row = Row();
    const uint16_t code = R().Code;
    switch (row.kinds[0]) {
    case 0x03: case 0x0A:
        if (code == 102 || code == 103) {
            // A value that fits a signed byte stays in the instruction for code 102. Code 103
            // skips this case, so that even 5 is fetched from the pool.
            if (code == 102 && value >= -128 && value <= 127) {
                Op() += "#" + std::to_string(value);
                Asm.line.comment = " " + Hex_Text((uint32_t)value, 8);
                return;
            }
            // For code 102, the value 200 fits 16 bits and is looked up among the word literals,
            // while 40000 is above 32767 and is looked up among the long ones.
            const bool is_long = code == 103 || value < -32768 || value > 32767;
            // A long literal may be found in a later pool as well, but a word literal is looked
            // for in one pool. The lookup also sets the line's comment to the value in
            // hexadecimal.
            const int32_t offset = is_long ? orv_literal_find_any(2, RFLIT_INT, (uint32_t)value, 0, nullptr)
                                           : orv_literal_find(1, RFLIT_INT, (uint32_t)value, 0, nullptr);
            // The pools are already laid out, so a missing literal cannot be added here and is
            // reported.
            if (offset == -1)
                LOGICAL_ERROR(1, "referenced data not in the literal pool");
            orv_check_literal_reach(offset, is_long ? 2 : 1);
            // The mnemonic has to match the table in which the literal was found, since a word
            // load reads 2 bytes and a long load 4. Code 103 keeps the mnemonic of its row.
            if (code == 102)
                Asm.line.mnemonic = is_long ? "MOV.L" : "MOV.W";
            Op() += orv_pool_reference(offset);
            return;
        }
        // The low 16 bits are written as a signed number: 65535 comes out as #-1 and 32768 as
        // #-32768.
        Op() += "#" + std::to_string((int32_t)(int16_t)(value & 0xFFFF));
        return;
    case 0x39:
        // A 3-bit field holds 0 to 7; a value in that range is then written like the plain
        // immediate of kind 0x04.
        if (value < 0 || value > 7)
            LOGICAL_ERROR(1, "imm3 out of range");
        [[fallthrough]];
    case 0x04:
        Op() += "#" + std::to_string(value);
        return;
    default: LOGICAL_ERROR(1, "unsigned immediate type Operation");
    }
}

// Writes the target of a call or jump: a label, a function's name, or a register that holds the
// address.
void orv_put_call_target(void)
{
    const PseudoCode& r = R();
    switch (r.Addr.AddrKind) {
    case 0: LOGICAL_ERROR(1, "LABEL typ NONE");
    case ADDR_LABEL: Op() += orv_label((uint32_t)r.Addr.AddrLabel); return;
    case ADDR_SYMBOL:
        // With a register in Reg2 these codes go through the register, so the mnemonic of the row
        // is replaced together with the operand.
        if ((r.Code == 8 || r.Code == 218 || r.Code == 445) && r.Reg2 != PS_NO_REG) {
            // Code 8 becomes JSR and code 218 JMP. Code 445 becomes JSR/N unless bit 0x02 of
            // RefineFlags[3] is set, and then it is JMP as well.
            Asm.line.mnemonic = r.Code == 8 ? "JSR" : (r.Code == 445 && !(r.RefineFlags[3] & 0x02)) ? "JSR/N" : "JMP";
            Op() += std::string("@") + orv_reg_name(r.Reg2);
            return;
        }
        Op() += orv_function_label(reinterpret_cast<const DictSymbol*>(r.Addr.AddrLabel));
        return;
    default: LOGICAL_ERROR(1, "BLI_typ Operation");
    }
}

// Writes a PC-relative source and its destination register. A label is named directly, whereas a
// symbol or constant is found in a literal pool and written as a reference to its place there.
void orv_put_pc_relative(uintptr_t target, uint32_t reg)
{
    const PseudoCode& r = R();
    const uint16_t code = r.Code;
    int32_t offset = -1;
    int32_t size = 2;
    switch (r.Addr.AddrKind) {
    case ADDR_LABEL:
        // Code 112 is the one that may name a label here; the reach of the label is checked before
        // its name is written.
        if (code != 112)
            LOGICAL_ERROR(1, "data kind invalid");
        orv_check_branch_reach((uint32_t)target, 0);
        Op() += orv_label((uint32_t)target) + "," + orv_reg_name(reg);
        return;
    case ADDR_SYMBOL:
    case ADDR_SYMBOL_KIND5:
    case ADDR_SYMBOL_KIND6:
        if (code == 227)
            LOGICAL_ERROR(1, "data kind invalid");
        /* the refiner keeps every address load as the address of its symbol or
         * constant plus the displacement, in the word table for MOV.W */
        size = code == 104 ? 1 : 2;
        // Other constants of this kind go on to the symbol search below, which finds them by their
        // constant symbol.
        if (r.Addr.AddrKind == ADDR_SYMBOL_KIND5 && is_double_constant(target)) {
            /* the refiner entered a double constant as its two words */
            const Csym* c = reinterpret_cast<const Csym*>(target);
            offset = orv_literal_find_any(2, RFLIT_DOUBLE, Csym_High(c), Csym_Low(c), c);
            break;
        }
        {
            /* the load that opens a position-independent address sequence
             * takes its symbol's distance from the sequence's PC base */
            const uint32_t base = Asm.pic_sequence == 4 ? (uint32_t)r.Imm : 0;
            // Symbol, base and displacement must all agree with the literal, so the same symbol
            // with displacements 8 and 12 needs two literals.
            offset = size == 1 ? orv_literal_find(1, RFLIT_SYMBOL, base, (uint32_t)r.Addr.AddrDisp, reinterpret_cast<const void*>(target))
                               : orv_literal_find_any(2, RFLIT_SYMBOL, base, (uint32_t)r.Addr.AddrDisp, reinterpret_cast<const void*>(target));
        }
        break;
    default: LOGICAL_ERROR(1, "data kind invalid");
    }
    if (offset == -1)
        LOGICAL_ERROR(1, "referenced data not in the literal pool");
    // The lookup leaves the pool that holds the literal in Asm.current, and the offset counts from
    // that pool's start. The reference must therefore be written before another lookup selects a
    // pool again.
    orv_check_literal_reach(offset, size);
    Op() += orv_pool_reference(offset) + "," + orv_reg_name(reg);
}

// Fills Asm.line for the current record: the operand text, and in some cases the mnemonic, label
// or comment too. The registers written are noted on the way, so that they can be checked after
// the text is complete.
void orv_compose_operands(void)
{
    const PseudoCode& r = R();
    const InsnTableEntry& row = Row();
    const uint32_t A = r.Reg1, B = r.Reg2, C = r.Reg3;
    const int32_t disp = r.Addr.AddrDisp;
    const uint32_t index = r.Addr.AddrIndex, base = r.Addr.AddrBase;
    // Registers are entered in their written order, and the unused places hold PS_NO_REG. Index
    // and base registers of a memory operand are not entered.
    uint32_t written[3] = {PS_NO_REG, PS_NO_REG, PS_NO_REG};
    auto wrote = [&](uint32_t a, uint32_t b = PS_NO_REG, uint32_t c = PS_NO_REG) {
        written[0] = a;
        written[1] = b;
        written[2] = c;
    };
    /* the one-source DSP operations share the table's format with PCMP,
     * but their record holds the destination in register A */
    const bool one_source_dsp = row.format == 0x8A && row.kinds[1] == 0x23 && (row.kinds[0] == 0x20 || row.kinds[0] == 0x21);
    // By its format alone such an operation would be written as P_BC, with register C where its
    // destination A belongs.
    switch (one_source_dsp ? P_BA : pattern_of(row.format)) {
    case P_NONE: break;
    case P_CALL: orv_put_call_target(); break;
    case P_A: orv_put_reg(A); wrote(A); break;
    case P_BA: orv_put_reg(B); orv_put_comma_reg(A); wrote(B, A); break;
    case P_IA:
        // The address of a symbol needs the text from orv_imm20_operand_strings; a number goes
        // through the usual immediate rules.
        if (imm20_symbol(r))
            put_imm20_symbol(r);
        else
            orv_put_imm(r.Imm);
        orv_put_comma_reg(A);
        wrote(A);
        break;
    case P_IND_B: orv_put_ind(B); wrote(B); break;
    case P_INDB_A: orv_put_ind(B); orv_put_comma_reg(A); wrote(B, A); break;
    case P_A_INDB: orv_put_reg(A); comma(); orv_put_ind(B); wrote(A, B); break;
    case P_A_PREDEC_B: orv_put_reg(A); comma(); put_predec(B); wrote(A, B); break;
    case P_A_INDEXED: orv_put_reg(A); comma(); put_indexed(index, base); wrote(A); break;
    case P_A_DISP: orv_put_reg(A); comma(); orv_put_disp(disp, base); wrote(A); break;
    case P_POSTB_A: put_postinc(B); orv_put_comma_reg(A); wrote(B, A); break;
    case P_R0BASE_A: put_indexed(PSR_R0, base); orv_put_comma_reg(A); wrote(A); break;
    case P_DISP_A: orv_put_disp(disp, base); orv_put_comma_reg(A); wrote(A); break;
    case P_LITERAL: orv_select_literal_load(); break;
    case P_BCA: orv_put_reg(B); orv_put_comma_reg(C); orv_put_comma_reg(A); wrote(B, C, A); break;
    case P_BC: orv_put_reg(B); orv_put_comma_reg(C); wrote(B, C); break;
    case P_LABEL:
        // A label definition fills the label field and leaves the operand empty.
        if (r.Code == PS_PSEUDO_OP && r.PsKind == PS_LABEL)
            Asm.line.label = orv_label((uint32_t)r.Args[0]) + ":";
        break;
    case P_DISP4_A:
        // The field holds 0 to 15 units of the access size: with size 2, displacement 60 gives 15
        // and passes, while 64 gives 16 and is reported.
        if (row.size > 0 && (disp >> row.size) > 15)
            LOGICAL_ERROR(1, "disp value out of range");
        orv_put_disp(disp, base);
        orv_put_comma_reg(A);
        wrote(A);
        break;
    case P_B: orv_put_reg(B); wrote(B); break;
    case P_IB: orv_put_imm(r.Imm); orv_put_comma_reg(B); wrote(B); break;
    case P_I: orv_put_imm(r.Imm); break;
    case P_I_INDEXED: orv_put_imm(r.Imm); comma(); put_indexed(index, base); break;
    case P_POSTB_POSTC: put_postinc(B); comma(); put_postinc(C); wrote(B, C); break;
    case P_PREDECB_A: put_predec(B); orv_put_comma_reg(A); wrote(B, A); break;
    case P_A_POSTB: orv_put_reg(A); comma(); put_postinc(B); wrote(A, B); break;
    case P_REPEAT: orv_put_repeat_label(); break;
    case P_IMM20_A:
        if (imm20_symbol(r))
            put_imm20_symbol(r);
        else
            Op() += "#" + std::to_string(r.Imm);
        orv_put_comma_reg(A);
        wrote(A);
        break;
    case P_I_DISP: orv_put_imm(r.Imm); comma(); orv_put_disp(disp, base); break;
    case P_TBR_CALL: orv_put_call(); break;
    case P_BANK:
        if (A > 7)
            LOGICAL_ERROR(1, "bank register number wrong");
        put_postinc(B);
        orv_put_comma_reg(A);
        // The suffix turns the register name just written into its banked form, so R3 becomes
        // R3_BANK.
        Op() += "_BANK";
        wrote(B, A);
        break;
    case P_UNKNOWN: {
        char text[80];
        std::snprintf(text, sizeof text, "!!! NOT FOUND SUCH A OPERATION CODE !!! -- (%x)\n", row.code);
        LOGICAL_ERROR(1, text);
    }
    }
    // A comment set while the operands were written, such as the value of a literal, takes
    // precedence over the one of the record.
    if (Asm.line.comment.empty())
        if (const char* c = orv_record_comment(r))
            Asm.line.comment = std::string(" ") + c;
    if (r.Code != PS_PSEUDO_OP) {
        // Codes 384 to 448 have their own register check. Other instructions are checked by the
        // list of written registers, if their pattern entered one.
        if (r.Code >= 384 && r.Code <= 448)
            orv_check_reg_operands();
        else if (written[0] != PS_NO_REG)
            orv_check_dsp_operands(written);
    }
    (void)is_general;
    // The instruction is still held in Asm.line, so a label put out now stands on a line before
    // it. Clearing the text keeps the label from being written twice.
    if (!Asm.pending_label.empty()) {
        FinalIo_PutText(Final.current_stream, Asm.pending_label.c_str(), 0);
        FinalIo_NewLine(Final.current_stream);
        Asm.pending_label.clear();
    }
}
