/*
 * Assembly instruction lines.  Each record of the stream is composed into the
 * fields of one line (label, mnemonic, operand, comment), the special forms
 * writing the lines they need themselves: conditional branches that cannot
 * reach their target become an inverted branch over a far branch, calls that
 * cannot reach become a literal load and a register call, and an instruction
 * whose delay slot the refiner could not fill gets a NOP.  A label is held
 * back as the pending label line and written just before the next line, so
 * that it stands where the code it names begins.  The location counter of
 * the current section follows every line, for the reach checks of the
 * PC-relative forms.
 */
#include "KXfinal/orv_asm.h"
#include "KXfinal/orv_section.h"

#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXPseudoGen/pseudo_gen.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_sections.h"
#include "MD/insn_format_imm.h"
#include "KXfinal/insn_table.h"
#include "KXfinal/label_table.h"
#include "KXfinal/orv_data.h"
#include "KXfinal/final_text.h"
#include "KXrefine/refine.h"
#include "cmn/cominf.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The one state shared by the writer's functions: the line being built, the pending label, the
// current pool and section, and the delay-slot and parallel marks. orv_asm_begin_unit resets it as
// a whole.
AsmWriterState Asm;

// Looks ahead from a code 105 record without changing the stream. It needs the PIC option and then
// codes 112, 1 and 113 in this order.
bool orv_opens_pic_sequence(const PseudoCode* here)
{
    if (!here || !KX_Cominf || KX_Cominf->pic != 1 || here->Code != 105)
        return false;
    static const uint16_t expected[3] = {112, 1, 113};
    // Both the count of matches and the index of the code expected next. 105, a pseudo-operation,
    // 112, 1, 113 ends at 3 and is a sequence; 105, 112, 113 stops at 1 and is not.
    int matched = 0;
    for (const PseudoCode* p = here->Next; p && matched < 3; p = p->Next) {
        if (p->Code == PS_PSEUDO_OP || p->Code == PS_DELETED)
            continue;
        if (orv_find_instruction(p->Code) < 0)
            LOGICAL_ERROR(1, "no row of the instruction table for a pseudo-code");
        if (p->Code != expected[matched])
            break;
        ++matched;
    }
    return matched == 3;
}

namespace {

// Owns the array that Asm.ahead points into. Adding to it after orv_asm_begin_unit has set that
// pointer could leave the pointer dangling.
std::vector<const PseudoCode*> pools_ahead;

const PseudoCode& R() { return Final.record; }
const InsnTableEntry& Row() { return *Final.row; }
uint8_t form_flags() { return R().RefineFlags[3]; }
// Bit 0x01 marks a conditional branch whose delay slot is to hold a NOP.
uint8_t position_flags() { return R().RefineFlags[2]; }

void put(const char* text, int16_t field) { FinalIo_PutText(Final.current_stream, text, field); }
void put(const std::string& text, int16_t field) { put(text.c_str(), field); }
void end_line() { FinalIo_NewLine(Final.current_stream); }

// Clearing the text makes sure a label is written once. The counter does not move, as a label
// takes no bytes.
void write_pending_label()
{
    if (Asm.pending_label.empty())
        return;
    put(Asm.pending_label, FIELD_LABEL);
    end_line();
    Asm.pending_label.clear();
}

// Leaves the label alone, since the flush clears that field on its own path.
void empty_fields()
{
    Asm.line.mnemonic.clear();
    Asm.line.operand.clear();
    Asm.line.comment.clear();
}

bool dsp_option() { return KX_Cominf && KX_Cominf->dsp_option != 0; }

/* A NOP line in an empty delay slot. */
void write_nop()
{
    Asm.line.mnemonic = "NOP";
    orv_flush_asm_line();
    Asm.delay_slot = 0;
}

/* The PIC sequence: a PC load followed by MOVA, ADD and MOVA_FC (pseudo-operations skipped). */
void check_pic_sequence() { Asm.pic_sequence = orv_opens_pic_sequence(PS_mgr_get_current()) ? 4 : 0; }

/* --- Conditional branches, calls and the GBR forms ----------------------------- */

void conditional_branch()
{
    // Code 6 is BF and code 9 is BT. The far forms below turn the condition round and jump to the
    // label in Imm, past the far branch. With no flags set, BF to label 20 with skip label 21
    // becomes BT L21, BRA L20, NOP.
    const bool bf = R().Code == 6;
    const uint32_t target = (uint32_t)R().Addr.AddrLabel;
    const uint32_t skip = (uint32_t)R().Imm;
    if (form_flags() & 0x08) {
        // The /S form is needed as soon as anything stands in the slot, be it a moved instruction
        // or a NOP.
        if ((form_flags() & 0x02) || (position_flags() & 0x01)) {
            Asm.line.mnemonic = bf ? "BF/S" : "BT/S";
            Asm.delay_slot = 1;
        } else {
            Asm.line.mnemonic = Row().mnemonic;
            Asm.delay_slot = 0;
        }
        // Checked before the flush, while the counter still stands at the branch.
        orv_check_branch_reach(target, 8);
        Asm.line.operand = orv_label(target);
        orv_flush_asm_line();
        // If bit 0x02 is set, the slot's instruction follows from the stream and a NOP would take
        // its place.
        if (!(form_flags() & 0x02) && (position_flags() & 0x01))
            write_nop();
        return;
    }
    if (form_flags() & 0x02) {
        // A far branch with a filled slot is written in two visits, as the slot's instruction must
        // come between. The first, at state 0, writes the inverted branch and saves the record;
        // the visit at state 3 writes the far branch. At other states no line is written.
        if (Final.deferred_branch == 0) {
            Asm.line.mnemonic = bf ? "BT/S" : "BF/S";
            Asm.line.operand = orv_label(skip);
            orv_flush_asm_line();
            Asm.delay_slot = 1;
            Final.deferred_branch = 1;
            Final.saved_branch = PS_mgr_get_current();
        } else if (Final.deferred_branch == 3) {
            orv_far_branch();
        }
        return;
    }
    const bool nop = (position_flags() & 0x01) != 0;
    Asm.line.mnemonic = bf ? (nop ? "BT/S" : "BT") : (nop ? "BF/S" : "BF");
    Asm.delay_slot = nop ? 1 : 0;
    Asm.line.operand = orv_label(skip);
    orv_flush_asm_line();
    if (nop)
        write_nop();
    orv_far_branch();
}

// Passed to orv_expand_imm20_load as the routine that writes its lines. Comparing six characters
// catches both MOVI20 and MOVI20S.
void asm_imm20_line(const char* mnemonic, const std::string& operand, const std::string& comment)
{
    /* the line stands for MOVI20 or MOVI20S (4 bytes) or the OR or ADD of a
     * pair (2), whatever the record it is written for */
    Asm.long_entry = std::strncmp(mnemonic, "MOVI20", 6) == 0 ? 1 : 0;
    Asm.line.mnemonic = mnemonic;
    Asm.line.operand = operand;
    Asm.line.comment = comment;
    orv_flush_asm_line();
}

/* JSR, JSR/N or JMP through the register that holds the target's address. */
void call_through(uint16_t code, uint32_t work)
{
    Asm.line.mnemonic = code == 8 ? "JSR" : (code == 445 && !(form_flags() & 0x02)) ? "JSR/N" : "JMP";
    Asm.line.operand = std::string("@") + orv_reg_name(work);
    orv_flush_asm_line();
    // If the bit is clear, the slot is left to the NOP that orv_asm_instruction adds for a delayed
    // row.
    if (form_flags() & 0x02)
        Asm.delay_slot = 1;
}

// The forms are tried in a fixed order: a register that already holds the target, a direct BSR or
// BRA, the distance through BSRF or BRAF, a 20-bit immediate, and last an address from the literal
// pool. The first that applies ends the method.
void call_forms()
{
    const uint16_t code = R().Code;
    if (R().Reg2 != PS_NO_REG) {
        orv_put_call_target();
        orv_flush_asm_line();
        if (form_flags() & 0x02)
            Asm.delay_slot = 1;
        return;
    }
    if (form_flags() & 0x10) {
        // Code 218 leaves by a branch without a return address; the same split recurs as BRAF
        // against BSRF and JMP against JSR.
        Asm.line.mnemonic = code == 218 ? "BRA" : "BSR";
        if (R().Addr.AddrKind == ADDR_LABEL) {
            orv_check_branch_reach((uint32_t)R().Addr.AddrLabel, 12);
            Asm.line.operand = orv_label((uint32_t)R().Addr.AddrLabel);
        } else if (R().Addr.AddrKind == ADDR_SYMBOL) {
            const DictSymbol* f = reinterpret_cast<const DictSymbol*>(R().Addr.AddrLabel);
            if (!Asm.inline_asm && Final_OutputKind() != OUTPUT_MACHINE) {
                // The same 12-bit range as for a label, but measured to the callee's location in
                // the PROC table.
                const int32_t d = (int32_t)orv_proc_value(f) - (int32_t)((orv_location() + 4) & ~1u);
                if (d < -4096 || d > 4094)
                    LOGICAL_ERROR(1, "the displacement exceeds the permitted range");
            }
            Asm.line.operand = orv_function_label(f);
        } else {
            LOGICAL_ERROR(1, "operand kind invalid");
        }
        orv_flush_asm_line();
        Asm.delay_slot = 1;
        return;
    }
    if (form_flags() & 0x20) {
        orv_far_branch_braf();
        return;
    }
    // The register that will hold the address, R3 unless the record names another. Its old content
    // is lost.
    const uint32_t work = R().Reg3 != PS_NO_REG ? R().Reg3 : (uint32_t)PSR_R3;
    if (R().Addr.AddrKind == ADDR_SYMBOL && (R().GenFlags2 & GENFLAG2_MOVI20)) {
        /* the refiner found the callee within a 20-bit form's reach */
        const void* callee = reinterpret_cast<const void*>(R().Addr.AddrLabel);
        orv_expand_imm20_load(&R(), orv_pseudo_code_of_operand(callee, R().Addr.AddrDisp, work), work,
                              asm_imm20_line);
        call_through(code, work);
        return;
    }
    int32_t offset = -1;
    bool word = false;
    if (R().Addr.AddrKind == ADDR_LABEL) {
        offset = orv_literal_find_any(2, RFLIT_LABEL, (uint32_t)R().Addr.AddrLabel, 0, nullptr);
    } else if (R().Addr.AddrKind == ADDR_SYMBOL) {
        /* a callee of the 16-bit class: a 2-byte literal of the current pool */
        const void* callee = reinterpret_cast<const void*>(R().Addr.AddrLabel);
        // MOV.W extends the sign of the 16 bits it loads, so a short literal does only for
        // addresses that survive this. The same flag then has to choose the search, the reach and
        // the mnemonic alike.
        word = orv_symbol_fits_16(callee) != 0;
        offset = word ? orv_literal_find(1, RFLIT_SYMBOL, 0, 0, callee)
                      : orv_literal_find_any(2, RFLIT_SYMBOL, 0, 0, callee);
    } else {
        LOGICAL_ERROR(1, "operand kind invalid");
    }
    // Minus one means not found; 0 is a valid offset, that of the pool's first entry.
    if (offset == -1)
        LOGICAL_ERROR(1, "referenced data not in the literal pool");
    orv_check_literal_reach(offset, word ? 1 : 2);
    Asm.line.mnemonic = word ? "MOV.W" : "MOV.L";
    Asm.line.operand = orv_pool_reference(offset) + "," + orv_reg_name(work);
    orv_flush_asm_line();
    call_through(code, work);
}

/* The name of a GBR-based variable as its label-table entry gives it. */
std::string gbr_symbol_name(const DictSymbol* s)
{
    const LabelTableEntry* e = LabelTable_LookupSymbol(s);
    if (!e)
        LOGICAL_ERROR(1, "symbol kind wrong");
    // Each kind of entry keeps its name in a different place. Static variables have theirs built
    // from the prefix, the identifier and the number suffix; a kind without a case is an error.
    switch (e->kind) {
    case LT_KIND_FUNCTION: case LT_KIND_EXTERN_FUNCTION: case LT_KIND_DATA: case LT_KIND_COMMON:
        return e->label ? e->label : "";
    case LT_KIND_STATIC_BSS: case LT_KIND_STATIC_DATA:
        return std::string("__$") + LabelTable_Ident(s) + orv_static_number_suffix(s);
    case LT_KIND_EXTERN_DATA:
        return e->alt_label ? e->alt_label : "";
    default: LOGICAL_ERROR(1, "symbol kind wrong");
    }
}

/* MOV.W or MOV.L @(disp,PC),Rn of an offset from the start of $G0, as the
 * refiner entered it: a word for a gbr_base or gbr_base1 variable, else a
 * long. */
void gbr_offset_load()
{
    const PseudoCode& r = R();
    const bool word = r.RefineFlags[1] == 2;
    const void* s = r.Addr.AddrKind == ADDR_SYMBOL ? reinterpret_cast<const void*>(r.Addr.AddrLabel) : nullptr;
    // The search must ask with the same kind, value and addend under which the literal was
    // entered. With a symbol the value is Imm and the addend the displacement; without one the
    // displacement itself is the value and the addend is 0.
    const uint32_t kind = s ? (word ? RFLIT_GBR16 : RFLIT_GBR32) : (word ? RFLIT_G0_16 : RFLIT_ABS32);
    const uint32_t value = s ? (uint32_t)r.Imm : (uint32_t)r.Addr.AddrDisp;
    const uint32_t addend = s ? (uint32_t)r.Addr.AddrDisp : 0;
    const int32_t offset = word ? orv_literal_find(1, kind, value, addend, s) : orv_literal_find_any(2, kind, value, addend, s);
    if (offset == -1)
        LOGICAL_ERROR(1, "referenced data not in the literal pool");
    orv_check_literal_reach(offset, word ? 1 : 2);
    // The line is only filled in; orv_asm_instruction flushes it without composing operands again.
    Asm.line.mnemonic = word ? "MOV.W" : "MOV.L";
    Asm.line.operand = orv_pool_reference(offset) + "," + orv_reg_name(r.Reg1);
    Final.g0_used = 1;
}

/* MOV.x @(disp,GBR),R0, MOV.x R0,@(disp,GBR) and ADD/MOV #imm,Rn whose value
 * is the variable's offset from the start of $G0. */
void gbr_form()
{
    const PseudoCode& r = R();
    if (r.Addr.AddrKind != ADDR_SYMBOL || !r.Addr.AddrLabel)
        LOGICAL_ERROR(1, "operand kind invalid");
    const DictSymbol* s = reinterpret_cast<const DictSymbol*>(r.Addr.AddrLabel);
    if (!(s->ExtraFlags & (SYMX_GBR_BASE | SYMX_GBR_BASE1)))
        LOGICAL_ERROR(1, "GBR-base variable section information wrong");
    const int32_t offset = r.Addr.AddrDisp;
    std::string value = gbr_symbol_name(s) + "-(STARTOF $G0)";
    // A negative number brings its own sign, so only a positive one needs the plus: 4 adds "+4",
    // -4 adds "-4", and 0 adds nothing.
    if (offset > 0)
        value += "+" + std::to_string(offset);
    else if (offset < 0)
        value += std::to_string(offset);
    const std::string reg = orv_reg_name(r.Reg1);
    Asm.line.mnemonic = Row().mnemonic;
    // Codes 193 and 226 take the value as an immediate, 185 to 187 load from memory, and 188 to
    // 190 store, with the register first.
    if (r.Code == 193 || r.Code == 226)
        Asm.line.operand = "#" + value + "," + reg;
    else if (r.Code <= 187)
        Asm.line.operand = "@(" + value + ",GBR)," + reg;
    else
        Asm.line.operand = reg + ",@(" + value + ",GBR)";
    Final.g0_used = 1;
}

void inline_assembly()
{
    const uint16_t code = R().Code;
    if (code == 191 && form_flags() == 1)
        orv_section_directive(0, 0);
    // From here on the counter cannot be trusted, and the reach checks test this flag. It is set
    // even if no text is copied below.
    Asm.inline_asm = 1;
    Asm.line.label = Asm.pending_label;
    Asm.pending_label.clear();
    // The copied text does not pass through orv_flush_asm_line, so a waiting label has to be
    // written now or it would land behind the block.
    if (code == 192 || form_flags() != 1) {
        if (!Asm.line.label.empty()) {
            put(Asm.line.label, FIELD_LABEL);
            end_line();
            Asm.line.label.clear();
        }
    }
    if (Final_OutputKind() == OUTPUT_MACHINE)
        return;
    /* a file-scope block stands as an entry of its own, whose unit-file item
     * keeps the text's position in the side file; a block in a function
     * travels with its call */
    long offset = 0;
    if (code == 191) {
        const FunctionRecord* f = reinterpret_cast<const FunctionRecord*>(R().Addr.AddrLabel);
        if (!f)
            LOGICAL_ERROR(1, "an inline-assembly entry without its function record");
        offset = (long)f->ItemWords[33];
    } else {
        offset = (long)R().Addr.AddrDisp;
    }
    Asm_CopyInlineText(offset);
}

// The pending label goes out first, whatever the operation. With labels L5 and L6 in a row, the
// record of L6 writes L5 and then holds L6 back.
void flush_pseudo_operation()
{
    write_pending_label();
    const PseudoCode& r = R();
    switch (r.PsKind) {
    case PS_PROC: {
        // The cast lets a null record through; orv_function_header then raises the error, unless
        // machine code is written without a listing.
        const FunctionRecord* f = reinterpret_cast<const FunctionRecord*>(r.Args[0]);
        Sec_SetDataSymbol(f ? f->Symbol : nullptr);
        orv_section_directive(0, 1);
        Asm.function = f;
        orv_line_at_function_start(f);
        orv_function_header(f);
        break;
    }
    case PS_EXIT:
        // Clears the label as well, so nothing of this function's last line carries over into the
        // next.
        Asm.line = AsmLine{};
        break;
    case PS_COMMENT: {
        const char* text = reinterpret_cast<const char*>(r.Args[0]);
        Asm.line.comment = text ? text : "";
        put(";", FIELD_COMMENT);
        put(Asm.line.comment, FIELD_COMMENT);
        end_line();
        Asm.line.comment.clear();
        break;
    }
    case PS_LABEL:
        if (!Asm.line.label.empty()) {
            // Holds the label back for the next line, cut to 512 characters.
            Asm.pending_label = Asm.line.label.substr(0, 512);
            Asm.line.label.clear();
            Asm.line.mnemonic.clear();
            if (KX_Cominf)
                ++KX_Cominf->label;
        }
        break;
    case PS_ALIGN: {
        const int32_t a = (int32_t)r.Args[0];
        // The rounding below works for powers of two, and a zero would divide by zero, so the size
        // is checked first.
        if (!Sec_IsCodeAlignment((uint32_t)a))
            LOGICAL_ERROR(1, "alignment size invalid");
        uint32_t& loc = orv_location();
        if (loc % (uint32_t)a) {
            end_line();
            put(".ALIGN", FIELD_INSTRUCTION);
            put(std::to_string(a), FIELD_OPERAND);
            end_line();
            // With an alignment of 4, 0x106 becomes 0x108. A counter already on the boundary gets
            // no directive at all.
            loc = (loc + (uint32_t)a - 1) & ~((uint32_t)a - 1);
        }
        break;
    }
    case PS_LITDATA:
        orv_write_literal_pool();
        // The reserved word is one 2-byte unit behind the pool, so the counter takes 2 more.
        if (Asm.current.reserved) {
            put(".RES.W", FIELD_INSTRUCTION);
            put("1", FIELD_OPERAND);
            orv_location() += 2;
            end_line();
        }
        break;
    // The instructions up to the end record share one output line. Their opcodes are collected by
    // OR in the flush, starting from 0, and the counter stands still meanwhile.
    case PS_START_OF_PARA:
        Asm.para_open = 1;
        Asm.para_opcodes = 0;
        FinalIo_CombinedMode = 1;
        break;
    case PS_END_OF_PARA:
        Asm.para_open = 0;
        FinalIo_CombinedMode = 0;
        FinalIo_FlushCombined(STREAM_ASM);
        end_line();
        // The group counts once: 4 bytes if any member had a bit above the low 16, otherwise 2.
        orv_location() += (Asm.para_opcodes >> 16) ? 4 : 2;
        break;
    default: break;
    }
}

} // namespace

/* --- Shared pieces ------------------------------------------------------------------ */

const char* orv_reg_name(uint32_t reg)
{
    // Every code beyond the table's null entry is mapped to that entry, so the index stays within
    // the table.
    return PS_NameTable[reg > (uint32_t)PS_NAME_NULL_PSCODE ? (uint32_t)PS_NAME_NULL_PSCODE : reg];
}

std::string orv_label(uint32_t number) { return "L" + std::to_string(number); }

// Refers to Asm.current, so the pool found for the literal must still be the current one. For pool
// label 7, offset 8 gives "L7+8" and offset 0 gives "L7".
std::string orv_pool_reference(int32_t offset)
{
    std::string s = orv_label(Asm.current.label);
    if (offset != 0)
        s += "+" + std::to_string(offset);
    return s;
}

// Gives null for an empty comment too, so callers need a single test.
const char* orv_record_comment(const PseudoCode& record)
{
    const AddInfoRecord* info = record.AddInfo;
    return info && info->comment && *info->comment ? info->comment : nullptr;
}

// Returns a reference, so adding to it moves the end of the open section itself. Without a section
// a separate counter takes the bytes.
uint32_t& orv_location(void)
{
    if (Asm.section)
        return *reinterpret_cast<uint32_t*>(&Asm.section->end);
    return Asm.location_fallback;
}

// Has to run before the unit's first record: it drops all state and lists the literal pools in
// stream order.
void orv_asm_begin_unit(void)
{
    Asm = AsmWriterState{};
    pools_ahead.clear();
    for (PseudoCode* p = PS_mgr_get_top(); p; p = p->Next)
        if (PS_IsPseudoOp(p, PS_LITDATA))
            pools_ahead.push_back(p);
    // Taken after the loop, since push_back may move the array.
    Asm.ahead = pools_ahead.data();
    Asm.ahead_count = (int32_t)pools_ahead.size();
    orv_reset_static_labels();
}

// True just for a literal-pool record, which becomes the current pool. Asm.home is copied
// afterwards, so that it holds the same pool.
bool orv_find_literal_pool(const PseudoCode* record)
{
    if (record->Code == PS_DELETED)
        return false;
    if (record->Code != PS_PSEUDO_OP && orv_find_instruction(record->Code) < 0)
        LOGICAL_ERROR(1, "invalid pseudo-code");
    if (!PS_IsPseudoOp(record, PS_LITDATA))
        return false;
    orv_make_pool_current(record);
    Asm.home = Asm.current;
    return true;
}

// The way out for each composed line. A pseudo-operation goes to its own handler; otherwise the
// pending label, then the line, then the step of the counter. Callers that check a reach must do
// so before calling.
void orv_flush_asm_line(void)
{
    if (Final.record.Code == PS_PSEUDO_OP) {
        flush_pseudo_operation();
        return;
    }
    write_pending_label();
    // A label takes the whole call: mnemonic and operand set beside it are discarded and no bytes
    // are counted.
    if (!Asm.line.label.empty()) {
        put(Asm.line.label, FIELD_LABEL);
        Asm.line.label.clear();
        end_line();
        empty_fields();
        return;
    }
    // A pending load overrides the mnemonic for one line: 1 stands for the word move, any other
    // value for the long one.
    if (Asm.pending_load) {
        put(Asm.pending_load == 1 ? "MOV.W" : "MOV.L", FIELD_INSTRUCTION);
        Asm.pending_load = 0;
    } else if (!Asm.line.mnemonic.empty()) {
        put(Asm.line.mnemonic, FIELD_INSTRUCTION);
    }
    if (!Asm.line.operand.empty())
        put(Asm.line.operand, FIELD_OPERAND);
    if (!Asm.line.comment.empty()) {
        put(";", FIELD_COMMENT);
        put(Asm.line.comment, FIELD_COMMENT);
    }
    const InsnTableEntry& row = Row();
    if (Asm.para_open) {
        Asm.para_opcodes |= row.opcode;
    } else if (Asm.long_entry || Asm.width_mark == 4 || (row.opcode >> 16) != 0 || row.code == 434) {
        // The mark holds for one line; left set, it would make the next 2-byte line count as 4.
        Asm.long_entry = 0;
        orv_location() += 4;
    } else {
        orv_location() += 2;
    }
    end_line();
    empty_fields();
}

// Some codes write all their lines here, others just fill the fields and leave operands and flush
// to orv_asm_instruction. A code moved from one group to the other must also be moved in the lists
// there.
void orv_compose_instruction(void)
{
    const PseudoCode& r = R();
    const uint16_t code = r.Code;
    switch (code) {
    case 6: case 9: conditional_branch(); break;
    case 7: orv_far_branch(); break;
    case 8: case 218: case 445: call_forms(); break;
    case 10: break;
    case 11:
        orv_jump_table_entry();
        orv_flush_asm_line();
        break;
    case 70: case 130: case 194:
        Asm.line.mnemonic = Row().mnemonic;
        Asm.delay_slot = 1;
        break;
    case 103: {
        /* a float constant loaded through its address */
        Asm.line.mnemonic = "MOVA";
        orv_put_imm(r.Imm);
        Asm.line.mnemonic = "MOVA";
        // Reg2 receives the constant's address and is then read by the FMOV.S, so its old value is
        // lost.
        Asm.line.operand += std::string(",") + orv_reg_name(r.Reg2);
        orv_flush_asm_line();
        Asm.line.mnemonic = "FMOV.S";
        Asm.line.operand = std::string("@") + orv_reg_name(r.Reg2) + "," + orv_reg_name(r.Reg1);
        orv_flush_asm_line();
        break;
    }
    case 113: break;
    case 185: case 186: case 187: case 188: case 189: case 190: case 193: case 226: gbr_form(); break;
    case 227: gbr_offset_load(); break;
    case 191: case 192: inline_assembly(); break;
    case 195:
        Asm.line.mnemonic = "BRAF";
        Asm.line.operand = orv_reg_name(r.Reg2);
        // Both lines are written here, which is why code 195 is left out of the later flush.
        orv_flush_asm_line();
        write_nop();
        break;
    case 204: {
        const uint32_t field = Row().fields[0];
        // The instruction is given as a data word with the register put into its field: a field at
        // bit 8 and register 3 add 0x0300. A row without a register field gives its opcode
        // unchanged.
        const uint32_t value = (Row().opcode | (field != INSN_NO_FIELD ? (uint32_t)r.Reg1 << field : 0u)) & 0xFFFFu;
        Asm.line.mnemonic = ".DATA.W";
        Asm.line.operand = Hex_Text(value, 4);
        break;
    }
    case 221: {
        Asm.line.mnemonic = KX_Cominf && KX_Cominf->abs16 == 3 ? "MOV.W" : "MOV.L";
        // The literal's size must agree with the mnemonic above: 1 with MOV.W, 2 with MOV.L.
        int32_t offset = orv_literal_find(KX_Cominf && KX_Cominf->abs16 == 3 ? 1 : 2, RFLIT_ENTRY, 0, 0, nullptr);
        if (offset == -1)
            LOGICAL_ERROR(1, "referenced data not in the literal pool");
        Final.stack_needed = 1;
        Asm.line.operand = orv_pool_reference(offset) + ",R15";
        break;
    }
    case 248: case 249: case 250: case 251:
        Asm.line.mnemonic = Row().mnemonic;
        Asm.line.comment = " REPEAT  COUNTER";
        break;
    default:
        Asm.line.mnemonic = Row().mnemonic;
        break;
    }
    // A comment set by the form itself, such as that of the repeat counter, wins over the record's
    // own.
    if (Row().format != 0x45 && Asm.line.comment.empty())
        if (const char* c = orv_record_comment(r))
            Asm.line.comment = std::string(" ") + c;
    if (!dsp_option() && Insn_IsDsp(code))
        LOGICAL_ERROR(1, "DSP pseudo-code written although DSP is not specified");
}

// Entry point for one record: it composes the fields, adds the operands where the form has not,
// flushes, and fills an empty delay slot. Final.record and Final.row must be set beforehand.
void orv_asm_instruction(void)
{
    if (!Final.row)
        LOGICAL_ERROR(1, "no row of the instruction table for a pseudo-code");
    if (Final.record.Code == PS_PSEUDO_OP && Final.record.PsKind == PS_PROC)
        Asm.delay_slot = 0;
    check_pic_sequence();
    if (KX_Cominf && KX_Cominf->debug_line)
        orv_line_records();
    // Within a parallel group the mark is kept from one member to the next, as they form one
    // instruction.
    if (!Asm.para_open)
        Asm.delay_slot = 0;
    orv_compose_instruction();
    const InsnTableEntry& row = Row();
    const uint16_t code = Final.record.Code;
    // Rows without format and opcode, and those of format 0x45, have nothing left to write after
    // composing.
    if (!((row.format == 0 && row.opcode == 0) || row.format == 0x45)) {
        switch (code) {
        // These codes have their operand complete already or, like 10, have none; composing again
        // would add to it.
        case 10: case 185: case 186: case 187: case 188: case 189: case 190: case 193: case 195: case 204:
        case 221: case 226: case 227:
            break;
        default: orv_compose_operands(); break;
        }
        // Code 10 has no line, and 11 and 195 have flushed theirs. Another flush would end an
        // empty line and move the counter too far.
        if (code != 10 && code != 11 && code != 195)
            orv_flush_asm_line();
    }
    // The second case is needed because JSR/N has no delay slot, so its row is not marked as
    // delayed, while the BSR written in its place for form 0x10 does have one.
    if (code != PS_PSEUDO_OP &&
        ((row.kinds[1] == INSN_KIND_DELAYED && !(Final.record.RefineFlags[3] & 0x02)) ||
         ((code == 445 || code == 446) && Final.record.Reg2 == PS_NO_REG && Final.record.RefineFlags[3] == 0x10)))
        write_nop();
}
