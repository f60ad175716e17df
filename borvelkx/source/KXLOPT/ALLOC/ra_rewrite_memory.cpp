/*
 * The last rewrite of global allocation, once per scope: allocated LIL gets
 * the shape the pseudo-code generator takes.  Double and accumulator accesses
 * are split into halves; every other load and store has its displacement
 * checked against the target's addressing forms and goes through R0 where the
 * target wants R0 (the index register, the data register of the byte and word
 * displacement forms and of GBR-relative accesses, a displacement too large
 * for the instruction); leaves naming one half of a double register become
 * the double register with a half selector; and arguments the convention wants
 * in R0 are copied there right before their call.  R0 is the scratch register
 * of all of it: global allocation never gives it out.
 */
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/lil_gen.h"
#include "MD/gra_reg_effect.h"
#include "MD/md_cpu.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"
#include "Storage/location.h"
#include "Storage/storage_main.h"
#include "cmn/cominf.h"

#define RA_MEM_SOURCE "KXLOPT/ALLOC/alloc_main"

namespace {

[[noreturn]] void mem_error(int line, const char* text) { LogicalError(RA_MEM_SOURCE, line, 1, text, nullptr); }

bool is_double(const ILNode* n)
{
    if (!n || Lil_TypeKind(n) != ATTR_KIND_FLOAT)
        return false;
    const TypePair t = IL_GetNodeType(n);
    return Attr_ToAttrCode((int32_t)(t.TypeCode & 0x1F), t.Attribute) == ATTR_FLOAT_8;
}
bool is_accum(const ILNode* n) { return n && Lil_TypeKind(n) == ATTR_KIND_ACCUM; }

void register_refs(ILNode* tree)
{
    if (Analyze_RefPointsActive && tree)
        Register_RefPoints_Of_Tree(tree);
}
void replace(ILNode* old_node, ILNode* replacement)
{
    IL_MoveOperandsAndReplace(old_node, replacement);
    register_refs(replacement);
}
/* R0 as a definition and as a use: with lopt,opt_reg references of the
 * register's Object (makeRegLeaf), so that the passes after allocation still
 * see through the detours */
ILNode* r0_def(void) { return opt_lopt_opt_reg ? makeRegLeaf(true, RA_NO_R0, RA_ID_WHOLE) : raRowRegLeaf(RA_NO_R0, RA_ID_WHOLE); }
ILNode* r0_use(void) { return opt_lopt_opt_reg ? makeRegLeaf(false, RA_NO_R0, RA_ID_WHOLE) : raRowRegLeaf(RA_NO_R0, RA_ID_WHOLE); }
ILNode* int_copy(ILNode* from)
{
    ILNode* c = IL_NewNode(IL_INT_COPY);
    raTypeOf(c, RA_TypeInt32);
    raSetOp(c, 1, from);
    return c;
}
void insert(ILNode* anchor, ILNode* stmt, bool before)
{
    BBlock_InsertStmt(anchor, stmt, IL_GetBBlockOfNode(anchor), before ? 1 : 0);
    register_refs(stmt);
}

bool fits4(int64_t v, int32_t n)
{
    switch (n) {
    case 1: return v >= 0 && v <= 15;
    case 2: return v >= 0 && v <= 30;
    case 4: return v >= 0 && v <= 60;
    default: return false;
    }
}
bool fits12(int64_t v, int32_t n)
{
    if (n == 8)
        return v >= 0 && v <= (opt_lopt_generate_double_load_store ? 4095 * 8 : 16376);
    if (n == 1 || n == 2 || n == 4)
        return v >= 0 && v <= 4095 * n;
    return false;
}

/* The halves of a double register: its single FR registers become the double
 * register with the class of the half. */
void rewrite_half_leaf(ILNode* leaf)
{
    int32_t n = -1, id = 0;
    if (!raRegOfAnyLeaf(leaf, &n, &id))
        return;
    if (IL_Kind(leaf) != IL_REG && IL_Kind(leaf) != IL_OPT_REG)
        mem_error(__LINE__, "a register leaf that is neither REG nor OPT_REG");
    if (n < RA_NO_DR0 || n > RA_NO_DR14 || (id != RA_ID_EVEN && id != RA_ID_ODD))
        return;
    const int32_t code = lilGetNodeRegister(leaf);
    if (code >= RA_CODE_DR0 && code <= RA_CODE_DR14)
        return; /* already in the pair form */
    ILNode* pair_form = IL_NewNode(IL_REG);
    Lil_SetField(pair_form, LF_RegNo, (code - RA_CODE_FR0) / 2 + RA_CODE_DR0);
    Lil_SetField(pair_form, LF_RegPart, id == RA_ID_EVEN ? 0 : 1);
    replace(leaf, pair_form);
}

template <class F> void walk_stmts(F&& f)
{
    for (BBlock* b = current_scope ? current_scope->DFN_FirstBB : nullptr; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!b->Stmt)
            continue;
        for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
            ILNode* next = IL_NextElement(h);
            if (ILNode* s = IL_Op(h, 1))
                f(s);
            h = next;
        }
    }
}

int32_t rewrite_sp_change = 0;

/* The stack change of the stack-pointer updates in a statement. */
int32_t stack_change_of(const ILNode* n)
{
    if (!n)
        return 0;
    int32_t change = IL_Kind(n) == IL_INT_ADD ? IL_Word32(n, LIL_WORD_INT_ADD_STACK_SIZE) : 0;
    IL_ForEachChild(n, [&](const ILNode* c) { change += stack_change_of(c); });
    return change;
}

/* walk_stmts with the stack change in force at each statement, carried from
 * block to block in the order (and by the rule) of the stack-pointer pass
 * that later rebases the frame offsets: a block takes the change at the end
 * of the first of its predecessors that the order reaches. */
template <class F> void walk_stmts_with_sp_change(F&& f)
{
    std::unordered_map<const BBlock*, int32_t> at_entry;
    for (BBlock* b = current_scope ? current_scope->DFN_FirstBB : nullptr; b; b = Cflow_Ext(b)->DFN_Next) {
        const auto known = at_entry.find(b);
        int32_t change = known == at_entry.end() ? 0 : known->second;
        /* the pass leaves the offsets of the entry blocks as they are */
        const bool rebased = b->Kind != BB_START && b->Kind != BB_ENTRY_PRO && b->Kind != BB_ENTRY_EPI;
        for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h;) {
            ILNode* next = IL_NextElement(h);
            if (ILNode* s = IL_Op(h, 1)) {
                const int32_t delta = rebased ? stack_change_of(s) : 0;
                rewrite_sp_change = rebased ? change : 0;
                f(s);
                change += delta;
            }
            h = next;
        }
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            at_entry.emplace(e->BBlock_, change);
    }
    rewrite_sp_change = 0;
}

bool any_double_used(void)
{
    if (!RegTable)
        return false;
    for (int32_t n = RA_NO_DR0; n <= RA_NO_DR14; ++n)
        for (int32_t id : {RA_ID_DOUBLE, RA_ID_EVEN, RA_ID_ODD})
            if (RegTable[regTableIndex(n, id)].used)
                return true;
    return false;
}

ILNode* nth_element(ILNode* list, int32_t position)
{
    ILNode* e = list ? IL_ListFirst(list) : nullptr;
    for (int32_t i = 1; e && i < position; ++i)
        e = IL_NextElement(e);
    return e;
}

bool reads_register(const ILNode* n, int32_t reg)
{
    if (!n)
        return false;
    int32_t no = -1, id = 0;
    if (raRegOfAnyLeaf(n, &no, &id))
        return no == reg;
    return IL_AnyChild(n, [&](const ILNode* c) { return reads_register(c, reg); });
}

/* A general register that the block writes after s before anything reads it:
 * free at s.  Plain assignments, combined groups of them and calls are
 * looked through (a call that may destroy r without reading it writes it); a
 * branch or the block's end leaves the question open and gives none. */
ILNode* next_statement(const ILNode* s)
{
    ILNode* head = s ? IL_Parent(s) : nullptr;
    ILNode* next = head ? IL_NextElement(head) : nullptr;
    return next ? IL_Op(next, 1) : nullptr;
}

/* How a statement bears on register r: it reads r (or does something the
 * question cannot look through), it writes r whole without reading it, or
 * neither. */
enum class RegUse { Read, Written, Neither };

RegUse plain_use(ILNode* t, int32_t r)
{
    if (IL_Kind(t) != IL_LIL_ASSIGN)
        return RegUse::Read;
    ILNode* d = IL_Op(t, 1);
    int32_t no = -1, id = 0;
    const bool plain = raRegOfAnyLeaf(d, &no, &id);
    if (reads_register(IL_Op(t, 2), r) || (!plain && reads_register(d, r)))
        return RegUse::Read;
    return plain && no == r && id == RA_ID_WHOLE ? RegUse::Written : RegUse::Neither;
}

/* The call a statement makes, as a statement of its own or as the source of
 * an assignment; null for any other statement. */
const ILNode* call_of(const ILNode* t)
{
    if (raIsKind(t, IL_MACHINE_CALL))
        return t;
    if (IL_Kind(t) == IL_LIL_ASSIGN && raIsKind(IL_Op(const_cast<ILNode*>(t), 2), IL_MACHINE_CALL))
        return IL_Op(const_cast<ILNode*>(t), 2);
    return nullptr;
}

/* How a call bears on r: it reads r when r is among the registers it reads
 * (its arguments, the register of its address) or when an argument has no
 * register yet (a scope not allocated so far: its reads are not known); it
 * writes r when its register effect counts r among those it may destroy (the
 * callee's scratch registers, the register a call loads its address into);
 * else it leaves r as it was (a register the callee keeps). */
RegUse call_use(const ILNode* call, int32_t r)
{
    if (reads_register(call, r))
        return RegUse::Read;
    const ILNode* list = IL_Op(const_cast<ILNode*>(call), 1);
    if (IL_IsList(list))
        for (const ILNode* a : IL_Elements(list)) {
            const ILNode* value = IL_Kind(a) == IL_ARG_REG ? IL_Op(const_cast<ILNode*>(a), 1) : a;
            int32_t no = -1, id = 0;
            if (!value || !raRegOfAnyLeaf(value, &no, &id) || lilGetNodeRegister(value) <= 0)
                return RegUse::Read;
        }
    bool reads = true;
    const bool destroys = graCallMayDestroy(call, (uint32_t)(RA_CODE_R0 + r), &reads);
    if (reads)
        return RegUse::Read;
    return destroys ? RegUse::Written : RegUse::Neither;
}

/* plain_use, with calls looked through by call_use and a combined group of
 * assignments (the push of an argument: the stack pointer's update and the
 * store) by its members: it reads r when any member does, whatever their
 * order, and writes r when no member reads it and one writes it. */
RegUse use_of(ILNode* t, int32_t r)
{
    if (IL_Kind(t) == IL_COMBINE) {
        RegUse u = RegUse::Neither;
        for (ILNode* e = IL_ListFirst(t); e; e = IL_NextElement(e)) {
            const RegUse m = IL_Kind(e) == IL_LIL_ASSIGN && !call_of(e) ? plain_use(e, r) : RegUse::Read;
            if (m == RegUse::Read)
                return RegUse::Read;
            if (m == RegUse::Written)
                u = RegUse::Written;
        }
        return u;
    }
    const ILNode* call = call_of(t);
    if (!call)
        return plain_use(t, r);
    if (IL_Kind(t) == IL_LIL_ASSIGN) {
        ILNode* d = IL_Op(t, 1);
        int32_t no = -1, id = 0;
        if (!raRegOfAnyLeaf(d, &no, &id) && reads_register(d, r))
            return RegUse::Read;
    }
    return call_use(call, r);
}

int32_t dead_general_after(ILNode* s)
{
    for (int32_t r = RA_NO_R1; r <= RA_NO_R14; ++r) {
        if (reads_register(IL_Op(s, 1), r))
            continue; /* the access itself reads it (its base) */
        for (ILNode* t = next_statement(s); t; t = next_statement(t)) {
            const RegUse u = use_of(t, r);
            if (u == RegUse::Read)
                break;
            if (u == RegUse::Written)
                return r;
        }
    }
    return -1;
}

/* The same question asked past the block's end: r is free at s when every
 * path from s writes it whole before anything reads it.  Besides what the
 * question inside the block looks through, a conditional branch is looked
 * through (it reads its condition); any other statement or a block without
 * successors (the function's end) counts as a read. */
bool dead_on_every_path(ILNode* s, int32_t r)
{
    std::unordered_set<const BBlock*> seen;
    /* each block with the statement head its scan starts at */
    ILNode* head = IL_Parent(s);
    std::vector<std::pair<BBlock*, ILNode*>> work{{IL_GetBBlockOfNode(s), head ? IL_NextElement(head) : nullptr}};
    bool written = false;
    while (!work.empty()) {
        auto [b, h] = work.back();
        work.pop_back();
        bool through = true; /* the block's end is reached */
        for (; h && through; h = IL_NextElement(h)) {
            ILNode* t = IL_Op(h, 1);
            if (!t)
                continue;
            if (IL_Kind(t) == IL_CONDITIONAL) {
                if (reads_register(t, r))
                    return false;
                continue;
            }
            const RegUse u = use_of(t, r);
            if (u == RegUse::Read)
                return false;
            if (u == RegUse::Written) {
                written = true;
                through = false;
            }
        }
        if (!through)
            continue;
        if (!b || !b->HeadSuccList)
            return false;
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
            BBlock* next = e->BBlock_;
            if (!next || !seen.insert(next).second)
                continue;
            work.emplace_back(next, next->Stmt ? IL_ListFirst(next->Stmt) : nullptr);
        }
    }
    return written;
}

int32_t dead_general_across(ILNode* s)
{
    for (int32_t r = RA_NO_R1; r <= RA_NO_R14; ++r)
        if (!reads_register(IL_Op(s, 1), r) && dead_on_every_path(s, r))
            return r;
    return -1;
}

/* The indexed store builds its offset in R0: a value that is in R0 moves to
 * a free register first, one the block itself overwrites if it can, else one
 * every path from the store overwrites. */
void freeStoredValueFromR0(ILNode* s)
{
    ILNode* v = IL_Op(s, 2);
    int32_t no = -1, id = 0;
    if (!raRegOfAnyLeaf(v, &no, &id) || no != RA_NO_R0)
        return;
    int32_t r = dead_general_after(s);
    if (r < 0)
        r = dead_general_across(s);
    if (r < 0)
        mem_error(__LINE__, "a value in R0 is stored where R0 holds the offset, and no register is free for it");
    insert(s, raAssign(opt_lopt_opt_reg ? makeRegLeaf(true, r, RA_ID_WHOLE) : raRowRegLeaf(r, RA_ID_WHOLE),
                       int_copy(IL_CopyNode(v))),
           true);
    replace(v, opt_lopt_opt_reg ? makeRegLeaf(false, r, RA_ID_WHOLE) : raRowRegLeaf(r, RA_ID_WHOLE));
}

} // namespace

int32_t raRewriteSpChange(void) { return rewrite_sp_change; }

void loadThroughR0(ILNode* s)
{
    ILNode* x = IL_Op(s, 1);
    insert(s, raAssign(IL_CopyNode(x), int_copy(r0_use())), false);
    replace(x, r0_def());
    raMarkBlockChanged(IL_GetBBlockOfNode(s));
}

void storeThroughR0(ILNode* s)
{
    ILNode* x = IL_Op(s, 2);
    insert(s, raAssign(r0_def(), int_copy(IL_CopyNode(x))), true);
    replace(x, r0_use());
    raMarkBlockChanged(IL_GetBBlockOfNode(s));
}

void legalizeMemDisplacement(ILNode* s, int32_t is_load)
{
    ILNode* m = is_load ? IL_Op(s, 2) : IL_Op(s, 1);
    ILNode* base = IL_Op(m, 1);
    ILNode* o = IL_Op(m, 2);
    int32_t data_no = -1, data_id = 0;
    if (!o || !base || !raRegOfAnyLeaf(base, &data_no, &data_id))
        return; /* an access the allocation has not reached has nothing to fit yet */
    const int32_t n = Lil_GetField(m, is_load ? LF_LoadByteSize : LF_StoreByteSize);
    const bool integer = Lil_TypeKind(m) == ATTR_KIND_INTEGER;
    int32_t base_no = -1, base_id = 0;
    if (raRegOfAnyLeaf(base, &base_no, &base_id) && base_no == raRegNoOfCode(RA_CODE_GBR, nullptr)) {
        if (!integer)
            mem_error(__LINE__, "the source of a GBR-relative access is not an integer");
        is_load ? loadThroughR0(s) : storeThroughR0(s);
        return;
    }
    if (!raIsKind(o, IL_IMMEDIATE)) {
        int32_t on = -1, oid = 0;
        if (!raRegOfAnyLeaf(o, &on, &oid) || on == RA_NO_R0)
            return; /* no register yet, or already the index register */
        if (!is_load)
            freeStoredValueFromR0(s);
        insert(s, raAssign(r0_def(), int_copy(IL_CopyNode(o))), true);
        replace(o, r0_use());
        raMarkBlockChanged(IL_GetBBlockOfNode(s));
        return;
    }
    int64_t v = Lil_ImmediateValue(o);
    /* a frame offset becomes the displacement from where the stack pointer
     * stands at S: below the frame by the arguments pushed so far */
    if (Lil_GetField(o, LF_ImmediateIsOffsetFromSP) != 0)
        v -= raRewriteSpChange();
    if (v == 0 || Lil_GetField(o, LF_NeedRevise) != 0)
        return;
    if (integer && n > 0 && fits4(v, n) && v % n == 0) {
        if (n == 1 || n == 2)
            is_load ? loadThroughR0(s) : storeThroughR0(s);
        else if (n != 4)
            mem_error(__LINE__, "the access size of a LOAD/STORE is wrong");
        return;
    }
    if (MD_CpuIsKxm() && opt_lopt_extend_displacement_to_12bit && (integer || Lil_TypeKind(m) == ATTR_KIND_FLOAT)
        && n > 0 && fits12(v, n) && v % n == 0) {
        Lil_SetField(m, is_load ? LF_LoadIsDisp12 : LF_StoreIsDisp12, 1);
        return;
    }
    if (!is_load)
        freeStoredValueFromR0(s);
    insert(s, raOffsetIntoR0(o), true);
    replace(o, r0_use());
    raMarkBlockChanged(IL_GetBBlockOfNode(s));
}

/* A double 0.0 waiting in its register is built from one single-precision
 * 0.0 literal: R0 takes its address, the even half is loaded from it and the
 * odd half copied from the even one, both halves then being zero. */
void materialise_double_zero(ILNode* s)
{
    ILNode* d = IL_Op(s, 1);
    ILNode* v = IL_Op(s, 2);
    ILNode* c = raIsKind(v, IL_LOAD_CONSTANT) ? IL_Op(v, 1) : nullptr;
    double f = 1;
    bool single = true;
    int32_t code = 0, id = 0;
    const int32_t dn = lilRegOfLeaf(d, &code, nullptr) ? regTableRegNoOfCode(code, &id) : -1;
    if (!raIsKind(c, IL_LIL_CONST) || !lilGetFloatConstValue(c, &f, &single) || single || f != 0.0 || dn < 0)
        mem_error(__LINE__, "a pending constant load is not a load of the double constant 0.0");
    Csym* zero = Dict_LookupFloatConst(ATTR_FLOAT_4, 0.0);
    if (zero && Csym_SectionKind(zero) == SK_NO_LOCATION) {
        zero->Location = Loc_AllocConstant(4, 4, SK_FLOAT_LITERAL);
        Csym_SetSectionKind(zero, SK_FLOAT_LITERAL);
    }
    ILNode* literal = IL_NewNode(IL_LIL_CONST);
    lilSetNodeAttr(literal, ATTR_FLOAT_4);
    IL_SetWordPtr(literal, LIL_WORD_CONST_CSYM, zero);
    ILNode* address = IL_NewNode(IL_LOAD_ADDRESS);
    raSetOp(address, 1, IL_CopyNode(literal));
    insert(s, raAssign(r0_def(), address), true);
    ILNode* load = IL_NewNode(IL_LOAD);
    lilSetNodeAttr(load, ATTR_FLOAT_4);
    Lil_SetField(load, LF_LoadByteSize, 4);
    Lil_SetField(load, LF_IsSignExtended, 1);
    raSetOp(load, 1, r0_use());
    raSetOp(load, 2, raImmediate(0));
    if (Analyze_RefPointsActive)
        raSetOp(load, 3, Make_Ref_Node_Of_LIL_Const(literal));
    else
        IL_FreeNode(literal);
    insert(s, raAssign(makeRegLeaf(true, dn, RA_ID_EVEN), load), true);
    insert(s, raRegCopyStmt(dn, RA_ID_EVEN, dn, RA_ID_ODD, nullptr, nullptr), true);
    BBlock* b = IL_GetBBlockOfNode(s);
    BBlock_DeleteStmt(s, 1);
    raMarkBlockChanged(b);
}

void splitDoubleCopy(ILNode* s, int32_t mode)
{
    if (mode == 0) {
        materialise_double_zero(s);
        return;
    }
    ILNode* d = IL_Op(s, 1);
    ILNode* w = IL_Op(IL_Op(s, 2), 1);
    int32_t dn = -1, did = 0, wn = -1, wid = 0;
    if (!raRegOfAnyLeaf(d, &dn, &did) || !raRegOfAnyLeaf(w, &wn, &wid))
        return;
    for (int32_t id : {RA_ID_EVEN, RA_ID_ODD})
        insert(s, raRegCopyStmt(wn, id, dn, id, nullptr, nullptr), true);
    BBlock* b = IL_GetBBlockOfNode(s);
    BBlock_DeleteStmt(s, 1);
    raMarkBlockChanged(b);
}

void rewriteHalfRegLeaves(ILNode* tree)
{
    if (!tree)
        return;
    if (IL_Shape(tree) == IL_SHAPE_LEAF) {
        rewrite_half_leaf(tree);
        return;
    }
    IL_ForEachChild(tree, rewriteHalfRegLeaves);
}

/* Under position-independent code the address of a symbol whose section bits
 * are clear (functions and the data the code reaches) is computed from a PC
 * base through R0 as work register; the PAIR destination tells every later
 * phase that R0 is written as well. */
static bool is_pc_based_address(const ILNode* v)
{
    const ILNode* c = v ? IL_Op(const_cast<ILNode*>(v), 1) : nullptr;
    if (!raIsKind(c, IL_LIL_CONST))
        return false;
    const Csym* k = IL_WordPtr<Csym>(const_cast<ILNode*>(c), IL_WORD_SYMBOL);
    return k && k->BaseSymbol && Sym_SectionKind(k->BaseSymbol) == 0;
}

bool raIsPicAddressLoad(ILNode* s)
{
    if (!raIsKind(s, IL_LIL_ASSIGN) || !KX_Cominf || !KX_Cominf->pic)
        return false;
    ILNode* v = IL_Op(s, 2);
    return raIsKind(v, IL_LOAD_CONSTANT) && !is_double(v) && is_pc_based_address(v) &&
           !raIsKind(IL_Op(s, 1), IL_PAIR);
}

void markPicAddressLoad(ILNode* s)
{
    ILNode* pair = IL_NewNode(IL_PAIR);
    IL_ListAppend(pair, IL_CopyNode(IL_Op(s, 1)));
    IL_ListAppend(pair, r0_def());
    ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
    const TypePair t = IL_GetNodeType(IL_Op(s, 2));
    IL_SetNodeType(load, t.Attribute, t.TypeCode | TYPECODE_IS_POINTER);
    raSetOp(load, 1, IL_CopyNode(IL_Op(IL_Op(s, 2), 1)));
    insert(s, raAssign(pair, load), true);
    BBlock_DeleteStmt(s, 1);
}

static bool unaligned_by_runtime(void) { return KX_Cominf && KX_Cominf->unaligned == 2; }

/* The halves of a double are single-precision floating-point registers: a
 * model with only the single-precision unit has them (its doubles move through
 * pairs), a model without an FPU has none to move a double through. */
static void check_double_halves(void)
{
    if (!MD_CpuHasFpu())
        LogicalErrorFinal(__FILE__, __LINE__,
            "the memory rewrite does not handle a double moved through registers on a processor "
            "without FPU");
}

/* The register number and part of a register leaf, an OPT_REG's from its
 * own code. */
static bool leaf_register(const ILNode* leaf, int32_t* no, int32_t* id)
{
    if (raRegOfAnyLeaf(leaf, no, id))
        return true;
    int32_t code = 0, part = 0;
    if (!raIsKind(leaf, IL_OPT_REG) || !lilRegOfLeaf(leaf, &code, &part) || code <= 0 || code > 101)
        return false;
    *no = regTableRegNoOfCode(code, id);
    if (code >= RA_CODE_DR0 && code <= RA_CODE_DR14)
        *id = part == 0 ? RA_ID_EVEN : part == 1 ? RA_ID_ODD : RA_ID_DOUBLE;
    return true;
}

/* Whether the block reads register reg_no after s before writing it whole:
 * then a held-back constant load must stay, as the register holds the value.
 * A register still unwritten at the block's end may live on past it. */
static bool register_read_after(ILNode* s, int32_t reg_no)
{
    bool read = false;
    auto reads = [&](auto&& self, const ILNode* n) -> void {
        if (!n || read)
            return;
        int32_t no = -1, id = 0;
        if (IL_Shape(n) == IL_SHAPE_LEAF) {
            read = leaf_register(n, &no, &id) && no == reg_no;
            return;
        }
        IL_ForEachChild(n, [&](const ILNode* c) { self(self, c); });
    };
    for (ILNode* h = IL_NextElement(IL_GetStmtHead(s)); h; h = IL_NextElement(h)) {
        ILNode* t = IL_Op(h, 1);
        if (raIsKind(t, IL_LIL_ASSIGN)) {
            reads(reads, IL_Op(t, 2));
            ILNode* d = IL_Op(t, 1);
            int32_t no = -1, id = 0;
            if (d && IL_Shape(d) == IL_SHAPE_LEAF) {
                if (read)
                    return true;
                if (leaf_register(d, &no, &id) && no == reg_no && id == RA_ID_DOUBLE)
                    return false;
                continue;
            }
            reads(reads, d);
        } else {
            reads(reads, t);
        }
        if (read)
            return true;
    }
    return true;
}

void raChangeDRtoFRStatement(ILNode* s, ILNode** last_address_load, bool* changed, ILNode** pending)
{
    const bool whole_double_forms = opt_lopt_generate_double_load_store != 0;
    /* a double constant load waiting in its register is built when anything
     * but a pointer constant comes between it and its use */
    auto materialise = [&]() {
        if (pending && *pending) {
            splitDoubleCopy(*pending, 0);
            *pending = nullptr;
            *changed = true;
        }
    };
    auto flush = [&]() {
        if (pending && *pending && *pending != s)
            materialise();
    };
    auto finish = [&]() {
        *last_address_load = nullptr;
        flush();
    };
    if (raIsKind(s, IL_LIL_ASSIGN)) {
        ILNode* d = IL_Op(s, 1);
        ILNode* v = IL_Op(s, 2);
        switch (v ? IL_Kind(v) : 0) {
        case IL_LOAD_CONSTANT: {
            ILNode* c = IL_Op(v, 1);
            double f = 0;
            bool single = false;
            if (is_double(v)) {
                if (pending && raIsKind(d, IL_OPT_REG) && raIsKind(c, IL_LIL_CONST) &&
                    lilGetFloatConstValue(c, &f, &single)) {
                    materialise();
                    *pending = s;
                }
            } else if (raIsPicAddressLoad(s)) {
                markPicAddressLoad(s);
                finish();
                return;
            }
            /* a pointer constant between a double constant and its store
             * leaves the two paired */
            *last_address_load = nullptr;
            const TypePair t = IL_GetNodeType(v);
            const bool pointer = (t.TypeCode & TYPECODE_IS_POINTER) ||
                                 (!(t.TypeCode & TYPECODE_IS_STRUCTURE) && lilGetNodeAttr(v) == ATTR_POINTER);
            if (!pointer)
                flush();
            return;
        }
        case IL_LOAD:
            if (is_double(v)) {
                check_double_halves();
                ILNode* a = *last_address_load;
                ILNode* lit = a ? IL_Op(IL_Op(a, 2), 1) : nullptr;
                int32_t an = -1, aid = 0;
                if (raIsKind(lit, IL_LIL_CONST) && is_double(lit) &&
                    (raIsKind(IL_Op(a, 1), IL_OPT_REG) || raIsKind(IL_Op(a, 1), IL_REG)) &&
                    raRegOfAnyLeaf(IL_Op(a, 1), &an, &aid) && an == RA_NO_R0)
                    RA_DoubleWordSwap = 0;
                if (isPack1Access(IL_Op(v, 3), 0)) {
                    unaligned_by_runtime() ? popDoubleFromRuntime(s) : loadPackedDouble(s);
                    RA_DoubleWordSwap = 1;
                } else {
                    whole_double_forms ? legalizeMemDisplacement(s, 1) : splitDoubleLoad(s);
                }
                *changed = true;
            } else if (is_accum(v)) {
                splitAccumLoad(s);
            } else {
                legalizeMemDisplacement(s, 1);
            }
            break;
        case IL_LOAD_ADDRESS:
            *last_address_load = s;
            materialise();
            return;
        case IL_FLOAT_COPY:
            if (is_double(v)) {
                check_double_halves();
                splitDoubleCopy(s, 1);
                *changed = true;
            }
            break;
        default:
            if (raIsKind(d, IL_STORE)) {
                if (is_double(d) && isPack1Access(IL_Op(d, 3), 1)) {
                    check_double_halves();
                    if (unaligned_by_runtime()) {
                        pushDoubleForRuntime(s);
                        *changed = true;
                    } else {
                        if (pending && *pending) {
                            ILNode* p = *pending;
                            int32_t pc = 0, pp = 0, vc = 0, vp = 0;
                            if (lilRegOfLeaf(IL_Op(p, 1), &pc, &pp) && lilRegOfLeaf(v, &vc, &vp) && pc == vc && pp == vp) {
                                /* the constant itself is stored; its load goes
                                 * unless the register is read again */
                                *pending = nullptr;
                                ILNode* c = IL_CopyTree(IL_Op(IL_Op(p, 2), 1));
                                int32_t id = 0;
                                if (register_read_after(s, regTableRegNoOfCode(pc, &id))) {
                                    splitDoubleCopy(p, 0);
                                    *changed = true;
                                } else {
                                    BBlock* pb = IL_GetBBlockOfNode(p);
                                    BBlock_DeleteStmt(p, 1);
                                    raMarkBlockChanged(pb);
                                }
                                storePackedDoubleConst(s, c);
                                IL_FreeTree(c);
                                return;
                            }
                            materialise();
                        }
                        if (raIsKind(v, IL_LIL_CONST) && Lil_TypeKind(v) == ATTR_KIND_FLOAT) {
                            storePackedDoubleConst(s, v);
                            if (pending)
                                *pending = nullptr;
                            return;
                        }
                        storePackedDouble(s);
                        *changed = true;
                    }
                } else if (is_double(d)) {
                    check_double_halves();
                    whole_double_forms ? legalizeMemDisplacement(s, 0) : splitDoubleStore(s);
                    *changed = true;
                } else if (is_accum(d)) {
                    splitAccumStore(s);
                } else {
                    legalizeMemDisplacement(s, 0);
                }
            }
            break;
        }
        finish();
        return;
    }
    if (raIsKind(s, IL_COMBINE)) {
        ILNode* first = IL_ListFirst(s);
        ILNode* last = IL_ListLast(s);
        if (first && raIsKind(IL_Op(first, 2), IL_LOAD)) {
            if (is_double(IL_Op(first, 2))) {
                check_double_halves();
                *changed = true;
                if (!whole_double_forms)
                    splitDoubleUpdateCombine(s, RA_SPLIT_LOAD);
            }
        } else if (last && raIsKind(IL_Op(last, 1), IL_STORE)) {
            if (is_double(IL_Op(last, 1))) {
                check_double_halves();
                *changed = true;
                if (!whole_double_forms)
                    splitDoubleUpdateCombine(s, RA_SPLIT_STORE);
            }
        }
        finish();
        return;
    }
    /* any other statement: the address load survives it */
    flush();
}

void ChangeDRtoFRforKX(void)
{
    RA_DoubleWordSwap = 1;
    ILNode* last_address_load = nullptr;
    /* one still pending after the scope's last statement stays as it is */
    ILNode* pending = nullptr;
    bool changed = false;
    walk_stmts_with_sp_change([&](ILNode* s) { raChangeDRtoFRStatement(s, &last_address_load, &changed, &pending); });

    if (changed || any_double_used())
        walk_stmts([](ILNode* s) {
            if (!raIsKind(s, IL_BRANCH_TABLE))
                rewriteHalfRegLeaves(s);
        });

    for (auto* r = static_cast<RA_CallArgRecord*>(RA_CallList); r; r = r->next) {
        ILNode* n = r->stmt;
        ILNode* arg = nullptr;
        if (raIsKind(n, IL_MACHINE_CALL)) {
            ILNode* element = nth_element(IL_Op(n, 1), r->position);
            arg = element ? IL_Op(element, 1) : nullptr;
        } else {
            arg = nth_element(n, r->position);
        }
        if (!arg)
            continue;
        ILNode* copy = IL_CopyNode(arg);
        replace(arg, r0_use());
        ILNode* stmt = IL_GetStmtHead(n) ? IL_Op(IL_GetStmtHead(n), 1) : n;
        insert(stmt, raAssign(r0_def(), int_copy(copy)), true);
    }
}
