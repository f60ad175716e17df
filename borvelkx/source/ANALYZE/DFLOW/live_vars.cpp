/*
 * Live variables.  Once per function a backward bit-vector analysis over the
 * blocks of every scope computes the Objects live at each scope entry and exit;
 * those boundary sets are kept on the scopes' entry and exit cells and
 * outlast the analysis, while the per-block sets are thrown away.  A scope is
 * solved on its own (Gen = uses before any kill, Transparent = no kill); scopes
 * meet only through boundary records that join an exit of one scope to the
 * entry of the next, and the function's END exit to its START entry for the
 * statics of the function.  Inside a scope the liveness of one Object at one
 * block is found on demand from that Object's RefBlocks.
 */
#include <algorithm>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/DFLOW/sparse_flow.h"
#include "BackMain/function_record.h"
#include "IP_DFLOW/ipd_main.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_FRAME/fw_common.h"
#include "IL_Tree/il_walk.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"

int32_t Dflow_LiveVarsSweeps;

namespace {

MemSection* live_section;
MemSection* retsym_section;

struct ReturnSymbolCell {
    ReturnSymbolCell* next;
    DictSymbol* symbol;
};
ReturnSymbolCell* return_symbols;

struct BlockLive {
    BitSet* Gen;
    BitSet* Transparent;
    BitSet* LiveIn;
    BitSet* LiveOut;
    /* of the Objects dead at the scope's exits, those no path from the
     * block's start (end) reads */
    BitSet* DeadIn;
    BitSet* DeadOut;
};

/* What the walk of a block's statements writes: the dense sets of the
 * function-wide sweep, or the sets of a sparse solution, whose kills are
 * noted by a stamp per Object so that a block costs its references. */
struct DenseSink {
    BlockLive& bl;
    uint32_t size() const { return BitSet_Size(bl.Gen); }
    bool transparent(uint32_t n) const { return BitSet_Contains(bl.Transparent, n) != 0; }
    void gen(uint32_t n) { BitSet_Add(bl.Gen, n); }
    void ungen(uint32_t n) { BitSet_Remove(bl.Gen, n); }
    void kill(uint32_t n) { BitSet_Remove(bl.Transparent, n); }
};

struct SparseSink {
    BlockSets& sets;
    std::vector<uint32_t>& killed_at; /* by Object: the stamp of the block that killed it */
    uint32_t stamp;
    uint32_t width;
    uint32_t size() const { return width; }
    bool transparent(uint32_t n) const { return killed_at[n] != stamp; }
    void gen(uint32_t n) { SparseFlow::gen(sets, n); }
    void ungen(uint32_t n) { SparseFlow::ungen(sets, n); }
    void kill(uint32_t n)
    {
        if (killed_at[n] != stamp) {
            killed_at[n] = stamp;
            SparseFlow::kill(sets, n, n);
        }
    }
};

struct Boundary {
    BBlockListNode* exit_cell = nullptr;
    BBlockListNode* entry_cell = nullptr;
    bool live_changed = false;
    bool dead_changed = false;
};

BitSet* new_set(MemSection* s) { return BitSet_New((uint32_t)Dflow_NumOfObjects, s); }

/* In an interprocedural compilation the function's solve holds its
 * procedure's global summary open, with a work section beside it, from the
 * pass that has the summaries on; the first analysis of the units has none. */
MemSection* ip_live_work;
struct Interprocedural_Bracket {
    CG_Node* node = nullptr;
    Interprocedural_Bracket()
    {
        if (!opt_back_ipo_available || !opt_ip_dflow_exec || opt_ip_dflow_ref_analysis <= 0 ||
            ipa_pass == IPA_PASS_DFLOW_UNITS)
            return;
        CG_Node* n = IPD_Node_Of_Current_Function();
        if (!n || n->type != OPT_PROC)
            return;
        if (!ip_live_work)
            CreateMemSection(&ip_live_work, "&live_Vars_Work");
        IPD_Open_GS(n);
        node = n;
    }
    ~Interprocedural_Bracket()
    {
        if (!node)
            return;
        DeleteMemSection(ip_live_work);
        ip_live_work = nullptr;
        IPD_Close_GS(node);
    }
    Interprocedural_Bracket(const Interprocedural_Bracket&) = delete;
    Interprocedural_Bracket& operator=(const Interprocedural_Bracket&) = delete;
};

bool in_scope_of(const BBlock* b, const Scope* s) { return b && b->Ext && b->Ext->BelongingScope == s && b->Ext->DFN_No > 0; }

template <class Sink> void apply_ref(const RefPoint* r, Sink& bl)
{
    const uint32_t n = (uint32_t)r->Object->ObjectNo;
    if (n >= bl.size())
        return;
    switch (RP_Kind(r)) {
    case REF_DEFINE:
        if ((RP_Type(r) == TRUE_REF || RP_Type(r) == PARTIAL_REF) && bl.transparent(n))
            for (const AliasEntry* e = Get_First_Alias_Entry(r->Object); e; e = Get_Next_Alias_Entry(e))
                if ((e->AliasFlags2 & ALIAS_IMPLICIT) && Dflow_IsMilLevel &&
                    (uint32_t)e->Object->ObjectNo < bl.size())
                    bl.gen((uint32_t)e->Object->ObjectNo);
        if (RP_Is(r, RF_IsKillingDef) && !RP_Is(r, RF_IsPredicated)) {
            bl.kill(n);
            bl.ungen(n);
        }
        break;
    case REF_DEFINE_AND_USE:
        if (RP_Is(r, RF_IsKillingDef) && !RP_Is(r, RF_IsPredicated))
            bl.kill(n);
        bl.gen(n);
        break;
    case REF_USE: bl.gen(n); break;
    case REF_ADDRESS: break;
    case REF_UNKNOWN: DFLOW_ERROR("参照の種類が未設定");
    default: DFLOW_ERROR("参照の種類が異常");
    }
}

template <class Sink> void walk_statement(const ILNode* t, Sink& bl);

/* Statements are met from the last to the first; within one, operands in
 * reverse evaluation order, so that a use after a kill does not reach Gen. */
template <class Sink> void walk_tree(const ILNode* t, Sink& bl)
{
    if (!t)
        return;
    if (Dflow_IsRefNode(t) && RP(t)) {
        for (const ILNode* a = RP(t)->AliasChain; a; a = RP(a)->AliasChain)
            apply_ref(RP(a), bl);
        apply_ref(RP(t), bl);
        return;
    }
    if (!IL_HasWalkableShape(t))
        DFLOW_ERROR("ILツリーが壊れている");
    /* backwards, but an assignment's parts in their own order */
    const int32_t k = IL_Kind(t);
    if (IL_OperandCount(t) > 0 && (k == IL_ASSIGN || k == IL_BIT_ASSIGN || k == IL_STR_ASSIGN || k == IL_LIL_ASSIGN)) {
        walk_statement(t, bl);
        return;
    }
    IL_ForEachChildReverse(t, [&](const ILNode* c) { walk_tree(c, bl); });
}

template <class Sink> void walk_statement(const ILNode* t, Sink& bl)
{
    if (!t)
        return;
    const int32_t k = IL_Kind(t);
    if (k == IL_ASSIGN || k == IL_BIT_ASSIGN || k == IL_STR_ASSIGN || k == IL_LIL_ASSIGN) {
        /* the target's own reference is the definition; its address operands are uses */
        const ILNode* target = IL_Op(t, 1);
        if (target && Dflow_IsRefNode(target))
            walk_tree(target, bl);
        else if (target) {
            if (IL_Shape(target) == IL_SHAPE_TERNARY && Dflow_IsRefNode(IL_Op(target, 3)))
                walk_tree(IL_Op(target, 3), bl);
            IL_ForEachChildAt(target, [&](const ILNode* c, int operand) {
                if (operand == 1 || operand == 2)
                    walk_tree(c, bl);
            });
        }
        walk_tree(IL_Op(t, 2), bl);
        return;
    }
    walk_tree(t, bl);
}

/* A block's sets at the current Object count: Gen, LiveIn and LiveOut empty,
 * Transparent full. */
void make_block_sets(BlockLive& bl, MemSection* section)
{
    bl.Gen = new_set(section);
    bl.Transparent = new_set(section);
    BitSet_Fill(bl.Transparent);
    if ((uint32_t)Dflow_NumOfObjects % 32)
        BitSet_RemoveRange(bl.Transparent, (uint32_t)Dflow_NumOfObjects, BitSet_WordCount(bl.Transparent) * 32 - 1);
    bl.LiveIn = new_set(section);
    bl.LiveOut = new_set(section);
    bl.DeadIn = new_set(section);
    BitSet_Fill(bl.DeadIn);
    bl.DeadOut = new_set(section);
}

std::vector<BlockLive> gen_kill_of_scope(const Scope* s, MemSection* section)
{
    std::vector<BlockLive> v((size_t)s->NumOfBBlocks + 1);
    for (BBlock* b : IL_DfnBlocks(s)) {
        BlockLive& bl = v[(size_t)b->Ext->DFN_No];
        make_block_sets(bl, section);
        if (!b->Stmt)
            continue;
        std::vector<ILNode*> heads;
        for (ILNode* h : IL_Stmts(b)) heads.push_back(h);
        DenseSink sink{bl};
        for (auto it = heads.rbegin(); it != heads.rend(); ++it)
            walk_statement(IL_Op(*it, 1), sink);
    }
    return v;
}

bool is_exit(const BBlock* b) { return (b->Ext->BlockFlags & EXT_BB_SCOPE_EXIT) != 0; }

void solve_scope(const Scope* s, std::vector<BlockLive>& v)
{
    for (BBlockListNode* c = s->ExitList; c; c = c->next) {
        if (!in_scope_of(c->block, s))
            continue;
        BlockLive& bl = v[(size_t)c->block->Ext->DFN_No];
        if (c->LiveSet)
            Dflow_ResizeCopy(bl.LiveOut, c->LiveSet);
        if (c->DeadSet)
            Dflow_ResizeCopy(bl.DeadOut, c->DeadSet);
    }
    /* a word at a time, each set written in place: a block's LiveOut is
     * made from its successors' LiveIn alone, and its LiveIn from its own
     * LiveOut, so no set of the sweep is read while it is half written */
    std::vector<const BitSet*> succ_in, succ_dead;
    Dflow_LiveVarsSweeps = 0;
    for (bool changed = true; changed;) {
        changed = false;
        ++Dflow_LiveVarsSweeps;
        for (BBlock* b = s->DFN_LastBB; b; b = b->Ext->DFN_Prev) {
            BlockLive& bl = v[(size_t)b->Ext->DFN_No];
            const uint32_t words = BitSet_WordCount(bl.LiveOut);
            if (!is_exit(b) && b->HeadSuccList) {
                succ_in.clear();
                succ_dead.clear();
                for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
                    if (in_scope_of(e->BBlock_, s)) {
                        succ_in.push_back(v[(size_t)e->BBlock_->Ext->DFN_No].LiveIn);
                        succ_dead.push_back(v[(size_t)e->BBlock_->Ext->DFN_No].DeadIn);
                    }
                for (uint32_t w = 1; w <= words; ++w) {
                    uint32_t out = 0;
                    /* dead at the end only where dead at the start of every way on */
                    uint32_t dead = succ_dead.empty() ? 0u : ~0u;
                    for (size_t k = 0; k < succ_in.size(); ++k) {
                        out |= succ_in[k][w];
                        dead &= succ_dead[k][w];
                    }
                    if (out != bl.LiveOut[w] || dead != bl.DeadOut[w]) {
                        bl.LiveOut[w] = out;
                        bl.DeadOut[w] = dead;
                        changed = true;
                    }
                }
            }
            for (uint32_t w = 1; w <= words; ++w) {
                const uint32_t in = (bl.LiveOut[w] & bl.Transparent[w]) | bl.Gen[w];
                const uint32_t dead = bl.DeadOut[w] & ~bl.Gen[w];
                if (in != bl.LiveIn[w] || dead != bl.DeadIn[w]) {
                    bl.LiveIn[w] = in;
                    bl.DeadIn[w] = dead;
                    changed = true;
                }
            }
        }
    }
}

/* Adds the entries' LiveIn (live_in of the entry block) to their cells;
 * true when a cell grew. */
template <class LiveIn> bool update_entries(const Scope* s, LiveIn live_in, MemSection* section)
{
    bool grew = false;
    for (BBlockListNode* c = s->EntryList; c; c = c->next) {
        if (!in_scope_of(c->block, s) || !c->LiveSet)
            continue;
        BitSet* t = BitSet_New(BitSet_Size(c->LiveSet), section);
        Dflow_ResizeCopy(t, live_in(c->block));
        BitSet_Union(t, c->LiveSet);
        if (!BitSet_Equal(t, c->LiveSet)) {
            BitSet_Assign(c->LiveSet, t);
            grew = true;
        }
    }
    return grew;
}

bool update_entries(const Scope* s, std::vector<BlockLive>& v, MemSection* section)
{
    return update_entries(s, [&v](const BBlock* b) { return v[(size_t)b->Ext->DFN_No].LiveIn; }, section);
}

/* An entry's dead set keeps only what the scope's solve finds dead at the
 * entry block's start; a record whose entry lost something is marked, so
 * that only a solved entry crosses to the exit before it.  True when a set
 * shrank. */
bool update_entry_dead_sets(const Scope* s, std::vector<BlockLive>& v, std::vector<Boundary>& boundaries,
                            MemSection* section)
{
    bool shrank = false;
    for (Boundary& r : boundaries) {
        BBlockListNode* c = r.entry_cell;
        if (!c || !c->DeadSet || !in_scope_of(c->block, s))
            continue;
        BitSet* t = BitSet_New(BitSet_Size(c->DeadSet), section);
        Dflow_ResizeCopy(t, v[(size_t)c->block->Ext->DFN_No].DeadIn);
        BitSet_Intersect(t, c->DeadSet);
        if (!BitSet_Equal(t, c->DeadSet)) {
            BitSet_Assign(c->DeadSet, t);
            r.dead_changed = true;
            shrank = true;
        }
    }
    return shrank;
}

/* The Objects the function's last block before its end names as dead there
 * (the information statements of kind dead-symbol). */
void add_dead_at_end(BitSet* dead, const BBlock* end)
{
    const BBlock* last = end && end->HeadPredList ? end->HeadPredList->BBlock_ : nullptr;
    if (!last || !last->Stmt)
        return;
    for (ILNode* h : IL_Stmts(last)) {
        const ILNode* t = IL_Op(h, 1);
        if (!t || IL_Kind(t) != IL_INFO_LIST || IL_InfoKind(t) != (uint32_t)INFO_KIND_DEAD_SYMBOL)
            continue;
        const auto* symbol = IL_WordPtr<DictSymbol>(t, 3);
        const auto* o = symbol && Is_Object_Symbol(symbol) ? static_cast<const Object*>(symbol->OptInfo) : nullptr;
        if (o && (uint32_t)o->ObjectNo < BitSet_Size(dead))
            BitSet_Add(dead, (uint32_t)o->ObjectNo);
    }
}

/* The boundary sets as the function's clients read them: a live set stands
 * for its Objects' aliases too, and every global is live at every boundary;
 * an exit's live set holds nothing that no path from it to the end reads. */
void finish_boundary_sets(const FunctionRecord* f, MemSection* section)
{
    BitSet* globals = new_set(section);
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Kind != OBJ_DUMMY && Obj_Is(o, OF_IsGlobalObject) && (uint32_t)o->ObjectNo < BitSet_Size(globals))
            BitSet_Add(globals, (uint32_t)o->ObjectNo);
    for (Scope* s = f->FirstScope; s; s = s->NextScope) {
        for (BBlockListNode* c = s->EntryList; c; c = c->next)
            if (c->LiveSet) {
                Add_Aliases_To_Object_Set(c->LiveSet);
                BitSet_Union(c->LiveSet, globals);
            }
        for (BBlockListNode* c = s->ExitList; c; c = c->next)
            if (c->LiveSet) {
                Add_Aliases_To_Object_Set(c->LiveSet);
                if (c->DeadSet)
                    BitSet_Difference(c->LiveSet, c->DeadSet);
                BitSet_Union(c->LiveSet, globals);
            }
    }
}

/* The current scope's live sets by the sparse solver, whose sets hold only
 * the words where Objects are live: the sweep's sets are as wide as all the
 * function's Objects at every block, and a function of many blocks has many
 * Objects.  Every block is kept; its references give GEN and the kills, and
 * a block whose LiveOut is an exit cell's set (an exit, or a block without
 * successors: nothing flows into it) gets that set less its kills in GEN.
 * The entries' LiveIn are added to their cells.  Under dflow,test the sweep
 * is made too and must agree. */
void solve_current_scope(Scope* s, MemSection* section)
{
    const uint32_t width = (uint32_t)Dflow_NumOfObjects;
    SparseFlow f;
    f.build(true, width, section);
    f.begin();
    f.keep_all();
    f.close();
    static std::vector<uint32_t> killed_at;
    static uint32_t stamp;
    if (killed_at.size() < width)
        killed_at.resize(width, 0u);
    /* the cell whose set an exit block starts from: the last one naming it,
     * as the sweep copies them in list order */
    std::vector<const BitSet*> cell_of((size_t)s->NumOfBBlocks + 1, nullptr);
    for (BBlockListNode* c = s->ExitList; c; c = c->next)
        if (in_scope_of(c->block, s) && c->LiveSet && (size_t)c->block->Ext->DFN_No < cell_of.size())
            cell_of[(size_t)c->block->Ext->DFN_No] = c->LiveSet;
    std::vector<ILNode*> heads;
    for (BlockSets* bs : f.kept()) {
        BBlock* b = bs->block;
        if (++stamp == 0) {
            std::fill(killed_at.begin(), killed_at.end(), 0u);
            stamp = 1;
        }
        SparseSink sink{*bs, killed_at, stamp, width};
        if (b->Stmt) {
            heads.clear();
            for (ILNode* h : IL_Stmts(b))
                heads.push_back(h);
            for (auto it = heads.rbegin(); it != heads.rend(); ++it)
                walk_statement(IL_Op(*it, 1), sink);
        }
        const size_t dfn = (size_t)b->Ext->DFN_No;
        const BitSet* cell = dfn < cell_of.size() ? cell_of[dfn] : nullptr;
        if (cell && (is_exit(b) || !b->HeadSuccList)) {
            const uint32_t words = std::min(BitSet_WordCount(cell), (width + 31) / 32);
            for (uint32_t w = 0; w < words; ++w)
                for (uint32_t bits = cell[1 + w]; bits; bits &= bits - 1) {
                    const uint32_t n = w * 32 + (uint32_t)__builtin_ctz(bits);
                    if (n < width && sink.transparent(n))
                        SparseFlow::gen(*bs, n);
                }
        }
    }
    Dflow_LiveVarsSweeps = f.solve();
    const auto live_in = [&f](const BBlock* b) {
        const BlockSets* bs = f.find(b);
        if (!bs)
            DFLOW_ERROR("a scope entry the sparse live sets do not keep");
        return bs->RIN;
    };
    if (opt_dflow_test) {
        std::vector<BlockLive> v = gen_kill_of_scope(s, section);
        solve_scope(s, v);
        for (BBlockListNode* c = s->EntryList; c; c = c->next)
            if (in_scope_of(c->block, s) && !BitSet_Equal(v[(size_t)c->block->Ext->DFN_No].LiveIn, live_in(c->block)))
                DFLOW_ERROR("the sparse live sets of a scope entry differ from the sweep");
    }
    update_entries(s, live_in, section);
}

} // namespace

void Dflow_ResizeCopy(BitSet* target, const BitSet* source)
{
    if (!target || !source)
        DFLOW_ERROR("ビット集合がNULL");
    const uint32_t tw = BitSet_WordCount(target), sw = BitSet_WordCount(source);
    for (uint32_t i = 0; i < tw; ++i)
        target[1 + i] = i < sw ? source[1 + i] : 0;
    if (BitSet_Size(target) % 32)
        target[tw] &= (1u << (BitSet_Size(target) % 32)) - 1;
}

void Reset_Return_Symbols(void)
{
    if (retsym_section)
        FlushMemSection(retsym_section);
    return_symbols = nullptr;
}

void Register_Return_Symbol(DictSymbol* symbol)
{
    if (!retsym_section)
        CreateMemSection(&retsym_section, "&memsection_For_RetSym");
    auto* c = static_cast<ReturnSymbolCell*>(AllocSectionMem(retsym_section, (int32_t)sizeof(ReturnSymbolCell)));
    c->symbol = symbol;
    c->next = return_symbols;
    return_symbols = c;
}

void Analyze_Live_Vars_For_Function(void)
{
    if (!opt_dflow_on || !current_function || !current_function->FirstScope || !Dflow_FirstObject())
        return;
    if (current_function->FuncNo == 0)
        DFLOW_ERROR("関数辞書が不適当");
    if (!live_section)
        CreateMemSection(&live_section, "&memsection_For_Live");
    const Interprocedural_Bracket bracket;
    /* boundary records: an exit of one scope to the entry of the next one */
    std::vector<Boundary> boundaries(1);
    BBlock* start = current_function->FirstBBlock;
    BBlock* end = current_function->LastBBlock;
    for (Scope* s = current_function->FirstScope; s; s = s->NextScope) {
        for (BBlockListNode* c = s->EntryList; c; c = c->next) {
            c->LiveSet = new_set(DflowMemSectionForFunction);
            c->DeadSet = new_set(DflowMemSectionForFunction);
            BitSet_Fill(c->DeadSet);
            if (c->block == start) {
                boundaries[0].entry_cell = c;
                continue;
            }
            if (BBlock_NumPred(c->block) > 1)
                DFLOW_ERROR("スコープ入口の入次数が２以上");
            BBlock* p = c->block->HeadPredList ? c->block->HeadPredList->BBlock_ : nullptr;
            size_t i = 1;
            while (i < boundaries.size() && !(boundaries[i].exit_cell && boundaries[i].exit_cell->block == p))
                ++i;
            if (i == boundaries.size())
                boundaries.emplace_back();
            boundaries[i].entry_cell = c;
        }
        for (BBlockListNode* c = s->ExitList; c; c = c->next) {
            c->LiveSet = new_set(DflowMemSectionForFunction);
            c->DeadSet = new_set(DflowMemSectionForFunction);
            if (c->block == end) {
                boundaries[0].exit_cell = c;
                continue;
            }
            if (BBlock_NumSucc(c->block) > 1)
                DFLOW_ERROR("スコープ出口の出次数が２以上");
            BBlock* n = c->block->HeadSuccList ? c->block->HeadSuccList->BBlock_ : nullptr;
            size_t i = 1;
            while (i < boundaries.size() && !(boundaries[i].entry_cell && boundaries[i].entry_cell->block == n))
                ++i;
            if (i == boundaries.size())
                boundaries.emplace_back();
            boundaries[i].exit_cell = c;
        }
    }
    if (boundaries[0].entry_cell && boundaries[0].entry_cell->block->Kind != BB_START)
        DFLOW_ERROR("関数入口でない");
    if (boundaries[0].exit_cell && boundaries[0].exit_cell->block->Kind != BB_END)
        DFLOW_ERROR("関数出口でない");
    /* the set at the function's end */
    BitSet* at_end = new_set(live_section);
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (o->Kind == OBJ_DUMMY)
            continue;
        /* a register that holds a global register variable is the variable */
        if (Obj_Is(o, OF_IsGlobalObject) || (Obj_Is(o, OF_IsParameter) && !(o->LocationFlags & OLF_HasFixedLocation)) ||
            (o->Kind == OBJ_REGISTER && isCalleeSavedRegClaimed(Obj_Reg(o))))
            BitSet_Add(at_end, (uint32_t)o->ObjectNo);
    }
    for (DictSymbol* p = current_function->TotalDefParamList; p; p = p->Next)
        if (Is_Object_Symbol(p) && !(p->SymbolFlags & SF_IS_PASSED_BY_VALUE)) {
            auto* o = static_cast<Object*>(p->OptInfo);
            if (!o)
                DFLOW_ERROR("仮引数の変数情報テーブルがない");
            BitSet_Add(at_end, (uint32_t)o->ObjectNo);
        }
    for (ReturnSymbolCell* c = return_symbols; c; c = c->next)
        if (c->symbol->OptInfo)
            BitSet_Add(at_end, (uint32_t)static_cast<Object*>(c->symbol->OptInfo)->ObjectNo);
    BitSet* dead_at_end = new_set(live_section);
    add_dead_at_end(dead_at_end, end);
    if (boundaries[0].exit_cell) {
        Dflow_ResizeCopy(boundaries[0].exit_cell->LiveSet, at_end);
        Dflow_ResizeCopy(boundaries[0].exit_cell->DeadSet, dead_at_end);
    }
    /* solve scope by scope until no boundary set grows */
    for (bool again = true; again;) {
        again = false;
        for (Scope* s = current_function->FirstScope; s; s = s->NextScope) {
            std::vector<BlockLive> v = gen_kill_of_scope(s, live_section);
            solve_scope(s, v);
            const bool grew = update_entries(s, v, live_section);
            if (update_entry_dead_sets(s, v, boundaries, live_section) || grew) {
                for (size_t i = 0; i < boundaries.size(); ++i) {
                    Boundary& r = boundaries[i];
                    if (!r.entry_cell || !r.exit_cell)
                        continue;
                    /* the function's start does not follow its end for the dead sets */
                    if (i != 0 && r.dead_changed) {
                        r.dead_changed = false;
                        BitSet* d = BitSet_New(BitSet_Size(r.exit_cell->DeadSet), live_section);
                        Dflow_ResizeCopy(d, r.entry_cell->DeadSet);
                        BitSet_Union(d, r.exit_cell->DeadSet);
                        if (!BitSet_Equal(d, r.exit_cell->DeadSet)) {
                            BitSet_Assign(r.exit_cell->DeadSet, d);
                            again = true;
                        }
                    }
                    BitSet* t = BitSet_New(BitSet_Size(r.exit_cell->LiveSet), live_section);
                    if (i == 0) {
                        /* statics of the function live at its start stay live at its end */
                        for (Object* o = Dflow_FirstObject(); o; o = o->Next)
                            if (Obj_Is(o, OF_IsStaticInFunction) &&
                                (uint32_t)o->ObjectNo < BitSet_Size(r.entry_cell->LiveSet) &&
                                BitSet_Contains(r.entry_cell->LiveSet, (uint32_t)o->ObjectNo))
                                BitSet_Add(t, (uint32_t)o->ObjectNo);
                    } else {
                        Dflow_ResizeCopy(t, r.entry_cell->LiveSet);
                    }
                    BitSet_Union(t, r.exit_cell->LiveSet);
                    if (!BitSet_Equal(t, r.exit_cell->LiveSet)) {
                        BitSet_Assign(r.exit_cell->LiveSet, t);
                        again = true;
                    }
                }
            }
        }
        FlushMemSection(live_section);
    }
    finish_boundary_sets(current_function, live_section);
    FlushMemSection(live_section);
}

void Analyze_Live_Vars_For_Scope(void)
{
    Scope* s = current_scope;
    if (!s || !Dflow_FirstObject())
        return;
    if (!live_section)
        CreateMemSection(&live_section, "&memsection_For_Live");
    /* Objects made since the cells were made widen the cells */
    for (BBlockListNode* lists : {s->EntryList, s->ExitList})
        for (BBlockListNode* c = lists; c; c = c->next) {
            BitSet* wide = new_set(DflowMemSectionForFunction);
            if (c->LiveSet)
                Dflow_ResizeCopy(wide, c->LiveSet);
            c->LiveSet = wide;
            if (!c->DeadSet)
                c->DeadSet = new_set(DflowMemSectionForFunction);
        }
    /* the solve's sets die with it: in a section of their own under
     * dflow,save_memory_at_live_vars, given back at once */
    if (opt_dflow_save_memory_at_live_vars > 0) {
        MemSection* work = nullptr;
        CreateMemSection(&work, "&work_mem");
        solve_current_scope(s, work);
        DeleteMemSection(work);
        return;
    }
    solve_current_scope(s, live_section);
    FlushMemSection(live_section);
}

namespace {

/* Where a temporary is named: the first scope met, whether another scope
 * names it too, and whether a reference carries no register of its own. */
struct TempScopes {
    const Scope* first = nullptr;
    bool several = false;
    bool bare = false;
};

void note_temps(const ILNode* t, const Scope* s, std::vector<TempScopes>& seen)
{
    if (!t)
        return;
    const int32_t k = IL_Kind(t);
    if (k == IL_LIL_TEMP || k == IL_LIL_OPT_TEMP) {
        const Object* o = Get_Object_Of_Node(t);
        if (!o || o->Kind != OBJ_TEMPORARY || o->ObjectNo < 0 || (size_t)o->ObjectNo >= seen.size())
            return;
        TempScopes& ts = seen[(size_t)o->ObjectNo];
        if (!ts.first)
            ts.first = s;
        else if (ts.first != s)
            ts.several = true;
        if (lilGetNodeRegister(t) == 0)
            ts.bare = true;
        return;
    }
    IL_ForEachChild(t, [&](const ILNode* c) { note_temps(c, s, seen); });
}

} // namespace

/* LIL generation makes temporaries that the function-wide analysis never saw,
 * and some of them carry a value from one scope into a later one: the result
 * of a return statement, set where the statement is and read by the
 * epilogue's return, or a selector kept over a cut.  The scopes are allocated
 * one after the other, so a scope's exits must know before its allocation
 * what a later scope reads: such a temporary is live at every exit of every
 * scope but the function's end, and the scope that sets it stores it on the
 * way out (a later scope loads it where it is live at its entry). */
void Add_Scope_Crossing_Temps_To_Exits(void)
{
    FunctionRecord* f = current_function;
    if (!f || !f->FirstScope || !f->FirstScope->NextScope || !Dflow_FirstObject())
        return;
    std::vector<TempScopes> seen((size_t)Dflow_NumOfObjects);
    for (BBlock* b : IL_SequenceBlocks(f)) {
        const Scope* s = b->Ext ? b->Ext->BelongingScope : nullptr;
        if (!s || !b->Stmt)
            continue;
        for (ILNode* h : IL_Stmts(b)) note_temps(IL_Op(h, 1), s, seen);
    }
    BitSet* crossing = BitSet_New((uint32_t)Dflow_NumOfObjects, DflowMemSectionForFunction);
    bool any = false;
    for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i].several && seen[i].bare) {
            BitSet_Add(crossing, (uint32_t)i);
            any = true;
        }
    if (!any)
        return;
    for (Scope* s = f->FirstScope; s; s = s->NextScope)
        for (BBlockListNode* c = s->ExitList; c; c = c->next) {
            if (c->block == f->LastBBlock)
                continue;
            BitSet* wide = new_set(DflowMemSectionForFunction);
            if (c->LiveSet)
                Dflow_ResizeCopy(wide, c->LiveSet);
            BitSet_Union(wide, crossing);
            c->LiveSet = wide;
        }
}

/* Before global register allocation the registers become Objects of their
 * own: at the scope's exits the registers the function returns its values in
 * (and the stack pointer) are live, and those that hold global register
 * variables, the others are not; so are the global Objects made since the
 * exit sets were last widened. */
void Update_Live_Vars_Before_Alloc(const BitSet* registers)
{
    Scope* s = current_scope;
    if (!s || !s->ExitList || !Dflow_FirstObject())
        return;
    CflowUpdateScope(1);
    if (!live_section)
        CreateMemSection(&live_section, "&memsection_For_Live");
    const BBlockListNode* first = s->ExitList;
    const uint32_t width = first->LiveSet ? BitSet_Size(first->LiveSet) : 0;
    BitSet* t = new_set(live_section);
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (Obj_Is(o, OF_IsGlobalObject) && (uint32_t)o->ObjectNo >= width)
            BitSet_Add(t, (uint32_t)o->ObjectNo);
        if (o->Kind != OBJ_REGISTER)
            continue;
        const uint32_t reg = (uint32_t)Obj_Reg(o);
        if ((registers && reg < BitSet_Size(registers) && BitSet_Contains(registers, reg)) ||
            isCalleeSavedRegClaimed((int32_t)reg))
            BitSet_Add(t, (uint32_t)o->ObjectNo);
        else
            BitSet_Remove(t, (uint32_t)o->ObjectNo);
    }
    for (BBlockListNode* c = s->ExitList; c; c = c->next) {
        BitSet* wide = new_set(DflowMemSectionForFunction);
        if (c->LiveSet)
            Dflow_ResizeCopy(wide, c->LiveSet);
        BitSet_Union(wide, t);
        c->LiveSet = wide;
    }
    if (opt_dflow_ppc)
        for (BBlockListNode* c = s->EntryList; c; c = c->next) {
            BitSet* wide = new_set(DflowMemSectionForFunction);
            if (c->LiveSet)
                Dflow_ResizeCopy(wide, c->LiveSet);
            c->LiveSet = wide;
        }
    DeleteMemSection(live_section);
    live_section = nullptr;
}

/* Whether o is live at the exit of block, for one object at one block: the
 * least solution of the liveness equations over the scope's DFN chain, found
 * as a search from the block's successors for a path to a use before any
 * kill (an exit block ends a path with its exit liveness), so that a query
 * costs the blocks it reaches rather than passes over the whole scope. */
int Search_Live_Object_At_BBlock_Exit(BBlock* block, Object* o)
{
    const Scope* s = current_scope;
    if (!s || !in_scope_of(block, s))
        return 0;
    auto exit_live = [&](const BBlock* b) {
        for (const BBlockListNode* c = s->ExitList; c; c = c->next)
            if (c->block == b && c->LiveSet && (uint32_t)o->ObjectNo < BitSet_Size(c->LiveSet) &&
                BitSet_Contains(c->LiveSet, (uint32_t)o->ObjectNo))
                return true;
        return false;
    };
    if (is_exit(block))
        return exit_live(block) ? 1 : 0;
    /* only the blocks of the DFN chain take part in the equations */
    auto on_chain = [&](const BBlock* b) {
        const BBlock* prev = b->Ext->DFN_Prev;
        return b == s->DFN_FirstBB || (prev && prev->Ext->DFN_Next == b);
    };
    if (!on_chain(block))
        return 0;
    static std::vector<uint32_t> seen;
    static uint32_t stamp;
    const size_t n = (size_t)s->NumOfBBlocks + 1;
    if (seen.size() < n)
        seen.resize(n, 0);
    if (++stamp == 0) {
        std::fill(seen.begin(), seen.end(), 0);
        stamp = 1;
    }
    std::vector<BBlock*> work;
    auto reach_successors = [&](const BBlock* b) {
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
            BBlock* c = e->BBlock_;
            if (!in_scope_of(c, s) || (size_t)c->Ext->DFN_No >= n || seen[(size_t)c->Ext->DFN_No] == stamp ||
                !on_chain(c))
                continue;
            seen[(size_t)c->Ext->DFN_No] = stamp;
            work.push_back(c);
        }
    };
    reach_successors(block);
    while (!work.empty()) {
        BBlock* c = work.back();
        work.pop_back();
        const RefBlock* rb = Get_RefBlock_In_BBlock(c, o);
        if (rb && (RB_Is(rb, RBF_UseAtEntry) || RB_Is(rb, RBF_RefPointIsOmitted)))
            return 1;
        if (rb && RB_Is(rb, RBF_KillOtherRefs))
            continue;
        if (is_exit(c)) {
            if (exit_live(c))
                return 1;
            continue;
        }
        reach_successors(c);
    }
    return 0;
}

namespace {

/* The block sets the scheduler reads: those of one scope, in the working
 * section, until they are freed. */
std::vector<BlockLive> scope_block_sets;
const Scope* block_sets_scope;

/* Gen and Transparent of every block of the scope from the summaries of its
 * RefBlocks, which already say whether the block reads an Object before it
 * kills it; LiveIn starts from Gen. */
std::vector<BlockLive> gen_kill_from_refblocks(const Scope* s, MemSection* section)
{
    std::vector<BlockLive> v((size_t)s->NumOfBBlocks + 1);
    for (BBlock* b : IL_DfnBlocks(s)) {
        BlockLive& bl = v[(size_t)b->Ext->DFN_No];
        make_block_sets(bl, section);
        for (const auto* rb = static_cast<const RefBlock*>(b->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB) {
            if (!rb->Object || rb->Object->ObjectNo < 0 || rb->Object->ObjectNo >= Dflow_NumOfObjects)
                DFLOW_ERROR("変数情報テーブル番号がおかしい");
            const uint32_t n = (uint32_t)rb->Object->ObjectNo;
            if (RB_Is(rb, RBF_UseAtEntry)) {
                BitSet_Add(bl.Gen, n);
                BitSet_Add(bl.LiveIn, n);
            }
            if (RB_Is(rb, RBF_KillOtherRefs))
                BitSet_Remove(bl.Transparent, n);
        }
    }
    return v;
}

/* The block sets of the current scope, its exits loaded from their cells and
 * solved by the same sweep as the function's scopes. */
void solve_blocks_of_current_scope(void)
{
    if (!live_section)
        CreateMemSection(&live_section, "&memsection_For_Live");
    CflowUpdateScope(1);
    scope_block_sets.clear();
    block_sets_scope = current_scope;
    if (!current_scope || !Dflow_FirstObject())
        return;
    scope_block_sets = gen_kill_from_refblocks(current_scope, live_section);
    solve_scope(current_scope, scope_block_sets);
}

void forget_block_sets(void)
{
    scope_block_sets.clear();
    block_sets_scope = nullptr;
    if (live_section)
        DeleteMemSection(live_section);
    live_section = nullptr;
}

} // namespace

int Analyze_Live_Vars_Of_BBlocks(void)
{
    solve_blocks_of_current_scope();
    return 1;
}

BitSet* Get_Live_Out_Of_BBlock(const BBlock* block, MemSection* section)
{
    const Scope* s = block_sets_scope;
    if (!s || !in_scope_of(block, s) || (size_t)block->Ext->DFN_No >= scope_block_sets.size())
        return nullptr;
    const BitSet* out = scope_block_sets[(size_t)block->Ext->DFN_No].LiveOut;
    if (!out)
        return nullptr;
    BitSet* copy = BitSet_New(BitSet_Size(out), section);
    BitSet_Assign(copy, out);
    return copy;
}

void Free_Live_Vars_Of_BBlocks(void) { forget_block_sets(); }

/* Under dflow,private every scope set-up makes the block sets and throws them
 * away: the RefBlocks of the scope must all name Objects of the table. */
void Test_Live_Vars_Of_BBlocks(void)
{
    solve_blocks_of_current_scope();
    forget_block_sets();
}
