/*
 * Constant and initial-value propagation, and copy propagation with its copy
 * stack.
 *
 * Constant propagation replaces the uses of a variable by a constant: the
 * initial value of a static that the function never assigns, or the constant,
 * label or address of an assignment v = c whose every reaching definition at
 * the use is that assignment.  Copy propagation replaces the uses of t after a
 * copy t = s by s, first inside the copy's block and then, by an
 * available-copies analysis over the scope, across blocks (all uses of a copy
 * or none).  A definition whose uses are all replaced is deleted when nothing
 * outside the scope depends on it.  Everything is driven by the dependence
 * chains of the data flow.
 */
#include <unordered_map>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/bit_set.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "ConstFold/constant_folding.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "IP_AFLOW/ipa_source_check.h"
#include "MD/md.h"
#include "MD/md_check.h"
#include "MD/md_neighbours.h"
#include "MEM/mem_mgr.h"
#include "MOPT/copy_stack.h"
#include "MOPT/mopt_utility.h"
#include "MOPT/moptcom.h"
#include "MOPT/propagation.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

// Set at the start of PropagateCopies, and nonzero just when register allocation is done and a
// block of the scope holds a branch table. IsCopyAvailableAtUse reads it to hold back copies from
// certain registers across blocks.
int32_t CopyScopeHasBranchTable;

/* The symbol an INDIRECT names (LIL generation). */
DictSymbol* lilGetSymbolOfIdNode(const ILNode* node);

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/Propagation", line, 1, text, nullptr); }

const char* const kDummyHasNoDependence = "ダミー変数には依存はない。";

// The side-effect object carries no dependences of its own, so the functions that walk dependence
// chains stop with an internal error when they are handed a reference to it.
bool is_dummy(const Object* o) { return o && o == Dflow_SideEffectObject(); }

Object* object_of(const ILNode* n) { return Dflow_IsRefNode(n) && RP(n) ? RP(n)->Object : nullptr; }

int32_t attr_kind(const ILNode* n) { return Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode); }

bool arithmetic_kind(const ILNode* n)
{
    const int32_t k = attr_kind(n);
    return k == ATTR_KIND_INTEGER || k == ATTR_KIND_FLOAT || k == ATTR_KIND_COMPLEX;
}

// Null when the node has no statement head. Callers look the statement up before they replace a
// node, since a replaced node is no longer in the tree.
ILNode* statement_of(const ILNode* n)
{
    ILNode* head = IL_GetStmtHead(n);
    return head ? IL_Op(head, 1) : nullptr;
}

bool is_assign(const ILNode* s) { return s && (IL_Kind(s) == IL_ASSIGN || IL_Kind(s) == IL_LIL_ASSIGN); }

/* The reaching definitions of a use (its kind-1 entries). */
int32_t reaching_def_count(const ILNode* use)
{
    int32_t n = 0;
    for (const Dependence* d = RP(use)->DependenceList; d; d = d->Next)
        if (Dep_Kind(d) == REVERSE_FLOW_DEPENDENCE)
            ++n;
    return n;
}

/* The uses a definition flows to, in the order of its dependence list, and
 * whether every entry of the list is such a flow. */
std::vector<ILNode*> flow_uses(const ILNode* def, bool* only_flows)
{
    // The result is a snapshot: replacing uses changes the dependence list, so callers walk this
    // vector and ask still_flows_to before they touch an element.
    std::vector<ILNode*> uses;
    *only_flows = true;
    for (const Dependence* d = RP(def)->DependenceList; d; d = d->Next) {
        if (Dep_Kind(d) == FLOW_DEPENDENCE && d->OppositeSide)
            uses.push_back(d->OppositeSide);
        else
            *only_flows = false;
    }
    return uses;
}

// Compares the address of the use without reading through it, so it may be asked about a use that
// an earlier replacement has already freed.
bool still_flows_to(const ILNode* def, const ILNode* use)
{
    for (const Dependence* d = RP(def)->DependenceList; d; d = d->Next)
        if (Dep_Kind(d) == FLOW_DEPENDENCE && d->OppositeSide == use)
            return true;
    return false;
}

/* The definition may go once all its uses are replaced: nothing outside the
 * scope depends on it (and, for a global kept to its block, it is redefined). */
bool definition_may_go(const ILNode* target, int32_t local_only_option)
{
    const RefPoint* r = RP(target);
    if (RP_Is(r, RF_HasDependenceToOutside) || RP_Is(r, RF_PartOfDependenceIsOmitted))
        return false;
    // With the option on, the definition of a global goes only when the next reference in its
    // chain defines it again: in v = 1; v = 2 the first may go, while with a use or nothing after
    // it the assignment stays, since other code may read the global.
    if (local_only_option && r->Object && Obj_Is(r->Object, OF_IsGlobalObject))
        return r->NextRef && RP_Kind(RP(r->NextRef)) == REF_DEFINE;
    return true;
}

/* n takes the place of u in the tree; u is freed.  A use whose narrowing
 * conversion MIL generation deleted carries the mark of it, which tells LIL
 * generation that a 64-bit operand stands for its low word: the value put in
 * its place keeps the mark (a long long constant read as unsigned int took
 * its high word on the big-endian models without it). */
void replace_node(ILNode* u, ILNode* n)
{
    if (IL_KindTable[IL_Kind(u)].typed && IL_KindTable[IL_Kind(n)].typed &&
        (IL_GetNodeType(u).TypeCode & TYPECODE_CAST_IS_DELETED)) {
        const TypePair t = IL_GetNodeType(n);
        IL_SetNodeType(n, t.Attribute, t.TypeCode | TYPECODE_CAST_IS_DELETED);
    }
    IL_SwapNodes(u, n);
    IL_FreeTree(u);
}

/* An integer constant converted to another integer ATTR code; null when the
 * codes are not both integers (the use is then left alone). */
ILNode* convert_constant(const ILNode* c, int32_t code)
{
    const int32_t from = NodeAttrCode(c);
    // Both successful ways out hand back a separate node, which the caller must place in the tree
    // or free.
    if (from == code)
        return IL_CopyTree(c);
    if (!IsIntegerAttrCode(from) || !IsIntegerAttrCode(code) || code == ATTR_POINTER || from == ATTR_POINTER)
        return nullptr;
    return MakeIntConstOfType(code, c, false);
}

/* "&mem_section", and the folding's reassociation of integers only, for one
 * propagation step. */
struct PropagationStep {
    // The cells of a step's fold list are allocated from this section, so the list must not be
    // used after the step object is gone. Copying is deleted because two owners would delete one
    // section twice.
    MemSection* section = nullptr;
    StretchSetting::Hold integers_only{FoldIntegerPermutationOnly};
    PropagationStep() { CreateMemSection(&section, "&mem_section"); }
    ~PropagationStep() { DeleteMemSection(section); }
    PropagationStep(const PropagationStep&) = delete;
    PropagationStep& operator=(const PropagationStep&) = delete;
};

/* --- initial values ---------------------------------------------------------- */

const ILNode* initial_constant(const Object* o)
{
    const DictSymbol* s = o->Symbol;
    if (!s || o->AnalysisLevel != FULL_DEPENDENCE)
        return nullptr;
    const int32_t cls = Sym_Class(s);
    const bool own = current_function && s->FuncNo == current_function->FuncNo;
    // A static of the current function is judged by the scope's own references. An object from
    // elsewhere can be written by other functions, so it must be const-qualified and have no
    // definition in this function either.
    if (own) {
        if (!Object_Has_No_Def_In_Scope(o) || cls != CLASS_STATIC)
            return nullptr;
    } else {
        if (!opt_mopt_propagate_init_value_of_const_qualified_var || !Sym_Is(s, TI_IS_CONST_QUALIFIED) ||
            (cls != CLASS_STATIC && cls != CLASS_EXTERN_DEF) || !Obj_Is(o, OF_NoDefsInFunc))
            return nullptr;
    }
    if (!Sym_Is(s, TI_HAS_INIT_VALUE) || Sym_Is(s, TI_IS_STRUCT_MEMBER) || Sym_Is(s, TI_IS_UNION_MEMBER))
        return nullptr;
    /* a static whose address is taken may change through the pointer
     * wherever it goes */
    if (Sym_Is(s, TI_ADDRESS_IS_TAKEN) || Sym_Is(s, TI_IS_VOLATILE_QUALIFIED) || Sym_Is(s, TI_IS_ARRAY) || Sym_Is(s, TI_IS_STRUCT) ||
        Sym_Is(s, TI_IS_UNION))
        return nullptr;
    const ILNode* init = static_cast<const ILNode*>(s->Init_IL_Tree);
    if (!init)
        fail(__LINE__, "初期値ノードがない。");
    // Other forms of initializer give no constant. The node returned at the end still belongs to
    // the symbol's initial-value tree, so callers copy it before placing it.
    if (IL_Kind(init) != IL_INIT)
        return nullptr;
    const ILNode* c = IL_Op(init, 1);
    return c && IL_Kind(c) == IL_CONST ? c : nullptr;
}

} // namespace

/* --- shared tests ------------------------------------------------------------------ */

int32_t IsPropagatableConstantType(const ILNode* target, const ILNode* value)
{
    // Equal type codes pass for a value of arithmetic kind. Unequal ones pass for an integer CONST
    // with both options on: a 2-byte target takes a 4-byte constant, a float target does not take
    // an integer one.
    if (!arithmetic_kind(value))
        return 0;
    const int32_t t = NodeAttrCode(target), v = NodeAttrCode(value);
    if (t == v)
        return 1;
    return opt_mopt_propagate_eagerly && opt_mopt_convert_constant && IL_Kind(value) == IL_CONST &&
                   IsIntTypeUpTo4Bytes(t) && IsIntTypeUpTo4Bytes(v) && t != ATTR_POINTER && v != ATTR_POINTER
               ? 1
               : 0;
}

// Tells a temporary that is tied to a low-level symbol. Constant propagation leaves such a target
// alone, and copy propagation demands that target and source are both linked or both not.
static bool lil_linked(const ILNode* n)
{
    return n && IL_Kind(n) == IL_OPT_TEMP && RP(n) && RP(n)->LilSymbol != 0;
}

// Judges the assignment alone. Whether a given use may take the value is decided afterwards by
// IsPlainUseOfDefinition and CanPropagateConstantToUse.
int32_t IsConstantCopyCandidate(const ILNode* a)
{
    const ILNode* t = IL_Op(a, 1);
    const ILNode* v = IL_Op(a, 2);
    const Object* o = object_of(t);
    if (!o || !v || o->AnalysisLevel != FULL_DEPENDENCE || lil_linked(t))
        return 0;
    if (RP_Is(RP(t), RF_OptimizerMark))
        return 0;
    if (!IsPropagatableConstantType(t, v))
        return 0;
    // An address is propagated by replacing a whole load *v with the object it points at, so the
    // object itself must have an arithmetic type.
    if (IL_Kind(v) == IL_ADDRESS && (!IL_Op(v, 1) || !arithmetic_kind(IL_Op(v, 1))))
        return 0;
    if (opt_mopt_constpropagate_only_for_temp_generated_by_milgen && (IL_Kind(t) != IL_OPT_TEMP || o->Kind != OBJ_TEMPORARY))
        return 0;
    return 1;
}

// The test shared by constant and copy propagation: the use refers directly to the object that def
// assigns, its dependence list is complete, and every entry of that list leads to a direct
// reference. It does not count the reaching definitions; the callers handle several of them in
// their own ways.
int32_t IsPlainUseOfDefinition(const ILNode* def, const ILNode* use)
{
    const RefPoint* u = RP(use);
    if (!u || RP_Type(u) != TRUE_REF || RP_Is(u, RF_PartOfDependenceIsOmitted))
        return 0;
    if (is_dummy(u->Object))
        fail(__LINE__, kDummyHasNoDependence);
    for (const Dependence* d = u->DependenceList; d; d = d->Next)
        if (!d->OppositeSide || !RP(d->OppositeSide) || RP_Type(RP(d->OppositeSide)) != TRUE_REF)
            return 0;
    if (!RP(def) || RP(def)->Object != u->Object)
        return 0;
    // A value flowing in from outside the scope normally rules the use out. The exception is an
    // auto variable in a scope whose single entry is the function's start block: no assignment can
    // have given it a value before that point.
    if (RP_Is(u, RF_HasDependenceFromOutside)) {
        if (!opt_mopt_propagate_eagerly)
            return 0;
        const DictSymbol* s = u->Object->Symbol;
        if (!s || Sym_Kind(s) != KIND_OBJECT || Sym_Class(s) != CLASS_AUTO)
            return 0;
        if (!current_scope || current_scope->NumOfScopeEntries != 1 || !current_scope->EntryList ||
            !current_scope->EntryList->block || current_scope->EntryList->block->Kind != BB_START)
            return 0;
        /* outlined parallel sections are not made by this back end: no child
         * functions to look at */
    }
    return 1;
}

// Expects a use that has passed IsPlainUseOfDefinition, and checks what depends on the value: the
// other reaching definitions and, for an address, the form of the surrounding access.
int32_t CanPropagateConstantToUse(const ILNode* a, const ILNode* use)
{
    // The elements of a MIL_PAIR must stay references, so a constant cannot take the place of one.
    const ILNode* parent = IL_ParentThroughLinks(use);
    if (parent && IL_Kind(parent) == IL_MIL_PAIR)
        return 0;
    if (is_dummy(object_of(use)))
        fail(__LINE__, kDummyHasNoDependence);
    const ILNode* c = IL_Op(a, 2);
    const int32_t defs = reaching_def_count(use);
    // Several definitions may reach the use if all assign the same constant: with v = 3 in both
    // arms of an if, the use after it becomes 3; with 3 and 4 it stays. The constants are compared
    // by dictionary entry and type code, not by computing values.
    if (defs > 1) {
        if (!opt_mopt_propagate_eagerly || IL_Kind(c) != IL_CONST)
            return 0;
        for (const Dependence* d = RP(use)->DependenceList; d; d = d->Next) {
            if (Dep_Kind(d) != REVERSE_FLOW_DEPENDENCE)
                continue;
            const ILNode* def = d->OppositeSide;
            if (!def || RP_Type(RP(def)) != TRUE_REF)
                return 0;
            const ILNode* s = IL_ParentThroughLinks(def);
            if (!s || IL_Kind(s) != IL_ASSIGN || IL_Op(s, 1) != def)
                return 0;
            const ILNode* other = IL_Op(s, 2);
            if (!other || IL_Kind(other) != IL_CONST ||
                IL_Word(other, IL_WORD_SYMBOL) != IL_Word(c, IL_WORD_SYMBOL) || NodeAttrCode(other) != NodeAttrCode(c))
                return 0;
        }
    }
    if (IL_Kind(c) == IL_ADDRESS) {
        if (!parent)
            fail(__LINE__, "使用点が単独のノードである。");
        // The use must be the whole address of the access, with no index and no byte offset: after
        // p = &x, *p can become x, but an access four bytes further on cannot.
        if (IL_Kind(parent) != IL_INDIRECT || IL_Op(parent, 1) != use || IL_Op(parent, 2) ||
            IL_Word32(parent, IL_WORD_BYTE) != 0)
            return 0;
        const ILNode* x = IL_Op(c, 1);
        if (!x || NodeAttrCode(parent) != NodeAttrCode(x))
            return 0;
        const ILNode* ref = IL_Op(parent, 3);
        if (!ref || !RP(ref))
            return 0;
        // The access itself must have no dependence across the scope's border, because its
        // reference point disappears when the INDIRECT is replaced by the object.
        const RefPoint* r = RP(ref);
        if (RP_Is(r, RF_HasDependenceFromOutside) || RP_Is(r, RF_HasDependenceToOutside) ||
            RP_Is(r, RF_PartOfDependenceIsOmitted))
            return 0;
    }
    return 1;
}

/* --- initial-value propagation -------------------------------------------------- */

void InitialValuePropagation(void)
{
    if (!Dflow_FirstObject() || !current_function)
        return;
    PropagationStep step;
    MoptListCell* fold = nullptr;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        // Relies on the order of the object table: the walk ends at the first function object, so
        // objects after it are not looked at.
        if (o->Kind == OBJ_FUNCTION)
            break;
        const ILNode* c = initial_constant(o);
        if (!c)
            continue;
        // Holds the constant in the type of the last use, so a run of uses of one type converts it
        // once. A use of another type frees it and converts again, and each use receives its own
        // copy.
        ILNode* converted = nullptr;
        for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
            if (RB_Is(rb, RBF_RefPointIsOmitted))
                fail(__LINE__, "参照テーブルが省略されている。");
            for (ILNode* r = rb->FirstRefPoint; r;) {
                // The link is read first because replace_node frees r together with its reference
                // point.
                ILNode* next = RP(r)->NextRef;
                const RefPoint* p = RP(r);
                if (RP_Kind(p) == REF_USE && RP_Type(p) == TRUE_REF && IL_ParentThroughLinks(r)) {
                    const int32_t code = NodeAttrCode(r);
                    if (!converted || NodeAttrCode(converted) != code) {
                        if (converted)
                            IL_FreeTree(converted);
                        converted = nullptr;
                        if (IsPropagatableConstantType(r, c))
                            converted = convert_constant(c, code);
                    }
                    if (converted) {
                        ILNode* s = statement_of(r);
                        replace_node(r, IL_CopyTree(converted));
                        if (s)
                            fold = AddUniqueListCell(s, fold, step.section, 0);
                    }
                }
                r = next;
            }
        }
        if (converted)
            IL_FreeTree(converted);
    }
    // Folding waits until all objects are done, since it can rebuild statements whose reference
    // points the walk above still has to visit. A statement with several replaced uses is on the
    // list once and is folded once.
    for (MoptListCell* cell = fold; cell; cell = cell->Next)
        ConstantFoldingOfTree(static_cast<ILNode*>(cell->Value));
}

/* --- constant-copy propagation ------------------------------------------------------ */

void PropagateConstantCopy(ILNode* a)
{
    if (!a || IL_Kind(a) != IL_ASSIGN)
        fail(__LINE__, "ASSIGN以外のノードが与えられた。");
    // An assignment that cannot be propagated leaves the copy stack, so later walks over the stack
    // do not meet it again.
    if (!IsConstantCopyCandidate(a)) {
        CopyStackRemoveAssign(a);
        return;
    }
    PropagationStep step;
    ILNode* v = IL_Op(a, 1);
    ILNode* c = IL_Op(a, 2);
    bool all_replaced = true;
    MoptListCell* fold = nullptr;
    Object* folded_indirect = nullptr;
    // When the types agree cc is the assignment's own operand, not a copy. That is why it is freed
    // below only when they differ.
    const bool different = NodeAttrCode(v) != NodeAttrCode(c);
    ILNode* cc = different ? convert_constant(c, NodeAttrCode(v)) : c;
    if (!cc) {
        CopyStackRemoveAssign(a);
        return;
    }
    const bool global = RP(v)->Object && Obj_Is(RP(v)->Object, OF_IsGlobalObject);
    BBlock* home = IL_GetBBlockOfNode(a);
    bool restart = true;
    // Replacing an INDIRECT frees more than the use: the whole access goes and dependence lists
    // change. The list of uses is then collected afresh and the walk starts over. Each restart has
    // removed one use, so the loop ends.
    while (restart) {
        restart = false;
        bool only_flows = true;
        std::vector<ILNode*> uses = flow_uses(v, &only_flows);
        if (!only_flows)
            all_replaced = false;
        for (ILNode* u : uses) {
            if (!still_flows_to(v, u))
                continue;
            // With this option the uses of a global are replaced just in the block of the
            // assignment. One left elsewhere means the assignment has to stay.
            if (opt_mopt_constpropagate_only_for_local_variable_inter_bb && global && IL_GetBBlockOfNode(u) != home) {
                all_replaced = false;
                continue;
            }
            if (!IsPlainUseOfDefinition(v, u) || !CanPropagateConstantToUse(a, u)) {
                all_replaced = false;
                continue;
            }
            // The statement comes off the stack before it changes and is pushed back after
            // folding, when its right side may be a new constant: v = 3; w = v + 1 gives w = 4,
            // which can be propagated in turn.
            ILNode* s = statement_of(u);
            if (s && IL_Kind(s) == IL_ASSIGN)
                CopyStackRemoveAssign(s);
            if (IL_Kind(c) == IL_ADDRESS) {
                ILNode* parent = IL_ParentThroughLinks(u);
                ILNode* x = IL_Op(c, 1);
                // An access that contains an unoptimizable reference is replaced only if the
                // object pointed at is unoptimizable itself. Otherwise the use, and with it the
                // assignment, stays.
                if (!TreeHasUnoptimizableRef(parent) || (object_of(x) && object_of(x)->AnalysisLevel == UNOPTIMIZABLE)) {
                    ILNode* copy = IL_CopyTreeAlt(x);
                    replace_node(parent, copy);
                    Register_RefPoints_Of_Tree(copy);
                    folded_indirect = object_of(x);
                    if (s)
                        fold = AddUniqueListCell(s, fold, step.section, 0);
                    restart = true;
                    break;
                }
                all_replaced = false;
                continue;
            }
            replace_node(u, IL_CopyTree(cc));
            if (s)
                fold = AddUniqueListCell(s, fold, step.section, 0);
        }
    }
    if (different)
        IL_FreeTree(cc);
    const int32_t saved = FoldOverflowingConstants;
    // The overflow setting is changed just around this folding loop and put back after it, so
    // folding done elsewhere keeps its own rule.
    FoldOverflowingConstants = opt_mopt_constant_folding_for_overflow_exp_at_constant_propagation;
    for (MoptListCell* cell = fold; cell; cell = cell->Next) {
        auto* s = static_cast<ILNode*>(cell->Value);
        ConstantFoldingOfTree(s);
        if (IL_Kind(s) == IL_ASSIGN)
            CopyStackPushAssign(s);
    }
    FoldOverflowingConstants = saved;
    // One use left unreplaced, or a dependence out of the scope, keeps the assignment. With
    // KeepPropagatedAssignments it leaves the stack but stays in its block.
    if (all_replaced && definition_may_go(v, opt_mopt_constpropagate_only_for_local_variable_inter_bb)) {
        CopyStackRemoveAssign(a);
        if (!KeepPropagatedAssignments)
            BBlock_DeleteStmt(a, 1);
    }
    // The object is now referenced by name where it was reached through a pointer. Its alias-free
    // mark and those of its aliases no longer hold, so they are cleared and the data flow of these
    // objects is computed again. One variable is enough, because an assignment holds one address.
    if (folded_indirect) {
        folded_indirect->RefFlags &= ~ORF_IsAliasFree;
        RegisterObjectToReanalyze(folded_indirect);
        for (const AliasEntry* e = folded_indirect->AliasObjects; e; e = e->Next)
            if (e->Object) {
                e->Object->RefFlags &= ~ORF_IsAliasFree;
                RegisterObjectToReanalyze(e->Object);
            }
        Reanalyze_Registered_Objects();
    }
}

/* --- the pass entries ---------------------------------------------------------------- */

void CopyPropagation(void)
{
    // Replaces nothing itself: it refills the copy stack with the ASSIGN statements of the scope
    // in depth-first block order. PropagateCopies and PropagateConstantCopy do the replacing from
    // that stack.
    if (!current_scope || !CurrentCopyStack())
        return;
    CopyStackReset();
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
        if (!b->Stmt)
            continue;
        for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
            ILNode* next = IL_NextElement(h);
            ILNode* s = IL_Op(h, 1);
            if (s && IL_Kind(s) == IL_ASSIGN)
                CopyStackPushAssign(s);
            h = next;
        }
    }
}

void CopyPropagationForIndirect(void) { PropagateCopies(); }

void ClearCopyPropagationChanged(void) { InvalidateCopyStack(); }

// Marks the stack as out of date without emptying it. CopyPropagation has to fill it again before
// it is used.
void InvalidateCopyStack(void)
{
    if (CopyStackRecord* r = CurrentCopyStack())
        r->Available = 0;
}

void ConstantPropagationInScope(void)
{
    // Initial values go first because folding them can create constant assignments for the stack:
    // with a static k of 2 that is not assigned, w = k + 1 becomes w = 3 and is then collected and
    // propagated.
    InitialValuePropagation();
    CopyPropagation();
    if (CopyStackIsAvailable())
        for (ILNode* s = CopyStackFirstConst(); s; s = CopyStackNextConst()) {
            const ILNode* v = IL_Op(s, 2);
            const int32_t k = v ? IL_Kind(v) : 0;
            if (k == IL_CONST || k == IL_LABEL_REF || k == IL_ADDRESS)
                PropagateConstantCopy(s);
        }
    // The statements have changed, so the stack must not serve a later pass.
    InvalidateCopyStack();
}

/* --- copy propagation ------------------------------------------------------------------ */

namespace {

/* One distinct copy pattern of the global stage. */
struct CopyEntry {
    // The entry's bit position in the block sets, counted from 1.
    int32_t Number;
    // Set when a statement of this entry has had its source replaced. The entry's pair of objects
    // then no longer describes that statement, and the global stage skips the entry.
    int32_t Changed;
    Object* Target;
    Object* Source;
    // The statements that make this same copy. A cell's Value becomes null once its statement is
    // deleted.
    MoptListCell* Statements;
    CopyEntry* Next;
};

// One bit for each copy entry. Gen: the block makes the copy and it still holds at the block's
// end. Preserved: the block does not destroy it. In and Out: it holds at the block's start and end
// on every path.
struct BlockSets {
    BitSet* Gen;
    BitSet* Preserved;
    BitSet* In;
    BitSet* Out;
};

// These sections live for one run of PropagateCopies, which creates and deletes them. The tables
// below point into them and must be emptied with them.
MemSection* MemCopyTable;
MemSection* MemBitSet;
MemSection* ChangeIndirectRefTable;
CopyEntry* CopyBuckets[8];
int32_t CopyTableCount;
/* The entry of each copy statement, and the sets of each block. */
std::unordered_map<const ILNode*, CopyEntry*> entry_of_copy;
std::unordered_map<const BBlock*, BlockSets> block_sets;
/* INDIRECT nodes whose pointer operand was replaced. */
MoptListCell* indirect_refs;

bool is_lil_copy(const ILNode* copy) { return IL_Kind(copy) == IL_LIL_ASSIGN; }

// Borrowed from the caller of KeepCopyUses, not copied. Null means that no use is held back.
const std::unordered_set<const ILNode*>* kept_uses;

bool kept_use(const ILNode* use) { return kept_uses && kept_uses->count(use) != 0; }

/* The value of a copy and its source leaf (through CONV, INT_COPY, FLOAT_COPY). */
ILNode* copy_value(const ILNode* copy) { return IL_Op(copy, 2); }

ILNode* copy_source(const ILNode* copy)
{
    ILNode* v = copy_value(copy);
    if (!v)
        return nullptr;
    const int32_t k = IL_Kind(v);
    if (k == IL_CONV || k == IL_INT_COPY || k == IL_FLOAT_COPY)
        return IL_Op(v, 1);
    return v;
}

/* The value that replaces a use: the copied leaf of a LIL copy, else the value. */
ILNode* replacing_value(const ILNode* copy)
{
    return is_lil_copy(copy) ? IL_Op(copy_value(copy), 1) : copy_value(copy);
}

// An element of a MIL_PAIR can be replaced only by a temporary that is not already in the pair:
// for the pair (t, u) the copy t = u is refused, as it would name u twice.
bool pair_rule(const ILNode* use, const ILNode* value)
{
    const ILNode* parent = IL_ParentThroughLinks(use);
    if (!parent || IL_Kind(parent) != IL_MIL_PAIR)
        return true;
    if (!value || IL_Kind(value) != IL_OPT_TEMP)
        return false;
    const Object* o = object_of(value);
    const ILNode* list = IL_Op(parent, 1);
    if (IL_IsList(list)) {
        for (const ILNode* e : IL_Elements(list))
            if (object_of(e) == o)
                return false;
    } else {
        for (int i = 1; i <= 2; ++i)
            if (IL_Op(parent, i) && object_of(IL_Op(parent, i)) == o)
                return false;
    }
    return true;
}

// Has to run before replace_node, since it finds the access through the use's parent. Once a
// symbol is chosen for a copy, further uses under an access of that symbol are listed without
// repeating the search, and accesses of another symbol are not.
void note_indirect(ILNode* use, ILNode* value, const DictSymbol** chosen)
{
    if (!opt_mopt_regenerate_parent_refpoint_by_propagate)
        return;
    ILNode* parent = IL_ParentThroughLinks(use);
    if (!parent || IL_Kind(parent) != IL_INDIRECT || IL_Op(parent, 1) != use || !IL_Op(parent, 2))
        return;
    const DictSymbol* symbol = lilGetSymbolOfIdNode(IL_Op(parent, 2));
    if (!symbol)
        return;
    if (!*chosen && value && IL_Kind(value) == IL_OPT_ID && (IL_GetNodeType(value).TypeCode & TYPECODE_IS_POINTER) &&
        PointerSourceReachesIndirectOf(value, symbol))
        *chosen = symbol;
    if (*chosen == symbol)
        indirect_refs = AddUniqueListCell(parent, indirect_refs, ChangeIndirectRefTable, 0);
}

void rebuild_indirect_refs(void)
{
    // The old reference operand is freed and the access registered again, so its reference point
    // is built from the new pointer. An INDIRECT without a parent has left its statement and is
    // skipped.
    for (MoptListCell* c = indirect_refs; c; c = c->Next) {
        auto* ind = static_cast<ILNode*>(c->Value);
        if (!IL_ParentThroughLinks(ind))
            continue;
        if (ILNode* ref = IL_Op(ind, 3))
            IL_FreeTree(ref);
        Register_RefPoints_Of_Tree(ind);
    }
    indirect_refs = nullptr;
}

// Null for a block without sets. The data-flow loop treats such a predecessor as lying outside the
// scope.
BlockSets* sets_of(const BBlock* b)
{
    auto it = block_sets.find(b);
    return it == block_sets.end() ? nullptr : &it->second;
}

} // namespace

int32_t ScopeHasBranchTable(void)
{
    if (!current_scope)
        return 0;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr)
        if (Cflow_InScope(b, current_scope) && b->Stmt && treeHasBranchTable(b->Stmt))
            return 1;
    return 0;
}

// Looks at the copy statement alone, not at its uses. PropagateCopyInBlock drops a copy that fails
// here from the stack, and BuildCopyTable relies on that.
int32_t IsCopyCandidate(ILNode* copy)
{
    ILNode* t = IL_Op(copy, 1);
    ILNode* v = copy_value(copy);
    if (!t || !v)
        return 0;
    // Different types of target and value are accepted only after global register allocation, and
    // only with the option for it.
    if (NodeAttrCode(t) != NodeAttrCode(v) &&
        !(opt_mopt_propagate_when_different_type_after_gra && AfterGlobalRegisterAllocation))
        return 0;
    if (!arithmetic_kind(v))
        return 0;
    const int32_t k = IL_Kind(v);
    if (k == IL_MINUS)
        return 0;
    if ((k == IL_INT_COPY || k == IL_FLOAT_COPY) && !MD_IsCopyPropagatable(copy))
        return 0;
    ILNode* s = copy_source(copy);
    if (!s || !Dflow_IsRefNode(s))
        return 0;
    if (lil_linked(t)) {
        if (!lil_linked(s) || (IL_GetNodeType(t).TypeCode & TYPECODE_IS_ARRAY) != (IL_GetNodeType(s).TypeCode & TYPECODE_IS_ARRAY))
            return 0;
    } else if (lil_linked(s)) {
        return 0;
    }
    const Object* ot = object_of(t);
    const Object* os = object_of(s);
    // A copy of an object to itself is refused, and both sides need full dependence information,
    // since the later tests rely on knowing each definition of either one.
    if (!ot || !os || ot == os || ot->AnalysisLevel != FULL_DEPENDENCE || os->AnalysisLevel != FULL_DEPENDENCE)
        return 0;
    // A copy out of a parameter in a function or entry prologue stays where it is, so the
    // parameter is not used directly in its target's place.
    if (Obj_Is(os, OF_IsParameter)) {
        const BBlock* b = IL_GetBBlockOfNode(copy);
        if (b && (b->Kind == BB_FUNC_PRO || b->Kind == BB_ENTRY_PRO))
            return 0;
    }
    if (opt_mopt_propagate_only_for_temp_generated_by_milgen && (IL_Kind(t) != IL_OPT_TEMP || ot->Kind != OBJ_TEMPORARY))
        return 0;
    return 1;
}

// Uses order within one block, so it needs no sets. Availability across blocks is answered by
// IsCopyAvailableAtUse instead.
int32_t CanPropagateCopyInBlock(ILNode* copy, ILNode* use)
{
    ILNode* s = copy_source(copy);
    if (is_lil_copy(copy) && (kept_use(use) || !MD_CopyUseAllowedInBlock(use, s)))
        return 0;
    if (IL_GetBBlockOfNode(copy) != IL_GetBBlockOfNode(use))
        return 0;
    if (is_dummy(object_of(use)))
        fail(__LINE__, kDummyHasNoDependence);
    if (reaching_def_count(use) > 1)
        return 0;
    ILNode* v = copy_value(copy);
    if (!pair_rule(use, v))
        return 0;
    // A converted value replaces the use only under a conversion from integer to floating: t =
    // (int)s with (float)t becomes (float)(int)s. Other uses keep t.
    if (IL_Kind(v) == IL_CONV) {
        const ILNode* parent = IL_ParentThroughLinks(use);
        if (!parent || IL_Kind(parent) != IL_CONV || attr_kind(v) != ATTR_KIND_INTEGER ||
            attr_kind(parent) != ATTR_KIND_FLOAT)
            return 0;
    }
    // The source must still have the copied value at the use: in t = s; s = 0; x = t the use of t
    // stays. The last test covers a statement that changes s itself while using t.
    if (Def_Exists_Between_Nodes(object_of(s), copy, use))
        return 0;
    return IsExpKilledInStatement(s, use) ? 0 : 1;
}

void PropagateCopyInBlock(ILNode* copy)
{
    if (!IsCopyCandidate(copy)) {
        // Removing it is needed, not just tidy: BuildCopyTable treats a non-candidate still on the
        // stack as an internal error.
        CopyStackRemoveAssign(copy);
        return;
    }
    ILNode* t = IL_Op(copy, 1);
    if (is_dummy(object_of(t)))
        fail(__LINE__, kDummyHasNoDependence);
    bool all_replaced = true;
    bool only_flows = true;
    const DictSymbol* chosen = nullptr;
    std::vector<ILNode*> uses = flow_uses(t, &only_flows);
    if (!only_flows)
        all_replaced = false;
    /* A MIL copy, or a LIL copy into a named variable, that must stay (a use
     * it cannot reach, a use in another block, a dependence out of the scope)
     * keeps all its uses: replacing some would keep both values live, the
     * copy's and its source's, which costs a register or a spill, and no
     * instruction is saved.  The uses in other blocks are left to the stage
     * across blocks. */
    if (!is_lil_copy(copy) || IL_Kind(t) == IL_LIL_OPT_ID) {
        bool every_use = all_replaced && definition_may_go(t, opt_mopt_propagate_only_for_local_variable_inter_bb);
        for (ILNode* u : uses)
            if (every_use && (!IsPlainUseOfDefinition(t, u) || !CanPropagateCopyInBlock(copy, u)))
                every_use = false;
        if (!every_use)
            return;
    }
    // A copy that passed the check above should have all its uses replaced here. A low-level copy
    // into another kind of target skips that check and may have just some of them replaced.
    for (ILNode* u : uses) {
        if (!still_flows_to(t, u))
            continue;
        if (!IsPlainUseOfDefinition(t, u) || !CanPropagateCopyInBlock(copy, u)) {
            all_replaced = false;
            continue;
        }
        ILNode* s = statement_of(u);
        if (is_assign(s))
            CopyStackRemoveAssign(s);
        // A nonzero result means the target-machine code has dealt with the use itself, so the
        // general replacement is left out.
        if (MD_RewriteCopyUse(copy, u))
            continue;
        ILNode* v = replacing_value(copy);
        note_indirect(u, v, &chosen);
        ILNode* c = IL_CopyTreeAlt(v);
        replace_node(u, c);
        Register_RefPoints_Of_Tree(c);
        // Pushing the changed statement back lets chains collapse: t = s; w = t becomes w = s,
        // which is then a copy of s in its own right.
        if (is_assign(s))
            CopyStackPushAssign(s);
    }
    rebuild_indirect_refs();
    if (all_replaced && definition_may_go(t, opt_mopt_propagate_only_for_local_variable_inter_bb)) {
        CopyStackRemoveAssign(copy);
        BBlock_DeleteStmt(copy, 1);
    }
}

void BuildCopyTable(void)
{
    for (CopyEntry*& b : CopyBuckets)
        b = nullptr;
    CopyTableCount = 0;
    entry_of_copy.clear();
    if (!CopyStackIsAvailable())
        return;
    for (ILNode* c = CopyStackFirstCopy(); c; c = CopyStackNextCopy()) {
        if (!IsCopyCandidate(c))
            fail(__LINE__, "伝播対象でないコピー式がスタックに残っている。");
        // Converted copies are handled within their block only and get no entry or bit here.
        if (IL_Kind(copy_value(c)) == IL_CONV)
            continue;
        Object* t = object_of(IL_Op(c, 1));
        Object* s = object_of(copy_source(c));
        // The bucket comes from the sum of the object numbers: 5 and 6 give 11 % 8 = 3. The
        // reversed copy falls in the same bucket, but the ordered comparison of target and source
        // below keeps t = s and s = t apart.
        CopyEntry*& bucket = CopyBuckets[(uint32_t)(t->ObjectNo + s->ObjectNo) % 8];
        CopyEntry* e = bucket;
        while (e && !(e->Target == t && e->Source == s))
            e = e->Next;
        if (!e) {
            e = static_cast<CopyEntry*>(AllocSectionMemZero(MemCopyTable, (int32_t)sizeof(CopyEntry)));
            e->Number = ++CopyTableCount;
            e->Target = t;
            e->Source = s;
            e->Next = bucket;
            bucket = e;
        }
        e->Statements = AddUniqueListCell(c, e->Statements, MemCopyTable, 1);
        entry_of_copy[c] = e;
    }
}

int32_t IsCopyKilledInItsBlock(ILNode* copy)
{
    ILNode* head = IL_GetStmtHead(copy);
    BBlock* b = IL_GetBBlockOfNode(copy);
    // Nothing follows a copy that ends its block, so it reaches the block's end. Otherwise a later
    // definition of either the target or the source kills it.
    if (!head || !b || !IL_NextElement(head))
        return 0;
    return Def_Exists_Between_Node_And_BBlock(object_of(IL_Op(copy, 1)), copy, b) ||
                   Def_Exists_Between_Node_And_BBlock(object_of(copy_source(copy)), copy, b)
               ? 1
               : 0;
}

// A forward analysis that must hold on all paths: In is the intersection of the predecessors' Out,
// and Out is (In and Preserved) or Gen. It needs the finished table of BuildCopyTable and leaves
// its answer in block_sets.
void ComputeAvailableCopies(void)
{
    block_sets.clear();
    // Entry numbers start at 1, so bit 0 is unused and the sets need one bit more than there are
    // entries.
    const uint32_t bits = (uint32_t)CopyTableCount + 1;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
        BlockSets& s = block_sets[b];
        s.Gen = BitSet_New(bits, MemBitSet);
        s.Preserved = BitSet_New(bits, MemBitSet);
        s.In = BitSet_New(bits, MemBitSet);
        s.Out = BitSet_New(bits, MemBitSet);
        BitSet_Fill(s.Preserved);
    }
    for (CopyEntry* bucket : CopyBuckets)
        for (CopyEntry* e = bucket; e; e = e->Next)
            for (MoptListCell* c = e->Statements; c; c = c->Next) {
                auto* copy = static_cast<ILNode*>(c->Value);
                if (BlockSets* s = sets_of(IL_GetBBlockOfNode(copy)))
                    if (!IsCopyKilledInItsBlock(copy))
                        BitSet_Add(s->Gen, (uint32_t)e->Number);
            }
    // Runs after Gen is complete because kill_in reads it. A block that makes the copy anew at its
    // end keeps the Preserved bit, since Gen puts the copy in its Out anyway. Definitions through
    // aliases of either object count as kills too.
    for (CopyEntry* bucket : CopyBuckets)
        for (CopyEntry* e = bucket; e; e = e->Next)
            for (Object* o : {e->Target, e->Source}) {
                /* a definition through an alias kills the copy too */
                auto kill_in = [e](RefBlock* rb) {
                    if (!rb->BBlock || RB_Kind(rb) == USE_ONLY)
                        return;
                    BlockSets* s = sets_of(rb->BBlock);
                    if (s && !BitSet_Contains(s->Gen, (uint32_t)e->Number))
                        BitSet_Remove(s->Preserved, (uint32_t)e->Number);
                };
                for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
                    kill_in(rb);
                for (const AliasEntry* a = o->AliasObjects; a; a = a->Next)
                    if (a->Object)
                        for (RefBlock* rb = a->Object->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
                            if (RB_IsDefinition(rb) || RB_Kind(rb) != USE_ONLY)
                                kill_in(rb);
            }
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
        BlockSets* s = sets_of(b);
        BitSet_Clear(s->In);
        // Blocks with predecessors start from the most hopeful answer and the loop below removes
        // what does not hold. Starting them empty would lose a copy made before a loop that leaves
        // it alone: the back edge would bring an empty set and the header could not recover the
        // bit.
        BitSet_Assign(s->Out, b->HeadPredList ? s->Preserved : s->Gen);
    }
    BitSet* fresh = BitSet_New(bits, MemBitSet);
    // Ends because the Out sets can only shrink from their starting values.
    for (bool changed = true; changed;) {
        changed = false;
        for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
            BlockSets* s = sets_of(b);
            bool first = true;
            bool outside = false;
            for (const BBlockEdge* e = b->HeadPredList; e; e = e->Next) {
                const BlockSets* p = sets_of(e->BBlock_);
                // Nothing is known about what arrives from outside the scope, so one such
                // predecessor empties In.
                if (!p || !Cflow_InScope(e->BBlock_, current_scope)) {
                    outside = true;
                    break;
                }
                if (first)
                    BitSet_Assign(s->In, p->Out);
                else
                    BitSet_Intersect(s->In, p->Out);
                first = false;
            }
            // first is still true when the block has no predecessor, and then no copy is available
            // at its start.
            if (outside || first)
                BitSet_Clear(s->In);
            BitSet_IntersectTo(s->In, s->Preserved, fresh);
            BitSet_Union(fresh, s->Gen);
            if (!BitSet_Equal(fresh, s->Out)) {
                BitSet_Assign(s->Out, fresh);
                changed = true;
            }
        }
    }
}

// Covers the stretch from the block's start to the use, which In does not describe. It answers 1,
// the cautious reply, when the block or its first statement cannot be examined.
int32_t IsCopyKilledBeforeUse(ILNode* copy, ILNode* use)
{
    BBlock* b = IL_GetBBlockOfNode(use);
    if (!b || !b->Stmt)
        return 1;
    ILNode* first = IL_ListFirst(b->Stmt);
    if (IL_GetStmtHead(use) == first)
        return 0;
    ILNode* start = IL_Op(first, 1);
    if (!start)
        return 1;
    return Def_Exists_Between_Nodes(object_of(IL_Op(copy, 1)), start, use) ||
                   Def_Exists_Between_Nodes(object_of(copy_source(copy)), start, use)
               ? 1
               : 0;
}

// Combines the block set with a local check of the statements before the use. In speaks of the
// block's start, so a copy that is made only in the use's own block is left to the stage within
// blocks.
int32_t IsCopyAvailableAtUse(ILNode* copy, ILNode* use, int32_t number)
{
    ILNode* s = copy_source(copy);
    if (is_lil_copy(copy)) {
        if (!MD_CopyUseAllowedAcrossBlocks(use, s))
            return 0;
        // After crossing into another block a low-level copy is refused for these source
        // registers: 4 in all cases, 1 and 2 when the scope has a branch table.
        if (IL_GetBBlockOfNode(copy) != IL_GetBBlockOfNode(use)) {
            const int32_t reg = MD_GetRegisterNumberOfLeaf(s);
            if (reg == 4 || (CopyScopeHasBranchTable && (reg == 1 || reg == 2)))
                return 0;
        }
    }
    if (!pair_rule(use, copy_value(copy)))
        return 0;
    const BlockSets* sets = sets_of(IL_GetBBlockOfNode(use));
    if (!sets || !BitSet_Contains(sets->In, (uint32_t)number))
        return 0;
    if (IsCopyKilledBeforeUse(copy, use))
        return 0;
    return IsExpKilledInStatement(s, use) ? 0 : 1;
}

// With t = s in both arms of an if, both definitions that reach the use are in the entry's list
// and t can become s. If one arm has t = 0, that definition is not listed and the use stays.
int32_t AllReachingDefsAreCopies(ILNode* use, const MoptListCell* statements)
{
    if (is_dummy(object_of(use)))
        fail(__LINE__, kDummyHasNoDependence);
    for (const Dependence* d = RP(use)->DependenceList; d; d = d->Next) {
        if (Dep_Kind(d) != REVERSE_FLOW_DEPENDENCE)
            continue;
        const ILNode* def = d->OppositeSide;
        if (!def || RP_Type(RP(def)) != TRUE_REF || !RP_IsDef(RP(def)))
            return 0;
        const ILNode* s = IL_ParentThroughLinks(def);
        bool listed = false;
        for (const MoptListCell* c = statements; c && !listed; c = c->Next)
            listed = c->Value && c->Value == s && IL_Op(s, 1) == def;
        if (!listed)
            return 0;
    }
    return 1;
}

// A use may sit in a statement that is a copy itself: replacing t by s in w = t makes it w = s,
// while its entry and bits still describe w and t. The mark keeps that entry from being used in
// this run.
void MarkUseStatementCopyChanged(ILNode* use)
{
    auto it = entry_of_copy.find(statement_of(use));
    if (it != entry_of_copy.end())
        it->second->Changed = 1;
}

// Must be called while the use is still in place, because it reads the use's dependences. Each
// reaching copy passes on the dependences of its own source, so the new leaf knows the definitions
// of s that arrive by each path.
ILNode* MakeCopyReplacement(ILNode* use, ILNode* value)
{
    ILNode* r = IL_CopyTree(value);
    ILNode* leaf = Dflow_IsRefNode(r) ? r : nullptr;
    if (!leaf)
        return r;
    for (const Dependence* d = RP(use)->DependenceList; d; d = d->Next) {
        if (Dep_Kind(d) != REVERSE_FLOW_DEPENDENCE || !d->OppositeSide)
            continue;
        const ILNode* copy = IL_ParentThroughLinks(d->OppositeSide);
        if (!copy || !is_assign(copy))
            continue;
        if (ILNode* source = copy_source(copy))
            if (Dflow_IsRefNode(source) && RP(source))
                Copy_Dependences_Of_Node(source, leaf);
    }
    return r;
}

void PropagateCopiesGlobally(void)
{
    for (CopyEntry* bucket : CopyBuckets)
        for (CopyEntry* e = bucket; e; e = e->Next) {
            if (e->Changed)
                continue;
            // Changed is tested again for each statement because replacing a use can mark the very
            // entry being worked on.
            for (MoptListCell* cell = e->Statements; cell && !e->Changed; cell = cell->Next) {
                auto* copy = static_cast<ILNode*>(cell->Value);
                if (!copy)
                    continue; /* deleted before */
                ILNode* t = IL_Op(copy, 1);
                const RefPoint* rt = RP(t);
                if (RP_Is(rt, RF_HasDependenceToOutside) || RP_Is(rt, RF_PartOfDependenceIsOmitted))
                    continue;
                if (opt_mopt_marlow && MarlowSourceCheck(copy) != 0)
                    continue;
                bool all_replaced = true;
                const bool local_only = opt_mopt_propagate_only_for_local_variable_inter_bb;
                const bool global = Obj_Is(e->Target, OF_IsGlobalObject) || Obj_Is(e->Source, OF_IsGlobalObject);
                BBlock* home = IL_GetBBlockOfNode(copy);
                bool only_flows = true;
                std::vector<ILNode*> uses = flow_uses(t, &only_flows);
                if (!only_flows)
                    all_replaced = false;
                // This first pass only decides; no tree changes until every use has passed.
                // Replacing some uses would leave the copy in place and keep both values live.
                for (ILNode* u : uses) {
                    if (!all_replaced)
                        break;
                    if ((is_lil_copy(copy) && kept_use(u)) || !IsPlainUseOfDefinition(t, u) ||
                        !IsCopyAvailableAtUse(copy, u, e->Number) ||
                        !AllReachingDefsAreCopies(u, e->Statements)) {
                        all_replaced = false;
                        break;
                    }
                    if (local_only && global && IL_GetBBlockOfNode(u) != home)
                        all_replaced = false;
                }
                if (!all_replaced)
                    continue;
                // A global target goes only when the next reference in its chain defines it again,
                // the same rule as in definition_may_go.
                if (local_only && Obj_Is(e->Target, OF_IsGlobalObject) &&
                    !(rt->NextRef && RP_Kind(RP(rt->NextRef)) == REF_DEFINE))
                    continue;
                const DictSymbol* chosen = nullptr;
                ILNode* v = replacing_value(copy);
                // When two copies reach the same use, the first one replaces it. The second then
                // finds that use gone from its list and can be deleted as well, if its other uses
                // pass.
                for (ILNode* u : uses) {
                    if (!still_flows_to(t, u))
                        continue;
                    MarkUseStatementCopyChanged(u);
                    note_indirect(u, v, &chosen);
                    ILNode* r = MakeCopyReplacement(u, v);
                    replace_node(u, r);
                    Register_RefPoints_Of_Tree(r);
                }
                // The stack, the map and the list cell hold the statement's address, so they let
                // go of it before the statement is deleted.
                CopyStackRemoveAssign(copy);
                entry_of_copy.erase(copy);
                cell->Value = nullptr;
                BBlock_DeleteStmt(copy, 1);
            }
        }
    rebuild_indirect_refs();
}

// Answers whether a definition that surely reaches the pointer source also feeds an access of the
// given symbol. note_indirect asks this before it lists an access for rebuilding. The source must
// be a pointer-typed OPT_ID in a use; anything else is an internal error.
int32_t PointerSourceReachesIndirectOf(ILNode* source, const DictSymbol* symbol)
{
    if (!source || IL_Kind(source) != IL_OPT_ID)
        fail(__LINE__, "入力ノードがOPT_IDでない。");
    if (NodeAttrCode(source) != ATTR_POINTER)
        fail(__LINE__, "入力ノードの属性がATTR_POINTERでない。");
    if (!symbol)
        fail(__LINE__, "検索するシンボル辞書が与えられていない。");
    if (!RP(source) || RP_Kind(RP(source)) != REF_USE)
        fail(__LINE__, "入力ノードが使用点でない。");
    const RefPoint* r = RP(source);
    if (RP_Type(r) != TRUE_REF || !r->Object || r->Object->AnalysisLevel != FULL_DEPENDENCE ||
        RP_Is(r, RF_HasDependenceFromOutside) || RP_Is(r, RF_PartOfDependenceIsOmitted))
        return 0;
    for (const Dependence* d = r->DependenceList; d; d = d->Next) {
        // Definitions that may or may not reach the source are passed over, so the answer 1 rests
        // on a certain one.
        if (Dep_Kind(d) != REVERSE_FLOW_DEPENDENCE || !(d->DependFlagWord & DF_IsCertain) || !d->OppositeSide)
            continue;
        const RefPoint* def = RP(d->OppositeSide);
        if (RP_Type(def) == TRUE_REF && RP_Kind(def) == REF_DEFINE && DefinitionFeedsIndirectOf(d->OppositeSide, symbol))
            return 1;
    }
    return 0;
}

// Goes forward from the definition over its flow entries and returns 1 at the first plain use that
// is the pointer operand of an access naming the symbol.
int32_t DefinitionFeedsIndirectOf(ILNode* def, const DictSymbol* symbol)
{
    if (!def || !symbol)
        return 0;
    for (const Dependence* d = RP(def)->DependenceList; d; d = d->Next) {
        if (Dep_Kind(d) != FLOW_DEPENDENCE || !d->OppositeSide)
            continue;
        ILNode* u = d->OppositeSide;
        if (!IsPlainUseOfDefinition(def, u))
            continue;
        const ILNode* parent = IL_ParentThroughLinks(u);
        if (parent && IL_Kind(parent) == IL_INDIRECT && IL_Op(parent, 1) == u && IL_Op(parent, 2) &&
            lilGetSymbolOfIdNode(IL_Op(parent, 2)) == symbol)
            return 1;
    }
    return 0;
}

// Stores just the pointer, so the set must live until PropagateCopies has run or another call
// replaces it. Passing null lifts the restriction, which applies to low-level copies alone.
void KeepCopyUses(const std::unordered_set<const ILNode*>* uses) { kept_uses = uses; }

void PropagateCopies(void)
{
    // Computed before the stages below because the test across blocks depends on it. Before
    // register allocation it is 0 without a search.
    CopyScopeHasBranchTable = AfterGlobalRegisterAllocation ? ScopeHasBranchTable() : 0;
    if (!CopyStackIsAvailable())
        return;
    // Constants go first, so a copy whose source becomes a constant no longer counts as a copy.
    // Address assignments are not handled in this walk, unlike in ConstantPropagationInScope.
    for (ILNode* s = CopyStackFirstConst(); s; s = CopyStackNextConst()) {
        const ILNode* v = IL_Op(s, 2);
        if (v && (IL_Kind(v) == IL_CONST || IL_Kind(v) == IL_LABEL_REF))
            PropagateConstantCopy(s);
    }
    CreateMemSection(&ChangeIndirectRefTable, "&ChangeIndirectRefTable");
    indirect_refs = nullptr;
    // This stage must visit the stack before BuildCopyTable: it removes the non-candidates and
    // leaves for the global stage the copies it could not finish within a block.
    for (ILNode* c = CopyStackFirstCopy(); c; c = CopyStackNextCopy())
        PropagateCopyInBlock(c);
    CreateMemSection(&MemCopyTable, "&MemCopyTable");
    BuildCopyTable();
    if (CopyTableCount >= 1) {
        CreateMemSection(&MemBitSet, "&MemBitSet");
        ComputeAvailableCopies();
        PropagateCopiesGlobally();
        // The block sets point into the section deleted next, so the map is emptied first. The map
        // of copy statements below is cleared before its section for the same reason.
        block_sets.clear();
        DeleteMemSection(MemBitSet);
        MemBitSet = nullptr;
    }
    entry_of_copy.clear();
    DeleteMemSection(MemCopyTable);
    MemCopyTable = nullptr;
    DeleteMemSection(ChangeIndirectRefTable);
    ChangeIndirectRefTable = nullptr;
}
