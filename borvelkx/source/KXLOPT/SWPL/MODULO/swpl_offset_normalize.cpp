/*
 * Base offsets after load removal.  In the prologue, kernel and epilogue of
 * a loop pipelined on slide registers, a base that one statement both
 * updates and addresses with a displacement gets its displacements made
 * relative to that statement's: the difference goes into the base before
 * the prologue and comes out after the epilogue.  A base whose references
 * do not follow that pattern has its update-form statements split into
 * their parts instead.
 */
#include "KXLOPT/SWPL/MODULO/swpl_pvp_fixups.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "KXLilGen/KX_dump.h"
#include "Option/kx_option.h"

#include <cstdio>
#include <vector>

namespace {

int32_t level() { return opt_lopt_modulo_schedule_load_removal_trace_level; }

ILNode* parentThroughLink(const ILNode* n)
{
    ILNode* p = n ? IL_Parent(n) : nullptr;
    return p && IL_Kind(p) == IL_LINK_VARIABLE_CHILD ? IL_Parent(p) : p;
}

bool isIntegerClass(const ILNode* n) { return ((IL_Header(n) >> 10) & 0x1F) == 1; }

bool passedOver(const RefBlock* rb) { return RB_Kind(rb) == DUMMY_ONLY || RB_Kind(rb) == DUMMY_REFBLOCK || RB_Kind(rb) == NO_REAL_REF; }

template <class F> void forEachRef(RefBlock* rb, F f)
{
    for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
        if (!f(r)) return;
        if (r == rb->LastRefPoint) return;
    }
}

/* A constant that fits the small immediate, else a 32-bit constant, else a 64-bit one. */
ILNode* constantOf(int64_t v)
{
    if (ILNode* n = SwplLil_MakeSmallImmediate(v)) return n;
    if (v >= INT32_MIN && v <= INT32_MAX) return SwplLil_MakeIntConst(static_cast<int32_t>(v));
    return SwplLil_MakeConst64(v);
}

bool qualifies(RefBlock* rb, BBlock* X, ILNode** first)
{
    bool integer = true;
    bool qualified = false;
    ILNode* lastDef = nullptr;
    *first = nullptr;
    FILE* f = Swpl_Dump();
    forEachRef(rb, [&](ILNode* r) {
        if (!isIntegerClass(r)) {
            integer = false;
            return false;
        }
        if (!*first) *first = r;
        const int32_t kind = RP_Kind(RP(r));
        if (level() > 10) {
            std::fprintf(f, "; ");
            LIL_DumpOperation(f, r);
            std::fprintf(f, "/BB%d/%s\n", X->Number, kind == REF_DEFINE ? "D" : kind == REF_USE ? "U" : "DU");
        }
        ILNode* p = parentThroughLink(r);
        if ((kind == REF_DEFINE || kind == REF_DEFINE_AND_USE) && p && IL_Kind(p) == IL_LIL_ASSIGN && IL_Op(p, 1) == r)
            lastDef = r;
        if ((kind == REF_USE || kind == REF_DEFINE_AND_USE) && p && (IL_Kind(p) == IL_LOAD || IL_Kind(p) == IL_STORE) &&
            IL_Op(p, 1) == r && lastDef && IL_GetStmtHead(lastDef) == IL_GetStmtHead(r)) {
            ILNode* d = IL_Op(p, 2);
            if (d && SwplLil_IsConstLeaf(d) && SwplLil_GetConstValue(d) != 0) qualified = true;
        }
        return true;
    });
    return integer && qualified;
}

void collectStatements(LoadRemovalOffsetInfo* e, RefBlock* rb)
{
    OffsetInfo* current = nullptr;
    ILNode* previousStmt = nullptr;
    ILNode* lastUseGrandparent = nullptr;
    forEachRef(rb, [&](ILNode* r) {
        ILNode* stmt = IL_GetStmtHead(r);
        if (!current || stmt != previousStmt) {
            current = OffsetInfo_Create(stmt);
            BAG_Add(e->Offsets, current);
        }
        previousStmt = stmt;
        ILNode* p = parentThroughLink(r);
        switch (RP_Kind(RP(r))) {
        case REF_DEFINE:
            if (!p || IL_Op(p, 1) != r) break;
            if (p == lastUseGrandparent) {
                /* base = base + c itself: the constant is the update's */
                current->Update = current->Disp;
                current->Disp = nullptr;
                return true;
            }
            current->Update = Swpl_UpdateIncrement(p);
            if (!current->Update) break;
            current->Combined = parentThroughLink(p) && IL_Kind(parentThroughLink(p)) == IL_COMBINE;
            return true;
        case REF_USE: {
            ILNode* g = p ? parentThroughLink(p) : nullptr;
            ILNode* c = p && g ? Swpl_ConstOperand(p) : nullptr;
            if (!c) break;
            current->Disp = c;
            lastUseGrandparent = g;
            return true;
        }
        default: break;
        }
        e->Uncombine = 1;
        return false;
    });
}

void uncombine(OffsetInfo* o)
{
    ILNode* stmt = o->Stmt;
    ILNode* c = IL_Op(stmt, 1);
    if (!c || IL_Kind(c) != IL_COMBINE) return;
    if (level() > 0) {
        FILE* f = Swpl_Dump();
        std::fprintf(f, "; Uncombine:<<\n");
        LIL_DumpNode(f, c);
        std::fprintf(f, "\n; >>\n");
    }
    BBlock* b = IL_GetBBlockOfNode(stmt);
    std::vector<ILNode*> parts;
    for (ILNode* e : IL_Elements(c)) parts.push_back(e);
    for (ILNode* e : parts) {
        IL_DetachNode(e);
        BBlock_InsertStmt(stmt, e, b, 1);
    }
    BBlock_DeleteStmt(stmt, 0);
}

} // namespace

LoadRemovalOffsetInfo* LoadRemovalOffsetInfo_Create(Object* o, ILNode* first)
{
    auto* e = static_cast<LoadRemovalOffsetInfo*>(
        SwplMem_Alloc(sizeof(LoadRemovalOffsetInfo), "LoadRemovalOffsetInfoImplementation"));
    e->Object = o;
    e->FirstRef = first;
    e->Offsets = BAG_Create(20);
    e->Uncombine = 0;
    return e;
}

OffsetInfo* OffsetInfo_Create(ILNode* stmt)
{
    auto* o = static_cast<OffsetInfo*>(SwplMem_Alloc(sizeof(OffsetInfo), "OffsetInfoImplementation"));
    o->Stmt = stmt;
    o->Update = nullptr;
    o->Disp = nullptr;
    o->Combined = 0;
    return o;
}

void OffsetInfo_Delete(OffsetInfo* o) { SwplMem_Free(o, "OffsetInfoImplementation"); }

void LoadRemovalOffsetInfo_Delete(LoadRemovalOffsetInfo* e)
{
    for (int32_t i = 0; i < BAG_Size(e->Offsets); ++i) OffsetInfo_Delete(static_cast<OffsetInfo*>(BAG_At(e->Offsets, i)));
    BAG_Delete(e->Offsets);
    SwplMem_Free(e, "LoadRemovalOffsetInfoImplementation");
}

void LoadRemovalOffsetInfoSet_Delete(BAG* set)
{
    for (int32_t i = 0; i < BAG_Size(set); ++i)
        LoadRemovalOffsetInfo_Delete(static_cast<LoadRemovalOffsetInfo*>(BAG_At(set, i)));
    BAG_Delete(set);
}

ILNode* Swpl_UpdateIncrement(ILNode* assign)
{
    if (!assign || IL_Kind(assign) != IL_LIL_ASSIGN) return nullptr;
    ILNode* d = IL_Op(assign, 1);
    ILNode* s = IL_Op(assign, 2);
    if (!d || !s || IL_Kind(s) != IL_INT_ADD || !SwplLil_IsVariableLeaf(d)) return nullptr;
    ILNode* a = IL_Op(s, 1);
    ILNode* b = IL_Op(s, 2);
    Object* o = Get_Object_Of_Node(d);
    auto same = [&](const ILNode* x) { return x && SwplLil_IsVariableLeaf(x) && o && Get_Object_Of_Node(x) == o; };
    if (same(a) && b && SwplLil_IsConstLeaf(b)) return b;
    if (same(b) && a && SwplLil_IsConstLeaf(a)) return a;
    return nullptr;
}

ILNode* Swpl_ConstOperand(ILNode* n)
{
    if (!n) return nullptr;
    const int32_t k = IL_Kind(n);
    if (k != IL_LOAD && k != IL_STORE && k != IL_INT_ADD) return nullptr;
    if (IL_Op(n, 1) && SwplLil_IsConstLeaf(IL_Op(n, 1))) return IL_Op(n, 1);
    if (IL_Op(n, 2) && SwplLil_IsConstLeaf(IL_Op(n, 2))) return IL_Op(n, 2);
    return nullptr;
}

void LoadRemoval_CollectOffsets(BAG* set, BBlock* X)
{
    for (auto* rb = X->Ext ? static_cast<RefBlock*>(X->Ext->RefBlockChain) : nullptr; rb; rb = rb->NextRefBlockInBB) {
        if (passedOver(rb) || !rb->Object) continue;
        if (RB_Is(rb, RBF_RefPointIsOmitted)) LogicalError(__FILE__, __LINE__, 1, "参照テーブルが省略されている", nullptr);
        ILNode* first = nullptr;
        if (!qualifies(rb, X, &first)) continue;
        LoadRemovalOffsetInfo* e = nullptr;
        for (int32_t i = 0; i < BAG_Size(set) && !e; ++i) {
            auto* x = static_cast<LoadRemovalOffsetInfo*>(BAG_At(set, i));
            if (x->Object == rb->Object) e = x;
        }
        if (!e) {
            e = LoadRemovalOffsetInfo_Create(rb->Object, first);
            BAG_Add(set, e);
        }
        if (!e->Uncombine) collectStatements(e, rb);
    }
}

void LoadRemoval_DumpOffsetSet(BAG* set)
{
    FILE* f = Swpl_Dump();
    std::fprintf(f, "Load Removal Offset Info Set:<<\n");
    for (int32_t i = 0; i < BAG_Size(set); ++i) {
        auto* e = static_cast<LoadRemovalOffsetInfo*>(BAG_At(set, i));
        std::fprintf(f, "  ");
        LIL_DumpOperation(f, e->FirstRef);
        std::fprintf(f, ":%s", e->Uncombine ? "[uncombine]" : "");
        if (!e->Uncombine) {
            std::fprintf(f, "<<\n");
            for (int32_t j = 0; j < BAG_Size(e->Offsets); ++j) {
                auto* o = static_cast<OffsetInfo*>(BAG_At(e->Offsets, j));
                BBlock* b = IL_GetBBlockOfNode(o->Stmt);
                std::fprintf(f, "    BB%d/Stmt 0x%08x: update=", b ? b->Number : 0, static_cast<unsigned>(reinterpret_cast<uintptr_t>(o->Stmt)));
                if (o->Update) std::fprintf(f, "%lld", static_cast<long long>(SwplLil_GetConstValue(o->Update)));
                else std::fprintf(f, "--");
                std::fprintf(f, "/offset=");
                if (o->Disp) std::fprintf(f, "%lld", static_cast<long long>(SwplLil_GetConstValue(o->Disp)));
                else std::fprintf(f, "--");
                std::fprintf(f, "[%c]\n", o->Combined ? 'C' : '-');
            }
            std::fprintf(f, "  >>");
        }
        std::fprintf(f, "\n");
    }
    std::fprintf(f, ">>\n");
}

void LoadRemoval_NormalizeOffsets(BBlock* A, BBlock* B, BBlock* C, LoadRemovalInfoSet* loadRemoval)
{
    (void)loadRemoval;
    BAG* set = BAG_Create(20);
    LoadRemoval_CollectOffsets(set, A);
    LoadRemoval_CollectOffsets(set, B);
    LoadRemoval_CollectOffsets(set, C);
    if (level() > 0) LoadRemoval_DumpOffsetSet(set);
    FILE* f = Swpl_Dump();
    for (int32_t i = 0; i < BAG_Size(set); ++i) {
        auto* e = static_cast<LoadRemovalOffsetInfo*>(BAG_At(set, i));
        if (e->Uncombine) continue;
        int64_t r = -1;
        bool found = false;
        for (int32_t j = 0; j < BAG_Size(e->Offsets); ++j) {
            auto* o = static_cast<OffsetInfo*>(BAG_At(e->Offsets, j));
            if (!o->Disp) break;
            if (!o->Update) continue;
            const int64_t v = SwplLil_GetConstValue(o->Disp);
            if (!found) {
                r = v;
                found = true;
            } else if (v != r) {
                break;
            }
        }
        for (int32_t j = 0; j < BAG_Size(e->Offsets); ++j) {
            auto* o = static_cast<OffsetInfo*>(BAG_At(e->Offsets, j));
            if (!o->Disp) continue;
            const int64_t old = SwplLil_GetConstValue(o->Disp);
            ILNode* fresh = constantOf(old - r);
            IL_SwapNodes(o->Disp, fresh);
            IL_FreeTree(o->Disp);
            o->Disp = fresh;
            if (level() > 0)
                std::fprintf(f, "; Slide offset :%d -> %d/ Stmt=%08x\n", static_cast<int32_t>(old), static_cast<int32_t>(old - r),
                             static_cast<unsigned>(reinterpret_cast<uintptr_t>(o->Stmt)));
        }
        ILNode* plus = constantOf(r);
        ILNode* minus = constantOf(-r);
        ILNode* d1 = IL_CopyTree(e->FirstRef);
        if (RP(d1)) Set_RefPoint_Kind_Only(d1, REF_DEFINE);
        BBlock_InsertStmt(nullptr, SwplLil_MakeAdd(d1, e->FirstRef, plus), A, 1);
        ILNode* d2 = IL_CopyTree(e->FirstRef);
        if (RP(d2)) Set_RefPoint_Kind_Only(d2, REF_DEFINE);
        BBlock_InsertStmt(nullptr, SwplLil_MakeAdd(d2, e->FirstRef, minus), C, 0);
        IL_FreeTree(plus);
        IL_FreeTree(minus);
    }
    for (int32_t i = 0; i < BAG_Size(set); ++i) {
        auto* e = static_cast<LoadRemovalOffsetInfo*>(BAG_At(set, i));
        if (!e->Uncombine) continue;
        for (int32_t j = 0; j < BAG_Size(e->Offsets); ++j) {
            auto* o = static_cast<OffsetInfo*>(BAG_At(e->Offsets, j));
            if (o->Update && o->Disp) uncombine(o);
        }
    }
    LoadRemovalOffsetInfoSet_Delete(set);
}
