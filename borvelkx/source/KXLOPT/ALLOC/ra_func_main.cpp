/*
 * The function-level register work, run once per function after the
 * allocation of its last scope.  Only the whole function knows which physical
 * registers it ends up using, so only here can the save list be fixed: which
 * registers the prologue pushes and the epilogues pop, under the rules of
 * interrupt functions and of the save and bank attributes, and whether the
 * KXM multi-register forms cover runs of them.  The frame also gets its final
 * size here: every frame-size immediate that LIL generation wrote into a
 * stack-pointer update is corrected by how much allocation grew the frame.
 */
#include "KXLOPT/ALLOC/alloc_info.h"
#include "IL_Tree/il_walk.h"
#include "KXLOPT/ALLOC/local_alloc_noopt.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_spill.h"

#include <initializer_list>
#include <string_view>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/COMMON/lopt_state.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MD/md_reg_query.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"
#include "Storage/location.h"
#include "cmn/cominf.h"

#define RA_FUNC_SOURCE "KXLOPT/ALLOC/func_main"

RA_SaveEntry* RA_SaveList;
int32_t RA_SaveCount;
int32_t regSaveRestoreNeeded;
RA_FuncFrameInfo RA_FuncFrame;
MemSection* raFuncMemSection;
int32_t RA_HasCalls, RA_HasSpecialCall, RA_HasBranchTable, RA_UsesFrameOffset, RA_InterruptStackSwitch,
    RA_GbrReplacement = -1, RA_SpAdjust, RA_KeepSpUpdates, RA_DspWarned, RA_SetCrSeen;

namespace {

[[noreturn]] void func_error(int line, const char* text) { LogicalError(RA_FUNC_SOURCE, line, 1, text, nullptr); }

uint32_t attr_flags(void) { return current_function ? current_function->RegAttrFlags : 0; }
bool has_attr(uint32_t bit) { return (attr_flags() & bit) != 0; }
bool is_endless(void) { return current_function && (current_function->RegWorkFlags & FRW_ENDLESS); }
bool ext_dspc(void) { return KX_Cominf && (KX_Cominf->dsp_option & 2); }
bool gbr_automatic(void) { return !KX_Cominf || KX_Cominf->gbr == 0; }

int32_t whole_id(int32_t n)
{
    if (n >= RA_NO_DR0 && n <= RA_NO_DR14)
        return RA_ID_DOUBLE;
    if ((n >= RA_NO_X0 && n <= RA_NO_Y1) || n == RA_NO_M0 || n == RA_NO_M1)
        return RA_ID_DSP32;
    if (n == RA_NO_A0 || n == RA_NO_A1)
        return RA_ID_DSP_ACCUM;
    return RA_ID_WHOLE;
}

/* A preserved register claimed as a global register variable is the
 * program's, never the function's to save. */
bool is_global_reg(int32_t n, int32_t identifier)
{
    if (!RegTable)
        return false;
    return isCalleeSavedRegClaimed(RegTable[regTableIndex(n, identifier)].code);
}

int32_t code_reg_no(int32_t code)
{
    int32_t identifier = 0;
    return raRegNoOfCode(code, &identifier);
}

/* Every statement of every block of the function, members of a COMBINE and
 * the statement under a CONDITIONAL included. */
template <class F> void for_each_stmt(F&& f)
{
    for (BBlock* b : IL_SequenceBlocks(current_function)) {
        if (!b->Stmt)
            continue;
        for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
            ILNode* next = IL_NextElement(h);
            if (ILNode* s = IL_Op(h, 1))
                f(b, s);
            h = next;
        }
    }
}

template <class F> void walk_tree(ILNode* n, F&& f)
{
    if (!n)
        return;
    f(n);
    IL_ForEachChild(n, [&](ILNode* c) { walk_tree(c, f); });
}

ILNode* call_of(ILNode* s)
{
    if (IL_Kind(s) == IL_MACHINE_CALL)
        return s;
    if (IL_Kind(s) == IL_LIL_ASSIGN && IL_Op(s, 2) && IL_Kind(IL_Op(s, 2)) == IL_MACHINE_CALL)
        return IL_Op(s, 2);
    return nullptr;
}

DictSymbol* callee_of(const ILNode* call) { return IL_WordPtr<DictSymbol>(call, LIL_WORD_CALL_SYMBOL); }

/* SR := sr_jsr call(new SR value): the value is loaded into SR by a special
 * copy just before the call, which stays behind it as a plain statement
 * without arguments, so that the jump runs under the new status. */
void expand_sr_jsr(BBlock* b, ILNode* assign, ILNode* call)
{
    ILNode* list = IL_Op(call, 1);
    if (!list || IL_Kind(list) != IL_ARG_REG_LIST)
        func_error(__LINE__, "argument setting is invalid");
    ILNode* arg = IL_ListFirst(list);
    if (!arg)
        func_error(__LINE__, "number of arguments is invalid");
    if (IL_NextElement(arg))
        func_error(__LINE__, "too many arguments");
    if (!IL_Op(arg, 1))
        func_error(__LINE__, "argument setting is invalid");
    ILNode* target = IL_Op(assign, 1);
    ILNode* copy = IL_NewNode(IL_SPECIAL_COPY);
    const TypePair type = IL_GetNodeType(target);
    IL_SetNodeType(copy, type.Attribute, type.TypeCode);
    ILNode* value = IL_CopyTree(IL_Op(arg, 1));
    IL_SetOp(copy, 1, value);
    IL_SetParent(value, copy);
    ILNode* load = IL_NewNode(IL_LIL_ASSIGN);
    ILNode* sr = IL_CopyTree(target);
    IL_SetOp(load, 1, sr);
    IL_SetParent(sr, load);
    IL_SetOp(load, 2, copy);
    IL_SetParent(copy, load);
    BBlock_InsertStmt(assign, load, b, 1);
    IL_FreeTree(IL_DetachNode(list));
    ILNode* none = IL_NewNode(IL_ARG_REG_LIST);
    IL_SetOp(call, 1, none);
    IL_SetParent(none, call);
    IL_DetachNode(call);
    BBlock_InsertStmt(assign, call, b, 0);
    BBlock_DeleteStmt(assign, 1);
}

const char* symbol_name(const DictSymbol* s) { return s && s->Ident ? s->Ident->text : ""; }

bool callee_is_runtime(const DictSymbol* callee)
{
    const char* name = symbol_name(callee);
    return name && *name && lilFindRuntimeRoutine(name) > 0;
}

/* The frame-size immediate of a stack-pointer update, collected once. */
void collect_immediate(ILNode* stmt)
{
    ILNode* imm = stmt ? raSpUpdateImmediate(stmt) : nullptr;
    if (!imm)
        return;
    for (RA_ImmediateCell* c = RA_FrameImmediateList; c; c = c->next)
        if (c->immediate == imm)
            return;
    auto* cell = (RA_ImmediateCell*)AllocSectionMemZero(RA_MemFunction, sizeof(RA_ImmediateCell));
    cell->immediate = imm;
    cell->word = -1;
    cell->next = RA_FrameImmediateList;
    RA_FrameImmediateList = cell;
}

ILNode* last_stmt_of(const BBlock* b)
{
    if (!b->Stmt || !IL_ListLast(b->Stmt))
        return nullptr;
    return IL_Op(IL_ListLast(b->Stmt), 1);
}

/* The revision kind of a frame-size immediate: the pseudo-code generator's
 * field, or the stack-adjust mark LIL generation writes beside the value. */
int32_t revision_kind(const ILNode* imm)
{
    const int32_t k = Lil_GetField(imm, LF_NeedRevise);
    if (k)
        return k;
    return (int32_t)((IL_Word(imm, LIL_WORD_IMMEDIATE_FLAGS) >> 4) & 7u);
}
void clear_revision_kind(ILNode* imm)
{
    Lil_SetField(imm, LF_NeedRevise, 0);
    IL_SetWord(imm, LIL_WORD_IMMEDIATE_FLAGS, IL_Word(imm, LIL_WORD_IMMEDIATE_FLAGS) & ~(7u << 4));
}

bool fits_s8(int64_t v) { return v >= -128 && v <= 127; }

void make_epilog_records(void)
{
    RA_FrameImmediateList = nullptr;
    RA_PrologEpilog* head = raPrologEpilogHead();
    for (RA_PrologEpilog* r = head; r; r = r->next)
        if (r->kind == RA_PE_EPILOG)
            r->block = nullptr;
    for (RA_PrologEpilog* r = head; r; r = r->next)
        if (r->kind == RA_PE_PROLOG && r->block)
            collect_immediate(raFirstSpUpdate(r->block));
    for (BBlock* b : IL_SequenceBlocks(current_function)) {
        ILNode* last = last_stmt_of(b);
        if (!last || IL_Kind(last) != IL_LIL_RETURN || !raFirstSpUpdate(b))
            continue;
        head = raMakeEpilogRecord(head, RA_PE_EPILOG, b);
        if (!is_endless())
            collect_immediate(head->marker);
    }
    RA_PrologEpilogList = head;
}

void delete_markers(void)
{
    for (RA_PrologEpilog* r = raPrologEpilogHead(); r; r = r->next) {
        if (!r->block || !r->marker)
            continue;
        if (r->kind == RA_PE_EPILOG) {
            ILNode* last = last_stmt_of(r->block);
            r->marker_head = last ? IL_GetStmtHead(last) : nullptr;
            r->flags &= ~1u;
        }
        BBlock_DeleteStmt(r->marker, 1);
        r->marker = nullptr;
    }
}

const uint32_t kSaveMaskSecond[] = {/* 18 MACH .. 22 FPUL */ 1u << 25, 1u << 24, 1u << 26, 1u << 28, 1u << 27};

} // namespace

RA_PrologEpilog* raPrologEpilogHead(void) { return static_cast<RA_PrologEpilog*>(RA_PrologEpilogList); }

int32_t raRegNoOfCode(int32_t code, int32_t* identifier) { return regTableRegNoOfCode(code, identifier); }

bool raRegUsed(int32_t n, int32_t identifier) { return RegTable[regTableIndex(n, identifier)].used != 0; }

void raMarkRegUsed(int32_t n, int32_t identifier, bool used)
{
    RegTable[regTableIndex(n, identifier)].used = used ? 1 : 0;
}

void raSaveMaskOf(int32_t n, uint32_t* first, uint32_t* second)
{
    *first = *second = 0;
    if (n >= 0 && n <= 15)
        *first = 1u << n;
    else if (n >= RA_NO_MACH && n <= RA_NO_FPUL)
        *second = kSaveMaskSecond[n - RA_NO_MACH];
    else if (n >= 27 && n <= 42)
        *second = 1u << (n - 27);
    else if (n >= RA_NO_DR0 && n <= RA_NO_DR14)
        *first = 1u << (16 + 2 * (n - RA_NO_DR0));
    else if (n >= RA_NO_X0 && n <= RA_NO_Y1)
        *second = 1u << (20 + n - RA_NO_X0);
    else if (n == RA_NO_A0 || n == RA_NO_A1)
        *second = 1u << (16 + n - RA_NO_A0);
    else if (n == RA_NO_M0 || n == RA_NO_M1)
        *second = 1u << (18 + n - RA_NO_M0);
    else if (n == 79 || n == 80)
        *second = 1u << (16 + n - 79);
}

void raAddSaveEntry(int32_t reg_no, int32_t identifier, int32_t mode)
{
    if (RA_SaveCount >= RA_SAVE_LIST_MAX)
        func_error(__LINE__, "save registers are too many");
    RA_SaveList[RA_SaveCount++] = {reg_no, identifier, mode};
}

/* A block of the prolog/epilog list as the walks find it: with its entry or
 * return statement, and with its stack-pointer update when it has one yet. */
RA_PrologEpilog* raNewPrologEpilogRecord(RA_PrologEpilog* list, int32_t kind, BBlock* block)
{
    if (raFirstSpUpdate(block))
        return raMakeEpilogRecord(list, kind, block);
    auto* r = (RA_PrologEpilog*)AllocSectionMemZero(RA_MemFunction, sizeof(RA_PrologEpilog));
    r->block = block;
    r->kind = kind;
    const int32_t wanted = kind == RA_PE_PROLOG ? IL_ENTRY_INFO : IL_LIL_RETURN;
    for (ILNode* h = IL_ListFirst(block->Stmt); h && !r->entry_or_return; h = IL_NextElement(h))
        if (IL_Op(h, 1) && IL_Kind(IL_Op(h, 1)) == wanted)
            r->entry_or_return = IL_Op(h, 1);
    r->next = list;
    return r;
}

/* The stack-pointer update that releases an epilogue's frame: the last one
 * with a frame-size immediate.  A block that ends in the return may hold
 * other updates before it (the pops after a call, once a copy of the
 * epilogue was appended to a block with calls); without a frame-size one,
 * the first update. */
static ILNode* epilog_sp_update(BBlock* block)
{
    ILNode* found = nullptr;
    for (ILNode* h = block->Stmt ? IL_ListFirst(block->Stmt) : nullptr; h; h = IL_NextElement(h)) {
        ILNode* imm = raSpUpdateImmediate(IL_Op(h, 1));
        if (imm && revision_kind(imm))
            found = IL_Op(h, 1);
    }
    return found ? found : raFirstSpUpdate(block);
}

RA_PrologEpilog* raMakeEpilogRecord(RA_PrologEpilog* list, int32_t kind, BBlock* block)
{
    if (kind != RA_PE_PROLOG && kind != RA_PE_EPILOG)
        func_error(__LINE__, "basic block kind is strange");
    ILNode* marker = kind == RA_PE_EPILOG ? epilog_sp_update(block) : raFirstSpUpdate(block);
    if (!marker)
        func_error(__LINE__, "SP update code not found");
    auto* r = (RA_PrologEpilog*)AllocSectionMemZero(RA_MemFunction, sizeof(RA_PrologEpilog));
    r->block = block;
    r->kind = kind;
    r->marker = r->marker_copy = marker;
    const int32_t wanted = kind == RA_PE_PROLOG ? IL_ENTRY_INFO : IL_LIL_RETURN;
    bool after_marker = false;
    RA_StmtListCell** tail = &r->recorded;
    for (ILNode* h : IL_Stmts(block)) {
        ILNode* s = IL_Op(h, 1);
        if (!r->entry_or_return && s && IL_Kind(s) == wanted)
            r->entry_or_return = s;
        if (s == marker) {
            after_marker = true;
            continue;
        }
        if (after_marker == (kind == RA_PE_EPILOG)) {
            auto* c = (RA_StmtListCell*)AllocSectionMemZero(RA_MemFunction, sizeof(RA_StmtListCell));
            c->stmt = s;
            *tail = c;
            tail = &c->next;
        }
    }
    if (kind == RA_PE_EPILOG) {
        r->flags |= 1u;
        r->marker_head = IL_GetStmtHead(marker);
    }
    r->next = list;
    return r;
}

void raCollectFuncRegUsage(void)
{
    for (int32_t i = 0; i <= RA_REG_TABLE_ROWS; ++i)
        RegTable[i].used = 0;
    RA_FuncFrame = {};
    RA_FuncFrame.multiLowEnd = RA_FuncFrame.multiHighStart = -1;
    RA_GbrReplacement = -1;
    RA_HasCalls = RA_HasSpecialCall = RA_HasBranchTable = RA_UsesFrameOffset = RA_SetCrSeen = 0;
    RA_InterruptStackSwitch = has_attr(FRA_INTERRUPT) && has_attr(FRA_STACK);

    /* before the walk, so that it sees the registers of the SR load */
    for_each_stmt([](BBlock* b, ILNode* s) {
        ILNode* call = call_of(s);
        if (call && call != s && Lil_GetField(call, LF_IsSrJsr) && !Lil_GetField(call, LF_IsBuiltinAsm) &&
            !Lil_GetField(call, LF_IsInline))
            expand_sr_jsr(b, s, call);
    });
    for_each_stmt([](BBlock* b, ILNode* s) {
        if (ILNode* call = call_of(s)) {
            DictSymbol* callee = callee_of(call);
            const bool builtin_asm = Lil_GetField(call, LF_IsBuiltinAsm) != 0;
            const bool builtin = Lil_GetField(call, LF_IsInline) != 0;
            if (builtin_asm) {
                RA_HasSpecialCall = 1;
            } else if (!builtin) {
                RA_HasCalls = 1;
                ++RA_FuncFrame.callCount;
                const bool sr_jsr = Lil_GetField(call, LF_IsSrJsr) != 0;
                if (sr_jsr) {
                    RA_FuncFrame.callKinds |= 1;
                } else if (callee_is_runtime(callee)) {
                    RA_FuncFrame.callKinds |= 4;
                } else {
                    RA_FuncFrame.callKinds |= 2;
                }
            } else if (callee && std::string_view(symbol_name(callee)) == "_builtin_set_cr") {
                RA_SetCrSeen = 1;
            }
        }
        if (IL_Kind(s) == IL_BRANCH_TABLE)
            RA_HasBranchTable = 1;
        if (IL_Kind(s) == IL_LIL_RETURN) {
            for (ILNode* e = IL_ListFirst(s); e; e = IL_NextElement(e)) {
                int32_t n = -1, id = 0;
                if (raFuncRegOfLeaf(e, &n, &id) && n >= 1 && n <= 15)
                    RA_FuncFrame.returnsInOtherReg = 1;
            }
        }
        const bool sp_update = raIsSpUpdate(s);
        walk_tree(s, [&](ILNode* n) {
            int32_t reg = -1, id = 0;
            if (raFuncRegOfLeaf(n, &reg, &id) && reg >= 0) {
                raMarkRegUsed(reg, id, true);
                /* a double register's halves are used with it */
                if (id == RA_ID_DOUBLE) {
                    raMarkRegUsed(reg, RA_ID_EVEN, true);
                    raMarkRegUsed(reg, RA_ID_ODD, true);
                }
            }
            if (IL_Kind(n) == IL_LIL_MAC)
                raMarkRegUsed(RA_NO_MACH, RA_ID_WHOLE, true);
            if (IL_Kind(n) == IL_IMMEDIATE && !sp_update && Lil_GetField(n, LF_ImmediateIsOffsetFromSP) &&
                Lil_GetField(n, LF_KindOfImmediate) == 0)
                RA_UsesFrameOffset = 1;
        });
        (void)b;
    });

    if (opt_lopt_change_rn_to_r3 && !RA_SetCrSeen)
        raRenameRnToR3();
    if (RA_UsesR0)
        raMarkRegUsed(RA_NO_R0, RA_ID_WHOLE, true);
    if (RA_UsesR1)
        raMarkRegUsed(RA_NO_R1, RA_ID_WHOLE, true);
    if (RA_UsesR2)
        raMarkRegUsed(2, RA_ID_WHOLE, true);
    if (RA_UsesR3)
        raMarkRegUsed(RA_NO_R3, RA_ID_WHOLE, true);
    if (RA_UsesFPSCR)
        raMarkRegUsed(RA_NO_FPSCR, RA_ID_WHOLE, true);
    if (opt_lopt_change_callee_to_caller && !RA_SetCrSeen)
        raChangeCalleeToCaller();
    if (opt_lopt_use_autogbr && opt_lopt_change_gbr_to_gr && !RA_SetCrSeen)
        raChangeGbrToGr();
    if (MD_CpuIsKxm() && opt_lopt_rename_callee_registers) raRenameCalleeRegisters();

    if (ext_dspc()) {
        for (int32_t n : {RA_NO_A0, RA_NO_A1, RA_NO_M0, RA_NO_M1}) {
            if (!raRegUsed(n, whole_id(n)))
                continue;
            if (n == RA_NO_A0 || n == RA_NO_A1)
                raMarkRegUsed(RA_NO_R3, RA_ID_WHOLE, true);
            if (n != RA_NO_A0) {
                raMarkRegUsed(RA_NO_X0, RA_ID_DSP32, true);
                raMarkRegUsed(code_reg_no(92), RA_ID_WHOLE, true);
            }
        }
    }
    if (has_attr(FRA_SR_BANK_EXIT)) {
        int32_t count = 0;
        bool r0 = false;
        for (int32_t n = 0; n <= 14; ++n)
            if (raRegUsed(n, RA_ID_WHOLE) && !is_global_reg(n, RA_ID_WHOLE)) {
                ++count;
                r0 = r0 || n == 0;
            }
        if (count == 0) {
            raMarkRegUsed(RA_NO_R0, RA_ID_WHOLE, true);
            raMarkRegUsed(RA_NO_R1, RA_ID_WHOLE, true);
        } else if (count == 1) {
            raMarkRegUsed(r0 ? RA_NO_R1 : RA_NO_R0, RA_ID_WHOLE, true);
        }
    }
}

void raBuildSaveList(void)
{
    RA_SaveCount = 0;
    if (has_attr(FRA_ENT))
        return;
    const bool interrupt = has_attr(FRA_INTERRUPT);
    const bool resbank = has_attr(FRA_RESBANK);
    const bool calls = RA_HasCalls != 0;
    RA_FuncFrameInfo& fi = RA_FuncFrame;
    const bool all_clobbered = (fi.callKinds & 2) || RA_HasSpecialCall;
    auto used = [](int32_t n, int32_t id) { return raRegUsed(n, id); };

    /* R0-R7: only an interrupt function saves the scratch registers. */
    if (interrupt && !resbank
        && !(MD_CpuIsProcessor()
            && (has_attr(FRA_CTRL_SAVE_ON_SR_JSR) || has_attr(FRA_BANK_NO_SAVE) || has_attr(FRA_NO_REG_SAVE)))) {
        for (int32_t n = 0; n <= 7; ++n) {
            if (n == 0 && RA_InterruptStackSwitch) {
                if (!is_endless())
                    fi.callKinds |= 8;
                continue;
            }
            if (all_clobbered || used(n, RA_ID_WHOLE))
                raAddSaveEntry(n, RA_ID_WHOLE, 0);
        }
    }
    /* R8-R14. */
    auto preserved_rule = [&](bool is_used) {
        if (!interrupt) {
            if (has_attr(FRA_NO_REG_SAVE))
                return false;
            if (has_attr(FRA_REG_SAVE))
                return true;
            if (has_attr(FRA_NO_REG_ALLOC))
                return false;
            return is_used;
        }
        if (MD_CpuIsProcessor() && has_attr(FRA_NO_REG_SAVE)) return is_used;
        return is_used || has_attr(FRA_REG_SAVE) || (calls && has_attr(FRA_NO_REG_ALLOC));
    };
    if (!resbank)
        for (int32_t n = RA_NO_R8; n <= RA_NO_R14; ++n)
            if (!is_global_reg(n, RA_ID_WHOLE) && preserved_rule(used(n, RA_ID_WHOLE)))
                raAddSaveEntry(n, RA_ID_WHOLE, 0);
    /* PR. */
    if (!has_attr(FRA_INLINE_ASM) && !resbank) {
        if (!fi.prKeptForTailCall && (calls || used(RA_NO_PR, RA_ID_WHOLE))) {
            raAddSaveEntry(RA_NO_PR, RA_ID_WHOLE, 0);
            fi.prSaved = 1;
        } else {
            fi.prSaved = 0;
        }
    }
    if (MD_CpuIsKxm() && opt_lopt_generate_multi_save_restore && RA_SaveCount > 1 && !is_endless() && !resbank)
        raPlanMultiSave();

    /* A used double register uses both its halves. */
    for (int32_t n = RA_NO_DR0; n <= RA_NO_DR14; ++n)
        if (used(n, RA_ID_DOUBLE)) {
            raMarkRegUsed(n, RA_ID_EVEN, true);
            raMarkRegUsed(n, RA_ID_ODD, true);
        }
    const bool fpu_save = MD_CpuHasFpu() && !has_attr(FRA_NO_FPU_SAVE);
    if (interrupt && fpu_save)
        for (int32_t n = RA_NO_DR0; n <= RA_NO_DR10; ++n)
            for (int32_t id : {RA_ID_EVEN, RA_ID_ODD})
                if (all_clobbered || used(n, id))
                    raAddSaveEntry(n, id, 0);
    if (fpu_save)
        for (int32_t n = RA_NO_DR12; n <= RA_NO_DR14; ++n)
            for (int32_t id : {RA_ID_EVEN, RA_ID_ODD})
                if (!is_global_reg(n, id) && preserved_rule(used(n, id)))
                    raAddSaveEntry(n, id, 0);
    if (ext_dspc() && interrupt) {
        const int32_t dsr = code_reg_no(92), mod = code_reg_no(93);
        if (all_clobbered || used(dsr, RA_ID_WHOLE))
            raAddSaveEntry(dsr, RA_ID_WHOLE, 0);
        for (int32_t n : {RA_NO_X0, RA_NO_X1, RA_NO_Y0, RA_NO_Y1, RA_NO_A0, RA_NO_A1, RA_NO_M0, RA_NO_M1})
            if (all_clobbered || used(n, whole_id(n)))
                raAddSaveEntry(n, RA_ID_DSP32, 0);
        if (all_clobbered || used(mod, RA_ID_WHOLE))
            raAddSaveEntry(mod, RA_ID_WHOLE, 0);
    }
    if (KX_Cominf && KX_Cominf->repeat && interrupt)
        for (int32_t code : {94, 95}) {
            const int32_t n = code_reg_no(code);
            if (all_clobbered || used(n, RA_ID_WHOLE))
                raAddSaveEntry(n, RA_ID_WHOLE, 0);
        }
    /* MACL, then MACH. */
    if (!resbank) {
        const bool mac_save = KX_Cominf && KX_Cominf->machl_save;
        for (int32_t n : {RA_NO_MACL, RA_NO_MACH}) {
            const bool u = used(n, RA_ID_WHOLE);
            bool save;
            if (!interrupt)
                save = mac_save && (u || has_attr(FRA_REG_SAVE));
            else
                save = u || has_attr(FRA_REG_SAVE) || (all_clobbered && !mac_save) ||
                       ((fi.callKinds & 2) && has_attr(FRA_NO_REG_ALLOC));
            if (save)
                raAddSaveEntry(n, RA_ID_WHOLE, 0);
        }
    }
    if (interrupt && fpu_save)
        for (int32_t n : {RA_NO_FPUL, RA_NO_FPSCR})
            if ((fi.callKinds & 6) || RA_HasSpecialCall || used(n, RA_ID_WHOLE) || has_attr(FRA_REG_SAVE))
                raAddSaveEntry(n, RA_ID_WHOLE, 0);
    if (interrupt && MD_CpuIsProcessor() && !has_attr(FRA_SR_BANK_EXIT) && !has_attr(FRA_BANK_NO_SAVE)
        && !has_attr(FRA_NO_REG_SAVE)) {
        const bool save = has_attr(FRA_CTRL_SAVE_ON_SR_JSR) ? (fi.callKinds & 1) != 0
                                                            : KX_Cominf && KX_Cominf->saved_cont_register == 1;
        if (save)
            for (int32_t code : {54, 55})
                raAddSaveEntry(code_reg_no(code), RA_ID_WHOLE, 0);
    }
    if (opt_lopt_use_autogbr && !resbank && gbr_automatic() && used(code_reg_no(RA_CODE_GBR), RA_ID_WHOLE))
        raAddSaveEntry(code_reg_no(RA_CODE_GBR), RA_ID_WHOLE, 0);
}

void raPlanMultiSave(void)
{
    RA_FuncFrameInfo& fi = RA_FuncFrame;
    bool has_pr = false, has_r14 = false;
    int32_t low = -1, high = -1, prev = -2;
    bool low_run = true;
    for (int32_t i = 0; i < RA_SaveCount; ++i) {
        const int32_t n = RA_SaveList[i].reg_no;
        if (n == RA_NO_PR) {
            has_pr = true;
            continue;
        }
        if (n > RA_NO_R14)
            continue;
        if (n == RA_NO_R14)
            has_r14 = true;
        if (low_run && n == low + 1) {
            low = n;
        } else {
            low_run = false;
            if (n != prev + 1)
                high = n; /* a new run starts */
        }
        prev = n;
    }
    if (high != -1 && !(has_r14 && prev == RA_NO_R14 && (high < 14 || has_pr)))
        high = -1;
    if (low == 0)
        low = -1;
    if (low == 14 && has_pr)
        low = 20;
    if (!has_pr && high != -1) {
        if (opt_lopt_save_and_restore_unnecessary_regs && !has_attr(FRA_INLINE_ASM) && !fi.prKeptForTailCall) {
            raAddSaveEntry(RA_NO_PR, RA_ID_WHOLE, 0);
            fi.prSaved = 1;
        } else {
            high = -1;
        }
    }
    fi.multiLowEnd = low;
    fi.multiHighStart = high;
    fi.multiLowCount = fi.multiHighCount = 0;
    for (int32_t i = 0; i < RA_SaveCount; ++i) {
        RA_SaveEntry& e = RA_SaveList[i];
        const int32_t n = e.reg_no;
        if (low == 20 && (n <= RA_NO_R14 || n == RA_NO_PR)) {
            e.mode = n == RA_NO_PR ? 1 : 3;
            ++fi.multiLowCount;
        } else if (low >= 0 && low != 20 && n <= low) {
            e.mode = n == low ? 1 : 3;
            ++fi.multiLowCount;
        } else if (high >= 0 && ((n >= high && n <= RA_NO_R14) || n == RA_NO_PR)) {
            e.mode = n == high ? 2 : 3;
            ++fi.multiHighCount;
        }
    }
}

void raComputeSaveMasks(void)
{
    uint32_t first = 0, second = 0;
    for (int32_t i = 0; i < RA_SaveCount; ++i) {
        const RA_SaveEntry& e = RA_SaveList[i];
        uint32_t a = 0, b = 0;
        raSaveMaskOf(e.reg_no, &a, &b);
        if (e.reg_no >= RA_NO_DR0 && e.reg_no <= RA_NO_DR14 && e.identifier == RA_ID_ODD)
            first |= a << 1;
        else if (!(e.reg_no >= RA_NO_DR0 && e.reg_no <= RA_NO_DR14) || e.identifier == RA_ID_EVEN) {
            first |= a;
            second |= b;
        }
    }
    if (RA_InterruptStackSwitch)
        first |= has_attr(FRA_RESBANK) ? 0x8000u : 0x8001u;
    if (has_attr(FRA_RESBANK) && !has_attr(FRA_VECT)) {
        first |= 0x7FFFu;
        second |= (1u << 24) | (1u << 25) | (1u << 26);
    }
    current_function->SavedRegMask[0] = first;
    current_function->SavedRegMask[1] = second;
}

void raApplySpAdjust(void)
{
    int32_t shrink_sum = 0;
    for (RA_ImmediateCell* c = RA_FrameImmediateList; c; c = c->next) {
        ILNode* imm = c->immediate;
        const int32_t kind = revision_kind(imm);
        int64_t v = Lil_ImmediateValue(imm);
        if (kind == 1)
            v -= RA_SpAdjust;
        else if (kind == 2)
            v += RA_SpAdjust;
        else
            func_error(__LINE__, "offset correction flag is strange");
        Lil_SetImmediateValue(imm, v);
        if (!fits_s8(v))
            RA_UsesR3 = 1;
        if (kind == 1)
            shrink_sum += (int32_t)v;
    }
    current_function->StackAdjust = -shrink_sum;
}

int32_t raFinishSpAdjust(void)
{
    for (RA_ImmediateCell* c = RA_FrameImmediateList; c; c = c->next) {
        ILNode* imm = c->immediate;
        const int64_t v = Lil_ImmediateValue(imm);
        if (v == 0)
            return 1;
        if (fits_s8(v)) {
            clear_revision_kind(imm);
            continue;
        }
        /* Too large for the add: R3 = constant before the update, which then adds R3. */
        ILNode* add = IL_ParentThroughLinks(imm);
        ILNode* stmt = IL_GetStmtHead(add) ? IL_Op(IL_GetStmtHead(add), 1) : nullptr;
        BBlock* block = stmt ? IL_GetBBlockOfNode(stmt) : nullptr;
        if (!stmt || !block)
            func_error(__LINE__, "SP update code not found");
        /* a move takes 8 bits: the constant is built in R3 before the update */
        RA_SpillTarget = raFuncRegLeaf(RA_NO_R3, RA_ID_WHOLE);
        expandIntConst(stmt, (int32_t)v, block, 2, 2u);
        ILNode* r3_use = raFuncRegLeaf(RA_NO_R3, RA_ID_WHOLE);
        IL_SetOp(add, 2, r3_use);
        IL_SetParent(r3_use, add);
        c->immediate = nullptr;
    }
    return 0;
}

/* The block that alone leads to `block`: its only predecessor, when that has
 * no other successor. */
static BBlock* sole_predecessor(const BBlock* block)
{
    if (!block || BBlock_NumPred(block) != 1 || !block->HeadPredList)
        return nullptr;
    BBlock* before = block->HeadPredList->BBlock_;
    return before && BBlock_NumSucc(before) == 1 ? before : nullptr;
}

/* A symbol of the function that a tail call could leave behind: one whose
 * address is taken or that is volatile.  The jump frees the frame before the
 * callee runs, and the callee's own saves and locals then take the slot that
 * a pointer to the symbol still names. */
static bool forbids_tail_call(const DictSymbol* s)
{
    return s && (Sym_Is(s, TI_ADDRESS_IS_TAKEN) || Sym_Is(s, TI_IS_VOLATILE_QUALIFIED));
}

/* The tail-call exclusion mark, the locals and the parameters: a parameter
 * that arrives in a register is stored to the frame when its address is
 * taken, so its slot is the frame's as much as a local's.  A C function's
 * parameters are its declared list and its parameter table; the list of
 * every entry's parameters is filled only where the parameter expansion
 * makes one. */
static bool function_forbids_tail_call(const FunctionRecord* f)
{
    if (f->TailCallExcluded)
        return true;
    for (const DictSymbol* list : {f->AutoSymbolList, f->DeclParamList, f->TotalDefParamList})
        for (const DictSymbol* s = list; s; s = s->Next)
            if (forbids_tail_call(s))
                return true;
    for (int32_t p = 0; f->DefParams && p < f->NumOfParams; ++p)
        if (forbids_tail_call(f->DefParams[p]))
            return true;
    return false;
}

bool raIsTailCallCandidate(void)
{
    if (has_attr(FRA_INTERRUPT) || has_attr(FRA_INLINE_ASM) || has_attr(FRA_REG_SAVE) || is_endless())
        return false;
    if (current_function && function_forbids_tail_call(current_function))
        return false;
    return RA_FuncFrame.callCount > 0 && !RA_FuncFrame.returnsInOtherReg;
}

/* A call that may become the jump of a tail call: none of its arguments on
 * the stack the return releases, and its target, when a register holds it,
 * one of R0 to R7 (the epilogue restores the preserved ones first), and
 * not R3 where the frame's release goes through R3. */
static bool jumpable_call(const ILNode* call, bool release_through_r3)
{
    const ILNode* args = IL_Op(call, 1);
    if (args && IL_Kind(args) == IL_ARG_REG_LIST && IL_Word32(args, LIL_WORD_ARG_LIST_PUSHED) != 0)
        return false;
    int32_t n = -1, id = 0;
    const ILNode* target = IL_Op(call, 2);
    if (target && raFuncRegOfLeaf(target, &n, &id) && (n < 0 || n > 7 || (n == RA_NO_R3 && release_through_r3)))
        return false;
    return true;
}

/* A frame too large for the add's 8 bits is released through R3, which
 * raFinishSpAdjust loads after the call's statement: a target the
 * allocation left in R3 would be lost before the jump. */
static bool frame_release_through_r3(void)
{
    for (const RA_ImmediateCell* c = RA_FrameImmediateList; c; c = c->next)
        if (c->immediate && revision_kind(c->immediate) == 2 && !fits_s8(Lil_ImmediateValue(c->immediate)))
            return true;
    return false;
}

void raDecideTailCall(void)
{
    /* A return ends in a recognised tail call when the statement before its
     * stack-pointer update is a call that may become a jump. */
    RA_FuncFrameInfo& fi = RA_FuncFrame;
    int32_t recognised = 0;
    fi.tailBlocked = 0;
    const bool release_through_r3 = frame_release_through_r3();
    for (RA_PrologEpilog* r = raPrologEpilogHead(); r; r = r->next) {
        if (r->kind != RA_PE_EPILOG || !r->block || !r->marker)
            continue;
        ILNode* head = IL_GetStmtHead(r->marker);
        ILNode* prev = head ? IL_PrevElement(head) : nullptr;
        /* the update may open its block: the statement before it is then the
         * last one of the block that alone leads there, through empty blocks */
        BBlock* call_block = r->block;
        for (int32_t steps = 0; !prev && steps < 10000; ++steps) {
            BBlock* before = sole_predecessor(call_block);
            if (!before)
                break;
            call_block = before;
            prev = call_block->Stmt ? IL_ListLast(call_block->Stmt) : nullptr;
        }
        ILNode* call = prev ? call_of(IL_Op(prev, 1)) : nullptr;
        const char* name = call ? symbol_name(callee_of(call)) : "";
        const bool never = std::string_view(name) == "_quick_mvn" || std::string_view(name) == "_quick_evn_mvn" ||
                           std::string_view(name) == "_quick_odd_mvn" || std::string_view(name) == "_slow_mvn";
        if (call && !never && !Lil_GetField(call, LF_IsBuiltinAsm) && !Lil_GetField(call, LF_IsInline) &&
            jumpable_call(call, release_through_r3)) {
            ++recognised;
            Lil_SetField(call, LF_IsTailCall, 1);
            /* the block the call ends: the generator's walk stops there */
            if (call_block)
                call_block->Words[0] |= 0x100;
        } else {
            fi.tailBlocked = 1;
        }
    }
    const bool keep_pr = fi.prSaved && !fi.tailBlocked && recognised == fi.callCount &&
                         !raRegUsed(RA_NO_PR, RA_ID_WHOLE) && fi.multiLowEnd != 20 && fi.multiHighCount < 4;
    int32_t restores = RA_SaveCount;
    if (fi.multiLowEnd >= 0)
        restores = RA_SaveCount - fi.multiLowCount + 2;
    if (fi.multiHighStart >= 0 && !keep_pr)
        restores += 2 - fi.multiHighCount;
    if (keep_pr)
        restores -= 1;
    if (restores < 0)
        func_error(__LINE__, "calculation of register restore count is strange");
    const int32_t endings = recognised + fi.tailBlocked;
    if (recognised > 0 && (endings == 1 || restores * endings <= (int32_t)opt_lopt_max_restore_codes_for_tail_call)) {
        current_function->RegWorkFlags |= FRW_TAIL_CALL;
        fi.prKeptForTailCall = keep_pr ? 1 : 0;
    }
}

/* A frame adjustment (aligned_frame_adjust: raised until it and `delta` sum to
 * a multiple of 4).  The frame's offsets are signed 32-bit displacements from the stack
 * pointer: a frame beyond 2^31 - 1 bytes (a local of nearly 2 GB and the
 * registers saved beside it) cannot be addressed and is refused. */
static int32_t frame_adjust(int64_t adjust)
{
    if (adjust > INT32_MAX)
        Back_FatalMessage(3204, nullptr);
    return (int32_t)adjust;
}
static int32_t aligned_frame_adjust(int64_t adjust, int32_t delta)
{
    while ((adjust + delta) % 4 != 0)
        ++adjust;
    return frame_adjust(adjust);
}

void raFuncMain(void)
{
    if (!current_function || !RA_FunctionSetUp) {
        ForgetAllocInfoSymbols();
        raEndFunctionAlloc();
        return;
    }
    FunctionRecord* f = current_function;
    make_epilog_records();
    CreateMemSection(&raFuncMemSection, "&raFuncMemSection");
    RA_SaveList = (RA_SaveEntry*)AllocSectionMemArrayZero(RA_MemFunction, RA_SAVE_LIST_MAX, sizeof(RA_SaveEntry));
    RA_SaveCount = 0;

    const int32_t location = Loc_GetFrame();
    Loc_AlignFrame4();
    const int32_t aligned = Loc_GetFrame();
    /* The slots allocation added were taken from the frame location, which
     * the automatic area follows: the growth is the frame location's alone,
     * on top of the function's frame size (the deepest push of call
     * arguments LIL generation recorded), not the automatic area again. */
    RA_SpAdjust = aligned_frame_adjust((int64_t)f->MaxSP - Lopt_FrameLoc + aligned, Lopt_FrameLocDelta);
    raApplySpAdjust();

    raCollectFuncRegUsage();
    ForgetAllocInfoSymbols();
    raBuildSaveList();
    /* A tail call drops the return (and may drop PR) only when the generator
     * makes the jump and the refiner moves it to the return's place: with
     * either of those off the marks would leave a call without its return. */
    const bool tail_calls_made = opt_lopt_set_flags_for_tail_call && opt_pseudo_pseudo_tail_call && opt_refine_tailcall_opt;
    if (tail_calls_made && raIsTailCallCandidate()) {
        raDecideTailCall();
        if (RA_FuncFrame.prKeptForTailCall) {
            RA_FuncFrame.multiLowEnd = RA_FuncFrame.multiHighStart = -1;
            RA_FuncFrame.multiLowCount = RA_FuncFrame.multiHighCount = RA_FuncFrame.prSaved = 0;
            raBuildSaveList();
        }
    }
    /* a function the parallelizer made runs as a task of its own, whose
     * starter keeps nothing in the registers: lopt,nosave_in_parafunc leaves
     * it without save and restore code */
    if (!(opt_lopt_nosave_in_parafunc && f->IsParallelFunction)) {
        raInsertSaveRestoreCode(&RA_FuncFrame);
        raComputeSaveMasks();
    }
    if (is_endless())
        RA_SaveCount = 0;
    regSaveRestoreNeeded = RA_SaveCount > 0;
    f->RegWorkFlags = (f->RegWorkFlags & ~FRW_ENDLESS_COPY) | (is_endless() ? FRW_ENDLESS_COPY : 0u);
    DeleteMemSection(raFuncMemSection);
    raFuncMemSection = nullptr;

    const bool deletable = opt_lopt_delete_sp_update_stmt && !RA_SpUsedOtherwise && location == Lopt_FrameLoc && f->AutoAreaSize == 0 && !RA_HasCalls;
    bool zero = false;
    if (!deletable) {
        zero = raFinishSpAdjust() != 0;
        if (!zero) {
            if (!is_endless()) {
                RA_KeepSpUpdates = 1;
            } else {
                for (RA_PrologEpilog* r = raPrologEpilogHead(); r; r = r->next)
                    if (r->kind == RA_PE_EPILOG && r->block && r->marker) {
                        BBlock_DeleteStmt(r->marker, 1);
                        r->marker = nullptr;
                    }
            }
        }
    }
    if (deletable || zero) {
        /* without optimization the frame location holds the deepest push of
         * call arguments on top, which an empty frame does not take away */
        RA_SpAdjust = -Lopt_FrameLoc + (RA_FunctionAllocatedWithoutOptimization ? f->MaxSP : 0);
        delete_markers();
        f->AutoAreaSize = 0;
    }
    raMarkEpilogStmts();
    const int32_t saves = RA_SaveCount + (RA_InterruptStackSwitch ? 1 : 0);
    raEndFunctionAlloc();
    RA_SpAdjust = frame_adjust((int64_t)RA_SpAdjust + 4 * saves);
    f->FinalFrameSize = RA_SpAdjust;
    f->SaveAreaSize = 4 * saves;
    if (RA_HasCalls)
        f->RegWorkFlags &= ~FRW_LEAF;
    else
        f->RegWorkFlags |= FRW_LEAF;
    if (Analyze_RefPointsActive)
        RegisterRefBlock();
    RA_SaveList = nullptr;
    RA_FrameImmediateList = nullptr;
}

int isCalleeSavedRegUsed(int32_t code)
{
    if (!current_function || code < 1 || code > 101)
        return 0;
    int32_t n = -1;
    if (code >= RA_CODE_R0 && code <= RA_CODE_R15)
        n = code - RA_CODE_R0;
    else if (code == RA_CODE_PR)
        n = RA_NO_PR;
    else if (code == RA_CODE_MACH)
        n = RA_NO_MACH;
    else if (code == RA_CODE_MACL)
        n = RA_NO_MACL;
    if (n < 0)
        return 0;
    uint32_t a = 0, b = 0;
    raSaveMaskOf(n, &a, &b);
    return ((current_function->SavedRegMask[0] & a) || (current_function->SavedRegMask[1] & b)) ? 1 : 0;
}
