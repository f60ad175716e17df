/*
 * Counter instrumentation of the counting mode, on the LIL of a function right
 * after its generation.  The function gets a counter table in the data area
 * (its name, the unit's name and one 16-byte counter per counted edge: the
 * count and the two block numbers), a pointer object that the run time sets
 * to the table when the function registers it in its prologue, a counter
 * call on each chosen edge, and calls of the result printer before the
 * program ends (the calls of exit and abort, the epilogue of main).  Blocks
 * that leave a scope get a block in front of them, so that the edges into a
 * scope exit are counted as the edges of the blocks that the feedback run
 * sees.  The table's initial value is one of the values the back end makes
 * itself (KXfinal/init_data): the header, the two names, and the counters.
 */
#include <deque>
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/commandline.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "Dict/init_data.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLilGen/lil_exp.h"
#include "KXLilGen/lil_gen.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "Profile/profile.h"
#include "Storage/location.h"

namespace {

MemSection* profileMemSection;

/* Made once per run, for the first instrumented function. */
struct RunSymbols {
    DictSymbol* file_name = nullptr;
    DictSymbol* phase_name = nullptr;
    DictSymbol* add_counter = nullptr;
    DictSymbol* countup = nullptr;
    DictSymbol* print_result = nullptr;
};
RunSymbols run;
/* The bytes of the made initial values, for the run (a deque keeps them in place). */
std::deque<std::string> kept_bytes;

struct ChosenEdge {
    BBlock* source;
    BBlock* target;
};

DictIdent* ident_of(const std::string& name)
{
    auto* ident
        = static_cast<DictIdent*>(AllocSectionMemZero(DictMemSection, (int32_t)(sizeof(DictIdent) + name.size())));
    ident->length = (int32_t)name.size();
    name.copy(ident->text, name.size());
    return ident;
}

/* A data object of the unit, local to it, placed in the data area now. */
DictSymbol* make_data_object(const std::string& name, int32_t size)
{
    DictSymbol templ {};
    DictSymbol* s = Dict_NewSymbol(&templ);
    s->Ident = ident_of(name);
    Sym_SetKind(s, KIND_OBJECT);
    Sym_SetClass(s, CLASS_STATIC);
    uint32_t attribute = 0;
    Sym_SetType(s, Attr_FromAttrCode(&attribute, ATTR_SIGNED_INT_4));
    s->Attribute = attribute;
    s->TypeInfo |= TI_IS_ARRAY | TI_HAS_INIT_VALUE | TI_ADDRESS_IS_TAKEN;
    Sym_SetSectionKind(s, SK_DATA);
    s->ByteOrBitSize = size;
    s->Boundary = 8;
    s->Location = Loc_AdvanceData(size, 8);
    s->StorageFlags |= SYM_IS_ALLOCATED;
    s->Next = nullptr;
    return s;
}

/* An external routine of the run time, called as a C function. */
DictSymbol* make_routine(const char* name)
{
    DictSymbol templ {};
    Sym_SetKind(&templ, KIND_FUNCTION);
    Sym_SetClass(&templ, CLASS_EXTERN_DECL);
    templ.Ident = ident_of(name);
    DictSymbol* s = Dict_NewSymbol(&templ);
    if (unit_root) {
        DictSymbol** at = &unit_root->ExternSymbolList;
        while (*at) at = &(*at)->Next;
        *at = s;
    }
    return s;
}

MadeInitItem word(uint32_t v) { return MadeInitItem { 4, 4, v, nullptr, 0, 0, 0, 0, 0, 0 }; }

/* A NUL-terminated text padded with NULs to a multiple of 8 bytes. */
MadeInitItem padded(const std::string& text)
{
    std::string bytes = text;
    bytes.resize((text.size() + 1 + 7) & ~(size_t)7, '\0');
    kept_bytes.push_back(bytes);
    const std::string& kept = kept_bytes.back();
    return MadeInitItem { INIT_CORE_STRING, 0, 0, reinterpret_cast<const uint8_t*>(kept.data()),
        (uint16_t)kept.size(), 0, 0, 0, 0, 0 };
}

DictSymbol* make_string_object(const std::string& name, const std::string& text)
{
    const MadeInitItem item = padded(text);
    DictSymbol* s = make_data_object(name, item.length);
    InitData_AddMadeValue(s, &item, 1);
    return s;
}

void make_run_symbols()
{
    if (run.add_counter) return;
    const char* file = Profile_FileName() && *Profile_FileName() ? Profile_FileName() : "profile";
    run.file_name = make_string_object("_BB_Profile_File_Name", file);
    run.phase_name = make_string_object("_BB_Profile_Phase_Name", Profile_PhaseName() ? Profile_PhaseName() : "");
    run.add_counter = make_routine("__add_new_counter_to_list");
    run.countup = make_routine("__BB_exec_countup");
    run.print_result
        = make_routine(opt_profile_incremental ? "__print_incremental_result_func" : "__print_result_func");
}

/* --- the statements ------------------------------------------------------- */

/* LIL generation's statements go here while a call is made. */
std::vector<ILNode*>* made;
void collect(ILNode* stmt) { made->push_back(stmt); }

ILNode* address_of(DictSymbol* s)
{
    ILNode* ignored = nullptr;
    return lilMakeNode(
        IL_LOAD_CONSTANT, lilMakeAddressConst(s, 0, 0), nullptr, ATTR_POINTER, &ignored, CONTEXT_DEFAULT);
}

bool with_data_flow() { return opt_back_is_optimize && Dflow_FirstObject(); }

/* The value of the pointer object.  Its data-flow Object may alias anything:
 * the registration call writes it through its address. */
ILNode* value_of(DictSymbol* s)
{
    MemOperand m = {};
    m.base = address_of(s);
    m.offset = lilMakeImmediate(0, 0);
    m.size = 4;
    m.flags = MEMOP_IN_MEMORY;
    if (with_data_flow()) {
        m.ref = Make_Ref_Node_Of_LIL_Const(lilMakeAddressConst(s, 0, 0));
        if (Object* o = Get_Object_Of_Symbol(s)) {
            o->LocationFlags |= OLF_IsAliasWithAny;
            RegisterObjectToReanalyze(o);
        }
    }
    return lilGenLoad(m, ATTR_POINTER, CONTEXT_DEFAULT).part[0];
}

/* A call of a run-time routine with arguments in the argument registers. */
void make_call(DictSymbol* routine, const std::vector<ILNode*>& args)
{
    ILNode* list = IL_NewNode(IL_ARG_REG_LIST);
    for (size_t i = 0; i < args.size(); ++i) {
        const int32_t attr = i == 1 && routine == run.countup ? ATTR_SIGNED_INT_4 : ATTR_POINTER;
        ILNode* value = lilCopyArgToTemp(args[i], attr);
        lilSetNodeRegister(value, lilIntArgRegister((int32_t)i));
        ILNode* arg_reg = IL_NewNode(IL_ARG_REG);
        lilSetArgRegTypeKind(arg_reg, 3);
        IL_SetWord32(arg_reg, LIL_WORD_ARG_REG_ATTR, attr);
        IL_SetOp(arg_reg, 1, value);
        IL_SetParent(value, arg_reg);
        IL_ListAppend(list, arg_reg);
    }
    ILNode* callee = IL_NewNode(IL_LIL_ID);
    lilSetNodeAttr(callee, ATTR_VOID);
    IL_SetWordPtr(callee, LIL_WORD_ID_SYMBOL, routine);
    ILNode* call = nullptr;
    lilMakeNode(IL_MACHINE_CALL, list, callee, ATTR_VOID, &call, CONTEXT_NO_RESULT);
    /* an ordinary call: the flag of the runtime routines (their own register
     * effects) would tell the allocator that the callee keeps registers a C
     * function may change */
    uint32_t flags = (uint32_t)IL_Word(call, LIL_WORD_CALL_FLAGS);
    flags = (flags | 1u | (1u << 12)) & ~(2u | 4u | (1u << 11));
    /* the counter routine touches only the counter table, which no code of
     * the function reads: the data flow need not see it change variables */
    if (routine == run.countup && opt_profile_counter_no_side_effect)
        flags |= 1u << 11;
    IL_SetWord(call, LIL_WORD_CALL_FLAGS, flags);
    IL_SetWordPtr(call, LIL_WORD_CALL_SYMBOL, routine);
}

/* The statements of one call, made by LIL generation's own routines. */
template <class Make> std::vector<ILNode*> statements(Make make_it)
{
    std::vector<ILNode*> out;
    made = &out;
    lilBeginTempManagement();
    lilRedirectStmts(collect);
    make_it();
    lilRedirectStmts(nullptr);
    lilEndTempManagement();
    made = nullptr;
    return out;
}

ILNode* bare(ILNode* head) { return head && IL_Kind(head) == IL_LIL_STMT_HEAD ? IL_Op(head, 1) : head; }
ILNode* first_stmt(BBlock* b) { return b->Stmt && IL_ListFirst(b->Stmt) ? bare(IL_ListFirst(b->Stmt)) : nullptr; }
ILNode* last_stmt(BBlock* b) { return b->Stmt && IL_ListLast(b->Stmt) ? bare(BBlock_GetEndStmt(b, 0)) : nullptr; }
bool has_stmts(BBlock* b) { return first_stmt(b) != nullptr; }

void put_after(ILNode* position, BBlock* b, const std::vector<ILNode*>& stmts)
{
    for (ILNode* s : stmts) {
        BBlock_InsertStmt(position, s, b, 0);
        position = s;
    }
}

void put_at_end(BBlock* b, const std::vector<ILNode*>& stmts) { put_after(last_stmt(b), b, stmts); }

void put_before(ILNode* position, BBlock* b, const std::vector<ILNode*>& stmts)
{
    if (!position) {
        put_at_end(b, stmts);
        return;
    }
    for (ILNode* s : stmts) BBlock_InsertStmt(position, s, b, 1);
}

ILNode* start_anchor(BBlock* b);

/* Before the block's first statement, or after the saves of its returned values. */
void put_at_start(BBlock* b, const std::vector<ILNode*>& stmts)
{
    if (ILNode* anchor = start_anchor(b))
        put_after(anchor, b, stmts);
    else
        put_before(first_stmt(b), b, stmts);
}

std::vector<ILNode*> printer_call()
{
    return statements([] { make_call(run.print_result, {}); });
}

/* The values that an epilogue returns in registers are saved into new
 * temporaries at the epilogue's start and put back right before the return,
 * and the calls put at the start go after the saves: a returned value is
 * then never live across a call made here with its register binding at the
 * return (the register allocator, computing such a value again at its use,
 * computes it into another register than the bound one). */
std::vector<std::pair<BBlock*, ILNode*>> start_anchors;

ILNode* start_anchor(BBlock* b)
{
    for (auto& [block, anchor] : start_anchors)
        if (block == b) return anchor;
    return nullptr;
}

void shield_return_values(BBlock* b)
{
    ILNode* ret = nullptr;
    if (b->Stmt)
        for (ILNode* h : IL_Stmts(b))
            if (IL_Kind(bare(h)) == IL_LIL_RETURN) ret = bare(h);
    if (!ret) return;
    ILNode* anchor = nullptr;
    for (ILNode* e = IL_ListFirst(ret); e; e = IL_NextElement(e)) {
        if (IL_Kind(e) != IL_LIL_TEMP || lilGetNodeRegister(e) == 0) continue;
        const int32_t attr = lilGetNodeAttr(e);
        ILNode* value = IL_CopyNode(e);
        lilSetNodeRegister(value, 0);
        ILNode* saved = nullptr;
        std::vector<ILNode*> save = statements([&] { saved = lilCopyArgToTemp(value, attr); });
        ILNode* back = IL_CopyNode(saved);
        std::vector<ILNode*> restore = statements([&] { lilCopyArgToTemp(back, attr); });
        if (save.empty() || restore.size() != 1 || IL_Kind(restore[0]) != IL_LIL_ASSIGN)
            LOGICAL_ERROR(1, "返却値の退避文が作れない");
        /* the restore defines the returned temporary itself */
        ILNode* target = IL_CopyNode(e);
        lilSetNodeRegister(target, 0);
        ILNode* made_target = IL_Op(restore[0], 1);
        IL_SetOp(restore[0], 1, target);
        IL_SetParent(target, restore[0]);
        IL_SetParent(made_target, nullptr);
        IL_FreeNode(made_target);
        if (anchor)
            put_after(anchor, b, save);
        else
            put_at_start(b, save);
        anchor = save.back();
        put_before(ret, b, restore);
    }
    if (anchor) start_anchors.emplace_back(b, anchor);
}

/* --- the marks of the blocks ---------------------------------------------- */

bool marked(const BBlock* b, uint32_t flag) { return b->Ext && (b->Ext->BlockFlags & flag); }
bool scope_exit(const BBlock* b) { return marked(b, EXT_BB_SCOPE_EXIT); }
bool scope_entry(const BBlock* b) { return marked(b, EXT_BB_SCOPE_ENTRY); }
/* A scope exit that is no END block: what the pre-exit blocks stand in front of. */
bool exit_mark(const BBlock* b) { return scope_exit(b) && b->Kind != BB_END; }

/* --- program-ending calls ------------------------------------------------- */

std::vector<ILNode*>* ending_calls;

} // namespace

bool Profile_EndsProgram(const DictSymbol* s)
{
    if (!s || !s->Ident) return false;
    const std::string name(s->Ident->text, (size_t)s->Ident->length);
    if (CmdLine_LanguageCode == 1 || CmdLine_LanguageCode == 4) return name == "exit" || name == "abort";
    if (CmdLine_LanguageCode == 2 || CmdLine_LanguageCode == 5) return name == "_tk_elg" || name == "EXIT";
    return false;
}

namespace {

void Profile_MarkExitCallsLil(ILNode* n)
{
    if (IL_Kind(n) == IL_MACHINE_CALL && Profile_EndsProgram(IL_WordPtr<DictSymbol>(n, LIL_WORD_CALL_SYMBOL)))
        ending_calls->push_back(n);
}

bool is_main(const FunctionRecord* f)
{
    const char* name = Function_Name(f);
    return name && std::string(name) == "main";
}

/* --- the counter table ---------------------------------------------------- */

struct Counter {
    int32_t source, target;
};

/* The numbers an edge is booked with: those of the blocks the feedback run
 * sees, around the pre-exit blocks. */
Counter numbers_of(BBlock* s, BBlock* t)
{
    Counter c;
    c.source = exit_mark(t) ? t->Number : s->Number;
    BBlock* first = t->HeadSuccList ? t->HeadSuccList->BBlock_ : nullptr;
    const bool t_plain = !exit_mark(t);
    c.target = t_plain && (!first || !exit_mark(first)) ? t->Number : (first ? first->Number : t->Number);
    return c;
}

} // namespace

void Profile_InsertCountersLil(FunctionRecord* f, int32_t)
{
    CreateMemSection(&profileMemSection, "&profileMemSection");
    make_run_symbols();
    const std::string function_name = current_function_name ? current_function_name : "";
    const std::string unit_name = Profile_UnitName();
    const int32_t l1 = (int32_t)((function_name.size() + 1 + 7) & ~(size_t)7);
    const int32_t l2 = (int32_t)((unit_name.size() + 1 + 7) & ~(size_t)7);
    const int32_t header = 16 + l1 + l2;
    DictSymbol* pointer = make_data_object("_BB_Counter_Table_Pointer_" + std::to_string(f->FuncNo), 4);
    {
        const MadeInitItem zero = word(0);
        InitData_AddMadeValue(pointer, &zero, 1);
    }
    bool analysed = false;
    for (BBlock* b : IL_SequenceBlocks(f)) analysed = analysed || b->Ext;
    for (BBlock* b : IL_SequenceBlocks(f))
        if (b->Kind == BB_FUNC_EPI || b->Kind == BB_ENTRY_EPI) shield_return_values(b);

    /* the pre-exit blocks */
    std::vector<BBlock*> exits;
    for (BBlock* b : IL_SequenceBlocks(f))
        if (exit_mark(b)) exits.push_back(b);
    for (BBlock* b : exits) {
        BBlock* n = BBlock_New();
        BBlock_MovePredEdges(b, n);
        BBlock_Connect(n, b, EDGE_UNCOND);
        if (n->Ext && b->Ext) Cflow_SetScopeOf(n, b->Ext->BelongingScope);
    }

    std::vector<ChosenEdge> chosen;
    BBlock* prologue = nullptr;
    std::vector<BBlock*> blocks;
    for (BBlock* b : IL_SequenceBlocks(f)) blocks.push_back(b);
    std::vector<BBlock*> registrations;
    for (BBlock* b : blocks) {
        std::vector<ILNode*> calls;
        ending_calls = &calls;
        if (b->Stmt)
            for (ILNode* h : IL_Stmts(b)) IL_WalkTreePostOrder(h, Profile_MarkExitCallsLil);
        ending_calls = nullptr;
        for (ILNode* call : calls) put_before(bare(IL_GetStmtHead(call)), b, printer_call());
        if (b->Kind == BB_FUNC_EPI && is_main(f)) put_at_start(b, printer_call());
        if (b->Kind == BB_END || scope_exit(b)) continue;
        if (b->Kind == BB_FUNC_PRO) {
            prologue = b;
            registrations.push_back(b);
        } else if (b->Kind == BB_ENTRY_PRO) {
            registrations.push_back(has_stmts(b) || !prologue ? b : prologue);
        }
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
            BBlock* t = e->BBlock_;
            if (opt_profile_no_counter_on_single_exit_pred_single_enter_succ_edge && BBlock_NumSucc(b) == 1
                && BBlock_NumPred(t) == 1)
                continue;
            if (b->Ext && scope_entry(t)) continue;
            chosen.push_back({ b, t });
        }
    }

    /* the table symbol first, so that the calls can name it */
    const int32_t count = (int32_t)chosen.size();
    DictSymbol* table = make_data_object("_BB_Counter_Table_Skelton_" + std::to_string(f->FuncNo), header + 16 * count);
    for (BBlock* b : registrations) {
        std::vector<ILNode*> stmts = statements([&] {
            make_call(run.add_counter,
                { address_of(pointer), address_of(table), address_of(run.file_name), address_of(run.phase_name) });
        });
        put_at_end(b, stmts);
    }

    std::vector<MadeInitItem> items = { word((uint32_t)count), word((uint32_t)function_name.size()),
        word((uint32_t)unit_name.size()), word((uint32_t)header), padded(function_name), padded(unit_name) };
    int32_t offset = header;
    for (const ChosenEdge& edge : chosen) {
        BBlock* s = edge.source;
        BBlock* t = edge.target;
        const Counter numbers = numbers_of(s, t);
        const int32_t at = offset;
        std::vector<ILNode*> counter = statements([&] {
            make_call(run.countup, { value_of(pointer), lilMakeImmediate((uint32_t)at, 0) });
        });
        if (analysed && (!s->Ext || !t->Ext)) LOGICAL_ERROR(1, "拡張基本ブロックがない");
        const bool t_alone = BBlock_NumPred(t) == 1 && !scope_exit(t) && !scope_entry(s);
        if (s->Kind == BB_START) {
            put_at_end(t, counter);
        } else if (s->Kind == BB_FUNC_EPI || s->Kind == BB_ENTRY_EPI) {
            put_at_start(s, counter);
        } else if (BBlock_NumSucc(s) == 1 && !scope_entry(s) && !scope_exit(s)) {
            if (!has_stmts(s) && has_stmts(t) && t_alone)
                put_at_start(t, counter);
            else
                put_at_end(s, counter);
        } else if (t_alone) {
            put_at_start(t, counter);
        } else {
            put_at_end(BBlock_InsertOnEdge(s, t), counter);
        }
        items.push_back(MadeInitItem { 8, 8, 0, nullptr, 0, 0, 0, 0, 0, 0 });
        items.push_back(word((uint32_t)numbers.source));
        items.push_back(word((uint32_t)numbers.target));
        offset += 16;
    }
    InitData_AddMadeValue(table, items.data(), (int32_t)items.size());
    start_anchors.clear();
    DeleteMemSection(profileMemSection);
    profileMemSection = nullptr;
}

void Profile_ResetCounters(void)
{
    run = RunSymbols {};
    kept_bytes.clear();
    Profile_ResetCountersMil();
}
