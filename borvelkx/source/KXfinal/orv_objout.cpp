/*
 * The object code emitter.  One call per pseudo-instruction: look its format
 * up, let the control-transfer encoder write the forms that depend on
 * distances and symbols, let the general operand encoder write the rest, and
 * append the NOP of a delay slot that nothing fills.  The words go out in the
 * target byte order, a 32-bit instruction as its high halfword first.
 *
 * Branch distances are measured from the location counter plus 4 (rounded
 * down to 4 for long-scaled fields) to the label's offset that the refiner
 * settled; a distance that the field cannot hold is an internal error, never
 * a silently truncated branch.
 */
#include "KXfinal/orv_objout.h"

#include "BackMain/KXC_map.h"
#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/logical_error.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXPseudoGen/pseudo_code.h"
#include "KXfinal/byte_encode.h"
#include "KXfinal/DWARF/dwf_output.h"
#include "KXfinal/elf_writer.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_pending.h"
#include "BackMain/function_record.h"
#include "KXfinal/final_sections.h"
#include "KXfinal/insn_format.h"
#include "MD/insn_format_imm.h"
#include "KXfinal/insn_table.h"
#include "KXfinal/IOP/iop_writer.h"
#include "KXfinal/LISTING/obj_listing.h"
#include "KXfinal/obj_pool.h"
#include "KXfinal/obj_records.h"
#include "KXfinal/obj_sink.h"
#include "KXfinal/orv_section.h"
#include "KXfinal/tbr_table.h"
#include "Dict/dict_mgr.h"
#include "KXrefine/refine.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

#include <cstdlib>
#include <initializer_list>
#include <string>

ObjEmitterState ObjEmit;

namespace {

enum : uint16_t {
    ID_BF = 6, ID_BRA = 7, ID_BSR = 8, ID_BT = 9, ID_CENT = 11, ID_JMP = 70, ID_MOVA_CONST = 103,
    ID_RTS = 130, ID_TRAPA = 173, ID_ADD_GBR = 193, ID_RTE = 194, ID_BRAF = 195, ID_BRA_DELAYED = 218,
    ID_ENTRY_STACK = 221, ID_MOV_GBR = 226, ID_MOVW_PC = 227, ID_MOVI20 = 434, ID_MOVI20S = 435,
    ID_JSRN = 445, ID_MOVA = 112, ID_MOVW_LOAD = 104, ID_JSRN_TBR = 446, ID_RTSN = 447, ID_RTVN = 448
};
constexpr uint32_t NOP_WORD = 0x0009;

/* The bytes are in the target order already: the sink must not convert them. */
void put_ordered(const uint8_t* bytes, int32_t count)
{
    const int32_t raw = ObjSink_Raw;
    ObjSink_Raw = 1;
    orv_obj_put_bytes(bytes, count);
    ObjSink_Raw = raw;
}

const PseudoCode& cur() { return Final.record; }
uint8_t branch_flags() { return cur().RefineFlags[3]; }
bool slot_filled() { return (branch_flags() & OBJ_BRANCH_SLOT_FILLED) != 0; }
/* The refiner asks for the delayed form of a conditional branch whose slot it
 * leaves empty (the NOP then follows). */
bool want_delayed_form() { return (cur().RefineFlags[2] & 1) != 0; }

/* What only the optimizing linker reads is noted only when the object
 * carries it. */
bool iop_produced() { return KX_Cominf && KX_Cominf->goptimize != 0; }

/* An instruction by which the function is left (a tail call, a return)
 * notes its offset in the function. */
void note_exit(uint8_t kind)
{
    if (cur().GenFlags2 & GENFLAG2_LEAVES_FUNCTION)
        Iop_NoteReturn(kind);
}

/* The registers an instruction names, for the function's register set. */
void note_registers(std::initializer_list<int32_t> registers)
{
    int32_t list[4] = {-1, -1, -1, -1};
    int32_t n = 0;
    for (const int32_t r : registers)
        list[n++] = r;
    if (list[0] != -1)
        Iop_NoteSavedRegisters(list);
}

/* A symbol of the function kind (storage kind 0), which a call names. */
bool is_function(const DictSymbol* s) { return s && (s->StorageFlags & 0x3E0) == 0; }

/* The called function gets its entry in the function list, by which the
 * call block writes the calls to it, a function of another unit too. */
void note_callee(const DictSymbol* callee)
{
    if (is_function(callee))
        Iop_NoteFunction(static_cast<const FunctionRecord*>(callee->Func), callee->dict_no, callee);
}

constexpr int32_t KEEP_TARGET = -2;

/* The pool literal that the last load of a call target read: the pool's
 * label and the literal's offset in it, the key by which the pool writer
 * later tells the call-group records where the literal stands. */
struct LiteralKey {
    int32_t pool_label = -1, literal = -1;
};
LiteralKey last_target_literal;

/* The call-group record of a call or jump through a register: the call's
 * kind (0 JSR, 1 JMP, 2 BSRF, 3 BRAF, 4 JSR/N) and the register that holds
 * the target; without the optimizer's groups, a record that finds the load
 * of the register among the pending calls (mode 0) or stands alone. */
void note_call_group(uint8_t type, int32_t reg, int32_t target, int32_t back, int32_t id, int32_t mode,
                     bool keyed = false)
{
    if (!iop_produced())
        return;
    if (opt_final_jsr_info_from_lopt) {
        Iop_NoteLoptCallItem(type, reg);
        return;
    }
    if (target != KEEP_TARGET)
        Iop_SetCallTarget(target);
    const LiteralKey key = keyed ? last_target_literal : LiteralKey{};
    Iop_NoteJsr(type, -1, back, id, key.pool_label, key.literal, mode);
}

/* The load of a call target into a register, for the call that follows:
 * noted after the literal is found and before the load's word is written. */
void note_target_load(int32_t id, const DictSymbol* symbol)
{
    obj_last_literal(&last_target_literal.pool_label, &last_target_literal.literal);
    if (opt_final_jsr_info_from_lopt) {
        if (iop_produced())
            Iop_NoteLoptCallSite(last_target_literal.pool_label, last_target_literal.literal);
        return;
    }
    Iop_DropPendingCall(id);
    Iop_NotePendingCall(id, symbol, last_target_literal.literal);
}

void put_half(uint16_t half)
{
    uint8_t b[2];
    if (Target_IsLittle()) {
        b[0] = (uint8_t)half;
        b[1] = (uint8_t)(half >> 8);
    } else {
        b[0] = (uint8_t)(half >> 8);
        b[1] = (uint8_t)half;
    }
    obj_code_sink(b, 2);
}

/* The base of a PC-relative field and the distance to target from it. */
int32_t pc_distance(int32_t scale, uint32_t target)
{
    uint32_t base = obj_location() + 4;
    base &= scale == 1 ? ~1u : ~3u;
    return (int32_t)(target - base);
}

uint32_t disp_field(int32_t scale, int32_t distance, uint32_t mask)
{
    if (mask == 0xFF && (distance < -256 || distance > 254))
        LOGICAL_ERROR(1, "disp value exceeds the allowed range");
    if (mask == 0xFFF && (distance < -4096 || distance > 4094))
        LOGICAL_ERROR(1, "disp value exceeds the allowed range");
    return (uint32_t)(distance >> scale) & mask;
}

/* The branch point of a BSR or BRA with a 12-bit displacement field. */
void note_short_branch(uint16_t kind, uint32_t field)
{
    Iop_NoteBlock(kind, obj_location(), 0, (int16_t)((int32_t)(field << 20) >> 20));
}

void write_nop()
{
    obj_emit_word(NOP_WORD);
    ObjEmit.delayed_branch = 0;
}

/* A call or jump through a PC-relative offset held in the pool: BSRF or BRAF. */
void emit_long_call()
{
    const PseudoCode& p = cur();
    const uint16_t id = p.Code;
    uint32_t kind, val1, val2;
    const void* symbol = nullptr;
    const bool call = id == ID_BSR || id == ID_JSRN;
    /* a far branch names a label; a call, and the jump of a tail call, the
     * callee */
    if (p.Addr.AddrKind == ADDR_LABEL || (!call && p.Addr.AddrKind != ADDR_SYMBOL)) {
        kind = RFLIT_LABEL_DIFF;
        val1 = (uint32_t)p.Addr.AddrLabel;
        val2 = p.Addr.AddrLabel2;
    } else if (p.Addr.AddrKind == ADDR_SYMBOL) {
        kind = RFLIT_SYMBOL_DIFF;
        val1 = 0;
        val2 = p.Addr.AddrLabel2;
        symbol = reinterpret_cast<const void*>(p.Addr.AddrLabel);
    } else {
        LOGICAL_ERROR(1, "operand kind is invalid");
    }
    const uint32_t rn = (branch_flags() & OBJ_BRANCH_SHORT_CALL) && p.Reg3 != PS_NO_REG ? p.Reg3 : (uint32_t)PSR_R3;
    const uint32_t load = obj_load_address_word(kind, val1, val2, symbol, rn);
    note_target_load((int32_t)rn, static_cast<const DictSymbol*>(symbol));
    obj_emit_word(load);
    /* the assembly source places a label after the branch */
    if (KX_Cominf)
        ++KX_Cominf->label;
    note_exit(0);
    const DictSymbol* callee = static_cast<const DictSymbol*>(symbol);
    note_call_group(call ? 2 : 3, (int32_t)rn, callee ? callee->dict_no : 0, 2, (int32_t)rn, 0, true);
    if (is_function(callee)) {
        Iop_NoteCall(callee, 2);
        note_callee(callee);
    }
    obj_emit_word((call ? 0x0003 : 0x0023) | obj_reg_field(rn, 8));
    if (call)
        Iop_ClearPendingCalls();
    ObjEmit.delayed_branch = 1;
}

/* An unconditional transfer to the record's label target. */
void emit_far_branch()
{
    const uint8_t flags = branch_flags();
    const uint32_t target = (uint32_t)cur().Addr.AddrLabel;
    if (flags & OBJ_BRANCH_POOL_JUMP) {
        const uint32_t load = obj_load_address_word(RFLIT_LABEL, target, 0, nullptr, PSR_R3);
        note_target_load(PSR_R3, nullptr);
        obj_emit_word(load);
        note_call_group(1, PSR_R3, -1, 2, PSR_R3, 0, true);
        note_exit(0);
        obj_emit_word(0x432B);
    } else if (flags & OBJ_BRANCH_LONG_CALL) {
        emit_long_call();
    } else {
        note_exit(0);
        const uint32_t field = obj_label_disp(1, target, 0xFFF);
        note_short_branch(6, field);
        obj_emit_word(0xA000 | field);
    }
    ObjEmit.delayed_branch = 1;
    const uint16_t id = cur().Code;
    if (!slot_filled() || id == ID_BF || id == ID_BT)
        write_nop();
}

/* BF and BT: a plain conditional branch, or a two-way branch written as the
 * opposite condition around an unconditional branch to the target. */
void emit_conditional_branch()
{
    const PseudoCode& p = cur();
    const bool bf = p.Code == ID_BF;
    if (branch_flags() & OBJ_BRANCH_CONDITIONAL) {
        note_exit(0);
        const bool delayed = slot_filled() || want_delayed_form();
        const uint32_t opcode = bf ? (delayed ? 0x8F00 : 0x8B00) : (delayed ? 0x8D00 : 0x8900);
        Iop_NoteBlock(bf ? (delayed ? 4 : 2) : (delayed ? 3 : 1), obj_location(), 0,
                      (int16_t)(int8_t)obj_label_disp(1, (uint32_t)p.Addr.AddrLabel, 0xFF));
        obj_emit_word(opcode | obj_label_disp(1, (uint32_t)p.Addr.AddrLabel, 0xFF));
        ObjEmit.delayed_branch = delayed ? 1 : 0;
        if (!slot_filled() && want_delayed_form())
            write_nop();
        return;
    }
    /* the opposite sense, to the label that follows the unconditional branch */
    const uint32_t skip = (uint32_t)p.Imm;
    if (!slot_filled()) {
        const bool delayed = want_delayed_form();
        const uint32_t opcode = bf ? (delayed ? 0x8D00 : 0x8900) : (delayed ? 0x8F00 : 0x8B00);
        obj_emit_word(opcode | obj_label_disp(1, skip, 0xFF));
        if (delayed)
            write_nop();
        emit_far_branch();
        return;
    }
    if (Final.deferred_branch == 0) {
        obj_emit_word((bf ? 0x8D00 : 0x8F00) | obj_label_disp(1, skip, 0xFF));
        ObjEmit.delayed_branch = 1;
        Final.deferred_branch = 1;
        Final.saved_branch = PS_mgr_get_current();
    } else if (Final.deferred_branch == 3) {
        emit_far_branch();
    }
}

/* BSR, the delayed BRA and JSR/N @Rm. */
/* A short call to a function outside the unit, which only the address map of a
 * previous link puts within reach: the linker fills its displacement. */
bool obj_outside_short_call(const DictSymbol* callee)
{
    if (!callee || !Map_IsLoaded())
        return false;
    /* the refiner enters such a callee into its PROC table from the map */
    if (const RfProc* proc = RF_find_proc(callee); proc && proc->external)
        return true;
    const ObjectSymbolRecord* r = ObjRec_FindSymbol(callee->dict_no);
    return r && r->binding == 1 && r->type == 0;
}

/* BSR or BRA with the displacement to an outside function left to the linker. */
uint32_t obj_outside_call_word(uint32_t opcode, const DictSymbol* callee)
{
    obj_select_relocation_section();
    Elf_AddRelocation(obj_symbol_relocation_name(callee), 0, 4, 0, -1, nullptr);
    return opcode;
}

/* BSR or BRA to a function: the displacement to a function of the unit, with
 * its branch point, or the one that the linker fills in for an outside one. */
uint32_t obj_short_call_word(uint32_t opcode, uint16_t kind, const DictSymbol* callee)
{
    if (obj_outside_short_call(callee))
        return obj_outside_call_word(opcode, callee);
    const uint32_t field = obj_symbol_disp(1, callee, 0xFFF);
    note_short_branch(kind, field);
    return opcode | field;
}

void emit_call()
{
    const PseudoCode& p = cur();
    const uint16_t id = p.Code;
    if (p.Reg2 != PS_NO_REG) {
        /* through a register that holds the callee's address */
        if (p.Addr.AddrKind == ADDR_REGISTER)
            LOGICAL_ERROR(1, "LABEL typ NONE");
        if (p.Addr.AddrKind == ADDR_LABEL)
            LOGICAL_ERROR(1, "a call through a register to a local label has no encoding");
        if (p.Addr.AddrKind != ADDR_SYMBOL)
            LOGICAL_ERROR(1, "BLI_typ Operation");
        const uint32_t opcode = id == ID_BSR ? 0x400B : id == ID_JSRN ? 0x404B : 0x402B;
        /* a pointer held in a variable is an indirect call */
        const DictSymbol* callee = reinterpret_cast<const DictSymbol*>(p.Addr.AddrLabel);
        const bool named = id != ID_BRA_DELAYED && is_function(callee);
        Iop_NoteCall(named ? callee : nullptr, 2);
        if (named)
            note_callee(callee);
        note_call_group(id == ID_BSR ? 0 : id == ID_JSRN ? 4 : 1, p.Reg2, -1, -1, p.Reg2, 1);
        note_registers({(int32_t)p.Reg2});
        obj_emit_word(opcode | obj_reg_field(p.Reg2, 8));
        if (id == ID_BSR)
            Iop_ClearPendingCalls();
        if (id != ID_JSRN)
            ObjEmit.delayed_branch = 1;
    } else if (branch_flags() & OBJ_BRANCH_SHORT_CALL) {
        const uint32_t opcode = id == ID_BRA_DELAYED ? 0xA000 : 0xB000;
        const uint16_t kind = id == ID_BRA_DELAYED ? 6 : 5;
        if (p.Addr.AddrKind == ADDR_LABEL) {
            const uint32_t field = obj_label_disp(1, (uint32_t)p.Addr.AddrLabel, 0xFFF);
            note_short_branch(kind, field);
            obj_emit_word(opcode | field);
        } else if (p.Addr.AddrKind == ADDR_SYMBOL) {
            const DictSymbol* callee = reinterpret_cast<const DictSymbol*>(p.Addr.AddrLabel);
            const uint32_t word = obj_short_call_word(opcode, kind, callee);
            Iop_NoteCall(callee, 3);
            note_callee(callee);
            Iop_NoteSelfCall(callee);
            obj_emit_word(word);
        } else
            LOGICAL_ERROR(1, "operand kind is invalid");
        Iop_ClearPendingCalls();
        ObjEmit.delayed_branch = 1;
    } else if (branch_flags() & OBJ_BRANCH_LONG_CALL) {
        emit_long_call();
    } else {
        /* through a register loaded from the pool, or by a 20-bit form */
        const uint32_t rn = p.Reg3 != PS_NO_REG ? p.Reg3 : (uint32_t)PSR_R3;
        const DictSymbol* callee =
            p.Addr.AddrKind == ADDR_SYMBOL ? reinterpret_cast<const DictSymbol*>(p.Addr.AddrLabel) : nullptr;
        /* the pending call of this load is not keyed by the register */
        if (p.Addr.AddrKind == ADDR_SYMBOL && (p.GenFlags2 & GENFLAG2_MOVI20)) {
            note_target_load(-1, callee);
            orv_expand_imm20_load(&p, orv_pseudo_code_of_operand(reinterpret_cast<const void*>(p.Addr.AddrLabel),
                                                                 p.Addr.AddrDisp, rn),
                                  rn, nullptr);
        } else if (p.Addr.AddrKind == ADDR_SYMBOL &&
                   orv_symbol_fits_16(reinterpret_cast<const void*>(p.Addr.AddrLabel))) {
            /* a callee of the 16-bit class: a 2-byte literal of the current pool */
            const int32_t at =
                obj_find_literal(POOL_2BYTE, RFLIT_SYMBOL, 0, 0, reinterpret_cast<const void*>(p.Addr.AddrLabel));
            if (at < 0)
                LOGICAL_ERROR(1, "referenced data is not in the literal pool");
            Iop_NoteLiteralLoad(0);
            note_target_load(-1, callee);
            obj_emit_word(0x9000 | obj_pool_disp(1, at, 0xFF) | obj_reg_field(rn, 8));
        } else {
            uint32_t load = 0;
            if (p.Addr.AddrKind == ADDR_LABEL)
                load = obj_load_address_word(RFLIT_LABEL, (uint32_t)p.Addr.AddrLabel, 0, nullptr, rn);
            else if (p.Addr.AddrKind == ADDR_SYMBOL)
                load = obj_load_address_word(RFLIT_SYMBOL, 0, 0, reinterpret_cast<const void*>(p.Addr.AddrLabel), rn);
            else
                LOGICAL_ERROR(1, "operand kind is invalid");
            note_target_load(-1, callee);
            obj_emit_word(load);
        }
        if (callee)
            Iop_NoteAbsAccess(p.Code, callee, 0x20);
        note_exit(0);
        const bool empty_jsrn = id == ID_JSRN && !slot_filled();
        note_call_group(id == ID_BSR ? 0 : empty_jsrn ? 4 : 1, (int32_t)rn, callee ? callee->dict_no : 0, 2, -1, 0,
                        true);
        if (callee && id != ID_BRA_DELAYED) {
            Iop_NoteCall(callee, 2);
            note_callee(callee);
            Iop_NoteSelfCall(callee);
        }
        const uint32_t opcode = id == ID_BSR ? 0x400B : empty_jsrn ? 0x404B : 0x402B;
        obj_emit_word(opcode | obj_reg_field(rn, 8));
        if (id == ID_BSR)
            Iop_ClearPendingCalls();
        if (!empty_jsrn)
            ObjEmit.delayed_branch = 1;
    }
    if (id == ID_BRA_DELAYED)
        ObjEmit.flow_ends = 1;
}

/* One entry of a case table: the distance from the table's base label to the
 * case label, as a whole 2- or 4-byte value in the target byte order. */
void obj_emit_case_entry()
{
    const PseudoCode& p = cur();
    const uint32_t value = obj_label_address((uint32_t)p.Addr.AddrLabel) - obj_label_address(p.Addr.AddrLabel2);
    const int32_t n = p.RefineFlags[1] == 4 ? 4 : 2;
    uint8_t b[4];
    for (int32_t i = 0; i < n; ++i) {
        const int32_t shift = Target_IsLittle() ? 8 * i : 8 * (n - 1 - i);
        b[i] = (uint8_t)(value >> shift);
    }
    obj_code_sink(b, n);
}

/* The offset of a GBR-based variable that its relocation does not carry: the
 * record names the outermost object already, so only the flags are checked. */
int32_t obj_gbr_offset(const DictSymbol* s)
{
    if (!s || !(s->ExtraFlags & (SYMX_GBR_BASE | SYMX_GBR_BASE1)))
        LOGICAL_ERROR(1, "GBR-base variable section information is wrong");
    return 0;
}

/* MOV.B/W/L with @(disp,GBR) and ADD/MOV #imm whose value is the offset of a
 * GBR-based variable from the start of $G0. */
void emit_gbr_operand()
{
    const PseudoCode& p = cur();
    const InstrFormatEntry& e = obj_current_entry();
    if (p.Addr.AddrKind != ADDR_SYMBOL || !p.Addr.AddrLabel)
        LOGICAL_ERROR(1, "symbol (kind) is wrong");
    const DictSymbol* s = reinterpret_cast<const DictSymbol*>(p.Addr.AddrLabel);
    const std::string name = obj_symbol_relocation_name(s);
    const int32_t addend = p.Addr.AddrDisp + obj_gbr_offset(s);
    const bool immediate = p.Code == ID_ADD_GBR || p.Code == ID_MOV_GBR;
    uint32_t word = e.opcode;
    if (p.Code >= 188 && p.Code <= 190)
        word |= obj_reg_field(p.Reg1, e.shift[0]);
    else
        word |= obj_reg_field(p.Reg1, e.shift[2]);
    obj_select_relocation_section();
    if (immediate) {
        const int32_t saved = ObjectRelocState.big_endian_adjust;
        ObjectRelocState.big_endian_adjust = 1;
        Elf_AddRelocation(name.c_str(), 0, 0x80, 1, -1, nullptr);
        Elf_AddRelocation("$G0", 0, 0x8D, 1, -1, nullptr);
        Elf_AddRelocation(nullptr, 0, 0x83, 1, -1, nullptr);
        if (addend != 0) {
            Elf_AddRelocation(nullptr, addend, 0x80, 1, -1, nullptr);
            Elf_AddRelocation(nullptr, 0, 0x82, 1, -1, nullptr);
        }
        Elf_AddRelocation(nullptr, 0, 0x62, 0, -1, nullptr);
        ObjectRelocState.big_endian_adjust = saved;
    } else {
        const uint32_t type = e.size == 0 ? 7 : e.size == 1 ? 8 : 9;
        Elf_AddRelocation(name.c_str(), addend, type, 0, -1, nullptr);
    }
    Final.g0_used = 1;
    obj_emit_word(word);
}

void emit_proc()
{
    /* the function's code section becomes current */
    const FunctionRecord* f = reinterpret_cast<const FunctionRecord*>(cur().Args[0]);
    char name[SEC_NAME_BUFFER];
    Sec_SetDataSymbol(f ? f->Symbol : nullptr);
    Sec.current_kind = SECTION_KIND_P;
    Sec_BuildName(name, SECTION_KIND_P, 1);
    Sec.last_selected = name;
    Sec_NoteObjectAlign(name, SECTION_KIND_P);
    Obj_BeginFunction(f);
    Iop_NoteBlock(10, obj_location(), 0, 0);
    Iop_ClearPendingCalls();
    ObjEmit.flow_ends = 0;
    ObjEmit.in_delay_slot = 0;
}

void emit_label()
{
    ObjEmit.flow_ends = 0;
    Iop_NoteBlock(10, obj_location(), 0, 0);
    Iop_ClearPendingCalls();
    if (KX_Cominf)
        ++KX_Cominf->label;
}

} // namespace

ObjCodeSink obj_code_sink = put_ordered;

void obj_reset_emitter(void)
{
    ObjEmit = ObjEmitterState{};
    obj_reset_dsp();
    lis_reset_unit();
}

void obj_preset_code_sizes(void)
{
    obj_reset_emitter();
    if (!KX_Cominf)
        return;
    /* The refiner counted each code section of this unit on its own: the
     * default one (pragma section numbers 0 and 1) and those of `#pragma
     * section`.  Its counts replace whatever the record holds: an
     * interprocedural run compiles every unit with one record, and a record
     * kept from an earlier compile carries that compile's sizes, neither of
     * them this unit's code. */
    CominfSection* own = nullptr;
    for (CominfSection* e = KX_Cominf->section_name_list; e; e = e->next)
        /* the default section's record, not those of $G0 and $G1 */
        if (e->name_length <= 0 && e->number <= 1 && !own)
            own = e;
    const uint32_t total = RF_total_size();
    uint32_t named = 0;
    for (CominfSection* e = KX_Cominf->section_name_list; e; e = e->next)
        if (e->name_length > 0 && e->number > 1 && e->number < RF_SECTIONS) {
            const uint32_t size = RF_Tables.loc ? RF_Tables.loc[e->number] : 0;
            e->size[0] = (int32_t)size;
            named += size;
        }
    const uint32_t own_size = total - named;
    if (own_size != 0 && !own) {
        own = static_cast<CominfSection*>(std::calloc(1, sizeof(CominfSection)));
        if (!own)
            Back_FatalMessage(3021, nullptr);
        own->number = -2;
        CominfSection** at = &KX_Cominf->section_name_list;
        while (*at)
            at = &(*at)->next;
        *at = own;
    }
    if (own)
        own->size[0] = (int32_t)own_size;
    Sec_PresetCodeSizes();
}

uint32_t obj_location(void) { return Sec_CurrentOffset(); }

void obj_select_relocation_section(void)
{
    if (SectionTableEntry* e = Sec_CurrentRecord(SECTION_TABLE_REAL, Sec.current_kind))
        Elf_CurrentSection = e;
}

uint32_t obj_label_address(uint32_t label)
{
    const RfLocation* at = RF_find_location(label);
    if (!at)
        LogicalErrorf(__FILE__, __LINE__, 1, "label L%u has no location", label);
    return at->location;
}

const InstrFormatEntry& obj_current_entry(void) { return orv_format_entry(ObjEmit.format_index); }

uint32_t obj_label_disp(int32_t scale, uint32_t label, uint32_t mask)
{
    return disp_field(scale, pc_distance(scale, obj_label_address(label)), mask);
}

uint32_t obj_symbol_disp(int32_t scale, const void* function, uint32_t mask)
{
    const RfProc* proc = RF_find_proc(static_cast<const DictSymbol*>(function));
    if (!proc)
        LOGICAL_ERROR(1, "the PROC table has no such function");
    return disp_field(scale, pc_distance(scale, proc->pLocation), mask);
}

void obj_emit_word(uint32_t value)
{
    const uint16_t id = cur().Code;
    const bool four = id == ID_MOVI20 || id == ID_MOVI20S || ObjEmit.four_byte_form;
    if ((value >> 16) == 0 && !four) {
        put_half((uint16_t)value);
        return;
    }
    put_half((uint16_t)(value >> 16));
    put_half((uint16_t)value);
}

void obj_emit_control(void)
{
    const PseudoCode& p = cur();
    if (p.Code == PS_PSEUDO_OP) {
        if (p.PsKind == PS_PROC)
            emit_proc();
        else if (p.PsKind == PS_LABEL)
            emit_label();
        else if (p.PsKind == PS_PROC_END && (p.Args[1] & 4))
            Iop_NoteCallDeletion();
        return;
    }
    switch (p.Code) {
    case ID_BF:
    case ID_BT:
        emit_conditional_branch();
        break;
    case ID_BRA:
        emit_far_branch();
        ObjEmit.flow_ends = 1;
        break;
    case ID_BSR:
    case ID_BRA_DELAYED:
    case ID_JSRN:
        emit_call();
        break;
    case ID_JMP:
        note_call_group(1, p.Reg2, KEEP_TARGET, -1, -1, 0);
        ObjEmit.delayed_branch = 1;
        break;
    case ID_BRAF:
        note_call_group(3, p.Reg2, KEEP_TARGET, -1, -1, 0);
        note_exit(0);
        /* the table row of BRAF has no field positions: Rm sits at bit 8 */
        obj_emit_word(0x0023 | obj_reg_field(p.Reg2, 8));
        write_nop();
        break;
    case ID_RTS:
    case ID_RTE:
        Iop_NoteReturnInstruction(p.Code == ID_RTS ? 7 : 8, (p.GenFlags2 & GENFLAG2_LEAVES_FUNCTION) != 0);
        ObjEmit.delayed_branch = 1;
        ObjEmit.flow_ends = 1;
        break;
    case ID_RTSN:
    case ID_RTVN:
        /* no delay slot; the general encoder writes the word */
        Iop_NoteReturnInstruction(p.Code == ID_RTSN ? 12 : 13, (p.GenFlags2 & GENFLAG2_LEAVES_FUNCTION) != 0);
        break;
    case ID_TRAPA:
        Iop_NoteReturnInstruction(9, (p.GenFlags2 & GENFLAG2_LEAVES_FUNCTION) != 0);
        Iop_ClearPendingCalls();
        break;
    case ID_CENT:
        obj_emit_case_entry();
        break;
    case ID_MOVA_CONST:
        /* a floating constant: its address into R0, then the value into FRn */
        obj_emit_word(obj_imm_pool_load(p.Imm, 0));
        obj_emit_word(0xF008 | obj_reg_field(p.Reg2, 4) | obj_reg_field(p.Reg1, 8));
        note_registers({p.Reg3 == PS_NO_REG ? -1 : (int32_t)p.Reg3, p.Reg1 == PS_NO_REG ? -1 : (int32_t)p.Reg1});
        break;
    case ID_ENTRY_STACK:
        /* the literal names the stack section: the object must hold it */
        Final.stack_needed = 1;
        obj_emit_word(obj_load_address_word(RFLIT_ENTRY, 0, 0, nullptr, PSR_R15));
        note_registers({PSR_R15});
        break;
    case ID_MOVW_PC: {
        /* the offset from the start of $G0, a word or a long as the refiner
         * entered it */
        const bool word = p.RefineFlags[1] == 2;
        const void* s = p.Addr.AddrKind == ADDR_SYMBOL ? reinterpret_cast<const void*>(p.Addr.AddrLabel) : nullptr;
        const uint32_t kind = s ? (word ? RFLIT_GBR16 : RFLIT_GBR32) : (word ? RFLIT_G0_16 : RFLIT_ABS32);
        const uint32_t value = s ? (uint32_t)p.Imm : (uint32_t)p.Addr.AddrDisp;
        const uint32_t addend = s ? (uint32_t)p.Addr.AddrDisp : 0;
        const int32_t at = word ? obj_find_literal(POOL_2BYTE, kind, value, addend, s)
                                : obj_find_literal_any(POOL_4BYTE, kind, value, addend, s);
        if (at < 0)
            LOGICAL_ERROR(1, "referenced data is not in the literal pool");
        Iop_NoteLiteralLoad(0);
        obj_emit_word((word ? 0x9000u : 0xD000u) | obj_pool_disp(word ? 1 : 2, at, 0xFF) | obj_reg_field(p.Reg1, 8));
        Final.g0_used = 1;
        break;
    }
    case 185: case 186: case 187: case 188: case 189: case 190: case ID_ADD_GBR: case ID_MOV_GBR:
        emit_gbr_operand();
        break;
    default:
        break;
    }
}

void obj_emit_pseudo_op(void)
{
    const PseudoCode& p = cur();
    if (p.Code != PS_PSEUDO_OP)
        return;
    switch (p.PsKind) {
    case PS_ALIGN: {
        const uint32_t align = (uint32_t)p.Args[0];
        if (!Sec_IsCodeAlignment(align))
            LOGICAL_ERROR(1, "invalid alignment size");
        Iop_NoteAlignGap(align);
        ObjEmit.nop_fill = 1;
        while (obj_location() % align)
            obj_emit_word(NOP_WORD);
        ObjEmit.nop_fill = 0;
        break;
    }
    case PS_LITDATA:
        obj_emit_literal_pool();
        if (p.Args[2] & 2) {
            obj_emit_word(0);
            ObjEmit.delayed_branch = 0;
        }
        break;
    case PS_START_OF_PARA:
        ObjEmit.dsp_group = 1;
        break;
    case PS_END_OF_PARA:
        ObjEmit.dsp_group = 0;
        obj_flush_dsp();
        break;
    default:
        break;
    }
}

void obj_emit_code(void)
{
    const PseudoCode& p = cur();
    const int32_t index = orv_find_format(p.Code);
    if (index < 0)
        LogicalErrorf(__FILE__, __LINE__, 1, "instruction id %u is not in the instruction format table", p.Code);
    ObjEmit.format_index = index;
    const InstrFormatEntry& e = orv_format_entry(index);
    ObjEmit.saved_branch_state = Final.deferred_branch;
    const uint32_t start = Final.record.Code == PS_PSEUDO_OP ? 0 : obj_location();
    ObjEmit.pass = 1;
    ObjEmit.four_byte_form = 0;
    if (!ObjEmit.dsp_group) {
        ObjEmit.in_delay_slot = ObjEmit.delayed_branch;
        ObjEmit.delayed_branch = 0;
    }
    lis_begin_instruction();
    /* a constant that the frame layout corrected: the linker may have to
     * correct it again when it changes the frame */
    if (p.Code != PS_PSEUDO_OP && (p.Revise & 8) && iop_produced())
        Iop_NoteStackAccess(-1, 0, p.Code == ID_MOVI20 || p.Code == ID_MOVI20S || e.opcode > 0xFFFF ? 4 : 2);
    if (p.Code >= 228 && p.Code <= 375) {
        if (!KX_Cominf || !KX_Cominf->dsp_option)
            LOGICAL_ERROR(1, "DSP-capable pseudo-code is output although no DSP model was specified");
        obj_emit_dsp();
    } else {
        obj_emit_control();
        if (!(e.format == 0 && e.opcode == 0) && e.format != FORMAT_BRANCH) {
            const uint16_t id = p.Code;
            const bool written = id == 193 || (id >= 185 && id <= 190) || id == 226 || id == 227 ||
                                 id == ID_BRAF || id == ID_ENTRY_STACK;
            if (!written)
                obj_emit_operands();
            obj_emit_pseudo_op();
        }
    }
    lis_list_record();
    const bool empty_jsrn = (p.Code == ID_JSRN || p.Code == ID_JSRN_TBR) && p.Reg2 == PS_NO_REG &&
                            branch_flags() == OBJ_BRANCH_SHORT_CALL;
    if ((e.class2 == CLASS_DELAYED && !slot_filled()) || empty_jsrn) {
        lis_list_delay_nop();
        obj_emit_word(NOP_WORD);
        ObjEmit.delayed_branch = 0;
    }
    if (KX_Cominf && KX_Cominf->debug) {
        const uint32_t end = obj_location();
        Dwf_ObjInstruction(p.Code == PS_PSEUDO_OP ? end : start, end, ObjEmit.in_delay_slot != 0,
                           ObjEmit.delayed_branch != 0);
    }
}

/* The forms that load from the literal pool, take a 20-bit immediate or call
 * through the TBR table. */

uint32_t obj_imm_pool_load(int32_t imm, uint32_t word)
{
    const uint16_t id = cur().Code;
    if (id == ID_MOVA_CONST) {
        const int32_t at = obj_find_literal_any(POOL_4BYTE, RFLIT_INT, (uint32_t)imm, 0, nullptr);
        if (at < 0)
            LOGICAL_ERROR(1, "referenced data is not in the literal pool");
        return 0xC700 | obj_pool_disp(2, at, 0xFF);
    }
    /* MOV #imm,Rn becomes a PC-relative load into the same register */
    const bool wide = imm < -32768 || imm > 32767;
    const int32_t at = wide ? obj_find_literal_any(POOL_4BYTE, RFLIT_INT, (uint32_t)imm, 0, nullptr)
                            : obj_find_literal(POOL_2BYTE, RFLIT_INT, (uint32_t)imm, 0, nullptr);
    if (at < 0)
        LOGICAL_ERROR(1, "referenced data is not in the literal pool");
    if ((cur().Revise & 4) && iop_produced()) {
        /* a frame-corrected constant held in the pool: where the literal
         * stands is told when the pool is written */
        int32_t pool_label = -1, offset = -1;
        obj_last_literal(&pool_label, &offset);
        Iop_NoteStackAccess(pool_label, offset, 2);
    }
    if (id == 102)
        word = (word & 0x0F00) | (wide ? 0xD000 : 0x9000);
    /* the linker must know every PC-relative load, or it cannot keep the
     * load's reach when code between it and the pool changes size */
    Iop_NoteLiteralLoad((cur().Revise & 4) ? 4 : 0);
    return word | obj_pool_disp(wide ? 2 : 1, at, 0xFF);
}

uint32_t obj_imm20_operand_bits(void) { return orv_imm20_operand_bits(&cur()); }

uint32_t obj_literal_load_word(void)
{
    const PseudoCode& p = cur();
    const void* symbol = reinterpret_cast<const void*>(p.Addr.AddrLabel);
    /* the load of a constant's address names the constant's label first (the
     * assembly source's comment does), so both paths number it alike */
    std::string label;
    if (symbol && p.Addr.AddrKind != ADDR_LABEL)
        obj_constant_pool_label(symbol, (uint32_t)p.Addr.AddrDisp, &label);
    if (p.Code == ID_MOVA) {
        if (p.Addr.AddrKind == ADDR_LABEL) {
            const int32_t distance = pc_distance(2, obj_label_address((uint32_t)p.Addr.AddrLabel));
            if (distance < 0 || distance > 1020)
                LOGICAL_ERROR(1, "disp value exceeds the allowed range");
            return 0xC700 | (uint32_t)(distance >> 2);
        }
        if (p.Addr.AddrKind == ADDR_SYMBOL_KIND5 && symbol) {
            /* a double constant stands in the pool as its two words */
            const Csym* c = reinterpret_cast<const Csym*>(symbol);
            if (Csym_Type(c) == ATTR_KIND_FLOAT && Csym_AttrCode(c) == ATTR_FLOAT_8) {
                const int32_t at = obj_find_literal_any(POOL_4BYTE, RFLIT_DOUBLE, Csym_High(c), Csym_Low(c), c);
                if (at < 0)
                    LOGICAL_ERROR(1, "referenced data is not in the literal pool");
                Iop_NoteLiteralLoad(0);
                return 0xC700 | obj_pool_disp(2, at, 0xFF);
            }
        }
        const int32_t at = obj_find_literal_any(POOL_4BYTE, RFLIT_SYMBOL, 0, (uint32_t)p.Addr.AddrDisp, symbol);
        if (at < 0)
            LOGICAL_ERROR(1, "referenced data is not in the literal pool");
        return 0xC700 | obj_pool_disp(2, at, 0xFF);
    }
    if (p.Addr.AddrKind != ADDR_SYMBOL && p.Addr.AddrKind != ADDR_SYMBOL_KIND5)
        LOGICAL_ERROR(1, "operand kind is invalid");
    const DictSymbol* target = p.Addr.AddrKind == ADDR_SYMBOL && !obj_is_constant_literal(symbol)
                                   ? static_cast<const DictSymbol*>(symbol)
                                   : nullptr;
    uint32_t word = 0;
    if (p.Code == ID_MOVW_LOAD) {
        const int32_t at = obj_find_literal(POOL_2BYTE, RFLIT_SYMBOL, 0, (uint32_t)p.Addr.AddrDisp, symbol);
        if (at < 0)
            LOGICAL_ERROR(1, "referenced data is not in the literal pool");
        word = 0x9000 | obj_pool_disp(1, at, 0xFF) | obj_reg_field(p.Reg1, 8);
    } else {
        /* the load that opens a position-independent address sequence takes
         * its symbol's distance from the sequence's PC base */
        const uint32_t base = orv_opens_pic_sequence(PS_mgr_get_current()) ? (uint32_t)p.Imm : 0;
        word = obj_load_address_word(RFLIT_SYMBOL, base, (uint32_t)p.Addr.AddrDisp, symbol, p.Reg1);
    }
    /* a register loaded with an address may be called through next */
    note_target_load(p.Reg1, target);
    if (target)
        Iop_NoteAbsAccess(p.Code, target, p.Code == ID_MOVW_LOAD ? 0x10 : 0x20);
    return word;
}

uint32_t obj_emit_tbr_call(void)
{
    const PseudoCode& p = cur();
    const DictSymbol* callee = reinterpret_cast<const DictSymbol*>(p.Addr.AddrLabel);
    if (p.Addr.AddrKind != ADDR_SYMBOL || !callee)
        LOGICAL_ERROR(1, "operand kind is invalid");
    if (p.Reg2 == PS_NO_REG && branch_flags() == OBJ_BRANCH_SHORT_CALL) {
        /* the callee is not in the table: a BSR to it */
        const uint32_t word = obj_short_call_word(0xB000, 5, callee);
        Iop_NoteCall(callee, 3);
        note_callee(callee);
        Iop_NoteSelfCall(callee);
        Iop_ClearPendingCalls();
        ObjEmit.delayed_branch = 1;
        return word;
    }
    if (!Tbr_IsMember(callee) && !(KX_Cominf && KX_Cominf->tbr == 1))
        LOGICAL_ERROR(1, "TBR pseudo-code arrived although TBR is not in use");
    note_call_group(4, 0xFFFF, callee->dict_no, -1, -1, 1);
    /* a call through a slot that the program fixed names no callee: the
     * linker cannot tell which function the slot holds */
    Iop_NoteCall(Tbr_HasFixedSlot(callee) ? nullptr : callee, 1);
    note_callee(callee);
    Iop_NoteSelfCall(callee);
    Iop_ClearPendingCalls();
    if (Tbr_HasFixedSlot(callee)) {
        const int32_t scale = obj_current_entry().size < 0 ? 0 : obj_current_entry().size;
        return 0x8300 | ((((uint32_t)Tbr_EntryOffset(callee) & 0xFFFF) >> scale) & 0xFF);
    }
    Tbr_AddMember(callee);
    std::string label, section;
    Tbr_EntryLabel(&label, callee);
    Tbr_SectionName(&section, callee);
    if (ObjEmit.pass == 1) {
        obj_select_relocation_section();
        const int32_t saved = ObjectRelocState.extra;
        if (!Target_IsLittle())
            ObjectRelocState.extra = 1;
        Elf_AddRelocation(label.c_str(), 0, 0x80, 1, -1, nullptr);
        Elf_AddRelocation(section.c_str(), 0, 0x8D, 1, -1, nullptr);
        Elf_AddRelocation(nullptr, 0, 0x83, 1, -1, nullptr);
        Elf_AddRelocation(nullptr, 0, 0x63, 0, -1, nullptr);
        ObjectRelocState.extra = saved;
        Sec_NoteAddressSection(section.c_str());
    }
    return 0x8300;
}


/* The driver's instruction writer of the object. */
void orv_obj_instruction(void) { obj_emit_code(); }
