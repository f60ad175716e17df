/*
 * Counter instrumentation of the counting mode on the MIL, once per function
 * right after MIL generation (profile,phase=mil_gen).  The function gets a
 * counter table and its pointer object as initialised statics of the unit
 * (laid out like the LIL mode's, see profile_counter.cpp), the registration
 * call at the end of its prologue, a counter call on each chosen edge and
 * calls of the result printer before the program ends.  The calls are
 * ordinary MIL calls with argument lists, as the front end's calls are, so
 * that the parameter expansion and LIL generation lower them like the
 * user's; the table's numbers are the MIL's block numbers, which the feedback
 * compilation at the same phase sees.
 */
#include <cstring>
#include <string>
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "IL_Tree/type_sizes.h"
#include "MEM/mem_mgr.h"
#include "MilGen/cil_profile.h"
#include "Option/kx_option.h"
#include "Profile/profile.h"

namespace {

MemSection* profileMemSection;

/* --- types and symbols ---------------------------------------------------- */

ILNode* typed(int32_t kind, int32_t code)
{
    ILNode* n = IL_NewNode(kind);
    const TypePair t = PE_TypeOfCode(code);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    return n;
}

void set_operand(ILNode* parent, int32_t slot, ILNode* child)
{
    IL_SetOp(parent, slot, child);
    IL_SetParent(child, parent);
}

/* A static of the unit (file scope: labelled by its name) with an initial value. */
DictSymbol* unit_static(const std::string& name, int32_t size, bool is_volatile)
{
    const DictSymbol blank {};
    DictSymbol* s = Dict_NewSymbol(&blank);
    Sym_SetKind(s, KIND_OBJECT);
    Sym_SetClass(s, CLASS_STATIC);
    s->Ident = Dict_NewIdent(name.c_str());
    s->TypeInfo |= TI_IS_COMPILER_GENERATED | TI_HAS_INIT_VALUE | TI_ADDRESS_IS_TAKEN;
    if (is_volatile) s->TypeInfo |= TI_IS_VOLATILE_QUALIFIED;
    s->ByteOrBitSize = size;
    s->Boundary = 8;
    s->BlockNestLevel = 0;
    if (unit_root) {
        s->FuncNo = unit_root->FuncNo;
        s->Next = unit_root->StaticInitSymbolList;
        unit_root->StaticInitSymbolList = s;
    }
    return s;
}

/* An aggregate of bytes (the table and the two strings): a structure of its size. */
DictSymbol* unit_aggregate(const std::string& name, int32_t size)
{
    DictSymbol* s = unit_static(name, size, false);
    Sym_SetType(s, ATTR_KIND_STRING);
    s->TypeInfo |= TI_IS_STRUCT;
    s->ByteOrBitSize = size;
    s->Attribute = (uint32_t)size;
    return s;
}

ILNode* int_element(int32_t offset, int32_t value)
{
    return PE_StaticElement(IL_INIT, offset, 4,
        PE_StaticConst(ATTR_SIGNED_INT_4, Dict_LookupIntConst(ATTR_SIGNED_INT_4, (uint32_t)value, value < 0 ? ~0u : 0)));
}

/* The text with its terminator, padded with NULs to a multiple of 8 bytes. */
int32_t padded_size(const std::string& text) { return (int32_t)((text.size() + 1 + 7) & ~(size_t)7); }

ILNode* text_element(int32_t offset, const std::string& text)
{
    const int32_t size = padded_size(text);
    Csym* c = Dict_NewCsym(ATTR_STRING, size);
    std::memset(c->ConstValue, 0, (size_t)size);
    std::memcpy(c->ConstValue, text.data(), text.size());
    return PE_StaticElement(IL_ARRAY_INIT, offset, size, PE_StaticConst(ATTR_STRING, c));
}

DictSymbol* string_object(const std::string& name, const std::string& text)
{
    DictSymbol* s = unit_aggregate(name, padded_size(text));
    ILNode* list = IL_NewStaticNode(IL_INIT_LIST);
    IL_ListAppend(list, text_element(0, text));
    s->Init_IL_Tree = list;
    return s;
}

/* Made for the unit's first instrumented function. */
struct UnitSymbols {
    DictSymbol* file_name = nullptr;
    DictSymbol* phase_name = nullptr;
    DictSymbol* add_counter = nullptr;
    DictSymbol* countup = nullptr;
    DictSymbol* print_result = nullptr;
};
UnitSymbols unit;

void make_unit_symbols()
{
    if (unit.add_counter) return;
    const char* file = Profile_FileName() && *Profile_FileName() ? Profile_FileName() : "profile";
    unit.file_name = string_object("_BB_Profile_File_Name", file);
    unit.phase_name = string_object("_BB_Profile_Phase_Name", Profile_PhaseName() ? Profile_PhaseName() : "");
    unit.add_counter = MilGen_NewExternFunction("__add_new_counter_to_list", unit_root);
    unit.countup = MilGen_NewExternFunction("__BB_exec_countup", unit_root);
    unit.print_result = MilGen_NewExternFunction(
        opt_profile_incremental ? "__print_incremental_result_func" : "__print_result_func", unit_root);
}

/* --- the calls ------------------------------------------------------------ */

ILNode* id_of(DictSymbol* s)
{
    ILNode* id = IL_NewNode(IL_ID);
    const TypePair t = Dict_GetSymbolType(&s->Attribute);
    IL_SetNodeType(id, t.Attribute, t.TypeCode);
    IL_SetWordPtr(id, IL_WORD_SYMBOL, s);
    return id;
}

ILNode* address_of(DictSymbol* s)
{
    ILNode* a = typed(IL_ADDRESS, ATTR_POINTER);
    set_operand(a, 1, id_of(s));
    return a;
}

ILNode* int_const(int32_t value)
{
    ILNode* n = typed(IL_CONST, ATTR_SIGNED_INT_4);
    IL_SetWordPtr(n, IL_WORD_SYMBOL, Dict_LookupIntConst(ATTR_SIGNED_INT_4, (uint32_t)value, value < 0 ? ~0u : 0));
    return n;
}


/* A call statement of a run-time routine without a value.  A CALL, not a
 * LIB_CALL: LIL generation lowers the calls of named routines through CALL
 * nodes only. */
ILNode* call(DictSymbol* callee, const std::vector<ILNode*>& args)
{
    ILNode* c = typed(IL_CALL, ATTR_VOID);
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    for (ILNode* a : args) IL_ListAppend(list, a);
    set_operand(c, 1, list);
    ILNode* id = id_of(callee);
    const TypePair t = PE_TypeOfCode(ATTR_SIGNED_INT_4);
    IL_SetNodeType(id, t.Attribute, t.TypeCode);
    set_operand(c, 2, id);
    IL_SetWord32(c, PE_WORD_CALL_ARG_NUMBER, (int32_t)args.size());
    return c;
}

/* --- places in a block ---------------------------------------------------- */

ILNode* first_stmt(BBlock* b) { return b->Stmt && IL_ListFirst(b->Stmt) ? BBlock_GetEndStmt(b, 1) : nullptr; }
ILNode* last_stmt(BBlock* b) { return b->Stmt && IL_ListLast(b->Stmt) ? BBlock_GetEndStmt(b, 0) : nullptr; }
bool has_stmts(BBlock* b) { return first_stmt(b) != nullptr; }

bool transfers_control(const ILNode* s)
{
    switch (IL_Kind(s)) {
    case IL_IF:
    case IL_GOTO:
    case IL_RETURN:
    case IL_SWITCH:
    case IL_ASSIGNED_GOTO: return true;
    default: return false;
    }
}

void put_before(ILNode* position, BBlock* b, ILNode* stmt) { BBlock_InsertStmt(position, stmt, b, 1); }

/* After the block's last statement, or before it when it leaves the block. */
void put_at_end(BBlock* b, ILNode* stmt)
{
    ILNode* last = last_stmt(b);
    if (last && transfers_control(last))
        put_before(last, b, stmt);
    else
        BBlock_InsertStmt(last, stmt, b, 0);
}

void put_at_start(BBlock* b, ILNode* stmt)
{
    if (ILNode* first = first_stmt(b))
        put_before(first, b, stmt);
    else
        BBlock_InsertStmt(nullptr, stmt, b, 0);
}

/* --- program-ending calls ------------------------------------------------- */

std::vector<ILNode*>* ending_calls;

bool ends_program(const ILNode* call_node)
{
    const ILNode* callee = IL_Op(call_node, 2);
    if (!callee || IL_Kind(callee) != IL_ID) return false;
    return Profile_EndsProgram(IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL));
}

void mark_exit_calls(ILNode* n)
{
    if ((IL_Kind(n) == IL_CALL || IL_Kind(n) == IL_LIB_CALL) && ends_program(n)) ending_calls->push_back(n);
}

bool is_main(const FunctionRecord* f)
{
    const char* name = Function_Name(f);
    return name && std::strcmp(name, "main") == 0;
}

bool found_call;
void look_for_call(ILNode* n)
{
    if (IL_Kind(n) == IL_CALL || IL_Kind(n) == IL_LIB_CALL) found_call = true;
}

bool calls_something(ILNode* tree)
{
    found_call = false;
    if (tree) IL_WalkTreePostOrder(tree, look_for_call);
    return found_call;
}

/* The calls that belong at an epilogue's start go at the ends of the blocks
 * that lead into it, before their returns: a value returned in a register
 * is then never live across them (the register allocator does not keep a
 * value bound to the result register across a call).  A returned integer,
 * pointer or floating value that calls something is computed into a
 * temporary first, so that the calls it makes are counted and printed; a
 * block that leads elsewhere too gets a block on its edge into the
 * epilogue. */
void put_in_front_of(BBlock* epilogue, const std::vector<ILNode*>& stmts)
{
    if (stmts.empty()) return;
    std::vector<BBlock*> preds;
    for (BBlockEdge* e = epilogue->HeadPredList; e; e = e->Next) preds.push_back(e->BBlock_);
    bool first = true;
    for (BBlock* p : preds) {
        auto copy = [&](ILNode* stmt) { return first ? stmt : IL_CopyTree(stmt); };
        ILNode* last = last_stmt(p);
        if (last && IL_Kind(last) == IL_RETURN) {
            ILNode* value = IL_Op(last, 1);
            const TypePair t = value ? IL_GetNodeType(value) : TypePair { 0, 0 };
            const uint32_t kind = t.TypeCode & TYPECODE_KIND_MASK;
            if (value && (kind == ATTR_KIND_INTEGER || kind == ATTR_KIND_FLOAT) && calls_something(value)) {
                ILNode* temp = IL_NewNode(IL_TEMP);
                IL_SetNodeType(temp, t.Attribute, t.TypeCode);
                IL_SwapNodes(value, temp);
                ILNode* assign = IL_NewNode(IL_ASSIGN);
                set_operand(assign, 1, IL_CopyNode(temp));
                set_operand(assign, 2, value);
                put_before(last, p, assign);
            }
            for (ILNode* s : stmts) put_before(last, p, copy(s));
        } else {
            BBlock* at = BBlock_NumSucc(p) == 1 ? p : BBlock_InsertOnEdge(p, epilogue);
            for (ILNode* s : stmts) put_at_end(at, copy(s));
        }
        first = false;
    }
    if (first)
        for (ILNode* s : stmts) IL_FreeTree(s);
}

struct ChosenEdge {
    BBlock* source;
    BBlock* target;
};

} // namespace

void Profile_InsertCountersMil(FunctionRecord* f, int32_t)
{
    CreateMemSection(&profileMemSection, "&profileMemSection");
    make_unit_symbols();
    const std::string function_name = current_function_name ? current_function_name : "";
    const std::string unit_name = Profile_UnitName();
    const int32_t header = 16 + padded_size(function_name) + padded_size(unit_name);

    DictSymbol* pointer = unit_static("_BB_Counter_Table_Pointer_" + std::to_string(f->FuncNo), 4, true);
    Dict_SetSymbolType(&pointer->Attribute, PE_TypeOfCode(ATTR_SIGNED_INT_4));
    pointer->Init_IL_Tree = int_element(0, 0);

    /* the blocks as MIL generation left them: the numbers of the table */
    std::vector<BBlock*> blocks;
    for (BBlock* b : IL_SequenceBlocks(f)) blocks.push_back(b);
    std::vector<ChosenEdge> chosen;
    std::vector<BBlock*> registrations;
    BBlock* prologue = nullptr;
    for (BBlock* b : blocks) {
        std::vector<ILNode*> calls;
        ending_calls = &calls;
        if (b->Stmt)
            for (ILNode* h : IL_Stmts(b)) IL_WalkTreePostOrder(h, mark_exit_calls);
        ending_calls = nullptr;
        for (ILNode* c : calls) {
            ILNode* head = IL_GetStmtHead(c);
            put_before(head ? IL_Op(head, 1) : c, b, call(unit.print_result, {}));
        }
        if (b->Kind == BB_END) continue;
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
            chosen.push_back({ b, t });
        }
    }

    std::vector<std::pair<BBlock*, ILNode*>> epilogue_calls;
    const int32_t count = (int32_t)chosen.size();
    DictSymbol* table = unit_aggregate("_BB_Counter_Table_Skelton_" + std::to_string(f->FuncNo), header + 16 * count);
    for (BBlock* b : registrations)
        put_at_end(b,
            call(unit.add_counter,
                { PE_NewArg(address_of(pointer), ARG_IS_USED | ARG_IS_DEFD),
                    PE_NewArg(address_of(table), ARG_IS_USED | ARG_IS_DEFD),
                    PE_NewArg(address_of(unit.file_name), ARG_IS_USED | ARG_IS_DEFD),
                    PE_NewArg(address_of(unit.phase_name), ARG_IS_USED | ARG_IS_DEFD) }));

    ILNode* list = IL_NewStaticNode(IL_INIT_LIST);
    IL_ListAppend(list, int_element(0, count));
    IL_ListAppend(list, int_element(4, (int32_t)function_name.size()));
    IL_ListAppend(list, int_element(8, (int32_t)unit_name.size()));
    IL_ListAppend(list, int_element(12, header));
    IL_ListAppend(list, text_element(16, function_name));
    IL_ListAppend(list, text_element(16 + padded_size(function_name), unit_name));
    int32_t offset = header;
    for (const ChosenEdge& edge : chosen) {
        BBlock* s = edge.source;
        BBlock* t = edge.target;
        ILNode* counter =
            call(unit.countup, { PE_NewArg(id_of(pointer), ARG_IS_USED), PE_NewArg(int_const(offset), ARG_IS_USED) });
        if (s->Kind == BB_START) {
            put_at_end(t, counter);
        } else if (s->Kind == BB_FUNC_EPI || s->Kind == BB_ENTRY_EPI) {
            epilogue_calls.push_back({ s, counter });
        } else if (BBlock_NumSucc(s) == 1) {
            if (!has_stmts(s) && has_stmts(t) && BBlock_NumPred(t) == 1)
                put_at_start(t, counter);
            else
                put_at_end(s, counter);
        } else if (BBlock_NumPred(t) == 1) {
            put_at_start(t, counter);
        } else {
            put_at_end(BBlock_InsertOnEdge(s, t), counter);
        }
        IL_ListAppend(list,
            PE_StaticElement(IL_INIT, offset, 8, PE_StaticConst(ATTR_FLOAT_8, Dict_LookupFloatConst(ATTR_FLOAT_8, 0.0))));
        IL_ListAppend(list, int_element(offset + 8, s->Number));
        IL_ListAppend(list, int_element(offset + 12, t->Number));
        offset += 16;
    }
    /* the epilogues' counters, then main's printer: after every count */
    for (BBlock* b : blocks)
        if (b->Kind == BB_FUNC_EPI || b->Kind == BB_ENTRY_EPI) {
            std::vector<ILNode*> stmts;
            for (auto& [epilogue, stmt] : epilogue_calls)
                if (epilogue == b) stmts.push_back(stmt);
            if (b->Kind == BB_FUNC_EPI && is_main(f)) stmts.push_back(call(unit.print_result, {}));
            put_in_front_of(b, stmts);
        }
    table->Init_IL_Tree = list;
    DeleteMemSection(profileMemSection);
    profileMemSection = nullptr;
}

void Profile_ResetCountersMil(void) { unit = UnitSymbols {}; }
