/*
 * The private-common table: collection of the common members of tested
 * loops, their marking after each decision, the checks that serialize what
 * one shared private copy cannot serve, the reset between decisions and the
 * layout of the copies (see ips_private_common.h).
 */
#include "IPS_Parallelize/ips_private_common.h"
#include "IPS_Parallelize/ips_queries.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IPS_Parallelize/ips_records.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_FRAME/fw_common.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "Parallelize/par_build.h"
#include "Parallelize/par_callee.h"
#include "Parallelize/par_records.h"
#include "Storage/toc_support.h"
#include "BackMain/function_record.h"

// Keeps a table of the common-block members that loops use and works out which need a private copy
// for each processor. A block holds its offsets in ascending order, an offset holds the members
// that start there, and each member also hangs on its procedure's own chain. Collection and
// linking fill the table; IPS_MarkPrivateCommon sets the marks after a decision, the three checks
// take loops out of it, and IPS_ResetPrivateCommon wipes the marks for the next round. Layout,
// symbols and rewriting turn the marks into storage, each needing the results of the one before.
IPS_PrivComBlock* IPS_PrivComBlockList = nullptr;

namespace {

constexpr const char* SOURCE = "IPS_Parallelize/ips_private_common";

[[noreturn]] void fail(int line, const char* text) { LogicalError(SOURCE, line, 1, text, nullptr); }

// Callers fill in only some fields and add bits to flags, so they count on IPS_AllocRecord to
// return zeroed memory.
template <class T> T* new_record() { return static_cast<T*>(IPS_AllocRecord((int32_t)sizeof(T))); }

constexpr uint32_t M_PRIVATE = IPS_PrivComMember::IsPrivate;
constexpr uint32_t M_GLOBAL = IPS_PrivComMember::GlobalPrivate;
constexpr uint32_t M_LOCAL = IPS_PrivComMember::LocalPrivate;

// All of the bits must be set, not just one: asked for M_PRIVATE | M_GLOBAL, a member that is only
// private gives false.
bool has(uint32_t word, uint32_t bits) { return (word & bits) == bits; }

int32_t size_of(const DictSymbol* s)
{
    // Lengths are compared and laid out as constants, so a length known only at run time is an
    // internal error.
    if (s->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH)
        fail(__LINE__, "コモン変数の全体長が調整可能（定数でない）");
    return s->ByteOrBitSize;
}

bool same_name(const char* name, const DictSymbol* block)
{
    // The dictionary's name comes with a length, so lengths are compared before the bytes: AB
    // against ABC fails at 2 != 3. A block without a name matches only the empty name.
    const DictIdent* id = block->Ident;
    const size_t n = id ? (size_t)id->length : 0;
    return std::strlen(name) == n && std::memcmp(name, id ? id->text : "", n) == 0;
}

IPS_PrivComBlock* find_block(const DictSymbol* block)
{
    // Blocks are found by name rather than by symbol, because each procedure may have its own
    // symbol for the same common block.
    for (IPS_PrivComBlock* b = IPS_PrivComBlockList; b; b = b->next)
        if (same_name(b->name, block))
            return b;
    return nullptr;
}

IPS_PrivComFuncBlock* find_func_block(const IPS_PrivComBlock* block, const CG_Node* node)
{
    const ParProc* proc = node ? static_cast<const ParProc*>(node->ParProcTable) : nullptr;
    for (IPS_PrivComFuncBlock* f = proc ? proc->IPS_PrivComFuncList : nullptr; f; f = f->next)
        if (f->block == block)
            return f;
    return nullptr;
}

IPS_PrivComOffset* find_offset(const IPS_PrivComBlock* block, int32_t offset)
{
    // The ascending order allows an early end: with offsets 0, 8 and 24, a search for 16 stops at
    // 24 and returns null.
    for (IPS_PrivComOffset* e = block->offsets; e && e->orig_offset <= offset; e = e->next)
        if (e->orig_offset == offset)
            return e;
    return nullptr;
}

/* Only the loops whose variables the table has not seen yet: in the last
 * pass those the parallelizer tested itself. */
bool loop_is_collected(const Loop* loop)
{
    const IntraParLoopInfo* info = Par_LoopInfo(loop);
    return info && (Par_IpsPass != PAR_IPS_PPT || (info->flags & IntraParLoopInfo::tested_locally));
}

const DictSymbol* member_symbol(const ParVarInfo* v)
{
    const Object* o = static_cast<const Object*>(v->object);
    const DictSymbol* s = o ? o->Symbol : nullptr;
    return s && IPS_CommonBlockOfMember(s) ? s : nullptr;
}

void make_private(IPS_PrivComMember* m)
{
    // The mark goes up through the offset, the procedure's block and the block at once. The
    // checks, the layout and the symbols skip a block or offset without it, so a member marked
    // alone would be lost.
    if (m->ips_ParVar)
        m->ips_ParVar->flags |= IPS_ParVarInfo::IsPrivate;
    m->flags |= M_PRIVATE;
    m->offset_table->flags |= IPS_PC_IsPrivate;
    m->pp_priv_com_blk->flags |= IPS_PC_IsPrivate;
    m->pp_priv_com_blk->block->flags |= IPS_PC_IsPrivate;
}

void check_class(int32_t t)
{
    if (t < SERIAL || t > REDUCTION_MAX_MIN_LOC)
        fail(__LINE__, "手続き間変数属性リストの属性が異常");
}

/* ---- the restriction texts, under ips,dump_private_common ---- */

bool dumping(void) { return opt_ips_dump_private_common != 0; }

std::string text_of(const DictIdent* id) { return id ? std::string(id->text, (size_t)id->length) : std::string(); }

void put_member(const IPS_PrivComMember* m)
{
    const CG_Node* proc = m->pp_priv_com_blk ? m->pp_priv_com_blk->procedure : nullptr;
    const std::string pname = proc && proc->name ? std::string(proc->name, (size_t)proc->name_len) : std::string();
    Back_PrintSjis(stdout, "手続き: %s.  ", pname.c_str());
    Back_PrintSjis(stdout, "コモンブロック: %s.  ", m->pp_priv_com_blk ? m->pp_priv_com_blk->block->name : "");
    Back_PrintSjis(stdout, "変数: %s", m->symbol ? text_of(m->symbol->Ident).c_str() : "");
}

void put_serialized(const IPS_ParLoop* loop)
{
    const CG_Node* n = loop->IPS_CG_node;
    const std::string pname = n && n->name ? std::string(n->name, (size_t)n->name_len) : std::string();
    Back_PrintSjis(stdout, "手続き %s のループ %i を逐次化して", pname.c_str(), (int)loop->SourceLineNumber);
    Back_PrintSjis(stdout, "並列ループの再決定を行ないます\n");
}

void put_overlap(const IPS_PrivComMember* a, int32_t a_end, const IPS_PrivComMember* b, int32_t b_end, bool later)
{
    // Both ends passed in are exclusive, start plus length. later is set for an overlap met while
    // marking, where no loop is serialized yet.
    if (later)
        Back_PrintSjis(stdout, "制限事項:  以下のコモン変数同士は重なりがある:(後でチェックされるはず)\n");
    else
        Back_PrintSjis(stdout, "制限事項:  以下のコモン変数同士は重なりがある:\n");
    Back_PrintSjis(stdout, "     (1) ");
    put_member(a);
    Back_PrintSjis(stdout, " 先頭オフセット: %d.  ", (int)a->offset_in_CB);
    Back_PrintSjis(stdout, " 後尾オフセット: %d\n", (int)a_end);
    Back_PrintSjis(stdout, "     (2) ");
    put_member(b);
    Back_PrintSjis(stdout, " 先頭オフセット: %d.  ", (int)b->offset_in_CB);
    Back_PrintSjis(stdout, " 後尾オフセット: %d\n", (int)b_end);
}

IPS_ParLoop* loop_of(const IPS_PrivComMember* m) { return m->ips_ParVar ? m->ips_ParVar->ParLoop : nullptr; }

} // namespace

DictSymbol* IPS_CommonBlockOfMember(const DictSymbol* s)
{
    if (!s || Sym_Class(s) != CLASS_FORMAL_EXTERN || s->StructNestLevel < 1)
        return nullptr;
    // A direct member of the block sits at level 1; the union that stands for an equivalence group
    // there is not itself a member, so it gives null.
    if (s->StructNestLevel == 1)
        return Sym_Is(s, TI_IS_STRUCT_MEMBER) && !Sym_Is(s, TI_IS_UNION) ? s->Parent : nullptr;
    if (s->StructNestLevel == 2) {
        const DictSymbol* group = s->Parent;
        return group && Sym_Is(group, TI_IS_STRUCT_MEMBER) && Sym_Is(group, TI_IS_UNION) ? group->Parent : nullptr;
    }
    DictSymbol* up = s->Parent;
    // Climbs to level 0: from level 3 the parent is at level 2, and d = 2 and d = 1 take two more
    // steps, to level 1 and then to the block.
    for (int32_t d = s->StructNestLevel - 1; up && d > 0; --d)
        up = up->Parent;
    return up;
}

bool IPS_IsCommonBlockSymbol(const DictSymbol* s)
{
    return s && Sym_Class(s) == CLASS_FORMAL_EXTERN && Sym_Is(s, TI_IS_STRUCT) && s->StructNestLevel == 0;
}

/* A member of the equivalence group of the block (a union member) or one
 * nested deeper. */
bool IPS_MemberHasEquivalence(const DictSymbol* s) { return Sym_Is(s, TI_IS_UNION_MEMBER) || s->StructNestLevel > 2; }

IPS_PrivComMember* IPS_AddPrivComMember(ParVarInfo* var, const DictSymbol* symbol, IPS_ParVarInfo* ips_var,
                                        bool loop_has_call)
{
    const DictSymbol* block_sym = IPS_CommonBlockOfMember(symbol);
    if (!block_sym)
        fail(__LINE__, "プライベートコモンブロックが NULL");
    // The block is shared by all procedures, while the function block belongs to the current one;
    // each is made at its first use.
    IPS_PrivComBlock* block = find_block(block_sym);
    if (!block) {
        block = new_record<IPS_PrivComBlock>();
        const int32_t n = block_sym->Ident ? block_sym->Ident->length : 0;
        block->name = static_cast<char*>(IPS_AllocRecord(n + 1));
        if (n)
            std::memcpy(block->name, block_sym->Ident->text, (size_t)n);
        block->next = IPS_PrivComBlockList;
        IPS_PrivComBlockList = block;
    }
    CG_Node* node = IPD_Current_Proc;
    ParProc* proc = IPS_GetParProcTable(node);
    IPS_PrivComFuncBlock* fb = find_func_block(block, node);
    if (!fb) {
        fb = new_record<IPS_PrivComFuncBlock>();
        fb->block = block;
        fb->procedure = node;
        fb->next = proc->IPS_PrivComFuncList;
        proc->IPS_PrivComFuncList = fb;
    }
    IPS_PrivComOffset* entry = find_offset(block, symbol->Location);
    if (!entry) {
        entry = new_record<IPS_PrivComOffset>();
        entry->orig_offset = symbol->Location;
        IPS_PrivComOffset** at = &block->offsets;
        // Stops at the first offset not below the new one: 8 goes between 0 and 24. find_offset,
        // the overlap check and the layout all depend on this order.
        while (*at && (*at)->orig_offset < symbol->Location)
            at = &(*at)->next;
        entry->next = *at;
        *at = entry;
    }
    auto* m = new_record<IPS_PrivComMember>();
    m->offset_in_CB = entry->orig_offset;
    m->symbol = const_cast<DictSymbol*>(symbol);
    m->length = size_of(symbol);
    m->boundary = symbol->Boundary;
    if (IPS_MemberHasEquivalence(symbol))
        m->flags |= IPS_PrivComMember::HasEquiv;
    m->offset_table = entry;
    m->pp_priv_com_blk = fb;
    // The member joins two chains, one for its offset across procedures and loops, one for its
    // procedure; the checks follow the first, IPS_OverlapsCallerPrivCom the second.
    m->sameoffset_next = entry->priv_com;
    entry->priv_com = m;
    m->samefunc_next = fb->members;
    fb->members = m;
    m->Par_Object = var;
    m->ips_ParVar = ips_var;
    if (ips_var && loop_has_call)
        m->flags |= IPS_PrivComMember::LoopHasCall;
    return m;
}

void IPS_CollectPrivComMembers(Loop* loop)
{
    for (Loop* inner = Loop_First_Child(loop); inner; inner = Loop_Next_Sibling(inner))
        IPS_CollectPrivComMembers(inner);
    if (!loop_is_collected(loop))
        return;
    const IntraParLoopInfo* info = Par_LoopInfo(loop);
    // A loop flagged as tested locally is not tied to the interprocedural variables, so its
    // members get a null one and no LoopHasCall.
    const bool by_ips = !(info->flags & IntraParLoopInfo::tested_locally);
    const IPS_ParLoop* parloop = static_cast<const IPS_ParLoop*>(info->ips_loop);
    for (ParVarInfo* v = info->variables; v; v = v->next) {
        const DictSymbol* s = member_symbol(v);
        if (!s)
            continue;
        IPS_ParVarInfo* iv = by_ips ? IPS_GetParVarInfoOfObject(loop, static_cast<Object*>(v->object)) : nullptr;
        IPS_AddPrivComMember(v, s, iv, by_ips && parloop && (parloop->flags & IPS_Has_Call_In_Loop));
    }
}

void IPS_LinkPrivComMembers(Loop* loop)
{
    for (Loop* inner = Loop_First_Child(loop); inner; inner = Loop_Next_Sibling(inner))
        IPS_LinkPrivComMembers(inner);
    if (!loop_is_collected(loop))
        return;
    const IntraParLoopInfo* info = Par_LoopInfo(loop);
    const bool by_ips = !(info->flags & IntraParLoopInfo::tested_locally);
    for (ParVarInfo* v = info->variables; v; v = v->next) {
        const DictSymbol* s = member_symbol(v);
        if (!s)
            continue;
        const bool equiv = IPS_MemberHasEquivalence(s);
        v->flags |= ParVarInfo::is_common;
        if (equiv)
            v->flags |= ParVarInfo::has_equivalence;
        v->length = size_of(s);
        IPS_PrivComBlock* block = find_block(IPS_CommonBlockOfMember(s));
        // IPS_CollectPrivComMembers uses the same loop and symbol filters, so a block, function
        // block or member that is not found means the collection did not run first.
        if (!block)
            fail(__LINE__, "プライベートコモンブロックが NULL");
        IPS_PrivComFuncBlock* fb = find_func_block(block, IPD_Current_Proc);
        if (!fb)
            fail(__LINE__, "手続きごとプライベートコモンブロックが NULL");
        IPS_PrivComMember* m = fb->members;
        // The offset alone is not enough, as other loops may have members there too; the variable
        // record picks the one of this loop.
        while (m && !(m->offset_in_CB == s->Location && m->Par_Object == v))
            m = m->samefunc_next;
        if (!m)
            fail(__LINE__, "プライベートコモンが NULL");
        v->priv_com = m;
        // The interprocedural variable gets the same facts, because IPS_MarkPrivateCommon works
        // from IsCommon and PrivCom there and not from the parallelizer's record. It may be
        // missing.
        if (by_ips)
            if (IPS_ParVarInfo* iv = IPS_GetParVarInfoOfObject(loop, static_cast<Object*>(v->object))) {
                iv->flags |= IPS_ParVarInfo::IsCommon;
                if (equiv)
                    iv->flags |= IPS_ParVarInfo::HasEquivalence;
                iv->Length = v->length;
                iv->PrivCom = m;
            }
    }
}

void IPS_BuildPrivateCommon(void)
{
    Loop* root = Cflow_ScopeRootLoop();
    if (!root)
        return;
    IPS_CollectPrivComMembers(root);
    IPS_LinkPrivComMembers(root);
}

IPS_PrivComMember* IPS_FindPrivComMemberOfLoop(const IPS_ParLoop* loop, const IPS_PrivComOffset* entry)
{
    // Tells members of different loops at one offset apart by the loop of their variable; null
    // when the loop has none there or entry is null.
    for (IPS_PrivComMember* m = entry ? entry->priv_com : nullptr; m; m = m->sameoffset_next)
        if (m->ips_ParVar && m->ips_ParVar->ParLoop == loop)
            return m;
    return nullptr;
}

bool IPS_OverlapsCallerPrivCom(const IPS_PrivComMember* m, const IPS_ParLoop* caller_loop,
                               const IPS_PrivComBlock* block)
{
    const CG_Node* node = caller_loop->IPS_CG_node;
    if (!node || !node->ParProcTable)
        fail(__LINE__, "呼び出し元手続きのParProcがない");
    const IPS_PrivComFuncBlock* fb = find_func_block(block, node);
    if (!fb)
        return false;
    // Two half-open ranges meet when each starts before the other ends. For m at 8 with length 8,
    // a caller member over 0 to 8 fails at 8 < 8, while one over 12 to 20 passes as 12 < 16 and 8
    // < 20.
    for (const IPS_PrivComMember* m2 = fb->members; m2; m2 = m2->samefunc_next)
        if ((m2->flags & M_PRIVATE) && m2->offset_in_CB < m->offset_in_CB + m->length &&
            m->offset_in_CB < m2->offset_in_CB + m2->length) {
            if (dumping())
                put_overlap(m2, m2->offset_in_CB + m2->length, m, m->offset_in_CB + m->length, true);
            return true;
        }
    return false;
}

void IPS_MarkPrivateCommon(IPS_ParLoop* L)
{
    const bool with_calls = (L->flags & IPS_Has_Call_In_Loop) != 0;
    // A loop not under a parallelized one must be parallel itself: its variables in common that
    // are neither serial nor shared get copies. With calls in the loop the copy becomes global, as
    // a callee may reach the same common storage.
    if (!(L->flags & IPS_ParallelizeOuterLoop)) {
        if (!(L->flags & IPS_ParallelizeLoop))
            fail(__LINE__, "Currentループが並列化されてない");
        for (IPS_ParVarGroup* g = L->IPS_ParObjectList; g; g = g->next) {
            check_class(g->var_type);
            if (g->var_type == SERIAL || g->var_type == SHARED)
                continue;
            for (IPS_ParVarInfo* v = g->first; v; v = v->IPS_NextParVarOfSameType)
                if ((v->flags & IPS_ParVarInfo::IsCommon) && v->PrivCom) {
                    v->flags |= IPS_ParVarInfo::IsPrivate;
                    make_private(v->PrivCom);
                    if (with_calls)
                        v->PrivCom->flags |= M_GLOBAL;
                }
        }
        return;
    }
    // Here L runs inside the parallel loop P. P's own members must have been marked first, as
    // their flags are read below.
    const IPS_ParLoop* P = L->IPS_ParallelizedLoopInfo;
    if (!P)
        fail(__LINE__, "先祖ループのポインタ未設定");
    for (IPS_ParVarGroup* g = L->IPS_ParObjectList; g; g = g->next) {
        check_class(g->var_type);
        for (IPS_ParVarInfo* v = g->first; v; v = v->IPS_NextParVarOfSameType) {
            IPS_PrivComMember* m = (v->flags & IPS_ParVarInfo::IsCommon) ? v->PrivCom : nullptr;
            if (!m)
                continue;
            if (with_calls)
                m->flags |= M_GLOBAL;
            m->flags |= IPS_PrivComMember::CalledByParLoop;
            // A member at the same offset follows P's: private if P's is private, and global if
            // P's is both.
            if (const IPS_PrivComMember* pm = IPS_FindPrivComMemberOfLoop(P, m->offset_table)) {
                if (pm->flags & M_PRIVATE)
                    make_private(m);
                if (has(pm->flags, M_PRIVATE | M_GLOBAL))
                    m->flags |= M_GLOBAL;
            } else if (IPS_OverlapsCallerPrivCom(m, P, m->pp_priv_com_blk->block)) {
                // No member of P starts at this offset, yet part of the storage is private in P's
                // procedure, so m is made private and global too.
                make_private(m);
                m->flags |= M_GLOBAL;
            }
        }
    }
}

namespace {

/* f(block, offset) for every private offset of every private block, in
 * the table's order. */
template <class F> void for_each_private_offset(F f)
{
    for (IPS_PrivComBlock* b = IPS_PrivComBlockList; b; b = b->next) {
        if (!(b->flags & IPS_PC_IsPrivate))
            continue;
        for (IPS_PrivComOffset* e = b->offsets; e; e = e->next)
            if (e->flags & IPS_PC_IsPrivate)
                f(b, e);
    }
}

} // namespace

int IPS_CheckPrivComEquivalence(void)
{
    int result = 0;
    for_each_private_offset([&](IPS_PrivComBlock*, IPS_PrivComOffset* e) {
        for (IPS_PrivComMember* m = e->priv_com; m; m = m->sameoffset_next) {
            if (!has(m->flags, M_PRIVATE | IPS_PrivComMember::HasEquiv) || !m->ips_ParVar)
                continue;
            // Reported even when no parallel loop is known, where there is nothing to serialize.
            result = 1;
            IPS_ParLoop* P = m->ips_ParVar->ParLoop ? m->ips_ParVar->ParLoop->IPS_ParallelizedLoopInfo : nullptr;
            if (!P)
                continue;
            // The parallelized loop loses its candidacy, which need not be the loop the member was
            // found in. IPS_ResetPrivateCommon does not give the bit back, so the loss outlasts
            // the reset.
            P->flags &= ~IPS_IsParallelizable;
            P->flags |= HasEquivalence;
            if (IPS_PrivComMember* pm = IPS_FindPrivComMemberOfLoop(P, e)) {
                pm->ips_ParVar->flags |= IPS_ParVarInfo::HasEquivalence;
                pm->flags |= IPS_PrivComMember::HasEquiv;
            }
            if (dumping()) {
                Back_PrintSjis(stdout, "制限事項:  プライベートコモンはEQUIVALENCEを持つ:\n");
                Back_PrintSjis(stdout, "     ");
                put_member(m);
                Back_PrintSjis(stdout, "\n");
                put_serialized(P);
            }
        }
    });
    return result;
}

bool IPS_SamePrivComLength(int32_t len, const IPS_PrivComMember* ref, const IPS_PrivComMember* m)
{
    if (!(m->flags & M_GLOBAL))
        return len == m->length;
    if (len == m->length)
        return true;
    if (dumping()) {
        Back_PrintSjis(stdout, "制限事項:  以下のプライベートコモンは同じオフセットだが全体長が異なる:\n");
        Back_PrintSjis(stdout, "     (1) ");
        put_member(ref);
        Back_PrintSjis(stdout, " 全体長: %d\n", (int)ref->length);
        Back_PrintSjis(stdout, "     (2) ");
        put_member(m);
        Back_PrintSjis(stdout, " 全体長: %d\n", (int)m->length);
    }
    return false;
}

void IPS_SetPrivComLocalGlobal(IPS_PrivComBlock* b, IPS_PrivComOffset* e, bool mismatch)
{
    for (IPS_PrivComMember* m = e->priv_com; m; m = m->sameoffset_next) {
        // Global members are settled already; this decides the private ones that marking has not
        // made global.
        if (!(m->flags & M_PRIVATE) || (m->flags & M_GLOBAL))
            continue;
        if (!mismatch) {
            // Without a mismatch the member can use the shared copy, so it turns global and gives
            // the offset its length.
            m->flags |= M_GLOBAL;
            e->flags |= IPS_PC_GlobalPrivate;
            b->flags |= IPS_PC_GlobalPrivate;
            e->orig_length = m->length;
        } else {
            // On a mismatch the member is kept out of the global copy; with IsCommon gone from its
            // variable, IPS_MarkPrivateCommon no longer treats it as common.
            m->flags |= M_LOCAL;
            if (m->ips_ParVar)
                m->ips_ParVar->flags &= ~IPS_ParVarInfo::IsCommon;
            e->flags |= IPS_PC_LocalPrivate;
            b->flags |= IPS_PC_LocalPrivate;
        }
    }
}

int IPS_CheckPrivComLength(void)
{
    int result = 0;
    for_each_private_offset([&](IPS_PrivComBlock* b, IPS_PrivComOffset* e) {
        // G ends up as the last global member and Lm as the last private one that is not global;
        // they stand for their groups in the comparisons below.
        IPS_PrivComMember *G = nullptr, *Lm = nullptr;
        bool any = false;
        for (IPS_PrivComMember* m = e->priv_com; m; m = m->sameoffset_next)
            if (m->flags & M_PRIVATE) {
                any = true;
                (m->flags & M_GLOBAL ? G : Lm) = m;
            }
        // make_private marks the offset together with a member, so an offset marked private
        // without one means the table is inconsistent.
        if (!any)
            fail(__LINE__, "プライベート変数がない");
        if (G) {
            // The overlap check and the layout take the offset's length from here, so this check
            // must run before both.
            e->orig_length = G->length;
            e->flags |= IPS_PC_GlobalPrivate;
            b->flags |= IPS_PC_GlobalPrivate;
        }
        // With G 8 long and Lm 4 this is true, and the non-global members become local instead of
        // joining G's copy.
        bool mismatch = Lm && G && Lm->length != G->length;
        bool found = false;
        for (IPS_PrivComMember* m = e->priv_com; m; m = m->sameoffset_next) {
            if (has(m->flags, M_PRIVATE | M_GLOBAL)) {
                if (!IPS_SamePrivComLength(G->length, G, m))
                    found = true;
            } else if ((m->flags & M_LOCAL) && Lm && m->length != Lm->length) {
                mismatch = true;
            }
        }
        if (found) {
            result = 1;
            for (IPS_PrivComMember* m = e->priv_com; m; m = m->sameoffset_next) {
                IPS_ParLoop* own = loop_of(m);
                // Only a loop that is itself the parallelized one and still a candidate is
                // serialized, so a loop already taken out is not reported again.
                if (!has(m->flags, M_PRIVATE | M_GLOBAL) || !own || own->IPS_ParallelizedLoopInfo != own ||
                    !(own->flags & IPS_IsParallelizable))
                    continue;
                m->ips_ParVar->flags |= IPS_ParVarInfo::DifferentGPCLength;
                m->flags |= IPS_PrivComMember::DifferentLengthFound;
                own->flags &= ~IPS_IsParallelizable;
                own->flags |= DifferentGPCLength;
                if (dumping())
                    put_serialized(own);
            }
            if (dumping()) {
                Back_PrintSjis(stdout, "     ");
                put_member(G);
                Back_PrintSjis(stdout, "\n");
            }
            // Leaves the lambda for this offset only; the remaining offsets are still checked.
            return;
        }
        if (Lm)
            IPS_SetPrivComLocalGlobal(b, e, mismatch);
    });
    return result;
}

int IPS_CheckPrivComOverlap(void)
{
    int result = 0;
    for (IPS_PrivComBlock* b = IPS_PrivComBlockList; b; b = b->next) {
        if (!(b->flags & IPS_PC_GlobalPrivate))
            continue;
        const IPS_PrivComOffset* prev = nullptr;
        for (IPS_PrivComOffset* e = b->offsets; e; e = e->next) {
            if (!(e->flags & IPS_PC_GlobalPrivate))
                continue;
            // Offsets ascend, so for this pair it is enough to compare the start with the end of
            // the global offset before it: after one at 0 with length 16, a start at 8 overlaps
            // and a start at 16 does not.
            if (prev && e->orig_offset < prev->orig_offset + prev->orig_length) {
                const int32_t prev_end = prev->orig_offset + prev->orig_length;
                for (const IPS_PrivComMember* a = prev->priv_com; a; a = a->sameoffset_next) {
                    if (!has(a->flags, M_PRIVATE | M_GLOBAL) || !loop_of(a))
                        continue;
                    for (IPS_PrivComMember* bm = e->priv_com; bm; bm = bm->sameoffset_next) {
                        IPS_ParLoop* own = loop_of(bm);
                        if (!has(bm->flags, M_PRIVATE | M_GLOBAL) || !own)
                            continue;
                        IPS_ParLoop* P = own->IPS_ParallelizedLoopInfo;
                        // An overlap counts only when both members belong under the same
                        // parallelized loop P, and when the loop of bm is still a candidate.
                        if (!P || loop_of(a)->IPS_ParallelizedLoopInfo != P || !(own->flags & IPS_IsParallelizable))
                            continue;
                        result = 1;
                        if (IPS_PrivComMember* mm = IPS_FindPrivComMemberOfLoop(P, e)) {
                            mm->ips_ParVar->flags |= IPS_ParVarInfo::GPCsOverlap;
                            mm->flags |= IPS_PrivComMember::OverlapFound;
                        }
                        P->flags &= ~IPS_IsParallelizable;
                        P->flags |= GPCsOverlap;
                        if (dumping()) {
                            put_overlap(prev->priv_com, prev_end, e->priv_com, e->orig_offset + e->orig_length, false);
                            put_serialized(P);
                        }
                    }
                }
            }
            prev = e;
        }
    }
    return result;
}

void IPS_ReleaseCallerLoopTables(void)
{
    IPS_DeleteTempSection();
    for (CG_Node* node : IPS_ProcNodes()) {
        auto* proc = static_cast<ParProc*>(node->ParProcTable);
        /* a procedure called under several parallel loops has an element
         * for each, and each holds its own call-site maps */
        for (IPS_CallerLoop* c = proc ? proc->IPS_CallerLoopList : nullptr; c; c = c->next) {
            for (IPS_CallSiteListTable* s = c->call_sites; s; s = s->next) {
                for (IPS_MappedObjectTable* m = s->objects; m; m = m->next) {
                    // The two lists are detached first, so the deletion of the record cannot reach
                    // them through it.
                    m->IP_Object_INTERSECTION = m->IP_Object_UNION = nullptr;
                    IPS_DeleteMappedObjectTable(m);
                }
                s->objects = nullptr;
                IPS_DeleteCallSiteListTable(s);
            }
            c->call_sites = nullptr;
        }
    }
    for (CG_Node* node : IPS_ProcNodes()) {
        auto* proc = static_cast<ParProc*>(node->ParProcTable);
        if (!proc)
            continue;
        for (IPS_CallerLoop* c = proc->IPS_CallerLoopList; c;) {
            // Read before FreeMem, since c must not be touched afterwards.
            IPS_CallerLoop* next = c->next;
            FreeMem(c);
            c = next;
        }
        proc->IPS_CallerLoopList = nullptr;
    }
}

void IPS_ResetPrivateCommon(void)
{
    for (CG_Node* node : IPS_ProcNodes()) {
        const auto* proc = static_cast<const ParProc*>(node->ParProcTable);
        for (IPS_ParLoop* l = proc ? proc->IPS_ProcLoop : nullptr; l; l = l->IPS_NextLoopInFunc) {
            l->IPS_ParallelizedLoopInfo = nullptr;
            l->flags &= ~(IPS_ParallelizeLoop | IPS_ParallelizeOuterLoop);
            // A group list set aside earlier returns to its place; without one the current list
            // stays.
            if (l->IPS_SavedParObjectList) {
                l->IPS_ParObjectList = l->IPS_SavedParObjectList;
                l->IPS_SavedParObjectList = nullptr;
            }
        }
    }
    IPS_ReleaseCallerLoopTables();
    // HasEquiv, LoopHasCall, DifferentLengthFound and OverlapFound survive, while the marks that
    // came from the last decision are cleared. Members, offsets and blocks stay in the table, so
    // nothing has to be collected again.
    constexpr uint32_t kept = ~(M_PRIVATE | IPS_PrivComMember::CalledByParLoop | M_LOCAL | M_GLOBAL);
    for (IPS_PrivComBlock* b = IPS_PrivComBlockList; b; b = b->next) {
        b->flags &= ~7u;
        for (IPS_PrivComOffset* e = b->offsets; e; e = e->next) {
            e->flags &= ~7u;
            for (IPS_PrivComMember* m = e->priv_com; m; m = m->sameoffset_next)
                m->flags &= kept;
        }
    }
    for (CG_Node* node : IPS_ProcNodes())
        if (const auto* proc = static_cast<const ParProc*>(node->ParProcTable))
            for (IPS_PrivComFuncBlock* f = proc->IPS_PrivComFuncList; f; f = f->next)
                f->flags &= ~IPS_PC_IsPrivate;
}

int32_t IPS_PrivComProcessorCount(void)
{
    /* The copies are indexed by the processor number: with a count decided
     * at run time the generated code stops the program when the count
     * exceeds par,proc_num, so that is the number of copies needed. */
    return (int32_t)opt_par_proc_num;
}

int32_t IPS_Gcd(int32_t a, int32_t b)
{
    // A strict order is demanded, so IPS_Lcm handles equal numbers itself. From 12 and 8 the pairs
    // go to 8 and 4, then 4 and 0, giving 4.
    if (a <= b)
        fail(__LINE__, "第１引数は第２引数以下");
    while (b) {
        const int32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

int32_t IPS_Lcm(int32_t a, int32_t b)
{
    if (a <= 0)
        fail(__LINE__, "第１引数は０以下");
    if (b <= 0)
        fail(__LINE__, "第２引数は０以下");
    if (a == b)
        return a;
    // Puts the larger number first for IPS_Gcd: 4 and 6 give 24 / 2 = 12. The product is formed
    // before the division, so it must fit in int32_t.
    return a * b / (a > b ? IPS_Gcd(a, b) : IPS_Gcd(b, a));
}

void IPS_LayoutPrivateCommon(void)
{
    const int32_t P = IPS_PrivComProcessorCount();
    for (IPS_PrivComBlock* b = IPS_PrivComBlockList; b; b = b->next) {
        if (!(b->flags & IPS_PC_IsPrivate))
            continue;
        int32_t running = 0;
        for (IPS_PrivComOffset* e = b->offsets; e; e = e->next) {
            if (!(e->flags & IPS_PC_IsPrivate))
                continue;
            int32_t align = 1;
            // One address must suit all members that share the copy, so the alignment is the least
            // common multiple of their boundaries: 4 and 8 give 8.
            for (const IPS_PrivComMember* m = e->priv_com; m; m = m->sameoffset_next)
                if (has(m->flags, M_PRIVATE | M_GLOBAL) && m->boundary > 0)
                    align = IPS_Lcm(align, m->boundary);
            // Rounds up to the alignment: running 10 and align 8 give 17 / 8 * 8 = 16.
            e->priv_offset = (running + align - 1) / align * align;
            // All processors' copies for one offset lie together: a length of 12 with P = 4 takes
            // 48, and the next offset starts after them.
            e->priv_length = e->orig_length * P;
            running = e->priv_offset + e->priv_length;
        }
        b->priv_length = running;
    }
}

// Only the head of the list is dropped; the records are not freed and the procedures' own chains
// are not touched here.
void IPS_ResetPrivComTable(void) { IPS_PrivComBlockList = nullptr; }

namespace {

DictIdent* prefixed(const DictSymbol* s)
{
    const std::string name = "_P_" + (s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : std::string());
    return Dict_NewIdent(name.c_str());
}

/* The member's shape with the processor dimension in front. */
ArrayDict* per_processor_shape(const DictSymbol* member, int32_t P)
{
    const ArrayDict* own = Sym_Is(member, TI_IS_ARRAY) ? member->Array : nullptr;
    const int32_t dims = (own ? own->NumOfDims : 0) + 1;
    // sizeof(ArrayDict) already holds one dimension, hence dims - 1 more: a two-dimensional member
    // gets three, so two are added.
    auto* a = static_cast<ArrayDict*>(AllocSectionMemZero(
        DictMemSection, (int32_t)(sizeof(ArrayDict) + (size_t)(dims - 1) * sizeof(ArrayDimension))));
    if (own) {
        a->Header1 = own->Header1;
        a->Header2 = own->Header2;
    }
    a->NumOfDims = dims;
    a->TotalNumOfElems = (own ? own->TotalNumOfElems : 1) * P;
    a->RelativeVirtualOrigin = own ? own->RelativeVirtualOrigin : 0;
    ArrayDimension& first = a->Dims[0];
    first.Flags = 0;
    // One step in the processor number passes over a whole member, so processor p's copy starts p
    // times the member's size in.
    first.Multiplier = member->ByteOrBitSize;
    first.LowerBound = 0;
    first.UpperBound = P - 1;
    first.ExtentSize = P;
    // The member's own dimensions move up by one; own is not null when this loop runs, since dims
    // is then above 1.
    for (int32_t i = 1; i < dims; ++i) {
        a->Dims[i] = own->Dims[i - 1];
        a->Dims[i].Flags = 0;
    }
    return a;
}

} // namespace

DictSymbol* IPS_MakePrivComSymbolsOf(const DictSymbol* block_sym)
{
    IPS_PrivComBlock* block = IPS_IsCommonBlockSymbol(block_sym) ? find_block(block_sym) : nullptr;
    if (!block || !(block->flags & IPS_PC_IsPrivate))
        return nullptr;
    const int32_t P = IPS_PrivComProcessorCount();
    FunctionRecord* f = current_function;
    DictSymbol* copy = Dict_NewSymbol(block_sym);
    // The copy starts without members, as only private ones are entered, with new offsets.
    copy->MemberList = nullptr;
    copy->Parent = nullptr;
    Sym_SetClass(copy, CLASS_FORMAL_EXTERN);
    copy->TypeInfo |= TI_IS_STRUCT;
    // Comes from IPS_LayoutPrivateCommon, as do the offsets of the members below, so the layout
    // must be done first.
    copy->ByteOrBitSize = block->priv_length;
    copy->Ident = prefixed(block_sym);
    if (f) {
        copy->FuncNo = f->FuncNo;
        copy->Next = f->StaticSymbolList;
        f->StaticSymbolList = copy;
    }
    if (IPS_IsPPC())
        Toc_GetAccessKind(copy);
    block->symbol = copy;
    for (const DictSymbol* m = block_sym->MemberList; m; m = m->Next) {
        // Passes over the unions of equivalence groups, for which IPS_CommonBlockOfMember gives
        // null.
        if (IPS_CommonBlockOfMember(m) != block_sym)
            continue;
        IPS_PrivComOffset* e = find_offset(block, m->Location);
        if (!e || !(e->flags & IPS_PC_IsPrivate))
            continue;
        DictSymbol* mc = Dict_CopySymbol(m);
        Sym_SetClass(mc, CLASS_FORMAL_EXTERN);
        mc->TypeInfo |= TI_IS_STRUCT_MEMBER | TI_IS_ARRAY;
        mc->StructNestLevel = 1;
        mc->FuncNo = copy->FuncNo;
        mc->Boundary = m->Boundary;
        mc->ByteOrBitSize = m->ByteOrBitSize * P;
        mc->Array = per_processor_shape(m, P);
        mc->Location = e->priv_offset;
        mc->Ident = prefixed(m);
        mc->Parent = copy;
        mc->Next = copy->MemberList;
        copy->MemberList = mc;
        if (!Sym_Is(mc, TI_IS_STRUCT) && !Sym_Is(mc, TI_IS_UNION))
            for (DictSymbol* c = mc->MemberList; c; c = c->Next) {
                // The nested symbols must agree with their new parent: mc is at level 1, so they
                // are at level 2.
                c->FuncNo = mc->FuncNo;
                c->StructNestLevel = mc->StructNestLevel + 1;
            }
        // IPS_RewritePrivComRefs finds the copy through this field of the offset.
        e->symbol = mc;
    }
    return copy;
}

void IPS_MakePrivComSymbols(void)
{
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Symbol && IPS_IsCommonBlockSymbol(o->Symbol))
            IPS_MakePrivComSymbolsOf(o->Symbol);
}

namespace {

/* The node in whose operand slot the reference stands, one link node
 * skipped. */
ILNode* owner_of(ILNode* parent)
{
    if (parent && IL_Kind(parent) == IL_LINK_VARIABLE_CHILD)
        return IL_Parent(parent);
    return parent;
}

bool is_operand(const ILNode* parent, int slot, const ILNode* node)
{
    return IL_Shape(parent) != IL_SHAPE_LEAF && IL_Shape(parent) != IL_SHAPE_LIST && IL_Op(parent, slot) == node;
}

} // namespace

void IPS_RewritePrivComRefs(ParVarInfo* var, Loop* context, int* changed)
{
    const auto* member = static_cast<const IPS_PrivComMember*>(var->priv_com);
    // Without a copy symbol there is nothing to redirect to, and the references are left alone.
    DictSymbol* copy = member && member->offset_table ? member->offset_table->symbol : nullptr;
    if (!copy)
        return;
    Object* object = static_cast<Object*>(var->object);
    /* the replacements unregister the references they drop: the walk goes
     * over the references as they were */
    std::vector<ILNode*> refs;
    for (RefBlock* rb = object->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (rb->RefBlockFlags & RBF_RefPointIsOmitted)
            fail(__LINE__, "参照テーブルが省略されている");
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            refs.push_back(r);
            if (r == rb->LastRefPoint)
                break;
        }
    }
    for (ILNode* r : refs) {
        ILNode* parent = IL_Parent(r);
        if (!parent || !owner_of(parent))
            continue;
        const int32_t type = RP_Type(RP(r));
        /* the callee reaches the private copy itself */
        if (IL_Kind(parent) == IL_CALL && is_operand(parent, 3, r) && type == DUMMY_REF)
            continue;
        ILNode* by = nullptr;
        ILNode* old = r;
        // For an array element the reference is the base inside the subscript node, so the whole
        // subscript is replaced, and its base is turned to the copy.
        if (object->Kind == OBJ_ARRAY && type == PARTIAL_REF) {
            if (IL_Kind(parent) != IL_SUBSCRIPT_INDEX || !is_operand(parent, 3, r))
                continue;
            by = Par_TranslateSubscriptForIPS(parent, context, 1);
            old = parent;
            if (ILNode* base = IL_Op(by, 1); base && IL_Kind(base) == IL_ARRAY_BASE)
                IL_SetWordPtr(base, IL_WORD_SYMBOL, copy);
        } else {
            // A scalar, or an array not referenced by element, becomes the copy subscripted by the
            // processor number alone.
            DictSymbol* proc_no = Par_CalleeProcNoSymbol();
            if (!proc_no)
                fail(__LINE__, "プロセス番号変数がない");
            by = Par_NewSubscriptIndexNode(Par_SymbolTypePair(copy), Par_NewArrayBaseNode(copy),
                                           Par_NewSubscriptListNode(Par_NewIdNode(proc_no)));
        }
        // The old tree must leave before the new references are registered. changed is only ever
        // set here, so the caller has to clear it first.
        IL_ReplaceNode(old, by);
        *changed = 1;
        Register_RefPoints_Of_Tree(by);
    }
}
