/*
 * Procedures parallelized in their caller: the process-number variable,
 * the test for the region of such a procedure, and the element references
 * of the executing processor's copies.
 */
#include "Parallelize/par_callee.h"

#include <string>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "IPS_Parallelize/ips_private_common.h"
#include "IPS_Parallelize/ips_records.h"
#include "Option/kx_option.h"
#include "Parallelize/par_build.h"
#include "Parallelize/par_gen.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_region.h"
#include "Parallelize/par_section.h"
#include "Storage/toc_support.h"

namespace {

constexpr const char* SOURCE = "Parallelize/parallel_gen";

[[noreturn]] void callee_error(int line, const char* text) { LogicalError(SOURCE, line, 1, text, nullptr); }

DictSymbol* callee_proc_no = nullptr;

int32_t index_size() { return opt_par_64bit_mode ? 8 : 4; }

/* A compiler-generated object of the index type. */
DictSymbol* index_variable(const char* name)
{
    DictSymbol templ{};
    DictSymbol* s = Dict_NewSymbol(&templ);
    s->Ident = Dict_NewIdent(name);
    s->TypeInfo |= TI_IS_COMPILER_GENERATED;
    Sym_SetType(s, Attr_FromAttrCode(&s->Attribute, Par_IndexAttrCode()));
    Sym_SetKind(s, KIND_OBJECT);
    s->ByteOrBitSize = index_size();
    s->Boundary = (uint8_t)index_size();
    return s;
}

/* An external declaration of the unit, for a variable the runtime keeps
 * per processor. */
void declare_extern(DictSymbol* s)
{
    Sym_SetClass(s, CLASS_EXTERN_DECL);
    if (unit_root) {
        s->Next = unit_root->ExternSymbolList;
        unit_root->ExternSymbolList = s;
    }
}

bool in_place_mode() { return Par_IpsPass == PAR_IPS_PPT; }

/* A copy of the node's subscripts, behind the process number when one is
 * given; none when neither is. */
ILNode* subscripts_of(const ILNode* node, DictSymbol* proc_no, bool with_subscripts)
{
    ILNode* list = proc_no ? Par_NewSubscriptListNode(Par_NewIdNode(proc_no)) : nullptr;
    if (with_subscripts)
        for (const ILNode* e : IL_Elements(IL_Op(node, 2))) {
            if (!list)
                list = Par_NewSubscriptListNode(IL_CopyTree(e));
            else
                IL_ListAppend(list, IL_CopyTree(e));
        }
    return list;
}

/* The same element without the node's third operand (the data-flow operand
 * of an access, which the registration of the new tree makes again). */
ILNode* shared_element(const ILNode* node)
{
    return Par_NewSubscriptIndexNode(IL_GetNodeType(node), IL_CopyTree(IL_Op(node, 1)),
                                     subscripts_of(node, nullptr, true));
}

/* The executing processor's element of a per-processor copy: the process
 * number first, then the subscripts (without them: the processor's row). */
ILNode* element_of_processor(DictSymbol* copy, const ILNode* node, bool with_subscripts)
{
    if (!callee_proc_no)
        callee_error(__LINE__, "プロセス番号変数が無い");
    return Par_NewSubscriptIndexNode(IL_GetNodeType(node), Par_NewArrayBaseNode(copy),
                                     subscripts_of(node, callee_proc_no, with_subscripts));
}

/* The per-processor array the interprocedural layout made for a
 * privatized common member, or none. */
DictSymbol* common_copy(const ParVarInfo* v)
{
    const auto* m = static_cast<const IPS_PrivComMember*>(v->priv_com);
    return m && m->offset_table ? m->offset_table->symbol : nullptr;
}

bool frame_variable(const Object* o)
{
    const DictSymbol* s = o ? o->Symbol : nullptr;
    return s && (Sym_Class(s) == CLASS_AUTO || Sym_Class(s) == CLASS_REGISTER);
}

/* The references of the Object, as they are before any is replaced. */
std::vector<ILNode*> references_of(const Object* o)
{
    std::vector<ILNode*> refs;
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (rb->RefBlockFlags & RBF_RefPointIsOmitted)
            callee_error(__LINE__, "参照テーブルが省略されている");
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            refs.push_back(r);
            if (r == rb->LastRefPoint)
                break;
        }
    }
    return refs;
}

/* The local "_P_" copy of a private scalar in the procedure's frame. */
DictSymbol* local_copy(const DictSymbol* s, FunctionRecord* procedure)
{
    DictSymbol* c = Dict_CopySymbol(s);
    std::string name = "_P_";
    if (s->Ident)
        name.append(s->Ident->text, (size_t)s->Ident->length);
    c->Ident = Dict_NewIdent(name.c_str());
    c->TypeInfo |= TI_IS_COMPILER_GENERATED;
    c->TypeInfo &= ~(TI_ADDRESS_IS_TAKEN | TI_HAS_INIT_VALUE);
    c->Init_IL_Tree = nullptr;
    c->DebugInfo = nullptr;
    c->Location = 0;
    c->BlockNestLevel = 0;
    Sym_SetClass(c, CLASS_AUTO);
    c->FuncNo = procedure->FuncNo;
    c->Next = procedure->AutoSymbolList;
    procedure->AutoSymbolList = c;
    return c;
}

/* Every assignment of an element of a private array marks the element in
 * the executing processor's row of the loop's mask, just before its
 * statement: two elements assigned in one block are two marks, and the
 * mark's subscripts read what the assignment's read.  Only the copy of a
 * global, which the caller's processors leave in their rows of the result
 * area, has such a mask. */
void mark_assigned_elements(ParVarInfo* v, const Object* o, Loop* root, bool* changed)
{
    if (!Par_IsPublishedConditionalArray(v))
        callee_error(__LINE__, "変数の型がおかしい");
    for (ILNode* r : references_of(o)) {
        ILNode* access = IL_Parent(r);
        if (RP_Type(RP(r)) == DUMMY_REF || !access || IL_Kind(access) != IL_SUBSCRIPT_INDEX || IL_Op(access, 3) != r ||
            !Par_IsAssignTarget(access))
            continue;
        ILNode* at = IL_GetStmtHead(access);
        BBlock* b = IL_GetBBlockOfNode(access);
        if (!at || !b)
            callee_error(__LINE__, "代入文の基本ブロックが無い");
        std::vector<ILNode*> subscripts;
        IL_ForEachChild(IL_Op(access, 2), [&](ILNode* e) { subscripts.push_back(e); });
        ILNode* mask = Par_ElementMaskOfProc(v, Par_NewIdNode(callee_proc_no), subscripts, root);
        ILNode* stmt = Par_NewTypedBinaryNode(IL_ASSIGN, mask, Par_MakeIntConstNode(1, Par_IndexAttrCode()));
        BBlock_InsertStmt(at, stmt, b, 1);
        Register_RefPoints_Of_Tree(stmt);
        *changed = true;
    }
}

} // namespace

void Par_GenCalleeMaskSets(ParVarInfo* v, Loop* root, bool* changed)
{
    Object* o = v ? static_cast<Object*>(v->object) : nullptr;
    if (!o)
        callee_error(__LINE__, "var_infoがNULL");
    *changed = false;
    if (!callee_proc_no)
        callee_error(__LINE__, "プロセス番号変数が無い");
    /* the procedure's own variable (a parameter passed by value, a local)
     * is its copy: assigning it leaves the caller's variable as it was */
    if (frame_variable(o))
        return;
    if (Par_IsTrueArray(v)) {
        mark_assigned_elements(v, o, root, changed);
        return;
    }
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (rb->RefBlockFlags & RBF_RefPointIsOmitted)
            callee_error(__LINE__, "参照テーブルが省略されている");
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            if (Par_IsAssignTarget(r)) {
                /* one mark per block: the block runs whole or not at all,
                 * so its last statement (a branch that ends it among
                 * them) is as good a place as any assignment's */
                BBlock* b = rb->BBlock;
                ILNode* last = b ? BBlock_GetEndStmt(b, 0) : nullptr;
                if (!last)
                    callee_error(__LINE__, "代入文の基本ブロックが無い");
                DictSymbol* masks = Par_GetProcMask(v, root);
                ILNode* mask = Par_NewSubscriptIndexNode(Par_SymbolTypePair(masks), Par_NewArrayBaseNode(masks),
                                                         Par_NewSubscriptListNode(Par_NewIdNode(callee_proc_no)));
                ILNode* stmt = Par_NewTypedBinaryNode(IL_ASSIGN, mask, Par_MakeIntConstNode(1, Par_IndexAttrCode()));
                BBlock_InsertStmt(last, stmt, b, 1);
                Register_RefPoints_Of_Tree(stmt);
                *changed = true;
                break;
            }
            if (r == rb->LastRefPoint)
                break;
        }
    }
}

void Par_RenameToPrivateCopy(ParVarInfo* v, FunctionRecord* procedure)
{
    Object* o = v ? static_cast<Object*>(v->object) : nullptr;
    if (!o)
        callee_error(__LINE__, "var_infoがNULL");
    DictSymbol* s = o->Symbol;
    /* a variable without a symbol has no copy to go to */
    if (!s)
        return;
    if (o->Kind != OBJ_SCALAR && o->Kind != OBJ_ARRAY)
        callee_error(__LINE__, "私有変数の種類がおかしい");
    const bool global = Par_IsProgramStorage(s);
    switch (Sym_Class(s)) {
    case CLASS_STATIC:
    case CLASS_AUTO:
    case CLASS_REGISTER: break;
    case CLASS_EXTERN_DEF:
    case CLASS_EXTERN_DECL:
    case CLASS_FORMAL_EXTERN:
    case CLASS_COMMON_DEF: break;
    default: callee_error(__LINE__, "私有変数の記憶クラスがおかしい");
    }
    /* A global's copy is the processor's task-local common of its name,
     * the copy the caller's parallel code reaches too: the values it
     * brings in and takes out pass through it.  The copy of any other
     * variable is the call's own, in its frame: a value it would bring in
     * or take out is refused before (the loop stays serial). */
    if (!global && (v->flags & (ParVarInfo::need_init_value | ParVarInfo::need_final_value)))
        callee_error(__LINE__, "手続き内の私有変数の初期値・最終値は組み込まれていない");
    const std::vector<ILNode*> refs = references_of(o);
    /* the procedures this one calls reach a global's copy by its name as
     * well; nothing else reaches the frame's copy */
    for (ILNode* r : refs)
        if (RP_Type(RP(r)) == ALIAS_REF || (!global && RP_Type(RP(r)) == DUMMY_REF))
            callee_error(__LINE__, "手続き内の私有変数が呼び出し先から参照される");
    DictSymbol* c = global ? Par_SharedPrivateCopy(s, false) : local_copy(s, procedure);
    Object* o2 = Get_Object_Of_Symbol(c);
    if (!o2)
        callee_error(__LINE__, "複製のオブジェクトが無い");
    for (ILNode* r : refs) {
        /* a call's reference of the variable (a procedure it calls) is
         * made again for the copy by the registration */
        if (RP_Type(RP(r)) == DUMMY_REF)
            continue;
        /* an element's array base names the copy */
        if (o->Kind == OBJ_ARRAY) {
            ILNode* p = IL_Parent(r);
            if (p && IL_Kind(p) == IL_SUBSCRIPT_INDEX && IL_Op(p, 3) == r && IL_Op(p, 1) &&
                IL_Kind(IL_Op(p, 1)) == IL_ARRAY_BASE)
                IL_SetWordPtr(IL_Op(p, 1), IL_WORD_SYMBOL, c);
        }
        ILNode* by = Make_Ref_Node_Of_Object(o2, RP_Kind(RP(r)));
        const TypePair t = IL_GetNodeType(r);
        IL_SetNodeType(by, t.Attribute, t.TypeCode);
        IL_SwapNodes(r, by);
        IL_FreeTree(r);
        Register_RefPoints_Of_Tree(by);
    }
    Register_Object_To_Reanalyze(o);
    Register_Object_To_Reanalyze(o2);
}

Par_ProcNoSymbols Par_MakeProcNoSymbol(FunctionRecord* target)
{
    Par_ProcNoSymbols made{};
    made.proc_no = index_variable("_tk_process_no");
    if (in_place_mode()) {
        declare_extern(made.proc_no);
        if (opt_ips_ppc)
            Toc_GetAccessKind(made.proc_no);
    } else {
        if (!target)
            callee_error(__LINE__, "対象関数が無い");
        Sym_SetClass(made.proc_no, CLASS_AUTO);
        made.proc_no->FuncNo = target->FuncNo;
        made.proc_no->Next = target->AutoSymbolList;
        target->AutoSymbolList = made.proc_no;
    }
    if (opt_par_dynamic_proc_num) {
        made.total_procs = index_variable("_tk_total_process_num");
        declare_extern(made.total_procs);
    }
    return made;
}

DictSymbol* Par_CalleeProcNoSymbol(void) { return callee_proc_no; }
void Par_SetCalleeProcNoSymbol(DictSymbol* proc_no) { callee_proc_no = proc_no; }

bool Par_IsCalleeRegion(const ParRegion* first)
{
    const ParSection* root = first ? first->control_section : nullptr;
    if (!root || root->kind != PAR_SECTION_PARALLEL_CALLEE)
        return false;
    if (first->next || root->next)
        callee_error(__LINE__, "PARALLEL_CALLEE_SECTIONがスコープに対応していない");
    return true;
}

bool Par_HasConditionalFinalVar(const Loop* loop)
{
    if (!loop)
        callee_error(__LINE__, "ループテーブルがNULL");
    for (const ParVarInfo* v = Par_LoopInfo(loop)->variables; v; v = v->next)
        if (v->flags & ParVarInfo::need_conditional_final_value)
            return true;
    return false;
}

void Par_GenCalleeProcedure(FunctionRecord* procedure)
{
    const ParRegion* region = Par_RegionList;
    Loop* l = region && region->control_section ? region->control_section->object : nullptr;
    const Par_ProcNoSymbols made = Par_MakeProcNoSymbol(procedure);
    Par_SetCalleeProcNoSymbol(made.proc_no);
    if (!l || l != Cflow_ScopeRootLoop())
        callee_error(__LINE__, "最外側ループでない");
    for (ParVarInfo* v = Par_LoopInfo(l)->variables; v; v = v->next) {
        const Object* o = static_cast<const Object*>(v->object);
        if ((o && o->Kind == OBJ_TEMPORARY) || (v->flags & ParVarInfo::element_reduction))
            continue;
        switch (v->var_type) {
        case SHARED:
        case PRIVATE:
            /* where the procedure assigns the variable, the processor that
             * calls it marks its mask: the caller takes the final value
             * from the highest processor so marked */
            if (v->flags & ParVarInfo::need_conditional_final_value) {
                bool changed = false;
                Par_GenCalleeMaskSets(v, l, &changed);
                if (changed)
                    if (ParProc* proc = IPS_CurrentParProc())
                        proc->prepared_flags |= PAR_PROC_MASKS_MADE;
            }
            /* a variable of the procedure's frame (a local, a parameter
             * passed by value) is each processor's own already: every
             * processor calls the procedure on its own stack; any other
             * private variable needs a copy per processor */
            if (v->var_type != PRIVATE)
                break;
            /* a privatized common member: every reference becomes the
             * processor's element of the block's per-processor copy, a
             * rewriting of the interprocedural parallelization's; without
             * the copy the processors would share the member */
            if (v->flags & ParVarInfo::is_common) {
                if (!common_copy(v))
                    callee_error(__LINE__, "共通ブロックの私有コピーが無い");
                int changed = 0;
                IPS_RewritePrivComRefs(v, l, &changed);
                if (changed)
                    if (ParProc* proc = IPS_CurrentParProc())
                        proc->flags |= ParProc::privcom_rewritten;
                break;
            }
            /* any other goes to a copy in the frame of the call */
            if (!frame_variable(o))
                Par_RenameToPrivateCopy(v, procedure);
            break;
        case SERIAL:
        case REDUCTION_SUM:
        case REDUCTION_PRODUCT:
        case REDUCTION_ALL:
        case REDUCTION_ANY:
        case REDUCTION_MAX:
        case REDUCTION_MIN:
        case REDUCTION_ABS_MAX:
        case REDUCTION_ABS_MIN:
        case REDUCTION_MAX_MIN_LOC: break;
        default: callee_error(__LINE__, "変数の型がおかしい");
        }
    }
    Reanalyze_Registered_Objects();
}

ILNode* Par_TranslateSubscriptForIPS(ILNode* node, Loop* loop, int in_place)
{
    if (!node || IL_Kind(node) != IL_SUBSCRIPT_INDEX || !loop)
        callee_error(__LINE__, "配列参照でない");
    const bool gate = (in_place && in_place_mode()) || (Par_LoopInfo(loop)->flags & IntraParLoopInfo::is_parallel);
    if (!gate)
        return shared_element(node);
    ILNode* ref = Get_RefPoint_Node_Of_Exp(node);
    ParVarInfo* v = ref && Dflow_IsRefNode(ref) ? Par_FindVarInfo(RP_Object(ref), loop) : nullptr;
    if (!v)
        callee_error(__LINE__, "変数情報テーブルが無い");
    const int32_t type = v->var_type;
    const bool per_processor = type == PRIVATE || (type >= REDUCTION_SUM && type <= REDUCTION_ABS_MIN);
    if (!per_processor)
        return shared_element(node);
    if (in_place_mode() && (v->flags & ParVarInfo::is_common)) {
        DictSymbol* copy = common_copy(v);
        if (!copy)
            callee_error(__LINE__, "共通ブロックの私有コピーが無い");
        /* a reduction on a common scalar seen through an element keeps one
         * value per processor: its row alone */
        return element_of_processor(copy, node, type == PRIVATE || Par_IsTrueArray(v));
    }
    /* the private copies of other variables belong to the generation of a
     * parallel function, which translates its copied code itself */
    callee_error(__LINE__, "共通ブロック以外の私有変数は手続き内で変換できない");
}

void Par_RestoreLoopInfo(Loop* loop, HashTable* copied_from)
{
    if (!loop || !copied_from)
        return;
    if (const auto* from = reinterpret_cast<const Loop*>(HashLookup(copied_from, (HashWord)loop->LoopHeader))) {
        loop->StatementNum = from->StatementNum;
        loop->IdNumber = from->IdNumber;
        if (!loop->DoLoop)
            loop->DoLoop = Hopt_CopyDoLoopInfo(from->DoLoop);
        if (from->LoopOptimizeOptions_)
            loop->LoopOptimizeOptions_ = from->LoopOptimizeOptions_;
        if (from->PseudoVecDirective_)
            loop->PseudoVecDirective_ = from->PseudoVecDirective_;
    }
    for (Loop* child = loop->FirstChildLoop; child; child = child->NextLoop)
        Par_RestoreLoopInfo(child, copied_from);
}
