/*
 * Data-literal reuse within a block, before register allocation: of the wide
 * integer literals of one type in a block whose values lie within -128 to
 * 127 of each other, only the first is loaded from the pool, into a new
 * temporary; each later one is that temporary (the same value) or a new
 * temporary that adds an 8-bit immediate to the previous one, so the chain
 * goes on from the newest value.  A literal loaded into a temporary of the
 * same type disappears when every reader of that temporary can read the base
 * instead; otherwise the load stays, or becomes a copy of the base.
 */
#include <cstdint>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLOPT/PEEPHOLE/loptreuseliteral.h"
#include "KXLOPT/PEEPHOLE/loptsameassign.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

const Csym* csym_of(const ILNode* n) { return IL_WordPtr<Csym>(n, 3); }

bool is_dummy(const Object* o) { return !o || o->Kind == OBJ_DUMMY || o == Dflow_Sentinels[SENT_ANY_OBJECT]; }

/* A new use of the base's variable, typed like the base. */
ILNode* use_of(const ILNode* base)
{
    ILNode* u = Make_Ref_Node_Of_Object(RP(base)->Object, REF_USE);
    const TypePair t = IL_GetNodeType(base);
    IL_SetNodeType(u, t.Attribute, t.TypeCode);
    return u;
}

/* The required register of the old leaf goes to its replacement. */
void copyRequiredRegister(ILNode* to, const ILNode* from)
{
    if (IL_Kind(from) == IL_LIL_CONST) {
        const int32_t r = Lil_GetField(from, LF_LilConstRequiredRegNo);
        if (r && Dflow_IsRefNode(to) && RP(to))
            RP(to)->SymbolWord = (RP(to)->SymbolWord & ~(uintptr_t)0x3FF) | (uintptr_t)(r & 0x3FF);
        return;
    }
    if (!Dflow_IsRefNode(to) || !Dflow_IsRefNode(from) || !RP(to) || !RP(from))
        return;
    if (IL_Kind(to) != IL_Kind(from))
        fail(__LINE__, "NodeCodeが異なる");
    /* the register number and part (and for a temporary its marks between) */
    const uintptr_t mask = IL_Kind(from) == IL_LIL_OPT_TEMP ? 0x1E3FF : 0x3FFF;
    RP(to)->SymbolWord = (RP(to)->SymbolWord & ~mask) | (RP(from)->SymbolWord & mask);
}

void replace_leaf(ILNode* old_leaf, ILNode* new_leaf)
{
    IL_SwapNodes(old_leaf, new_leaf);
    IL_FreeTree(old_leaf);
    Register_RefPoints_Of_Tree(new_leaf);
    registerRefPointToReanalyze(new_leaf);
}

/* The statement of a use follows the definition in its block and the
 * definition is the only one that reaches it; the statement defines the
 * variable nowhere else. */
bool plain_use_of(ILNode* u, ILNode* d)
{
    if (IL_Kind(u) != IL_Kind(d) || is_dummy(RP(u)->Object) || IL_GetBBlockOfNode(u) != IL_GetBBlockOfNode(d) ||
        !CflowIsStmtBefore(d, u))
        return false;
    ILNode* only = nullptr;
    if (!Get_Flow_Dep_Chain(u, &only) || only != d)
        return false;
    for (Dependence* dep = RP(u)->DependenceList; dep; dep = dep->Next) {
        switch (Dep_Kind(dep)) {
        case REVERSE_FLOW_DEPENDENCE:
            if (!(dep->DependFlagWord & DF_IsCertain) || dep->OppositeSide != d)
                return false;
            break;
        case ANTI_DEPENDENCE:
        case OUTPUT_DEPENDENCE:
        case REVERSE_OUTPUT_DEPENDENCE:
            break;
        default:
            return false;
        }
    }
    /* a statement that also redefines the variable (a two-address form)
     * would need the base redefined in its place: the load stays */
    ILNode* s = stmtOfNode(u);
    return s && !(IL_Kind(s) == IL_LIL_ASSIGN && IL_Op(s, 1) && IL_IsLilRefLeaf(IL_Op(s, 1)) && RP(IL_Op(s, 1)) &&
                  RP(IL_Op(s, 1))->Object == RP(d)->Object);
}

} // namespace

/* Every use of the temporary's definition D reads the base instead; false,
 * with nothing changed, when some use cannot. */
int32_t renameTempUsesToBase(ILNode* d, ILNode* base)
{
    if (!isRefPoint(d) || RP_Is(RP(d), RF_HasDependenceToOutside))
        return 0;
    if (is_dummy(RP(d)->Object))
        fail(__LINE__, "ダミー変数には依存はない");
    std::vector<ILNode*> uses;
    for (Dependence* dep = RP(d)->DependenceList; dep; dep = dep->Next) {
        switch (Dep_Kind(dep)) {
        case FLOW_DEPENDENCE:
            if (!(dep->DependFlagWord & DF_IsCertain) || !plain_use_of(dep->OppositeSide, d))
                return 0;
            uses.push_back(dep->OppositeSide);
            break;
        case REVERSE_ANTI_DEPENDENCE:
        case OUTPUT_DEPENDENCE:
        case REVERSE_OUTPUT_DEPENDENCE:
            break;
        default:
            return 0;
        }
    }
    for (ILNode* u : uses) {
        ILNode* b = use_of(base);
        copyRequiredRegister(b, u);
        registerRefPointToReanalyze(u);
        replace_leaf(u, b);
    }
    return 1;
}

/* The literal occurrence n reads the base: an operand becomes the base
 * itself, a load becomes a copy of it or goes with its readers renamed. */
void replaceDataLiteralWithBase(ILNode* n, ILNode* base, BBlock*)
{
    if (!n || IL_Kind(n) != IL_LIL_CONST)
        fail(__LINE__, "LIL_CONSTでない");
    ILNode* p = IL_ParentThroughLinks(n);
    if (!p || IL_Kind(p) != IL_LOAD_CONSTANT) {
        ILNode* b = use_of(base);
        copyRequiredRegister(b, n);
        replace_leaf(n, b);
        return;
    }
    ILNode* a = IL_ParentThroughLinks(p);
    ILNode* d = a && IL_Kind(a) == IL_LIL_ASSIGN ? IL_Op(a, 1) : nullptr;
    if (!d)
        return;
    if (IL_Kind(d) == IL_LIL_OPT_TEMP && loptAttrCodeOfNode(d) == loptAttrCodeOfNode(base)) {
        Object* o = RP(d)->Object;
        if (o && (o->LocationFlags & OLF_IsOnReanalyzeChain))
            Reanalyze_Object_Now(o);
        if (renameTempUsesToBase(d, base)) {
            registerTreeToReanalyze(a);
            BBlock_DeleteStmt(a, 1);
        }
        return;
    }
    if (IL_Kind(d) != IL_LIL_OPT_ID && IL_Kind(d) != IL_LIL_OPT_TEMP)
        return;
    ILNode* c = makeIntCopyOf(use_of(base));
    const TypePair t = IL_GetNodeType(d);
    IL_SetNodeType(c, t.Attribute, t.TypeCode);
    IL_SwapNodes(p, c);
    IL_FreeTree(p);
    Register_RefPoints_Of_Tree(c);
    registerTreeToReanalyze(a);
}

void reuseDataLiteralInBBlock(BBlock* b, DataLiteralTable* table)
{
    const Csym* base_constant = nullptr;
    ILNode* base_occurrence = nullptr;
    int64_t base_value = 0;
    ILNode* base_temp = nullptr;
    for (int32_t slot = 0; slot < LITERAL_SLOTS; ++slot) {
        bool first = true, pending = false;
        for (LiteralCell* cell = table->slot[slot]; cell; cell = cell->next) {
            ILNode* n = cell->leaf;
            if (IL_Kind(n) == IL_IMMEDIATE) {
                first = false;
                pending = false;
                ILNode* p = IL_ParentThroughLinks(n);
                if (!p)
                    fail(__LINE__, "const_node のParentがNULL");
                if (IL_Kind(p) != IL_LOAD_CONSTANT)
                    fail(__LINE__, "LOAD_CONSTの子ども以外のIMMEDIATEが来ている");
                ILNode* a = IL_ParentThroughLinks(p);
                if (!a)
                    fail(__LINE__, "op_node のParentがNULL");
                if (IL_Kind(a) != IL_LIL_ASSIGN)
                    fail(__LINE__, "op_node の Parent が LIL_ASSIGN でない");
                ILNode* d = IL_Op(a, 1);
                if (IL_Kind(d) == IL_LIL_OPT_TEMP) {
                    base_temp = d;
                } else if (IL_Kind(d) == IL_LIL_OPT_ID) {
                    /* the variable takes its value from a new temporary: a
                     * literal of a temporary is what a later one can reuse */
                    ILNode* t = makeTempLike(d);
                    const TypePair pt = IL_GetNodeType(p);
                    IL_SetNodeType(t, pt.Attribute, pt.TypeCode);
                    registerTreeToReanalyze(a);
                    IL_SwapNodes(d, t);
                    Register_RefPoints_Of_Tree(t);
                    ILNode* c = makeIntCopyOf(use_of(t));
                    const TypePair dt = IL_GetNodeType(d);
                    IL_SetNodeType(c, dt.Attribute, dt.TypeCode);
                    ILNode* s = IL_NewNode(IL_LIL_ASSIGN);
                    IL_SetOp(s, 1, d);
                    IL_SetParent(d, s);
                    IL_SetOp(s, 2, c);
                    IL_SetParent(c, s);
                    BBlock_InsertStmt(a, s, b, 0);
                    Register_RefPoints_Of_Tree(s);
                    registerTreeToReanalyze(s);
                    base_temp = t;
                }
                base_value = (int32_t)(uint32_t)Lil_ImmediateValue(n);
                base_constant = nullptr;
                continue;
            }
            if (IL_Kind(n) != IL_LIL_CONST)
                fail(__LINE__, "予想外のノードが来た");
            const Csym* c = csym_of(n);
            const int64_t val = getCsymValue64(c);
            if (first || val - base_value < -128 || val - base_value > 127 || !base_constant ||
                c->BaseSymbol != base_constant->BaseSymbol ||
                (val != base_value && !literalBaseKeepsLayout(c->BaseSymbol))) {
                base_constant = c;
                base_occurrence = n;
                base_value = val;
                first = false;
                pending = true;
                continue;
            }
            if (pending) {
                pending = false;
                base_temp = insertLiteralBaseLoad(base_constant, base_occurrence, b);
                replaceDataLiteralWithBase(base_occurrence, base_temp, b);
            }
            if (val == base_value) {
                replaceDataLiteralWithBase(n, base_temp, b);
                continue;
            }
            ILNode* t = makeTempLike(base_temp);
            ILNode* s = makeAddAssign(t, use_of(base_temp), makeImmediateOfValue(val - base_value));
            BBlock_InsertStmt(stmtOfNode(n), s, b, 1);
            Register_RefPoints_Of_Tree(s);
            registerTreeToReanalyze(s);
            replaceDataLiteralWithBase(n, t, b);
            base_temp = t;
            base_value = val;
        }
    }
}

void ReuseDataLiteral(void)
{
    if (!Dflow_IsActive)
        return;
    loptOpenConstReuseSection();
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        DataLiteralTable table{};
        collectLiteralsInBBlock(b, nullptr, &table, false);
        reuseDataLiteralInBBlock(b, &table);
    }
    loptCloseConstReuseSection();
    Reanalyze_Registered_Objects();
}
