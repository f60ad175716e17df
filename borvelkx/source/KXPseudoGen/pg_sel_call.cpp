/*
 * Function entry, returns and calls.
 *
 * The LIL already carries the calling convention: every argument is a leaf
 * that names its register and the result a leaf that names its register.
 * What is decided here is the form of the transfer: a direct call, a call
 * through a register or the TBR table, a tail call, an inline-assembler text,
 * a system builtin; a plain return, a return from an exception, a trap, or a
 * return that names its value register.  Saves, restores, stack adjustments,
 * delay slots and near or far forms belong to the refiner.
 */
#include <cstring>

#include "BBlock/bblock_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/bit_set.h"
#include "BackMain/commandline.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "KXLilGen/lil_gen.h"
#include "KXPseudoGen/pg_regs.h"
#include "KXPseudoGen/pg_regstate.h"
#include "KXPseudoGen/pg_selectors.h"
#include "KXPseudoGen/ps_mgr.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

#define PG_CALL_SOURCE "KXPseudoGen/pseudo_call"

[[noreturn]] static void CallError(int line, const char* text) { LogicalError(PG_CALL_SOURCE, line, 1, text, nullptr); }

static bool IsKind(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }

/* --- Entry ------------------------------------------------------------------------- */

int32_t PGEntryInfoNode(ILNode* node, FunctionRecord* function)
{
    if (!IsKind(node, IL_ENTRY_INFO))
        CallError(__LINE__, "a node of the wrong kind");
    PGEntryStackSetup(node, function);
    return 0;
}

/* Whether the entry setting's function identifier (the front end's number of
 * the function's symbol) names the function being generated: some dictionary
 * symbol of that number has the function's record. */
static bool NamesFunction(int32_t identifier, const FunctionRecord* function)
{
    if (!function || identifier <= 0)
        return false;
    for (const DictSymbol* s = Dict_FirstSymbol; s; s = s->next_dict) {
        if (s->Frt_No != identifier || !s->Func)
            continue;
        if (static_cast<const FunctionRecord*>(s->Func)->FuncNo == function->FuncNo)
            return true;
    }
    return false;
}

void PGEntryStackSetup(ILNode* /*node*/, FunctionRecord* function)
{
    /* the mark lies before the set-up, which is the function's first instruction */
    PG_Driver.start_mark = PG_Driver.first_function ? PS_mgr_get_top() : PS_mgr_get_tail();
    const COMINF* c = KX_Cominf;
    if (c && c->cpu_type >= 2 && c->func_pragma_mode != 0) {
        /* the first setting until a function has taken it, then the second */
        const bool first = PG_Driver.unit_first_entry != 0;
        const int32_t mode = first ? c->func_pragma_mode : c->func_pragma2_mode;
        const int32_t identifier = first ? c->func_pragma_symbol : c->func_pragma2_symbol;
        const int32_t value = first ? c->func_pragma_value : c->func_pragma2_value;
        if (mode != 0 && NamesFunction(identifier, function)) {
            PG_Driver.unit_first_entry = 0;
            PsOperand o1, o2;
            if (mode == 1)
                PS_emit(KXENTRY, 0, nullptr);
            else
                PS_emit(KXMOVI, 0, PS_opnd_imm(&o1, value), PS_opnd_reg(&o2, PSR_R15));
        }
    }
}

/* --- Return ------------------------------------------------------------------------ */

static bool IsGeneral(int32_t r) { return r >= PSR_R0 && r <= PSR_R15; }

int32_t PGReturnNode(ILNode* node, FunctionRecord* function)
{
    if (!IsKind(node, IL_LIL_RETURN))
        CallError(__LINE__, "a node of the wrong kind");
    const ILNode* head = IL_GetStmtHead(node);
    if (head && (PG_StmtFlags(head) & STMT_TRACE_LABEL) && (CmdLine_DebugInfo || opt_pseudo_trace)) {
        const BBlock* b = PG_Walk.block;
        if (b && b->Kind == BB_ENTRY_EPI)
            PS_emit_label_ex(PG_new_label_no(), reinterpret_cast<uintptr_t>(b->Func ? b->Func->Symbol : nullptr), 1);
        else
            PS_emit_label_ex(PG_new_label_no(), reinterpret_cast<uintptr_t>(function ? function->Symbol : nullptr), 0);
    }
    if (PG_Facts.no_return_instruction)
        return 0;
    PsOperand o;
    PseudoCode* p = nullptr;
    if (PG_Facts.interrupt) {
        if (PG_Facts.interrupt_trap)
            p = PS_emit(KXTRAP, 0, PS_opnd_imm(&o, PG_Facts.interrupt_trap_number));
        else if (PG_Facts.interrupt_plain_return)
            p = PS_emit(KXRTS, 0, nullptr);
        else
            p = PS_emit(KXRTE, 0, nullptr);
    } else {
        ILNode* value = IL_ListFirst(node);
        if (!value) {
            p = PS_emit(KXRTS, 0, nullptr);
        } else {
            const int32_t r = PGRequiredRegNo(value);
            const bool float_result = r == PSR_FR0 || r == PSR_DR0;
            if (PG_IsKxmModel()) {
                if (r >= PSR_R8 && r <= PSR_R15 && (PG_Facts.saved_register_mask >> r & 1u))
                    CallError(__LINE__, "a return value in a register that the KXMCORE function saves");
                if (r == PSR_R0 || (float_result && (PG_FpuType() & 4)))
                    p = PS_emit(KXRTS, 0, nullptr);
                else if (IsGeneral(r))
                    p = PS_emit(KXRTVN, 0, PS_opnd_reg(&o, (uint32_t)r));
                else
                    CallError(__LINE__, "a return value in a register that the KXMCORE processor cannot return in");
            } else {
                if (r != PSR_R0 && !(float_result && PG_FpuType() != 0))
                    CallError(__LINE__, "a return value in a register that the processor cannot return in");
                p = PS_emit(KXRTS, 0, nullptr);
            }
        }
    }
    p->GenFlags2 |= GENFLAG2_LEAVES_FUNCTION;
    return 0;
}

/* --- Calls ---------------------------------------------------------------------------- */

int32_t PGCallResultType(ILNode* /*call*/, ILNode* destination)
{
    if (!destination)
        return 0;
    if (IsKind(destination, IL_PAIR))
        CallError(__LINE__, "a call whose destination is a PAIR");
    const int32_t attr = PGGetAttrCode(destination);
    if (attr == ATTR_STRUCTURE)
        return opt_pseudo_mode64bit ? ATTR_UNSIGNED_INT_8 : ATTR_UNSIGNED_INT_4;
    return attr;
}

int32_t PGCallArguments(ILNode* call)
{
    ILNode* callee = IL_Op(call, 2);
    const int32_t callee_reg = IsKind(callee, IL_LIL_ID) ? PGRequiredRegNo(callee) : -1;
    ILNode* list = IL_Op(call, 1);
    int32_t address = -1;
    for (ILNode* e = list ? IL_ListFirst(list) : nullptr; e; e = IL_NextElement(e)) {
        ILNode* value = IL_Op(e, 1);
        if (!value)
            continue;
        const int32_t r = PGRequiredRegNo(value);
        if (callee_reg != -1 && r == callee_reg) {
            /* the argument already carries the callee's address */
            IL_DetachNode(value);
            address = r;
            break;
        }
        PGRequireRegister(value, r, PGGetAttrCode(value));
        if (r == PSR_R0)
            PGR0Busy = 1;
        if (r == PSR_R1)
            PGR1Busy = 1;
    }
    for (ILNode* e = list ? IL_ListFirst(list) : nullptr; e; e = IL_NextElement(e))
        if (ILNode* value = IL_Op(e, 1))
            PGReleaseRegister(PGRequiredRegNo(value));
    PGReleaseRegistersAtCall();
    return address;
}

static const char* NameOf(const DictSymbol* s, char* out, size_t size)
{
    if (!s || !s->Ident)
        CallError(__LINE__, "a callee symbol without its name record");
    const size_t n = (size_t)s->Ident->length < size - 1 ? (size_t)s->Ident->length : size - 1;
    std::memcpy(out, s->Ident->text, n);
    out[n] = 0;
    return out;
}

static void SystemBuiltin(ILNode* call, const DictSymbol* callee, ILNode* destination)
{
    char name[64];
    NameOf(callee, name, sizeof name);
    PsOperand o1, o2;
    if (!std::strcmp(name, "_builtin_trapa") || !std::strcmp(name, "_builtin_trapa_svc")) {
        PS_emit(KXTRAP, 0, PS_opnd_imm(&o1, IL_Word32(call, LIL_WORD_CALL_TRAP_NUMBER)));
    } else if (!std::strcmp(name, "_builtin_ldtlb")) {
        PS_emit(KXLDTLB, 0, nullptr);
    } else if (!std::strcmp(name, "_builtin_set_cr")) {
        if (!destination || !pgIsStatusRegisterLeaf(destination))
            CallError(__LINE__, "the target of _builtin_set_cr is not SR");
        ILNode* list = IL_Op(call, 1);
        ILNode* first = list ? IL_ListFirst(list) : nullptr;
        ILNode* value = first ? IL_Op(first, 1) : nullptr;
        if (!value)
            CallError(__LINE__, "_builtin_set_cr without its value");
        const int32_t r = pgOperandRegister(value, ATTR_UNSIGNED_INT_4, RTYPE_GENERAL);
        PS_emit(KXLDCSR, 0, PS_opnd_reg(&o1, (uint32_t)r), PS_opnd_reg(&o2, PSR_SR));
        PGFreeRegister(PSR_SR);
    } else {
        CallError(__LINE__,
                  "a system builtin other than _builtin_trapa, _builtin_trapa_svc, _builtin_ldtlb and "
                  "_builtin_set_cr");
    }
}

static bool TailCallAllowed(const ILNode* call)
{
    return opt_pseudo_pseudo_tail_call && PG_Facts.has_tail_calls && Lil_GetField(call, LF_IsTailCall);
}

static void StoreLiveRanges(PseudoCode* p, const ILNode* call)
{
    if (!p)
        return;
    const uintptr_t live = IL_Word(call, LIL_WORD_CALL_LIVE_REGISTERS);
    const uintptr_t second = IL_Word(call, LIL_WORD_CALL_LIVE_INFO);
    if (!opt_pseudo_register_live_range_information && !second)
        return;
    AddInfoTable* table = PS_get_add_info_table(PS_get_add_info(p));
    /* the set is the call node's, whose memory goes with the function's
     * trees: the record keeps its own copy for the object's call records */
    if (opt_pseudo_register_live_range_information)
        table->word0 = live ? reinterpret_cast<uintptr_t>(BitSet_Copy(reinterpret_cast<const BitSet*>(live), PCD_MemSection)) : 0;
    if (second)
        table->value = second;
}

/* The function record of a named callee, and the attribute word that its
 * unit item gives it. */
static const FunctionRecord* CalleeRecord(const ILNode* callee)
{
    if (!callee || IL_Kind(callee) != IL_LIL_ID)
        return nullptr;
    const DictSymbol* symbol = IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL);
    return symbol && Sym_Kind(symbol) == KIND_FUNCTION ? static_cast<const FunctionRecord*>(symbol->Func) : nullptr;
}
static uint32_t CalleeAttributes(const FunctionRecord* f) { return f->RegAttrFlags | f->ItemWords[2]; }

/* Ends every exclusion that the call set, on each way out. */
struct CallExclusions {
    CallExclusions() { PGArgRegsBusy = 1; }
    ~CallExclusions() { PGArgRegsBusy = PGR0Busy = PGR1Busy = 0; }
};

int32_t PGMachineCallNode(ILNode* node, ILNode* destination)
{
    if (!IsKind(node, IL_MACHINE_CALL))
        CallError(__LINE__, "a node of the wrong kind");
    CallExclusions exclusions;
    ILNode* callee = IL_Op(node, 2);
    PsOperand o1, o2, o3;
    if (Lil_GetField(node, LF_IsBuiltinAsm)) {
        if (!IsKind(callee, IL_LIL_ID))
            CallError(__LINE__, "a builtin assembler call whose callee is not a LIL_ID");
        if (PG_Facts.asm_body) {
            PG_Driver.discard = 1;
            return 0;
        }
        PS_emit(KXPRAGMAINLASM, 0,
                PS_opnd_symbol_mem(&o1, 0, IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL),
                                   IL_Word32(node, LIL_WORD_CALL_ASM_SEEK_OFFSET)),
                PS_opnd_imm(&o2, IL_Word32(node, LIL_WORD_CALL_ASM_SIZE)));
        return 0;
    }
    const FunctionRecord* callee_record = CalleeRecord(callee);
    if (callee_record && (CalleeAttributes(callee_record) & FR_ITEM_ASM_ENTRY)) {
        PS_emit(KXPRAGMAASM, 0, PS_opnd_symbol_kind6(&o1, callee_record));
        return 0;
    }
    const int32_t address = PGCallArguments(node);
    const int32_t result = destination ? PGDefineRegister(destination, PGCallResultType(node, destination)) : -1;
    if (!callee)
        CallError(__LINE__, "a call without callee");
    const int32_t kind = IL_Kind(callee);
    if (kind == IL_LIL_ID && Lil_GetField(node, LF_IsInline)) {
        SystemBuiltin(node, IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL), destination);
        PGFreeRegister(result);
        return 0;
    }
    const DictSymbol* routine = IL_WordPtr<DictSymbol>(node, LIL_WORD_CALL_SYMBOL);
    PseudoCode* p = nullptr;
    switch (kind) {
    case IL_LIL_ID: {
        const DictSymbol* symbol = IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL);
        if (!symbol)
            CallError(__LINE__, "a callee without its symbol");
        const int32_t storage = Sym_Class(symbol);
        if (storage < 0 || storage > 5)
            CallError(__LINE__, "an invalid storage class of the callee");
        if (callee_record && (CalleeAttributes(callee_record) & FRA_INLINE_ASM)) {
            /* the callee's body text stands in the place of the call, its
             * arguments and result in the registers of a call */
            PS_emit(KXPRAGMAINLASM, 0,
                    PS_opnd_symbol_mem(&o1, 0, symbol, (int32_t)callee_record->ItemWords[FR_ITEM_ASM_OFFSET_WORD]),
                    PS_opnd_imm(&o2, (int32_t)callee_record->ItemWords[FR_ITEM_ASM_SIZE_WORD]));
            PGFreeRegister(result);
            return 0;
        }
        if (Sym_Kind(symbol) == 5)
            PGRequireRegister(callee, PGRequiredRegNo(callee), ATTR_UNSIGNED_INT_4); /* refused: no register */
        if (TailCallAllowed(node)) {
            PGEmitTailCall(symbol, node, -1, address);
        } else {
            p = PS_emit(KXJUMPSR, 0, PS_opnd_reg(&o1, PS_NO_REG), PS_opnd_symbol_mem(&o2, 0, symbol, 0),
                        PS_opnd_reg(&o3, (uint32_t)PGRegCode(address)));
        }
        PG_call_list_add(symbol);
        break;
    }
    case IL_OPT_REG:
    case IL_REG: {
        /* through the register that holds the callee's address */
        const int32_t r = PGRequiredRegNo(callee);
        if (r == PSR_TBR) {
            if (!PG_IsKxmModel())
                CallError(__LINE__, "a call through TBR on a processor other than KXM and KXMFPU");
            p = PS_emit(KXJUMSRNIDISP, 0, PS_opnd_reg(&o1, PS_NO_REG),
                        PS_opnd_mem(&o2, PS_NO_REG, PSR_TBR, PS_NO_REG, 0, 0, routine));
        } else if (TailCallAllowed(node)) {
            PGEmitTailCall(routine, node, r, address);
        } else {
            p = PS_emit(KXJUMPSR, 0, PS_opnd_reg(&o1, (uint32_t)r), PS_opnd_symbol_mem(&o2, 0, routine, 0),
                        PS_opnd_reg(&o3, (uint32_t)PGRegCode(address)));
        }
        break;
    }
    case IL_LIL_TEMP:
        CallError(__LINE__, "a LIL_TEMP callee");
    default:
        CallError(__LINE__, "a callee of another kind");
    }
    PGFreeRegister(result);
    StoreLiveRanges(p, node);
    return 0;
}
