/*
 * Math-library calls combined into the runtime's two-result routines.
 *
 * Combine_LIB_CALL: two calls of one double routine (_tk_cos, _tk_exp,
 * _tk_log, _tk_sin, _tk_tan) in one block become one call of its
 * two-argument form (_tk_coscos, ...), which writes both results into new
 * temporaries; the calls become uses of them.  CombineSinCos (inside the
 * algebra, with libsncs): the sine and the cosine of one floating variable in
 * one block become one call of _tk_sncs.
 *
 * A call of any other function (or a library call not marked as such) in
 * between forgets what was remembered; so does a change of the argument.
 * The routine symbols are the unit's external routines, made once per name.
 */
#include <cstring>
#include <string>
#include <string_view>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/algebra.h"
#include "MOPT/mopt_utility.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

// Merges pairs of math calls while walking expression trees, with two file-wide tables remembering
// the calls seen so far. Combine_LIB_CALL keeps lib_table for one block at a time: an eligible
// call either finds an earlier partner and is rewritten at once, or is remembered. CombineSinCos
// scans one whole value into sincos and rewrites the complete pairs afterwards. That table
// outlives the call, so a pair may span two values until ClearSinCosTable empties it. Both paths
// build the new call with make_lib_call and put temporaries in the old calls' places with
// replace_by_use.
[[noreturn]] void fail(const char* file, int line, const char* text) { LogicalError(file, line, 1, text, nullptr); }

/* ARG payload bits: 0 the flag the caller gives, 1 a value argument, 2 an
 * output argument. */
enum : uint32_t { ARG_FLAG = 1u, ARG_VALUE = 2u, ARG_OUTPUT = 4u };
/* A LIB_CALL marked as a library routine (payload bit 0). */
bool marked_lib_call(const ILNode* n) { return (IL_Word(n, 3) & 1u) != 0; }

// An empty view stands for a callee that is no IL_ID or has no name, and it matches none of the
// routine names. The view points into the symbol's own text, bounded by its length.
std::string_view callee_name(const ILNode* call)
{
    const ILNode* callee = IL_Op(call, 2);
    if (!callee || IL_Kind(callee) != IL_ID)
        return {};
    const DictSymbol* s = IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL);
    if (!s || !s->Ident || s->Ident->length <= 0)
        return {};
    return std::string_view(s->Ident->text, (size_t)s->Ident->length);
}

bool plain(const ILNode* n) { return !(IL_GetNodeType(n).TypeCode & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE)); }

/* The first argument's ARG node of a call. */
ILNode* first_arg(const ILNode* call)
{
    ILNode* list = IL_Op(call, 1);
    if (!list || IL_Kind(list) != IL_ARG_LIST)
        return nullptr;
    ILNode* a = IL_ListFirst(list);
    return a && IL_Kind(a) == IL_ARG ? a : nullptr;
}

ILNode* statement_of(const ILNode* n)
{
    ILNode* head = IL_GetStmtHead(n);
    return head ? IL_Op(head, 1) : nullptr;
}

/* The unit's external routine of that name, made when there is none. */
DictSymbol* routine_symbol(const char* name)
{
    // Comparing the lengths before the bytes keeps _tk_sin from being taken for _tk_sinsin.
    if (unit_root)
        for (DictSymbol* s = unit_root->ExternSymbolList; s; s = s->Next)
            if (s->Ident && s->Ident->length == (int32_t)std::strlen(name) &&
                std::memcmp(s->Ident->text, name, (size_t)s->Ident->length) == 0 && Sym_Kind(s) == KIND_FUNCTION)
                return s;
    DictSymbol templ{};
    DictSymbol* s = Dict_NewSymbol(&templ);
    s->Ident = Dict_NewIdent(name);
    Sym_SetKind(s, KIND_FUNCTION);
    Sym_SetClass(s, CLASS_STATIC);
    Sym_SetType(s, Attr_FromAttrCode(&s->Attribute, ATTR_VOID));
    Sym_SetDeclaredType(s, DT_OTHER);
    // Entering the new symbol in the list is what lets the next request for the name find it in
    // the loop above. Without a unit_root nothing is listed and each request makes another symbol.
    if (unit_root) {
        s->Next = unit_root->ExternSymbolList;
        unit_root->ExternSymbolList = s;
    }
    return s;
}

// The ARG node takes over its operand's type. An operand that comes from an existing tree must be
// detached beforehand, because only the link to the new parent is written here.
ILNode* make_arg(ILNode* operand, uint32_t flags)
{
    ILNode* arg = IL_NewNode(IL_ARG);
    const TypePair t = IL_GetNodeType(operand);
    IL_SetNodeType(arg, t.Attribute, t.TypeCode);
    IL_SetWord(arg, 3, flags);
    IL_SetOp(arg, 1, operand);
    IL_SetParent(operand, arg);
    return arg;
}

/* LIB_CALL name(args...) of type void. */
ILNode* make_lib_call(const char* name, ILNode* const* args, int count)
{
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    for (int i = 0; i < count; ++i)
        IL_ListAppend(list, args[i]);
    ILNode* id = IL_NewNode(IL_ID);
    TypePair pt{0, 0};
    pt.TypeCode = (uint32_t)Attr_FromAttrCode(&pt.Attribute, ATTR_POINTER) | TYPECODE_IS_POINTER;
    IL_SetNodeType(id, pt.Attribute, pt.TypeCode);
    IL_SetWordPtr(id, IL_WORD_SYMBOL, routine_symbol(name));
    ILNode* call = IL_NewNode(IL_LIB_CALL);
    TypePair vt{0, 0};
    vt.TypeCode = (uint32_t)Attr_FromAttrCode(&vt.Attribute, ATTR_VOID);
    IL_SetNodeType(call, vt.Attribute, vt.TypeCode);
    // Payload 0 leaves the library mark clear, so a walk that meets this call treats it like an
    // ordinary call.
    IL_SetWord(call, 3, 0);
    IL_SetOp(call, 1, list);
    IL_SetParent(list, call);
    IL_SetOp(call, 2, id);
    IL_SetParent(id, call);
    return call;
}

/* A use of the temporary in the call's place; the call goes. */
void replace_by_use(ILNode* call, Object* temp)
{
    ILNode* use = Make_Ref_Node_Of_Object(temp, REF_USE);
    // The swap comes before the freeing, so that the enclosing tree holds the use and no longer
    // the call. Whatever is still needed from the call's arguments must have been detached by
    // then.
    IL_SwapNodes(call, use);
    IL_FreeTree(call);
    Register_RefPoints_Of_Tree(use);
}

/* ---- two calls of one routine ------------------------------------------- */

constexpr int LIB_KINDS = 5;
constexpr int LIB_ENTRIES = 10;
// The position in this array is the kind, which also indexes double_names and the slots, so both
// arrays must keep the same order: _tk_log is 2, and 2 gives _tk_loglog.
const char* const single_names[LIB_KINDS] = {"_tk_cos", "_tk_exp", "_tk_log", "_tk_sin", "_tk_tan"};
const char* const double_names[LIB_KINDS] = {"_tk_coscos", "_tk_expexp", "_tk_loglog", "_tk_sinsin", "_tk_tantan"};

// An entry becomes null when its call is combined. The count is thus the used length including
// such holes, not the number of calls still waiting.
struct LibCallSlot {
    int32_t count = 0;
    ILNode* calls[LIB_ENTRIES] = {};
};

struct LibCallTable {
    LibCallSlot slots[LIB_KINDS];
    bool stopped = false;
    bool changed = false;
    // Leaves stopped as it is; combine_lib_call_in_block resets that for each statement.
    void clear()
    {
        for (LibCallSlot& s : slots)
            s = LibCallSlot{};
    }
};

LibCallTable lib_table;

bool lib_call_kind(const ILNode* c, int* kind)
{
    if (!plain(c) || NodeAttrCode(c) != ATTR_FLOAT_8)
        return false;
    const std::string_view name = callee_name(c);
    for (int k = 0; k < LIB_KINDS; ++k)
        if (name == single_names[k]) {
            *kind = k;
            return true;
        }
    return false;
}

// Rewrites y = _tk_sin(a); z = _tk_sin(b) as _tk_sinsin(a, b, t1, t2); y = t1; z = t2. The new
// call goes before the statement of e, the earlier call, so the argument of c is evaluated earlier
// than it was; find_lib_call_partner has to establish that this is allowed.
void combine_lib_call_pair(int kind, ILNode* e, ILNode* c)
{
    if (kind < 0 || kind >= LIB_KINDS)
        fail("MOPT/Pattern", __LINE__, "関数種別かおかしい。");
    ILNode* stmt = statement_of(e);
    BBlock* b = IL_GetBBlockOfNode(stmt);
    const TypePair t = IL_GetNodeType(e);
    Object* t1 = Create_Temp_Object(t);
    Object* t2 = Create_Temp_Object(t);
    ILNode* ae = first_arg(e);
    ILNode* ac = first_arg(c);
    // Both arguments are taken out of the old calls here, since replace_by_use frees those calls
    // with all that is left in them.
    ILNode* a = IL_DetachNode(IL_Op(ae, 1));
    ILNode* x = IL_DetachNode(IL_Op(ac, 1));
    ILNode* args[4] = {make_arg(a, ARG_VALUE | ARG_FLAG), make_arg(x, ARG_VALUE | ARG_FLAG),
                       make_arg(Make_Ref_Node_Of_Object(t1, REF_DEFINE), ARG_OUTPUT | ARG_FLAG),
                       make_arg(Make_Ref_Node_Of_Object(t2, REF_DEFINE), ARG_OUTPUT | ARG_FLAG)};
    ILNode* both = make_lib_call(double_names[kind], args, 4);
    Hopt_RegisterTreeToReanalyze(both);
    BBlock_InsertStmt(stmt, both, b, 1);
    replace_by_use(e, t1);
    replace_by_use(c, t2);
    Register_RefPoints_Of_Tree(both);
    RegisterObjectToReanalyze(t1);
    RegisterObjectToReanalyze(t2);
    Reanalyze_Registered_Objects();
    lib_table.changed = true;
}

bool find_lib_call_partner(int kind, ILNode* c)
{
    ILNode* arg = first_arg(c);
    const ILNode* x = arg ? IL_Op(arg, 1) : nullptr;
    if (!x)
        return false;
    LibCallSlot& slot = lib_table.slots[kind];
    for (int i = 0; i < slot.count; ++i) {
        ILNode* e = slot.calls[i];
        if (!e || NodeAttrCode(e) != NodeAttrCode(c) || !first_arg(e) || !IL_Op(first_arg(e), 1))
            continue;
        // Only the argument of the later call is tested, because it is the one that moves up; the
        // argument of e is still evaluated at its own statement.
        if (IsTreeChangedBetween(statement_of(e), statement_of(c), x))
            continue;
        // The entry is cleared first, as the call it points to is freed by the rewriting.
        slot.calls[i] = nullptr;
        combine_lib_call_pair(kind, e, c);
        return true;
    }
    return false;
}

// When all 10 places are used, the holes are squeezed out first: with 3 of them null, 7 calls move
// to the front and c goes to index 7. If all 10 are still waiting, c is not remembered and simply
// stays a single call.
void remember_lib_call(int kind, ILNode* c)
{
    LibCallSlot& slot = lib_table.slots[kind];
    if (slot.count >= LIB_ENTRIES) {
        int live = 0;
        for (int i = 0; i < slot.count; ++i)
            if (slot.calls[i])
                slot.calls[live++] = slot.calls[i];
        for (int i = live; i < LIB_ENTRIES; ++i)
            slot.calls[i] = nullptr;
        slot.count = live;
    }
    if (slot.count < LIB_ENTRIES)
        slot.calls[slot.count++] = c;
}

void walk_for_lib_call(ILNode* n)
{
    if (!n || lib_table.stopped)
        return;
    const int32_t k = IL_Kind(n);
    if (k == IL_CALL || (k == IL_LIB_CALL && !marked_lib_call(n))) {
        lib_table.clear();
        // The rest of this statement is skipped as well; remembering starts again with the next
        // statement, from an empty table.
        lib_table.stopped = true;
        return;
    }
    if (k == IL_LIB_CALL) {
        int kind = 0;
        if (lib_call_kind(n, &kind) && !find_lib_call_partner(kind, n))
            remember_lib_call(kind, n);
        return;
    }
    if (!IL_HasWalkableShape(n)) fail("MOPT/Pattern", __LINE__, "不正な種別である。");
    IL_ForEachChild(n, [](ILNode* c) { walk_for_lib_call(c); });
}

void combine_lib_call_in_block(BBlock* b)
{
    lib_table.clear();
    for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h;) {
        ILNode* next = IL_NextElement(h);
        ILNode* s = IL_Op(h, 1);
        lib_table.stopped = false;
        if (s && IL_Kind(s) == IL_ASSIGN)
            walk_for_lib_call(IL_Op(s, 2));
        h = next;
    }
    lib_table.clear();
}

/* ---- sine and cosine ------------------------------------------------------ */

constexpr int SINCOS_ENTRIES = 10;

// The fields arg and last are set together and belong to the same call. The combined call is later
// placed before the statement of last and takes its argument from arg.
struct SinCosEntry {
    ILNode* arg = nullptr; /* the argument reference of the recorded call */
    ILNode* sine = nullptr;
    ILNode* cosine = nullptr;
    ILNode* last = nullptr;
};

struct SinCosTable {
    SinCosEntry entries[SINCOS_ENTRIES];
    int32_t count = 0;
    bool stop = false;
};

SinCosTable sincos;

// Matches by the object of the argument, so only a plain variable or temporary of FLOAT_4 or
// FLOAT_8 type is recorded. Once 10 entries are in use, calls with further variables are ignored.
void record_sin_cos_call(ILNode* call)
{
    const std::string_view name = callee_name(call);
    const bool sine = name == "_tk_sin";
    if (!sine && name != "_tk_cos")
        return;
    ILNode* arg = first_arg(call);
    ILNode* v = arg ? IL_Op(arg, 1) : nullptr;
    if (!v || (IL_Kind(v) != IL_OPT_ID && IL_Kind(v) != IL_OPT_TEMP) || !plain(v) ||
        (NodeAttrCode(v) != ATTR_FLOAT_4 && NodeAttrCode(v) != ATTR_FLOAT_8))
        return;
    Object* o = Get_Object_Of_Node(v);
    if (!o)
        return;
    for (int i = 0; i < sincos.count; ++i) {
        SinCosEntry& e = sincos.entries[i];
        if (!e.arg || Get_Object_Of_Node(e.arg) != o)
            continue;
        (sine ? e.sine : e.cosine) = call;
        if (e.sine && e.cosine) {
            // A complete pair is kept only if the variable has the same value at both calls; arg
            // and last then stay with the earlier one. Otherwise the older partner is dropped and
            // the new call starts over: for _tk_sin(x), a change of x, then _tk_cos(x), the entry
            // holds just the cosine.
            if (!Def_Exists_Between_Nodes(o, IL_GetStmtHead(e.last), IL_GetStmtHead(call)) &&
                !IsTreeChangedBetween(statement_of(e.last), statement_of(call), v))
                return;
            (sine ? e.cosine : e.sine) = nullptr;
        }
        e.arg = v;
        e.last = call;
        return;
    }
    if (sincos.count < SINCOS_ENTRIES) {
        SinCosEntry& e = sincos.entries[sincos.count++];
        e.arg = v;
        e.last = call;
        e.sine = sine ? call : nullptr;
        e.cosine = sine ? nullptr : call;
    }
}

void scan_sin_cos_calls(ILNode* n)
{
    if (!n || sincos.stop)
        return;
    const int32_t k = IL_Kind(n);
    if (k == IL_CALL || (k == IL_LIB_CALL && !marked_lib_call(n))) {
        sincos.stop = true;
        // Setting the count to 0 is enough to forget the entries, because a new entry writes all
        // four fields.
        sincos.count = 0;
        sincos.entries[0].arg = nullptr;
        return;
    }
    if (k == IL_LIB_CALL) {
        record_sin_cos_call(n);
        return;
    }
    if (!IL_HasWalkableShape(n)) fail("MOPT/Algebra", __LINE__, "不正な種別である。");
    IL_ForEachChild(n, [](ILNode* c) { scan_sin_cos_calls(c); });
}

void combine_sin_cos_pair(SinCosEntry& e, BBlock* b)
{
    Object* t1 = Create_Temp_Object(IL_GetNodeType(e.sine));
    Object* t2 = Create_Temp_Object(IL_GetNodeType(e.cosine));
    ILNode* arg = IL_ParentThroughLinks(e.arg);
    if (!arg || IL_Kind(arg) != IL_ARG)
        fail("MOPT/Algebra", __LINE__, "引数の親がARGノードでない。");
    // The value argument keeps the caller's flag bit: a set flag gives 2 + 1 = 3, a clear one
    // gives 2. Each output argument is 4 + 1 = 5.
    const uint32_t flag = (uint32_t)IL_Word(arg, 3) & ARG_FLAG;
    Object* x = Get_Object_Of_Node(e.arg);
    ILNode* v = IL_DetachNode(e.arg);
    ILNode* args[3] = {make_arg(v, ARG_VALUE | flag),
                       make_arg(Make_Ref_Node_Of_Object(t1, REF_DEFINE), ARG_OUTPUT | ARG_FLAG),
                       make_arg(Make_Ref_Node_Of_Object(t2, REF_DEFINE), ARG_OUTPUT | ARG_FLAG)};
    ILNode* both = make_lib_call("_tk_sncs", args, 3);
    // Inserting before the statement of the earlier call defines both temporaries ahead of their
    // uses.
    ILNode* stmt = statement_of(e.last);
    BBlock_InsertStmt(stmt, both, b, 1);
    replace_by_use(e.sine, t1);
    replace_by_use(e.cosine, t2);
    Register_RefPoints_Of_Tree(both);
    if (x)
        Reanalyze_Object_Now(x);
    Reanalyze_Object_Now(t1);
    Reanalyze_Object_Now(t2);
    // The emptied entry has no argument, so later lookups pass over it and cannot reach the freed
    // calls.
    e = SinCosEntry{};
}

} // namespace

void Combine_LIB_CALL(void)
{
    if (!current_scope)
        return;
    for (BBlock* b = current_scope->DFN_FirstBB; b;) {
        BBlock* next = b->Ext ? b->Ext->DFN_Next : nullptr;
        combine_lib_call_in_block(b);
        b = next;
    }
}

void ClearSinCosTable(void)
{
    sincos.count = 0;
    sincos.entries[0] = SinCosEntry{};
    sincos.stop = false;
}

// The rewriting waits until the scan has ended, so the tree is not altered while it is being
// walked. A call that stops the scan also drops pairs found before it in the same value.
void CombineSinCos(ILNode* value, BBlock* block)
{
    sincos.stop = false;
    scan_sin_cos_calls(value);
    if (sincos.stop)
        return;
    for (int i = 0; i < sincos.count; ++i)
        if (sincos.entries[i].sine && sincos.entries[i].cosine)
            combine_sin_cos_pair(sincos.entries[i], block);
}
