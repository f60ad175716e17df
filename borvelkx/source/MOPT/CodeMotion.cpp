/*
 * Loop-invariant code motion of one loop, run by the middle-level loop walk on
 * MIL and by the low-level optimizer on LIL.
 *
 * Every variable the loop references is classified once (invariant, array,
 * varying) into the loop's variable list, which lives for the whole loop walk
 * so that the later passes of the same loop see it.  The statements that read
 * an invariant variable, or an array element the loop does not change, go on
 * the invariant search list; the search moves what it finds invariant to the
 * preheader and puts back on the list the statements that a move may have made
 * invariant, until the list is empty.  The motion counts flow from inner to
 * outer loops and bound the integer values moved out of a loop nest.
 */
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/lopt_state.h"
#include "MEM/mem_mgr.h"
#include "MOPT/code_motion.h"
#include "MOPT/mopt_utility.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"

InvSearchCell* InvSearchHead;
InvSearchCell* InvSearchTail;
UnifiedCell* UnifiedHead;
UnifiedCell* UnifiedTail;
MemSection* MemInvSearchList;
MemSection* MemUnifiedList;
MemSection* MemBaseArrayList;
int32_t IntegerMotionStart, IntegerMotionCurrent;
int32_t FloatMotionStart, FloatMotionCurrent;

static_assert(sizeof(ExtendedLoopMopt) <= 32, "the loop record holds 32 bytes for the middle-level optimizer");

namespace {

/* The frame bytes the loop of the running motion defines, gathered once per
 * loop: the motion only takes statements out of it, so what it gathered
 * stays enough while it runs. */
const Loop* gathered_loop = nullptr;
std::vector<std::pair<int32_t, int32_t>> gathered_defs;
bool motion_running = false;

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/CodeMotion", line, 1, text, nullptr); }

bool real_ref(const ILNode* r)
{
    const int32_t t = RP_Type(RP(r));
    return t != ALIAS_REF && t != DUMMY_REF;
}

/* The reference to skip: an address taken inside a call that was inlined. */
bool skipped_address(const ILNode* r)
{
    if (RP_Kind(RP(r)) != REF_ADDRESS || !opt_mopt_check_callinline)
        return false;
    const ILNode* t = RP(r)->TrueRefPoint ? RP(r)->TrueRefPoint : r;
    return IsInInlineCall(t);
}

} // namespace

ExtendedLoopMopt* LoopMopt(const Loop* loop) { return static_cast<ExtendedLoopMopt*>(loop->ExtendedLoopMopt); }

bool LoopWalkActive(void) { return MoptLoopWalkActive || Lopt_InCodeMotion; }

void ResetMotionCounts(Loop* loop)
{
    if (!loop)
        return;
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        ResetMotionCounts(c);
    if (ExtendedLoopMopt* x = LoopMopt(loop)) {
        /* the lists of an earlier walk went with its section */
        x->VariableList = nullptr;
        x->IntegerMotionCount = 0;
        x->FloatMotionCount = 0;
    }
}

void CodeMotion(Loop* loop)
{
    if (!loop || !LoopMopt(loop))
        return;
    ExtendedLoopMopt* x = LoopMopt(loop);
    x->VariableList = nullptr;
    InvSearchHead = InvSearchTail = nullptr;
    UnifiedHead = UnifiedTail = nullptr;
    CreateMemSection(&MemInvSearchList, "&MemInvSearchList");
    CreateMemSection(&MemUnifiedList, "&MemUnifiedList");
    CreateMemSection(&MemBaseArrayList, "&MemBaseArrayList");
    IntegerMotionStart = IntegerMotionCurrent = x->IntegerMotionCount;
    FloatMotionStart = FloatMotionCurrent = x->FloatMotionCount;
    CodeMotionChanged = 0;
    motion_running = true;
    gathered_loop = nullptr;

    /* a loop without a preheader has nowhere to put what it moves */
    if (loop->LoopPreheader) {
        ClassifyLoopReferences(loop);
        if (opt_mopt_motion_for_const_exp)
            CollectConstantLoads(loop);
        while (InvSearchHead) {
            FindInvariantExpression(InvSearchHead->Tree, loop);
            InvSearchHead = InvSearchHead->Next;
        }
    }
    motion_running = false;
    gathered_loop = nullptr;
    gathered_defs.clear();
    if (opt_mopt_dump_information_for_motion)
        DumpMotionInformation(loop);
    if (Loop* parent = loop->ParentLoop) {
        if (ExtendedLoopMopt* p = LoopMopt(parent)) {
            p->IntegerMotionCount += IntegerMotionCurrent;
            p->FloatMotionCount += FloatMotionCurrent;
        }
    }
    /* the moved statements' Objects are analysed again, so that the outer
     * loops and the later passes see the flow as it is now */
    if (CodeMotionChanged)
        Reanalyze_Registered_Objects();
    DeleteMemSection(MemInvSearchList);
    DeleteMemSection(MemUnifiedList);
    DeleteMemSection(MemBaseArrayList);
    MemInvSearchList = MemUnifiedList = MemBaseArrayList = nullptr;
    InvSearchHead = InvSearchTail = nullptr;
    UnifiedHead = UnifiedTail = nullptr;
}

void ClassifyLoopReferences(Loop* loop)
{
    if (opt_mopt_common_basearray)
        BuildBaseArrayList(loop);
    for (BBlockListNode* n = loop->BBlockList; n; n = n->next) {
        BBlock* b = n->block;
        if (!b->Ext)
            continue;
        /* the next RefBlock is taken first: moving the rebased references
         * may empty and drop this one */
        for (RefBlock *rb = static_cast<RefBlock*>(b->Ext->RefBlockChain), *next_rb = nullptr; rb; rb = next_rb) {
            next_rb = rb->NextRefBlockInBB;
            /* an omitted RefBlock holds the dummies of calls only: no real
             * reference to move */
            if (!RefBlockHasRealRef(rb))
                continue;
            Object* o = rb->Object;
            const int32_t kind = GetVariableKindInLoop(o, loop);
            switch (kind) {
            case VAR_VARIANT: break;
            case VAR_INVARIANT:
                for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
                    if (real_ref(r) && !skipped_address(r))
                        AddToInvSearchList(StmtTreeOfNode(r));
                break;
            case VAR_ARRAY: {
                /* an array member of a union whose other member the loop
                 * stores is changed by that store */
                const bool overlapped = IsOverlapDefinedInLoop(o, loop);
                const bool aflow = HasAflowDependenceEdges(loop) && !Is_Alias_Truly_Defined_In_Loop(o, loop);
                const bool defined = !aflow && Is_Object_Defined_In_Loop(o, loop);
                for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
                    const bool invariant = !overlapped && (aflow ? IsArrayRefInvariantInLoop(r, loop) : !defined) &&
                                           !IsAliasDefinedInLoop(r, loop);
                    if (invariant)
                        RP(r)->RefFlagWord |= RF_IsLoopInvariant;
                    else
                        RP(r)->RefFlagWord &= ~RF_IsLoopInvariant;
                }
                const bool rebase = opt_mopt_common_basearray && IsBaseArrayCandidate(o);
                for (ILNode* r = rb->FirstRefPoint; r;) {
                    ILNode* next = RP(r)->NextRef;
                    if (real_ref(r) && !skipped_address(r)) {
                        if (rebase)
                            RebaseToBaseArray(r, loop);
                        AddToInvSearchList(StmtTreeOfNode(r));
                    }
                    r = next;
                }
                if (rebase)
                    MoveRefsToBaseArray(GetBaseArrayRefBlock(o, b), rb);
                break;
            }
            default: fail(__LINE__, "変数種別が不正。");
            }
        }
    }
    if (opt_mopt_common_basearray)
        DiscardBaseArrayList();
}

int32_t GetVariableKindInLoop(Object* o, Loop* loop)
{
    ExtendedLoopMopt* x = LoopMopt(loop);
    for (const LoopVariableCell* c = x->VariableList; c; c = c->Next)
        if (c->Object_ == o)
            return c->Kind;
    int32_t kind;
    if (o->AnalysisLevel == UNOPTIMIZABLE)
        kind = VAR_VARIANT;
    else if (o->Kind == OBJ_ARRAY)
        kind = VAR_ARRAY;
    else
        kind = IsDefinedInLoopForMotion(o, loop) ? VAR_VARIANT : VAR_INVARIANT;
    if (IsDefinedInLoopHeader(o))
        kind = VAR_VARIANT;
    if (opt_mopt_motion_only_for_local_variable_inter_bb && Obj_Is(o, OF_IsGlobalObject))
        kind = VAR_VARIANT;
    auto* cell = static_cast<LoopVariableCell*>(AllocSectionMem(MemVarListInLoop, (int32_t)sizeof(LoopVariableCell)));
    cell->Kind = kind;
    cell->Object_ = o;
    cell->Next = x->VariableList;
    x->VariableList = cell;
    return kind;
}

bool IsDefinedInInnerLoops(Object* o, Loop* loop)
{
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        if (IsDefinedInLoopForMotion(o, c))
            return true;
    return false;
}

bool IsDefinedInLoopForMotion(Object* o, Loop* loop)
{
    if ((o->LocationFlags & OLF_IsExternal) && o->RefBlocks && MoptIgnoreAliasDefInLoop(loop)) {
        for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
            if (!RB_Is(rb, RBF_DefAtExit) || !rb->BBlock || !rb->BBlock->Ext ||
                rb->BBlock->Ext->BelongingLoop != loop)
                continue;
            /* an omitted RefBlock stands for the DEFINE_AND_USE dummies of
             * the calls in its block, whose true references are those of
             * the Object of its RefBlockOfDummy */
            if (RB_Is(rb, RBF_RefPointIsOmitted)) {
                const Object* d = rb->RefBlockOfDummy ? rb->RefBlockOfDummy->Object : nullptr;
                if (d && d->Kind != OBJ_ARRAY && d->Kind != OBJ_INDIRECT)
                    return true;
                continue;
            }
            for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
                const int32_t k = RP_Kind(RP(r));
                if (k != REF_DEFINE && k != REF_DEFINE_AND_USE)
                    continue;
                const ILNode* t = RP(r)->TrueRefPoint ? RP(r)->TrueRefPoint : r;
                const Object* d = RP(t)->Object;
                if (d && d->Kind != OBJ_ARRAY && d->Kind != OBJ_INDIRECT)
                    return true;
            }
        }
        return IsDefinedInInnerLoops(o, loop);
    }
    return Is_Object_Defined_In_Loop(o, loop) || IsOverlapDefinedInLoop(o, loop);
}

bool IsOverlapDefinedInLoop(const Object* o, Loop* loop)
{
    /* A member (a scalar or an array) shares its bytes with the members that
     * overlap it (those of a union) and with its whole structure: the
     * low-level form's references of one member say nothing of a store to
     * another.  A structure holds the bytes of its own members: a store to
     * one of them changes it (the members follow their structure in its
     * chain, before the members of the structures after it). */
    for (Object* x = o->SameStructChain; x; x = x->SameStructChain) {
        bool inside = false;
        for (const Object* p = x->Parent; p && !inside; p = p->Parent)
            inside = p == o;
        if (inside && Is_Object_Defined_In_Loop(x, loop))
            return true;
    }
    for (const Object* m = o; m->Parent; m = m->Parent) {
        Object* top = m->Parent;
        if (Is_Object_Truly_Defined_In_Loop(top, loop))
            return true;
        for (Object* x = top->SameStructChain; x; x = x->SameStructChain)
            if (x != m && x->Offset < m->Offset + m->ObjectSize && m->Offset < x->Offset + x->ObjectSize &&
                Is_Object_Defined_In_Loop(x, loop))
                return true;
    }
    return false;
}

namespace {

/* The frame bytes [from, to) an Object of the low-level form holds: a
 * frame slot or a piece of one (whose offsets are those of the frame), or
 * an automatic variable placed in the frame, or a part of one (taken as the
 * whole variable); false when it is no such Object.  A size it does not
 * know reaches to the frame's end. */
bool frame_bytes(const Object* o, int32_t* from, int32_t* to)
{
    const Object* root = o;
    for (const Object* p = o; p; p = p->Parent) {
        if (Obj_Is(p, OF_IsOnStack)) {
            const Object* x = Obj_Is(o, OF_IsOnStack) || Obj_Is(o, OF_IsPseudoMember) ? o : p;
            *from = x->Offset;
            *to = x->ObjectSize > 0 ? x->Offset + x->ObjectSize : INT32_MAX;
            return true;
        }
        root = p;
    }
    const DictSymbol* v = root->Symbol;
    while (v && Sym_Kind(v) == KIND_DEFINED && v->DefinedSymbol)
        v = v->DefinedSymbol;
    if (!v || Sym_SectionKind(v) != SK_STACK || v->Location < 0 ||
        (Sym_Class(v) != CLASS_AUTO && Sym_Class(v) != CLASS_REGISTER && Sym_Kind(v) != KIND_PARAMETER))
        return false;
    *from = v->Location;
    *to = v->ByteOrBitSize > 0 && !Sym_Is(v, TI_IS_BIT_FIELD) ? v->Location + v->ByteOrBitSize : INT32_MAX;
    return true;
}

/* The loop, or one nested in it, defines frame bytes among [from, to):
 * through a frame slot or through a variable placed there.  The low-level
 * form names the same bytes either way (a long long stored through its
 * slot and read as the variable, a union's member set as a variable and the
 * union read through its slot), and the data flow ties the two names to
 * each other nowhere. */
void gather_frame_defs(const Loop* loop, std::vector<std::pair<int32_t, int32_t>>& out)
{
    for (const BBlockListNode* n = loop->BBlockList; n; n = n->next) {
        const BBlock* b = n->block;
        if (!b || !b->Ext)
            continue;
        for (const RefBlock* rb = static_cast<const RefBlock*>(b->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB) {
            int32_t f = 0, t = 0;
            if (RB_Kind(rb) != USE_ONLY && rb->Object && frame_bytes(rb->Object, &f, &t))
                out.emplace_back(f, t);
        }
    }
    for (const Loop* in = loop->FirstChildLoop; in; in = in->NextLoop)
        gather_frame_defs(in, out);
}

bool frame_bytes_defined(const Loop* loop, int32_t from, int32_t to)
{
    std::vector<std::pair<int32_t, int32_t>> fresh;
    const std::vector<std::pair<int32_t, int32_t>>* defs = &fresh;
    if (motion_running) {
        if (gathered_loop != loop) {
            gathered_defs.clear();
            gather_frame_defs(loop, gathered_defs);
            gathered_loop = loop;
        }
        defs = &gathered_defs;
    } else {
        gather_frame_defs(loop, fresh);
    }
    for (const auto& d : *defs)
        if (d.first < to && from < d.second)
            return true;
    return false;
}

bool inside(const Object* o, const Object* outer)
{
    for (const Object* p = o ? o->Parent : nullptr; p; p = p->Parent)
        if (p == outer)
            return true;
    return false;
}

bool in_loop(const BBlock* b, const Loop* loop)
{
    for (const Loop* l = b && b->Ext ? b->Ext->BelongingLoop : nullptr; l; l = l->ParentLoop)
        if (l == loop)
            return true;
    return false;
}

/* The Object o lies in outer (a member or a piece of it), which the loop
 * defines: a definition of outer as a whole changes o, and so does one
 * through another Object whose relation to o is unknown; one through a
 * member or piece of outer whose bytes o does not share does not (a store
 * of another member of the same array element). */
bool enclosing_defined(const Object* o, const Object* outer, const Loop* loop)
{
    for (const RefBlock* rb = outer->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!in_loop(rb->BBlock, loop) || RB_Kind(rb) == USE_ONLY)
            continue;
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            return true;
        for (const ILNode* d = rb->FirstRefPoint; d; d = RP(d)->NextRef) {
            const RefPoint* r = RP(d);
            if (RP_Kind(r) == REF_USE || RP_Kind(r) == REF_ADDRESS)
                continue;
            if (RP_Type(r) != ALIAS_REF && RP_Type(r) != DUMMY_REF)
                return true;
            const Object* t = r->TrueRefPoint && RP(r->TrueRefPoint) ? RP(r->TrueRefPoint)->Object : nullptr;
            if (!t || !inside(t, outer) || t->ObjectSize <= 0 || o->ObjectSize <= 0 || inside(t, o) || inside(o, t) ||
                (t->Offset < o->Offset + o->ObjectSize && o->Offset < t->Offset + t->ObjectSize))
                return true;
        }
    }
    return false;
}

} // namespace

bool IsAliasDefinedInLoop(const ILNode* ref, Loop* loop)
{
    /* The low-level form names the bytes an access touches twice: its true
     * reference is a piece of the frame slot or of the variable, and the
     * alias references name the variables and slots that hold those bytes
     * (a structure copied through its slot, the high word of a long long).
     * A store may name the same bytes through other Objects (a member of the
     * structure, the slot's other piece), so the access is invariant only
     * when none of the Objects its alias references name changes either. */
    const RefPoint* r = ref ? RP(ref) : nullptr;
    if (!r || !r->Object)
        return false;
    /* the frame is named only in the low-level form */
    const bool lil = IL_IsLilRefLeaf(ref);
    int32_t from = 0, to = 0;
    if (lil && frame_bytes(r->Object, &from, &to) && frame_bytes_defined(loop, from, to))
        return true;
    for (const ILNode* a = r->AliasChain; a; a = RP(a)->AliasChain) {
        Object* x = RP(a)->Object;
        if (!x || x == r->Object)
            continue;
        if (x->AnalysisLevel == UNOPTIMIZABLE)
            return true;
        /* the structure or array the reference's Object lies in: only what
         * the loop stores into the bytes of the Object counts (the overlap
         * rules of the classification have said the rest) */
        if (inside(r->Object, x) ? enclosing_defined(r->Object, x, loop) : IsDefinedInLoopForMotion(x, loop))
            return true;
        /* the frame bytes it names may be stored under another name */
        if (lil && frame_bytes(x, &from, &to) && frame_bytes_defined(loop, from, to))
            return true;
    }
    return false;
}

void AddToInvSearchList(ILNode* tree)
{
    if (!tree || !MemInvSearchList)
        return;
    if (IsRarelyExecutedBlock(IL_GetBBlockOfNode(tree)))
        return;
    const int32_t shape = IL_Shape(tree);
    if ((shape == IL_SHAPE_BINARY || shape == IL_SHAPE_TERNARY) && IL_Op(tree, 2) &&
        IsFlagSettingLilOp(IL_Op(tree, 2)))
        return;
    for (const InvSearchCell* c = InvSearchHead; c; c = c->Next)
        if (c->Tree == tree)
            return;
    auto* cell = static_cast<InvSearchCell*>(AllocSectionMem(MemInvSearchList, (int32_t)sizeof(InvSearchCell)));
    cell->Tree = tree;
    cell->Next = nullptr;
    if (InvSearchHead) {
        InvSearchTail->Next = cell;
    } else {
        InvSearchHead = cell;
    }
    InvSearchTail = cell;
}

void PruneLoopVariableList(Loop* loop)
{
    ExtendedLoopMopt* x = LoopMopt(loop);
    LoopVariableCell** p = &x->VariableList;
    while (*p) {
        bool here = false;
        for (const RefBlock* rb = (*p)->Object_->RefBlocks; rb && !here; rb = rb->NextRefBlockOfObject)
            here = rb->BBlock && rb->BBlock->Ext && rb->BBlock->Ext->BelongingLoop == loop;
        if (here)
            p = &(*p)->Next;
        else
            *p = (*p)->Next;
    }
}

void CollectConstantLoads(Loop* loop)
{
    for (BBlockListNode* n = loop->BBlockList; n; n = n->next) {
        if (!n->block->Stmt)
            continue;
        for (ILNode* h : IL_Stmts(n->block)) {
            ILNode* s = IL_Op(h, 1);
            if (!s)
                continue;
            if (!IL_IsLilKind(IL_Kind(s)))
                return;
            if (IL_Kind(s) == IL_LIL_ASSIGN && IL_Op(s, 2) && IL_Kind(IL_Op(s, 2)) == IL_LOAD_CONSTANT)
                AddToInvSearchList(s);
        }
    }
}

bool IsNodeInLoop(const ILNode* ref, const Loop* loop)
{
    const RefPoint* r = RP(ref);
    if (!r || !r->RefBlock || !r->RefBlock->BBlock || !r->RefBlock->BBlock->Ext)
        return false;
    const Loop* l = r->RefBlock->BBlock->Ext->BelongingLoop;
    if (!l)
        return false;
    for (int32_t d = l->NestLevelInScope - loop->NestLevelInScope; d > 0 && l; --d)
        l = l->ParentLoop;
    return l == loop;
}

bool IsArrayRefInvariantInLoop(ILNode* ref, Loop* loop)
{
    const RefPoint* r = RP(ref);
    if (RP_Type(r) == DUMMY_REF || RP_Is(r, RF_PartOfDependenceIsOmitted))
        return false;
    if (RP_Kind(r) != REF_USE && RP_Kind(r) != REF_ADDRESS)
        return false;
    switch (r->Object->AnalysisLevel) {
    case NO_DEPENDENCE: return false;
    case PARTIAL_DEPENDENCE:
        if (!HasArrayDependenceMark(ref))
            return false;
        [[fallthrough]];
    case FULL_DEPENDENCE:
        if (r->Object->Kind == OBJ_DUMMY)
            fail(__LINE__, "ダミー変数には依存はない");
        for (const Dependence* d = r->DependenceList; d; d = d->Next)
            if (d->OppositeSide && IsNodeInLoop(d->OppositeSide, loop))
                return false;
        return true;
    default: LogicalError("MOPT/CodeMotion", __LINE__, 1, "変数の解析レベルが不正である。", nullptr);
    }
}

void DumpMotionInformation(Loop* loop)
{
    FILE* f = MOPT_DumpToFile(1);
    const char* where = CflowIsInnerMostLoop(loop)                                   ? "Innermost"
                        : loop->ParentLoop && CflowIsDummyLoop(loop->ParentLoop) ? "Outermost"
                                                                                     : "Other";
    std::fprintf(f, "\n<<< Loop No.%2d : Level %2d (%s) >>>\n", (int)loop->LoopNumber, (int)loop->NestLevelInScope,
                 where);
    std::fprintf(f, "  Expressions : Integer[%2d/%2d], Float[%2d/%2d] (current/total)\n",
                 (int)(IntegerMotionCurrent - IntegerMotionStart), (int)IntegerMotionCurrent,
                 (int)(FloatMotionCurrent - FloatMotionStart), (int)FloatMotionCurrent);
}

bool IsInInlineCall(const ILNode* node)
{
    for (const ILNode* n = node; n; n = IL_ParentThroughLinks(n)) {
        const int32_t k = IL_Kind(n);
        if (k == IL_STMT_HEAD || k == IL_LIL_STMT_HEAD)
            return false;
        /* CallIsInline: bit 4 of a call's first payload word */
        if ((k == IL_CALL || k == IL_MACHINE_CALL) && ((IL_Word32(n, 3) >> 4) & 1))
            return true;
    }
    return false;
}
