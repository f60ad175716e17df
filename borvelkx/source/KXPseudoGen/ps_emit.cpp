/*
 * The emission primitive, the operand descriptors and the constructors of the
 * pseudo-operation records.  PS_emit is table-driven: one template row per
 * code, at most eight field copies per instruction.
 */
#include "KXPseudoGen/ps_emit.h"

#include <cstring>

#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "KXPseudoGen/pseudo_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

// Turns instruction codes and operand descriptors into records of the pseudo-code stream. Callers
// fill descriptors with the PS_opnd functions and pass them to PS_emit, which gets a record from
// PS_new_code, fills it through the code's template row and stamps it from PS_Emitter.
// Pseudo-operations take the shorter path through PseudoOp and store their data in Args. An emit
// mode must be set before the first record, and PS_Emitter carries one-shot values, such as the
// pending comment, from their setters to the next instruction.
#define PS_UTIL_SOURCE "KXPseudoGen/ps_util"

// Zeroed at start, so mode is neither append nor insert and PS_new_code stops with an error until
// a mode is set.
PsEmitter PS_Emitter = {};
const PsOperand PS_EmptyOperand = {};

// Wipes the whole descriptor, because callers may reuse one for another operand kind and PS_emit
// copies addr as a block. It has to run before any field is set.
static PsOperand* Cleared(PsOperand* o)
{
    std::memset(static_cast<void*>(o), 0, sizeof *o);
    return o;
}

// Zero is the code of R0, so a cleared address would appear to name R0 three times; absent
// registers have to be written as PS_NO_REG.
static void NoRegisters(AddressOperand& a)
{
    a.AddrTemp = a.AddrBase = a.AddrIndex = PS_NO_REG;
}

PsOperand* PS_opnd_reg(PsOperand* o, uint32_t reg)
{
    Cleared(o)->kind = PSOPND_REG;
    o->reg = (uint16_t)reg;
    return o;
}

PsOperand* PS_opnd_imm(PsOperand* o, int32_t value)
{
    Cleared(o)->kind = PSOPND_IMM;
    o->imm = value;
    return o;
}

PsOperand* PS_opnd_reg_imm(PsOperand* o, uint32_t reg, int32_t value)
{
    Cleared(o)->kind = PSOPND_REG_IMM;
    o->reg = (uint16_t)reg;
    o->imm = value;
    return o;
}

PsOperand* PS_opnd_label(PsOperand* o, uint32_t label, int32_t disp)
{
    Cleared(o)->kind = PSOPND_LABEL;
    o->addr.AddrKind = ADDR_LABEL;
    o->addr.AddrLabel = label;
    o->addr.AddrDisp = disp;
    NoRegisters(o->addr);
    o->addr.AddrMode = 1;
    return o;
}

PsOperand* PS_opnd_label_diff(PsOperand* o, uint32_t label, uint32_t label2, int32_t disp)
{
    // The second label goes in afterwards, since PS_opnd_label clears the descriptor.
    PS_opnd_label(o, label, disp);
    o->addr.AddrLabel2 = label2;
    return o;
}

static PsOperand* SymbolOperand(PsOperand* o, uint8_t kind, const void* symbol, int32_t disp, int16_t mode)
{
    Cleared(o)->kind = PSOPND_MEM;
    o->addr.AddrForm = 6;
    o->addr.AddrKind = kind;
    o->addr.AddrLabel = reinterpret_cast<uintptr_t>(symbol);
    o->addr.AddrDisp = disp;
    NoRegisters(o->addr);
    o->addr.AddrMode = mode;
    return o;
}

PsOperand* PS_opnd_symbol_mem(PsOperand* o, uint32_t temp, const DictSymbol* symbol, int32_t disp)
{
    SymbolOperand(o, ADDR_SYMBOL, symbol, disp, 1);
    // Set after SymbolOperand, which would otherwise overwrite it with PS_NO_REG.
    o->addr.AddrTemp = (uint16_t)temp;
    return o;
}

PsOperand* PS_opnd_symbol_kind5(PsOperand* o, const DictSymbol* symbol)
{
    return SymbolOperand(o, ADDR_SYMBOL_KIND5, symbol, 0, 1);
}

PsOperand* PS_opnd_symbol_kind6(PsOperand* o, const void* symbol)
{
    return SymbolOperand(o, ADDR_SYMBOL_KIND6, symbol, 0, 0);
}

PsOperand* PS_opnd_mem(PsOperand* o, uint32_t temp, uint32_t base, uint32_t index, int32_t mode, int32_t disp,
                       const DictSymbol* symbol)
{
    Cleared(o)->kind = PSOPND_MEM;
    AddressOperand& a = o->addr;
    a.AddrTemp = (uint16_t)temp;
    a.AddrBase = (uint16_t)base;
    a.AddrIndex = (uint16_t)index;
    a.AddrDisp = disp;
    // Only the low byte of mode counts and it is sign-extended: 0xFF is stored as -1.
    a.AddrMode = (int16_t)(int8_t)mode;
    // In mode 1 a lone index register is moved to the base: no base with index R4 becomes base R4
    // with no index. Readers of such an address then find a single register in one place.
    if (a.AddrMode == 1 && a.AddrBase == PS_NO_REG) {
        a.AddrBase = a.AddrIndex;
        a.AddrIndex = PS_NO_REG;
    }
    // Without a symbol, AddrKind and AddrLabel keep the zeros from the clear.
    if (symbol) {
        a.AddrKind = ADDR_SYMBOL;
        a.AddrLabel = reinterpret_cast<uintptr_t>(symbol);
    }
    return o;
}

// Adds a zeroed record to the stream, at the tail for append or before the cursor for insert, and
// sets its code. Any other mode ends the run.
PseudoCode* PS_new_code(uint32_t code, int32_t mode)
{
    PseudoCode* p;
    if (mode == PS_EMIT_APPEND) {
        p = PS_mgr_append_new();
    } else if (mode == PS_EMIT_INSERT) {
        p = PS_mgr_insert_before_current();
    } else {
        DebugMessage("The ENV of emitter has never been initialized\n", 0);
        LogicalError(PS_UTIL_SOURCE, __LINE__, 1, "the emitter was never initialized", nullptr);
    }
    p->Code = (uint16_t)code;
    return p;
}

// Lets a template row name an operand that the caller left out: it reads as register 0, immediate
// 0 and an empty address.
static const PsOperand& Operand(const PsOperand* const ops[4], int i)
{
    return ops[i] ? *ops[i] : PS_EmptyOperand;
}

/* The register, immediate or zero that a selector names. */
static uint32_t Selected(uint8_t selector, uint32_t revise, const PsOperand* const ops[4])
{
    // Immediates travel as unsigned and are cast back by PS_emit, so -4 passes through as
    // 0xFFFFFFFC and arrives as -4. Register and revise fields are narrowed by the caller instead.
    switch (selector) {
    case PST_REVISE: return revise & 0xff;
    case PST_ZERO: return 0;
    case PST_OP1_REG: return Operand(ops, 0).reg;
    case PST_OP2_REG: return Operand(ops, 1).reg;
    case PST_OP3_REG: return Operand(ops, 2).reg;
    case PST_OP4_REG: return Operand(ops, 3).reg;
    case PST_OP1_IMM: return (uint32_t)Operand(ops, 0).imm;
    case PST_OP2_IMM: return (uint32_t)Operand(ops, 1).imm;
    case PST_OP3_IMM: return (uint32_t)Operand(ops, 2).imm;
    case PST_OP4_IMM: return (uint32_t)Operand(ops, 3).imm;
    // Address selectors have no scalar value and end here; PS_emit copies addresses itself.
    default: return 0;
    }
}

PseudoCode* PS_emit(uint32_t code, uint32_t revise, const PsOperand* op1, const PsOperand* op2, const PsOperand* op3,
                    const PsOperand* op4)
{
    // Must come before the template lookup, which uses code as an index.
    if (code > PS_INSTRUCTION_LAST)
        LogicalError(PS_UTIL_SOURCE, __LINE__, 1, "an instruction code outside the table was emitted", nullptr);
    // post_pass_insert overrides the mode, so instructions can be inserted at the cursor while the
    // mode still says append.
    PseudoCode* p = PS_new_code(code, PS_Emitter.post_pass_insert ? PS_EMIT_INSERT : PS_Emitter.mode);
    const PsOperand* const ops[4] = {op1, op2, op3, op4};
    const PsTemplateRow& row = PS_TemplateTable[code];
    // A zero selector means the row does not use the field, which then keeps the zero it got when
    // the record was allocated. A row whose reg1 is PST_OP2_REG copies the register of the second
    // operand into Reg1.
    if (row.revise)
        p->Revise = (uint8_t)Selected(row.revise, revise, ops);
    uint16_t* regs[5] = {&p->Reg1, &p->Reg2, &p->Reg3, &p->Reg4, &p->Reg5};
    const uint8_t reg_selectors[5] = {row.reg1, row.reg2, row.reg3, row.reg4, row.reg5};
    for (int i = 0; i < 5; ++i)
        if (reg_selectors[i])
            *regs[i] = (uint16_t)Selected(reg_selectors[i], revise, ops);
    if (row.imm)
        p->Imm = (int32_t)Selected(row.imm, revise, ops);
    // Only the first two operands can supply an address, and it is copied whole.
    if (row.addr == PST_OP1_ADDR)
        p->Addr = Operand(ops, 0).addr;
    else if (row.addr == PST_OP2_ADDR)
        p->Addr = Operand(ops, 1).addr;
    const int32_t kind = PS_Emitter.block_kind;
    if (kind >= 3 && kind <= 6)
        p->GenFlags |= GENFLAG_PROLOG_EPILOG;
    else
        p->GenFlags &= (uint8_t)~GENFLAG_PROLOG_EPILOG;
    // Taking the offset also resets it, so only the first instruction after PS_set_stack_offset
    // carries it. With the option off the pending value is not consumed.
    p->StackOffset = opt_pseudo_pseudo_adjust_stack ? PS_take_stack_offset() : 0;
    if (PS_Emitter.stack_adjust_pair)
        p->FrameMark = 3;
    if (PS_Emitter.mem_access_mark)
        p->GenFlags2 |= GENFLAG2_MEM_ACCESS;
    p->LineNo = PS_Emitter.line;
    // The text is copied into the section that holds the records because the buffer is wiped right
    // after; one pending comment thus lands on one instruction. Pseudo-operations do not pick it
    // up.
    if (PS_Emitter.pending_comment[0]) {
        const size_t length = std::strlen(PS_Emitter.pending_comment);
        char* copy = static_cast<char*>(AllocSectionMem(PCD_MemSection, (int32_t)length + 1));
        std::memcpy(copy, PS_Emitter.pending_comment, length + 1);
        PS_get_add_info(p)->comment = copy;
        std::memset(PS_Emitter.pending_comment, 0, sizeof PS_Emitter.pending_comment);
    }
    return p;
}

// Starts a new stream rather than just switching mode: PS_mgr_clear forgets the records and the
// free list. The label chain is dropped as well, since its pointers lead into the old stream.
void PS_set_emit_append(void)
{
    PS_Emitter.mode = PS_EMIT_APPEND;
    PS_mgr_clear();
    PS_Emitter.last_label = nullptr;
    PS_Emitter.first_label = nullptr;
}

// The cursor must stand on a record that has a predecessor before anything is emitted in this
// mode.
void PS_set_emit_insert(void) { PS_Emitter.mode = PS_EMIT_INSERT; }

void PS_set_stack_offset(int32_t value) { PS_Emitter.pending_stack_offset = value; }

int32_t PS_take_stack_offset(void)
{
    const int32_t v = PS_Emitter.pending_stack_offset;
    PS_Emitter.pending_stack_offset = 0;
    return v;
}

void PS_set_block_kind(int32_t kind) { PS_Emitter.block_kind = kind; }
int32_t PS_get_block_kind(void) { return PS_Emitter.block_kind; }

int32_t PGAccessMarkOf(const ILNode* reference)
{
    // No reference gives 1, the same answer as an object with analysis level 0. Other node kinds,
    // and optimizer nodes without an object, give 0.
    if (!reference)
        return 1;
    switch (IL_Kind(reference)) {
    case IL_OPT_ID: case IL_OPT_TEMP: case IL_LIL_OPT_ID: case IL_LIL_OPT_TEMP: case IL_OPT_REG: {
        const Object* o = Lil_OptObject(reference);
        return o && o->AnalysisLevel == 0 ? 1 : 0;
    }
    default:
        return 0;
    }
}

/* --- Pseudo-operations -------------------------------------------------------- */

static PseudoCode* PseudoOp(int kind)
{
    // Uses the mode directly, so post_pass_insert has no effect on pseudo-operations, and none of
    // the stamps of PS_emit, such as line or stack offset, are applied.
    PseudoCode* p = PS_new_code(PS_PSEUDO_OP, PS_Emitter.mode);
    p->PsKind = (uint8_t)kind;
    return p;
}

PseudoCode* PS_emit_proc(const FunctionRecord* function)
{
    PseudoCode* p = PseudoOp(PS_PROC);
    p->Args[0] = reinterpret_cast<uintptr_t>(function);
    return p;
}

PseudoCode* PS_emit_alt_entry(const void* entry)
{
    // Closes the preceding basic block so that the alternate entry starts a new one.
    PseudoOp(PS_BASIC_BLOCK_END)->Args[0] = (uintptr_t)-1;
    PseudoCode* p = PseudoOp(PS_ALT_ENTRY);
    p->Args[0] = reinterpret_cast<uintptr_t>(entry);
    return p;
}

PseudoCode* PS_emit_exit(const FunctionRecord* function, const uint32_t* exit_information)
{
    PseudoCode* p = PseudoOp(PS_EXIT);
    p->Args[0] = reinterpret_cast<uintptr_t>(function);
    if (exit_information) {
        // Args[1] points into this same record, at the six words copied to Args[2] through
        // Args[7]. A byte copy of the record would still point at the original. Without exit
        // information Args[1] stays null.
        p->Args[1] = reinterpret_cast<uintptr_t>(&p->Args[2]);
        for (int i = 0; i < 6; ++i)
            p->Args[2 + i] = exit_information[i];
    }
    return p;
}

PseudoCode* PS_emit_proc_end(const FunctionRecord* function)
{
    PseudoCode* p = PseudoOp(PS_PROC_END);
    p->Args[0] = reinterpret_cast<uintptr_t>(function);
    // The block end follows the PS_PROC_END record, but the caller gets the latter.
    PS_emit_bb_end();
    return p;
}

PseudoCode* PS_emit_comment(const char* text)
{
    // Making the record first ensures that PCD_MemSection exists before the text is allocated from
    // it.
    PseudoCode* p = PseudoOp(PS_COMMENT);
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(AllocSectionMem(PCD_MemSection, (int32_t)length + 1));
    std::memcpy(copy, text, length + 1);
    p->Args[0] = reinterpret_cast<uintptr_t>(copy);
    return p;
}

/* A repeat-count load may not be followed directly by a label on the DSP models. */
static bool RepeatCountNeedsNop(void)
{
    const COMINF* c = KX_Cominf;
    if (!c || !(c->dsp_option & 1))
        return false;
    return MD_CpuRecordLineIs(MD_CPU_LINE_KXB) || (MD_CpuRecordLineIs(MD_CPU_LINE_KXD) && !MD_CpuRecordIsKxgLine());
}

// Builds a label record and links it to the previous one through Args[2], in order of emission.
// After labels A and B, first_label is A, A's Args[2] points to B, and B's Args[2] is 0 until
// another label comes.
static PseudoCode* LabelRecord(uint32_t label, uintptr_t value, uintptr_t stack)
{
    PseudoCode* p = PseudoOp(PS_LABEL);
    p->Args[0] = label;
    p->Args[1] = (uintptr_t)-1;
    p->Args[2] = 0;
    p->Args[3] = value;
    p->Args[5] = stack;
    if (PS_Emitter.last_label)
        PS_Emitter.last_label->Args[2] = reinterpret_cast<uintptr_t>(p);
    else
        PS_Emitter.first_label = p;
    PS_Emitter.last_label = p;
    return p;
}

static void NopBeforeLabel(void)
{
    // Looks at the stream's tail, so it must run before PS_emit_bb_end, whose record would hide
    // the repeat-count load.
    const PseudoCode* tail = PS_mgr_get_tail();
    if (tail && RepeatCountNeedsNop() && (tail->Code == KXLDRC || tail->Code == KXLDRCI))
        PS_emit(KXNOP, 0, &PS_EmptyOperand);
}

PseudoCode* PS_emit_label(uint32_t label)
{
    NopBeforeLabel();
    PS_emit_bb_end();
    // A stack value of 1 is stored when stack adjustment is off.
    const uintptr_t stack = opt_pseudo_pseudo_adjust_stack ? (uintptr_t)PG_label_stack_depth(label) : 1;
    return LabelRecord(label, 0, stack);
}

PseudoCode* PS_emit_label_ex(uint32_t label, uintptr_t value, int32_t secondary)
{
    PS_emit_bb_end();
    PseudoCode* p = LabelRecord(label, value, 1);
    // Only a secondary of exactly 1 sets the second flag.
    p->Args[4] = PSLABEL_HAS_VALUE | (secondary == 1 ? PSLABEL_SECONDARY : 0);
    return p;
}

PseudoCode* PS_emit_block_label(uint32_t label, uintptr_t value)
{
    NopBeforeLabel();
    PS_emit_bb_end();
    uintptr_t stack = 1;
    const BBlock* b = PS_Emitter.current_block;
    // The block's depth is read only when its flag says it has one; otherwise the label keeps 1.
    if (opt_pseudo_pseudo_adjust_stack && b && (PG_BlockFlags(b) & BBF_STACK_DEPTH))
        stack = (uintptr_t)PG_BlockStackDepth(b);
    return LabelRecord(label, value, stack);
}

// Opens a branch table inside a no-optimization region. PS_emit_brtab_end closes that region, so
// the two calls must come in pairs.
PseudoCode* PS_emit_brtab_top(uint32_t table)
{
    PS_emit_bb_end();
    PS_emit_bb_end();
    PseudoOp(PS_BEGIN_NO_OPT);
    PseudoCode* p = PseudoOp(PS_TOP_OF_BRTAB);
    p->Args[0] = table;
    return p;
}

PseudoCode* PS_emit_brtab_end(void)
{
    PseudoCode* p = PseudoOp(PS_END_OF_BRTAB);
    PS_emit_bb_end();
    PS_emit_bb_end();
    PseudoOp(PS_END_NO_OPT);
    // Returns the end-of-table record, although three more records follow it in the stream.
    return p;
}

PseudoCode* PS_emit_statement(int32_t statement)
{
    PseudoCode* p = PseudoOp(PS_STATEMENT);
    // The cast through uint32_t prevents sign extension where uintptr_t is wider: -1 is stored as
    // 0xFFFFFFFF.
    p->Args[0] = (uintptr_t)(uint32_t)statement;
    return p;
}

PseudoCode* PS_emit_bb_end(void)
{
    PseudoCode* p = PseudoOp(PS_BASIC_BLOCK_END);
    p->Args[0] = (uintptr_t)-1;
    return p;
}

PseudoCode* PS_emit_begin_no_opt(void)
{
    PS_emit_bb_end();
    return PseudoOp(PS_BEGIN_NO_OPT);
}

PseudoCode* PS_emit_end_no_opt(void)
{
    PS_emit_bb_end();
    return PseudoOp(PS_END_NO_OPT);
}

PseudoCode* PS_emit_align(int32_t alignment)
{
    PseudoCode* p = PseudoOp(PS_ALIGN);
    p->Args[0] = (uintptr_t)alignment;
    return p;
}

PseudoCode* PS_emit_epilog_line_start(void) { return PseudoOp(PS_START_OF_EPILOG_LINE_NO); }
PseudoCode* PS_emit_epilog_line_end(void) { return PseudoOp(PS_END_OF_EPILOG_LINE_NO); }

// Parameter numbers count Args from one, so a5 goes to Args[4]. Args[2] and Args[3] are not passed
// and stay zero.
PseudoCode* PS_emit_litdata(uintptr_t a1, uintptr_t a2, uintptr_t a5, uintptr_t a6, uintptr_t a7, uintptr_t a8)
{
    PseudoCode* p = PseudoOp(PS_LITDATA);
    p->Args[0] = a1;
    p->Args[1] = a2;
    p->Args[4] = a5;
    p->Args[5] = a6;
    p->Args[6] = a7;
    p->Args[7] = a8;
    return p;
}

PseudoCode* PS_emit_para_start(void) { return PseudoOp(PS_START_OF_PARA); }
PseudoCode* PS_emit_para_end(void) { return PseudoOp(PS_END_OF_PARA); }
