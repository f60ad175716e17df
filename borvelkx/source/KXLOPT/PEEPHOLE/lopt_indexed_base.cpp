/*
 * Indirect indexed register addressing after allocation: a run of accesses
 * R0 := #k; @(R0,Rb) through one base whose offsets are too large for the
 * displacement form becomes Rf := #B; Rf := Rf + Rb once and @(k-B,Rf) for
 * each access, Rf a register free in the whole block.  The base offset B is
 * the one that covers the most accesses; an access that does not fit, whose
 * base or value changes on the way, or whose constant R0 also feeds
 * something outside the run, stays as it is.  The byte and word forms take
 * their data through R0, one copy each, which the gain must pay for.
 */
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_indexed_base.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

// Tries each statement of the scope as the start of a run and rewrites the run when the kept
// accesses outweigh the threshold plus the added copies. The driver hands a statement to
// foldIndexedRun, which collects candidates into a vector of records, picks the base offset,
// clears the records that break a rule, counts the copies and only then changes the tree. The
// records are the state the steps share: a cleared slot stays in place with filled false, and slot
// 0 supplies the anchor, the insertion point and the model for the new nodes. The order matters,
// since the rewrite relies on the checks made while the old references still stood.
[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

// Register codes count from 1 here, so R0 is 1; the range 1 to 8 tested further down includes it.
constexpr int32_t REG_R0 = 1;

bool is_kind(const ILNode* n, int32_t k) { return n && IL_Kind(n) == k; }

// One candidate access. The pointers lead into the live tree, and the rewrite frees some of these
// leaves, so a record must not be read again once its access has been replaced.
struct Record {
    bool filled = false;
    bool is_load = false;
    ILNode* stmt = nullptr;
    ILNode* access = nullptr;
    ILNode* value = nullptr;
    ILNode* base = nullptr;
    ILNode* index = nullptr;
    ILNode* cdef = nullptr; /* R0 of R0 := LOAD_CONSTANT(k) */
    ILNode* vdef = nullptr;
    int32_t size = 0;
    // The full constant k of the access, before the base offset is taken off.
    int32_t offset = 0;
    // Set by move_cost and read by rewrite_run: the data of this access must pass through R0.
    bool store_move = false, load_move = false;
};

struct Access {
    bool is_load;
    ILNode* access;
    ILNode* value;
    ILNode* base;
    ILNode* index;
};

// Matches an integer load on the right of an assignment or, failing that, an integer store on its
// left, with R0 as the index. The value is the other side of the assignment: the destination of a
// load, the source of a store. The result is written only on success.
bool indexed_int_access(const ILNode* s, Access* a)
{
    if (!is_kind(s, IL_LIL_ASSIGN))
        return false;
    ILNode* m = IL_Op(s, 2);
    bool load = true;
    if (!is_kind(m, IL_LOAD)) {
        m = IL_Op(s, 1);
        load = false;
        if (!is_kind(m, IL_STORE))
            return false;
    }
    if (Lil_TypeKind(m) != ATTR_KIND_INTEGER || !IL_Op(m, 2) || !isOptRegWithRequiredNo(IL_Op(m, 2), REG_R0))
        return false;
    *a = {load, m, load ? IL_Op(s, 1) : IL_Op(s, 2), IL_Op(m, 1), IL_Op(m, 2)};
    return true;
}

/* The constant k of the index's sole definition R0 := LOAD_CONSTANT(k). */
ILNode* constant_of_index(ILNode* index, ILNode** cdef, int32_t* k)
{
    if (!isFullRefPointLeaf(index))
        return nullptr;
    ILNode* d = nullptr;
    // The definition is deleted once its accesses are folded, so a value of R0 that is also needed
    // outside the block rules it out.
    if (!Get_Flow_Dep_Chain(index, &d) || !d || RP_Type(RP(d)) != TRUE_REF || RP_Is(RP(d), RF_HasDependenceToOutside))
        return nullptr;
    ILNode* ds = stmtOfNode(d);
    if (!ds || IL_GetBBlockOfNode(ds) != IL_GetBBlockOfNode(stmtOfNode(index)))
        return nullptr;
    ILNode* dst = nullptr;
    ILNode* c = nullptr;
    if (!getLoadConstOfStmt(d, &dst, &c) || dst != d || !c)
        return nullptr;
    // Offsets are compared and subtracted as plain numbers, so a constant relative to the stack
    // pointer or GBR, or one still marked for revision, cannot take part.
    if (IL_Kind(c) == IL_IMMEDIATE) {
        if (Lil_GetField(c, LF_ImmediateIsOffsetFromSP) || Lil_GetField(c, LF_NeedRevise))
            return nullptr;
    } else if (IL_Kind(c) != IL_LIL_CONST || Lil_GetField(c, LF_LilConstIsOffsetFromSP) ||
               Lil_GetField(c, LF_LilConstIsOffsetFromGBR) || lilGetConstDictField(c)) {
        return nullptr;
    }
    if (!isIntConstOrImmediate(c, k))
        return nullptr;
    *cdef = d;
    return c;
}

int32_t access_size(const Access& a)
{
    return a.is_load ? Lil_GetField(a.access, LF_LoadByteSize) : Lil_GetField(a.access, LF_StoreByteSize);
}

// Fills the records from s to the end of the block and returns their number. The run need not be
// contiguous: statements that do not match are passed over, and whether they disturb the base is
// left to keep_foldable.
int32_t collect_run(ILNode* s, std::vector<Record>& records)
{
    Access first;
    if (!indexed_int_access(s, &first))
        return 0;
    ILNode* fc = nullptr;
    int32_t fk = 0;
    ILNode* fconst = constant_of_index(first.index, &fc, &fk);
    if (!fconst)
        return 0;
    size_t n = 0;
    // The vector was sized by count_indexed, which applies the looser test to the whole block, so
    // the bound on n cuts off no candidate.
    for (ILNode* h = IL_GetStmtHead(s); h && n < records.size(); h = IL_NextElement(h)) {
        Access a;
        ILNode* x = IL_Op(h, 1);
        if (!x || !indexed_int_access(x, &a))
            continue;
        ILNode* cdef = nullptr;
        int32_t k = 0;
        ILNode* c = constant_of_index(a.index, &cdef, &k);
        // The constant must be of the same node kind as the first one, because the new base
        // constant is made from a copy of the first. An access whose value is the base register
        // itself is left out.
        if (!c || !isSameVariable(a.index, first.index) || !isRefPointLeaf(a.base) ||
            !isSameVariable(a.base, first.base) || !a.value ||
            (IL_IsLilRefLeaf(a.value) && isSameVariable(a.value, a.base)) || IL_Kind(c) != IL_Kind(fconst))
            continue;
        Record& r = records[n++];
        r.filled = true;
        r.is_load = a.is_load;
        r.stmt = x;
        r.access = a.access;
        r.value = a.value;
        r.base = a.base;
        r.index = a.index;
        r.cdef = cdef;
        r.size = access_size(a);
        r.offset = k;
    }
    return (int32_t)n;
}

// Tries each record's offset as the base and counts the records within reach above it, size * mask
// bytes. With mask 15 and 4-byte accesses at 100, 104 and 164 the reach is 60: base 100 covers
// two, base 104 covers two, base 164 one. The first of equals wins, so the result is 100.
// Alignment is not looked at here; keep_foldable tests it.
int32_t choose_base_offset(const std::vector<Record>& r, int64_t mask)
{
    int32_t best = -1, best_count = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        if (!r[i].filled)
            continue;
        int32_t count = 0;
        for (const Record& j : r) {
            if (!j.filled)
                continue;
            if (j.size != 1 && j.size != 2 && j.size != 4)
                fail(__LINE__, "有り得ない数値の範囲");
            // Widened first, so that the difference of two distant 32-bit offsets cannot overflow.
            const int64_t d = (int64_t)j.offset - r[i].offset;
            if (d >= 0 && d <= j.size * mask)
                ++count;
        }
        if (count > best_count) {
            best_count = count;
            best = (int32_t)i;
        }
    }
    if (best < 0 || best_count == 0)
        fail(__LINE__, "有り得ない数値の範囲");
    return r[(size_t)best].offset;
}

// True when each flow dependence of the constant's definition is certain and ends at a collected
// index. Otherwise deleting the definition would leave some reader of R0 without its value.
bool all_uses_collected(ILNode* d, const std::unordered_set<const ILNode*>& table)
{
    Object* o = RP(d)->Object;
    if (!o || o->AnalysisLevel != FULL_DEPENDENCE || Obj_Is(o, OF_IsInvalid))
        return false;
    if (RP_Is(RP(d), RF_HasDependenceToOutside) || RP_Is(RP(d), RF_PartOfDependenceIsOmitted))
        return false;
    for (const Dependence* dep = RP(d)->DependenceList; dep; dep = dep->Next) {
        if (Dep_Kind(dep) != FLOW_DEPENDENCE)
            continue;
        if (!(dep->DependFlagWord & DF_IsCertain) || !table.count(dep->OppositeSide))
            return false;
    }
    return true;
}

bool outside_flags(const ILNode* n)
{
    return RP_Is(RP(n), RF_HasDependenceToOutside) || RP_Is(RP(n), RF_HasDependenceFromOutside);
}

// Clears the records that cannot be folded and returns how many remain, or 0 with all of them
// cleared when the first one fails.
int32_t keep_foldable(std::vector<Record>& r, Object* f, int32_t base_offset, int64_t mask)
{
    std::unordered_set<const ILNode*> table;
    for (const Record& x : r)
        if (x.filled)
            table.insert(x.index);
    ILNode* anchor = r[0].cdef;
    const int32_t fcode = Obj_Reg(f);
    for (size_t i = 0; i < r.size();) {
        Record& x = r[i];
        if (!x.filled) {
            ++i;
            continue;
        }
        // The base must hold the same value from the anchor to the access, since Rf takes in the
        // base just once, ahead of the first access.
        bool ok = all_uses_collected(x.cdef, table) && isFullRefPointLeaf(x.base) &&
                  CflowIsStmtBefore(anchor, x.base) && !checkDefineUseExist(x.base, stmtOfNode(anchor), x.stmt, 1) &&
                  !outside_flags(x.base) && isFullRefPointLeaf(x.value) && !outside_flags(x.value);
        if (ok && !x.is_load) {
            ILNode* vd = nullptr;
            ok = Get_Flow_Dep_Chain(x.value, &vd) && vd && RP_Type(RP(vd)) == TRUE_REF &&
                 !RP_Is(RP(vd), RF_HasDependenceToOutside);
            x.vdef = ok ? vd : nullptr;
        }
        // The displacement must be in reach and a multiple of the size: with base 100, a 4-byte
        // access at 108 gives 8 and stays, one at 106 gives 6 and is dropped.
        const int64_t disp = (int64_t)x.offset - base_offset;
        ok = ok && !hasReviseImmediateBetween(anchor, x.value) && disp >= 0 && disp <= x.size * mask &&
             disp % x.size == 0;
        // Rf must survive from its setting to this access, and registers 1 to 8 are destroyed by
        // calls. hasCallBetween stops with an error unless the anchor's statement comes first in
        // the same block, so it may run only after the tests above have passed.
        if (ok && fcode >= 1 && fcode <= 8 && hasCallBetween(anchor, x.access))
            ok = false;
        if (ok) {
            ++i;
            continue;
        }
        // Without record 0 there is no anchor and no place to insert. This happens, for example,
        // with mask 15 and 4-byte offsets 96, 200, 204: the base is 200 and the first displacement
        // is -104. The driver can still start a run at a later statement.
        if (i == 0) {
            for (Record& y : r)
                y = Record{};
            return 0;
        }
        table.erase(x.index);
        x = Record{};
        // Begin again, because a dropped index may share its constant with a record already
        // accepted, whose definition now has a use outside the table. Each restart clears one
        // record, so the loop ends.
        i = 0;
    }
    int32_t kept = 0;
    for (const Record& x : r)
        kept += x.filled ? 1 : 0;
    return kept;
}

/* The conservative cost: one copy through R0 for each byte or word access. */
int32_t move_cost(std::vector<Record>& r)
{
    int32_t cost = 0;
    for (Record& x : r) {
        if (!x.filled || (x.size != 1 && x.size != 2))
            continue;
        (x.is_load ? x.load_move : x.store_move) = true;
        ++cost;
    }
    return cost;
}

ILNode* typed_like(ILNode* n, const ILNode* model)
{
    const TypePair t = IL_GetNodeType(model);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    return n;
}

ILNode* reg_ref(bool define, int32_t code, const ILNode* like)
{
    return typed_like(Make_Ref_Node_Of_Register(define ? 1 : 0, code, DFLOW_WHOLE_REGISTER), like);
}

// Sets both directions of the link; the operand slot alone would leave the child without its
// parent.
void bind(ILNode* p, int i, ILNode* c)
{
    IL_SetOp(p, i, c);
    IL_SetParent(c, p);
}

ILNode* assign(ILNode* d, ILNode* s)
{
    ILNode* a = IL_NewNode(IL_LIL_ASSIGN);
    bind(a, 1, d);
    bind(a, 2, s);
    return a;
}

// Frees the old node, so anything needed from it must be copied or read before the call.
void put(ILNode* old, ILNode* n)
{
    IL_SwapNodes(old, n);
    IL_FreeTree(IL_DetachNode(old));
}

void rewrite_run(std::vector<Record>& r, Object* f, int32_t base_offset, int32_t bitsize)
{
    const int32_t fcode = Obj_Reg(f);
    const Record& first = r[0];
    BBlock* b = IL_GetBBlockOfNode(first.stmt);
    /* the Objects whose references the rewrite moves, taken before their
     * leaves are replaced: with the option their whole records are redone */
    std::vector<Object*> touched;
    if (opt_lopt_reanalyze_obj_for_indirect_indexed_reg_addressing) {
        auto note = [&](const ILNode* leaf) {
            if (Object* o = leaf && Dflow_IsRefNode(leaf) && RP(leaf) ? RP(leaf)->Object : nullptr) touched.push_back(o);
        };
        note(first.cdef);
        note(first.base);
        for (const Record& x : r)
            if (x.filled) note(x.value);
    }
    /* Rf := #B; Rf := Rf + Rb before the first access */
    ILNode* cstmt = stmtOfNode(first.cdef);
    // Copied from the first constant so that kind and type carry over; that statement is deleted
    // further down.
    ILNode* k = IL_CopyTree(IL_Op(IL_Op(cstmt, 2), 1));
    setConstantValue(k, base_offset);
    ILNode* lc = typed_like(IL_NewNode(IL_LOAD_CONSTANT), IL_Op(cstmt, 2));
    bind(lc, 1, k);
    ILNode* set_f = assign(reg_ref(true, fcode, first.cdef), lc);
    BBlock_InsertStmt(first.stmt, set_f, b, 1);
    ILNode* sum = typed_like(IL_NewNode(IL_INT_ADD), first.access);
    bind(sum, 1, reg_ref(false, fcode, first.cdef));
    // A copy, since the loop below frees the original base leaf.
    bind(sum, 2, IL_CopyTreeAlt(first.base));
    IL_SetWord32(sum, LIL_WORD_INT_ADD_STACK_SIZE, 0);
    ILNode* add_f = assign(reg_ref(true, fcode, first.cdef), sum);
    BBlock_InsertStmt(set_f, add_f, b, 0);
    Register_RefPoints_Of_Tree(set_f);
    Register_RefPoints_Of_Tree(add_f);
    registerTreeToReanalyze(set_f);
    registerTreeToReanalyze(add_f);
    const int32_t expand = opt_lopt_expand_bitsize_for_indirect_indexed_reg_addressing;
    // Only -1, 0 and 12 are accepted.
    if (expand < -1 || (expand > 0 && expand != 12))
        fail(__LINE__, "不当な内部オプション指定");
    std::unordered_set<ILNode*> constants;
    for (Record& x : r) {
        if (!x.filled)
            continue;
        // Registered before the change for the references about to disappear, and again after it
        // for the new ones.
        registerTreeToReanalyze(x.stmt);
        // Rb2 := value becomes R0 := value ahead of the store, which then stores R0. R0 is free
        // for this, as its constant fed only collected accesses.
        if (x.store_move) {
            ILNode* c = typed_like(IL_NewNode(IL_INT_COPY), x.access);
            bind(c, 1, IL_CopyTreeAlt(x.value));
            ILNode* mv = assign(reg_ref(true, REG_R0, x.value), c);
            BBlock_InsertStmt(x.stmt, mv, b, 1);
            put(x.value, reg_ref(false, REG_R0, x.value));
            Register_RefPoints_Of_Tree(mv);
            registerTreeToReanalyze(mv);
        }
        // The load now defines R0, and the original destination leaf moves, uncopied, into a copy
        // placed right after it.
        if (x.load_move) {
            ILNode* old = x.value;
            ILNode* def = reg_ref(true, REG_R0, old);
            IL_SwapNodes(old, def);
            IL_DetachNode(old);
            ILNode* c = typed_like(IL_NewNode(IL_INT_COPY), x.access);
            bind(c, 1, reg_ref(false, REG_R0, old));
            ILNode* mv = assign(old, c);
            BBlock_InsertStmt(x.stmt, mv, b, 0);
            Register_RefPoints_Of_Tree(mv);
            registerTreeToReanalyze(mv);
        }
        put(x.base, reg_ref(false, fcode, x.base));
        const int32_t disp = x.offset - base_offset;
        put(x.index, makeIntImmediate(disp));
        // Beyond the short form the access is marked for 12 bits: with bitsize 4 and size 4 the
        // short form ends at 60, so 64 is marked. On other models the reach was computed from
        // bitsize itself, so the test does not hold there.
        if (expand == 12 && disp > ((1 << bitsize) - 1) * x.size) {
            if (!MD_CpuIsKxm()) fail(__LINE__, "CPUがKX-M/KXM-FPU以外");
            Lil_SetField(x.access, x.is_load ? LF_LoadIsDisp12 : LF_StoreIsDisp12, 1);
        }
        Register_RefPoints_Of_Tree(x.stmt);
        registerTreeToReanalyze(x.stmt);
        // A set, because several accesses may share one constant statement, which must be deleted
        // once.
        constants.insert(stmtOfNode(x.cdef));
    }
    for (ILNode* c : constants) {
        registerTreeToReanalyze(c);
        BBlock_DeleteStmt(c, 1);
    }
    RegisterObjectToReanalyze(f);
    for (Object* o : touched) RegisterObjectToReanalyze(o);
    Reanalyze_Registered_Objects();
}

// Counts by shape alone, without looking at the constants, which gives an upper bound for
// collect_run.
int32_t count_indexed(const BBlock* b)
{
    int32_t n = 0;
    Access a;
    for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h))
        if (IL_Op(h, 1) && indexed_int_access(IL_Op(h, 1), &a))
            ++n;
    return n;
}

} // namespace

void setConstantValue(ILNode* c, int64_t v)
{
    if (is_kind(c, IL_IMMEDIATE)) {
        Lil_SetImmediateValue(c, v);
        return;
    }
    // The node is pointed at another dictionary entry and the old entry is not edited. The value
    // goes in as two halves: -4 becomes low 0xFFFFFFFC and high 0xFFFFFFFF.
    if (is_kind(c, IL_LIL_CONST) && isIntConstOrImmediate(c, nullptr)) {
        IL_SetWordPtr(c, LIL_WORD_CONST_CSYM,
                      Dict_LookupIntConst(lilGetNodeAttr(c), (uint32_t)v, (uint32_t)((uint64_t)v >> 32)));
        return;
    }
    fail(__LINE__, "不正なノードを検出");
}

int32_t hasCallBetween(const ILNode* from, const ILNode* to)
{
    if (CflowIsSameStmt(from, to))
        fail(__LINE__, "fromとtoが同じSTMT");
    const ILNode* hf = IL_GetStmtHead(from);
    const ILNode* ht = IL_GetStmtHead(to);
    if (!hf || !ht || IL_GetBBlockOfNode(hf) != IL_GetBBlockOfNode(ht))
        fail(__LINE__, "fromとtoが異なるBBlock");
    // Both end statements are excluded. Running off the list means that to does not follow from,
    // which is an error and not a plain no.
    for (const ILNode* h = IL_NextElement(hf);; h = IL_NextElement(h)) {
        if (!h)
            fail(__LINE__, "不正なノードを検出");
        if (h == ht)
            return 0;
        if (treeHasMachineCall(IL_Op(h, 1)))
            return 1;
    }
}

// Returns 1 if the run starting at s was rewritten; next receives the statement to go on with in
// either case.
int32_t foldIndexedRun(ILNode* s, ILNode** next)
{
    ILNode* h = IL_GetStmtHead(s);
    *next = h && IL_NextElement(h) ? IL_Op(IL_NextElement(h), 1) : nullptr;
    Access a;
    if (!indexed_int_access(s, &a) || LoptHasHiddenReferences(a.index))
        return 0;
    BBlock* b = IL_GetBBlockOfNode(h);
    const int32_t n = count_indexed(b);
    const int32_t t = opt_lopt_default_threshold_for_indirect_indexed_reg_addressing;
    if (n <= 0 || n <= t)
        return 0;
    std::vector<Record> records((size_t)n);
    const int32_t m = collect_run(s, records);
    Object* f = findFreeRegisterInBB(b);
    if (m <= t || !records[0].filled || !f)
        return 0;
    if (LoptIsRegLeafRegister(Obj_Reg(f)))
        return 0;
    int32_t bitsize = opt_lopt_default_bitsize_for_indirect_indexed_reg_addressing;
    // On KX-M an option of 0 gives width 0 and so turns the folding off, while -1 falls back to
    // the default width.
    const int32_t w = MD_CpuIsKxm() && opt_lopt_expand_bitsize_for_indirect_indexed_reg_addressing >= 0
        ? opt_lopt_expand_bitsize_for_indirect_indexed_reg_addressing
        : bitsize;
    if (w <= 0 || w > 30)
        return 0;
    const int64_t mask = ((int64_t)1 << w) - 1;
    const int32_t base_offset = choose_base_offset(records, mask);
    const int32_t gain = keep_foldable(records, f, base_offset, mask);
    const int32_t cost = move_cost(records);
    // With threshold 1, five kept accesses of which two are bytes give 1 + 2 < 5 and are folded;
    // three kept with two bytes give 3 >= 3 and are not.
    if (gain <= 0 || t + cost >= gain)
        return 0;
    /* a register no reference names yet has no record of the calls that
     * destroy it: it gets one at every side-effect reference first */
    if (!f->RefBlocks && Obj_Reg(f) >= 1 && Obj_Reg(f) <= 8)
        Make_Object_Global(f);
    else if (!f->RefBlocks)
        return 0;
    rewrite_run(records, f, base_offset, bitsize);
    // Read again, since the rewrite may have deleted the old successor, such as the constant of
    // the next access, or put a copy after s.
    h = IL_GetStmtHead(s);
    *next = h && IL_NextElement(h) ? IL_Op(IL_NextElement(h), 1) : nullptr;
    return 1;
}

// The register table and the scan of register leaves are prepared once, before any block is
// walked.
void PatternMatchForIndirectIndexedRegAddressing(void)
{
    makeGeneralRegisterTable();
    LoptScanRegLeaves();
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        ILNode* first = IL_ListFirst(b->Stmt);
        for (ILNode* s = first ? IL_Op(first, 1) : nullptr; s;) {
            ILNode* next = nullptr;
            foldIndexedRun(s, &next);
            s = next;
            if (!b->Stmt)
                break;
        }
    }
}
