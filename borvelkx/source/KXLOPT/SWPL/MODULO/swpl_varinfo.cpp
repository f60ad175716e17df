/*
 * The variable information table of a single-block loop body, built from
 * the body's RefBlocks (one per referenced Object).  The roles come from
 * where the references stand (the first operand of a load or store is its
 * base, the second its offset); the dependence flags from the order of the
 * references in the body, which for a variable of one block is all there is
 * to know: a definition reaches the later uses of its iteration (distance 0)
 * and the earlier ones of the next (distance 1).  The array dependence
 * question knows nothing of scalars and answers "any distance", which would
 * leave a recurrence unmarked and let the expansion give each iteration its
 * own copy of an accumulator.
 */
#include "KXLOPT/SWPL/MODULO/swpl_varinfo.h"

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag_build.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_schedule.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "KXLilGen/KX_dump.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

const char* const kType = "VarInfoTableImplementation";

[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

void checkRefPoints(const RefBlock* rb)
{
    if (RB_Is(rb, RBF_RefPointIsOmitted)) fail("参照テーブルが省略されている");
}

bool isOptVariable(const ILNode* n) { return n && (IL_Kind(n) == IL_LIL_OPT_ID || IL_Kind(n) == IL_LIL_OPT_TEMP); }

Object* objectOf(const ILNode* n) { return n && Dflow_IsRefNode(n) && RP(n) ? RP(n)->Object : nullptr; }

bool isVariableOf(const ILNode* n, const Object* o) { return n && SwplLil_IsVariableLeaf(n) && objectOf(n) == o; }

int32_t positionOf(const RefBlock* rb, const ILNode* leaf)
{
    int32_t i = 0;
    for (const ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef, ++i)
        if (r == leaf) return i;
    return -1;
}

/* The LIL_ASSIGN above a node, through parents and link nodes. */
const ILNode* assignOf(const ILNode* n)
{
    for (const ILNode* p = n; p; p = IL_ParentThroughLinks(p))
        if (IL_Kind(p) == IL_LIL_ASSIGN) return p;
    return nullptr;
}

} // namespace

BBlock* VarInfo_PostBlock(BBlock* body)
{
    for (BBlockEdge* e = body ? body->HeadSuccList : nullptr; e; e = e->Next)
        if (e->BBlock_ != body) return e->BBlock_;
    return nullptr;
}

int32_t VarInfo_IsSkippedRefBlock(const RefBlock* rb)
{
    const int32_t k = RB_Kind(rb);
    return k == DUMMY_ONLY || k == DUMMY_REFBLOCK || k == NO_REAL_REF;
}

ILNode* VarInfo_FindRef(const RefBlock* rb)
{
    checkRefPoints(rb);
    for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
        const int32_t t = RP_Type(RP(r));
        if (t != TRUE_REF && t != PARTIAL_REF) continue;
        const ILNode* parent = IL_ParentThroughLinks(r);
        if (!parent) return nullptr;
        const int32_t k = IL_Kind(parent);
        if ((k == IL_MACHINE_CALL || k == IL_LOAD || k == IL_STORE) && IL_Op(parent, 3) == r) return nullptr;
        return r;
    }
    if (opt_lopt_dump_modulo_var_info) std::fprintf(Swpl_Dump(), "ALIAS VAR: \n");
    return nullptr;
}

int32_t VarInfo_SameAssign(const ILNode* a, const ILNode* b)
{
    const ILNode* x = assignOf(a);
    return x && x == assignOf(b);
}

void VarInfo_DependenceFlags(VarInfoTable* entry, ILNode* ref, RefBlock* rb, Object* object, BBlock* body)
{
    const RefPoint* p = RP(ref);
    const int32_t i = positionOf(rb, ref);
    for (ILNode* other = rb->FirstRefPoint; other; other = RP(other)->NextRef) {
        if (other == ref) continue;
        const RefPoint* q = RP(other);
        /* a reference through an alias or a dummy may stand anywhere: every kind at every distance */
        if (RP_Type(p) >= ALIAS_REF || RP_Type(q) >= ALIAS_REF) {
            if (Is_Object_Live_At_BBlock_Entry(body, object)) entry->flags |= VI_RECURRENT;
            entry->flags |= VI_FLOW | (opt_lopt_support_mb ? VI_ANTI : 0u);
            continue;
        }
        const int32_t distance = positionOf(rb, other) > i ? 0 : 1;
        if (RP_IsDef(p) && RP_IsUse(q)) {
            if (distance > 0 && Is_Object_Live_At_BBlock_Entry(body, object)) entry->flags |= VI_RECURRENT;
            if (distance == 0) entry->flags |= VI_FLOW;
        } else if (opt_lopt_support_mb && distance == 0 && RP_IsUse(p) && RP_IsDef(q) && !VarInfo_SameAssign(ref, other)) {
            entry->flags |= VI_ANTI;
        }
    }
}

void VarInfo_Classify(VarInfoTable* entry, RefBlock* rb, Object* object, BBlock* body)
{
    checkRefPoints(rb);
    entry->flags &= ~(VI_RECURRENT | VI_FLOW | VI_ANTI);
    for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
        VarInfo_DependenceFlags(entry, r, rb, object, body);
        if (!isOptVariable(r)) {
            /* the references a call or a barrier stands for are no operands */
            if (RP_Type(RP(r)) >= ALIAS_REF) continue;
            fail("variable is not ID or TEMP");
        }
        const ILNode* subject = RP(r)->TrueRefPoint && RP(r)->TrueRefPoint != r ? RP(r)->TrueRefPoint : r;
        const ILNode* user = IL_ParentThroughLinks(subject);
        const int32_t k = user ? IL_Kind(user) : 0;
        if (k == IL_LOAD || k == IL_STORE) {
            if (IL_Op(user, 1) == subject) {
                if (entry->role == 'O') fail("Base is used as Offset");
                entry->role = 'B';
                continue;
            }
            if (IL_Op(user, 2) == subject) {
                if (entry->role == 'B') fail("Offset is used as Base");
                entry->role = 'O';
                continue;
            }
        }
        if (entry->role == '?') entry->role = 'S';
    }
}

int32_t VarInfo_IsSimpleBase(const RefBlock* rb)
{
    checkRefPoints(rb);
    const Object* o = rb->Object;
    for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
        const ILNode* user = IL_ParentThroughLinks(r);
        if (!user) return 0;
        switch (IL_Kind(user)) {
        case IL_LIL_ASSIGN: {
            const ILNode* s = IL_Op(user, 2);
            if (IL_Op(user, 1) != r || !s || (IL_Kind(s) != IL_INT_ADD && IL_Kind(s) != IL_INT_SUB)) return 0;
            const ILNode* a = IL_Op(s, 1);
            const ILNode* b = IL_Op(s, 2);
            if (!((isVariableOf(a, o) && SwplLil_IsConstLeaf(b)) || (isVariableOf(b, o) && SwplLil_IsConstLeaf(a)))) return 0;
            break;
        }
        case IL_LOAD:
        case IL_STORE:
            if (IL_Op(user, 1) != r || !SwplLil_IsConstLeaf(IL_Op(user, 2))) return 0;
            break;
        case IL_INT_ADD:
        case IL_INT_SUB:
            if (IL_Op(user, 1) == r) {
                if (!SwplLil_IsConstLeaf(IL_Op(user, 2))) return 0;
            } else if (IL_Op(user, 2) == r) {
                if (!SwplLil_IsConstLeaf(IL_Op(user, 1))) return 0;
            } else {
                fail("Not child of expression");
            }
            break;
        default: return 0;
        }
    }
    return 1;
}

int32_t VarInfo_FindIncrement(VarInfoTable* entry, Object* object, BBlock* body)
{
    int32_t several = 0;
    ILNode* assign = SwplLil_FindBasicInduction(object, body, &several);
    if (assign) {
        entry->incStmt = IL_GetStmtHead(assign);
        ILNode* s = IL_Op(assign, 2);
        ILNode* inc = nullptr;
        if (isVariableOf(IL_Op(s, 1), object)) inc = IL_Op(s, 2);
        else if (isVariableOf(IL_Op(s, 2), object)) inc = IL_Op(s, 1);
        else fail("illegal induction variable assignment");
        entry->oldInc = inc;
        if (!SwplLil_IsVariableLeaf(inc)) entry->constInc = inc;
    }
    return several ? 0 : 1;
}

VarInfoTable* VarInfoTable_Build(Loop* loop)
{
    BBlock* body = loop && loop->BBlockList ? loop->BBlockList->block : nullptr;
    if (!body || !body->Ext) return nullptr;
    BBlock* post = VarInfo_PostBlock(body);
    VarInfoTable* table = nullptr;
    for (RefBlock* rb = static_cast<RefBlock*>(body->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB) {
        if (VarInfo_IsSkippedRefBlock(rb)) continue;
        ILNode* ref = VarInfo_FindRef(rb);
        if (!ref) continue;
        Object* o = rb->Object;
        if (!o || (o->Kind != OBJ_SCALAR && o->Kind != OBJ_TEMPORARY)) continue;
        const bool defined = Is_Object_Defined_In_Loop(o, loop) != 0;
        const bool used = Is_Object_Used_In_Loop(o, loop) != 0;
        if (!defined && !used) fail("Variable is use_only && def_only");
        auto* e = static_cast<VarInfoTable*>(SwplMem_Alloc(sizeof(VarInfoTable), kType));
        *e = VarInfoTable{};
        e->next = table;
        e->ref = ref;
        e->role = '?';
        e->defUse = defined ? '=' : 'U';
        if (post && Is_Object_Live_At_BBlock_Entry(post, o)) e->flags |= VI_LIVE_AFTER_LOOP;
        if (Is_Object_Live_At_BBlock_Exit(body, o)) e->flags |= VI_LIVE_AT_EXIT;
        table = e;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
            if (SwplLil_IsVariableLeaf(r) && MD_GetRegisterNumberOfLeaf(r) != 0) e->flags |= VI_HAS_REGISTER;
        VarInfo_Classify(e, rb, o, body);
        if (e->role == 'B' && VarInfo_IsSimpleBase(rb)) e->flags |= VI_SIMPLE_BASE;
        if ((e->role == 'B' || e->role == 'O') && !VarInfo_FindIncrement(e, o, body)) {
            VarInfoTable_Delete(table);
            return nullptr;
        }
    }
    return table;
}

VarInfoTable* VarInfoTable_Find(VarInfoTable* table, const ILNode* leaf)
{
    const Object* o = objectOf(leaf);
    for (VarInfoTable* e = table; o && e; e = e->next)
        if (objectOf(e->ref) == o) return e;
    return nullptr;
}

void VarInfoTable_Delete(VarInfoTable* table)
{
    while (table) {
        VarInfoTable* next = table->next;
        SwplMem_Free(table, kType);
        table = next;
    }
}

void VarInfoTable_SetLifetimes(Schedule* s, VarInfoTable* table)
{
    for (VarInfoTable* e = table; e; e = e->next) {
        if ((e->role != 'B' && e->role != 'O') || !e->oldInc) continue;
        const Object* o = objectOf(e->ref);
        bool found = false;
        ScheduleNodeIterator it;
        Schedule_NodeIterator_Init(&it, s);
        for (DAGNode* n = Schedule_NodeIterator_Next(&it); n; n = Schedule_NodeIterator_Next(&it)) {
            bool refers = false;
            for (int32_t i = 0; n->refs && i < BAG_Size(n->refs) && !refers; ++i)
                refers = objectOf(static_cast<ILNode*>(BAG_At(n->refs, i))) == o;
            if (!refers) continue;
            const int32_t c = DAGNode_IssueCycle(n);
            if (!found || c < e->firstCycle) e->firstCycle = c;
            if (!found || c > e->lastCycle) e->lastCycle = c;
            found = true;
        }
        if (found && e->lastCycle - e->firstCycle < Schedule_GetII(s)) {
            e->oldInc = nullptr;
            e->newInc = nullptr;
        }
    }
}

void VarInfoTable_SetExpansion(VarInfoTable* table, int32_t EC)
{
    for (VarInfoTable* e = table; e; e = e->next) {
        e->expansion = EC;
        if (!e->oldInc) continue;
        const int32_t k = IL_Kind(e->oldInc);
        if (k == IL_LIL_CONST || k == IL_IMMEDIATE) {
            const int64_t v = SwplLil_GetConstValue(e->oldInc) * static_cast<int64_t>(EC);
            ILNode* c = SwplLil_MakeSmallImmediate(v);
            if (!c) c = v >= INT32_MIN && v <= INT32_MAX ? SwplLil_MakeIntConst(static_cast<int32_t>(v)) : SwplLil_MakeConst64(v);
            e->newInc = c;
        } else {
            const int32_t attr = lilGetNodeAttr(e->oldInc);
            const bool wide = attr == ATTR_SIGNED_INT_8 || (attr == ATTR_POINTER && opt_lopt_mode64bit);
            e->newInc = wide ? SwplLil_NewInt64Temp() : SwplLil_NewIntTemp();
        }
    }
}

void VarInfoTable_Dump(FILE* f, const VarInfoTable* table)
{
    auto flag = [](uint32_t flags, uint32_t bit, char c) { return (flags & bit) ? c : '-'; };
    std::fprintf(f, "VAR INFO TABLE: <<\n");
    for (const VarInfoTable* e = table; e; e = e->next) {
        std::fprintf(f, "  [%c/%c/%c/%c/%c/%c/%c%c/%c%c]/", e->role, e->defUse, flag(e->flags, VI_LIVE_AFTER_LOOP, 'L'),
                     flag(e->flags, VI_LIVE_AT_EXIT, 'l'), flag(e->flags, VI_RECURRENT, 'R'), flag(e->flags, VI_RENAMED, 'U'),
                     flag(e->flags, VI_FLOW, 'F'), flag(e->flags, VI_ANTI, 'A'), flag(e->flags, VI_SIMPLE_BASE, 'C'),
                     flag(e->flags, VI_COMMONED, 'c'));
        DAG_DumpRefInfo(f, e->ref);
        std::fprintf(f, " ");
        LIL_DumpOperation(f, e->ref);
        if (e->newInc) {
            std::fprintf(f, "/new inc=");
            LIL_DumpOperation(f, e->newInc);
        }
        if (e->oldInc) {
            std::fprintf(f, "/old inc=");
            LIL_DumpOperation(f, e->oldInc);
        }
        if (e->incStmt) {
            std::fprintf(f, "/stmt<<\n    ");
            LIL_DumpNode(f, e->incStmt);
            std::fprintf(f, ">>");
        }
        std::fprintf(f, "\n");
    }
    std::fprintf(f, ">>\n");
}
