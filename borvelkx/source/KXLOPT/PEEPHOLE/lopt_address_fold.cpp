/*
 * Address-load folding after allocation: x := &sym + off (an address from
 * the literal pool) followed by x := x + k, the only use of that x, becomes
 * x := &sym + (off + k), and the addition goes.  Only a whole address is
 * folded (never the part of one that a split address load takes), and a
 * folded load is not visited again in the run.  The new constant is made
 * the way LIL generation makes one, with its literal pool location: a
 * constant entry looked up alone has none, and the function's pool came out
 * wrong (a program lost a string's data).
 */
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_address_fold.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"
#include "Storage/toc_support.h"

namespace {

bool is_kind(const ILNode* n, int32_t k) { return n && IL_Kind(n) == k; }

const Csym* csym_of(const ILNode* c) { return IL_WordPtr<Csym>(c, LIL_WORD_CONST_CSYM); }

std::vector<ILNode*>* deletions = nullptr;
std::unordered_set<const ILNode*>* handled = nullptr;

} // namespace

bool isInLiteralSection(const DictSymbol* s)
{
    switch (Sym_SectionKind(s)) {
    case SK_FLOAT_LITERAL:
    case SK_INT_LITERAL:
    case SK_STRING_LITERAL:
    case SK_AGGREGATE_LITERAL:
        return true;
    default:
        return false;
    }
}

int32_t isSymbolAddressLoad(const ILNode* s)
{
    if (!is_kind(s, IL_LIL_ASSIGN) || !is_kind(IL_Op(s, 2), IL_LOAD_CONSTANT))
        return 0;
    const ILNode* c = IL_Op(IL_Op(s, 2), 1);
    if (!is_kind(c, IL_LIL_CONST) || !csym_of(c) || !csym_of(c)->BaseSymbol)
        return 0;
    return !Lil_GetField(c, LF_LilConstIsOffsetFromSP) && !Lil_GetField(c, LF_LilConstIsOffsetFromGBR) &&
                   !Lil_GetField(c, LF_LilConstIsGBRNoNameSymbol) && !Lil_GetField(c, LF_LilConstAddressPart)
               ? 1
               : 0;
}

int32_t foldAddAfterAddressLoad(ILNode* s0)
{
    ILNode* x = IL_Op(s0, 1);
    ILNode* c = IL_Op(IL_Op(s0, 2), 1);
    if (!x || !IL_IsLilRefLeaf(x) || !isRefPoint(x) || RP_Is(RP(x), RF_HasDependenceToOutside))
        return 0;
    Object* o = RP(x)->Object;
    if (Obj_Is(o, OF_IsInvalid))
        Reanalyze_Object_Now(o);
    DictSymbol* sym = csym_of(c)->BaseSymbol;
    const int32_t off = (int32_t)Csym_Low(csym_of(c));
    /* a literal's address is its pool's symbol and the literal's place in
     * the pool, which names the literal: it takes no further offset */
    if (Toc_IsLiteralSectionSymbol(sym))
        return 0;
    /* on request, an address into one of the compiler's literal sections is
     * folded only from its start */
    if (opt_lopt_address_load_folding_permission_of_const_value_except_zero && isInLiteralSection(sym) &&
        (off != 0 || sym->Location != 0))
        return 0;
    ILNode* u = nullptr;
    if (!Get_Flow_Dep_Chain_Rev(x, &u) || !u || IL_GetBBlockOfNode(u) != IL_GetBBlockOfNode(s0) ||
        !CflowIsStmtBefore(s0, u))
        return 0;
    if (isR0Leaf(x) && hasReviseImmediateBetween(x, u))
        return 0;
    if (!IL_IsLilRefLeaf(u) || !isRefPoint(u) || RP_Type(RP(u)) != TRUE_REF)
        return 0;
    ILNode* add = Dflow_ParentAboveLinks(u);
    ILNode* s1 = add ? Dflow_ParentAboveLinks(add) : nullptr;
    if (!is_kind(add, IL_INT_ADD) || IL_Op(add, 1) != u || !is_kind(s1, IL_LIL_ASSIGN) || IL_Op(s1, 2) != add)
        return 0;
    ILNode* k = IL_Op(add, 2);
    int32_t kv = 0;
    if (!k || !isIntConstOrImmediate(k, &kv) || (IL_Kind(k) == IL_LIL_CONST && lilGetConstDictField(k)))
        return 0;
    ILNode* y = IL_Op(s1, 1);
    if (!y || !IL_IsLilRefLeaf(y) || !isRefPoint(y) || !isSameVariable(y, u))
        return 0;
    /* x := &sym + (off + k): an address constant made anew is given its
     * literal pool entry */
    ILNode* rebased = lilMakeAddressConst(sym, (uint32_t)(off + kv), 0);
    IL_SetWordPtr(c, LIL_WORD_CONST_CSYM, IL_WordPtr<Csym>(rebased, LIL_WORD_CONST_CSYM));
    IL_FreeNode(rebased);
    registerTreeToReanalyze(s0);
    ILNode* ny = IL_CopyTreeAlt(y);
    IL_SwapNodes(x, ny);
    IL_FreeTree(IL_DetachNode(x));
    Register_RefPoints_Of_Tree(s0);
    registerTreeToReanalyze(s0);
    if (deletions)
        deletions->push_back(s1);
    if (handled)
        handled->insert(s1);
    return 1;
}

void LoptAddressLoadFolding(void)
{
    std::vector<ILNode*> gone;
    deletions = &gone;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        std::unordered_set<const ILNode*> seen;
        handled = &seen;
        for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
            ILNode* next = IL_NextElement(h);
            ILNode* s = IL_Op(h, 1);
            if (s && !seen.count(s) && isSymbolAddressLoad(s))
                foldAddAfterAddressLoad(s);
            h = next;
        }
        handled = nullptr;
    }
    for (ILNode* s : gone) {
        registerTreeToReanalyze(s);
        BBlock_DeleteStmt(s, 1);
    }
    deletions = nullptr;
}
