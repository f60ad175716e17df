/*
 * Doubles as word pairs on a processor without FPU.  Such a model has no
 * register that holds a double: every double operation is a runtime call that
 * takes its operands and leaves its result in memory, so between memory
 * accesses a double only travels.  Global allocation keeps double variables in
 * memory, and what it leaves in registers after its rewriting is a block
 * temporary that is loaded, copied, stored or set to a constant.  Before the
 * block-local allocator gives registers out, each such temporary becomes two
 * word temporaries of general registers: the word at the double's address and
 * the word after it.  The memory order of the words is kept throughout, so
 * only a constant's two words depend on the byte order.
 */
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "IL_Tree/il_walk.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"

#define RA_PAIR_SOURCE "KXLOPT/ALLOC/ra_word_pairs"

namespace {

[[noreturn]] void pair_error(int line, const char* what)
{
    LogicalError(RA_PAIR_SOURCE, line, 1, what, nullptr);
}

bool is_double_node(const ILNode* n)
{
    return n && IL_KindTable[IL_Kind(n)].typed && lilGetNodeAttr(n) == ATTR_FLOAT_8;
}

bool is_temp_leaf(const ILNode* n)
{
    return n && (IL_Kind(n) == IL_LIL_TEMP || IL_Kind(n) == IL_LIL_OPT_TEMP);
}

/* A double temporary that stands for a value in registers. */
bool is_pair_temp(const ILNode* n) { return is_temp_leaf(n) && is_double_node(n); }

struct Words {
    ILNode* w[2];
};

class Splitter {
public:
    void run_block(BBlock* b)
    {
        block = b;
        for (ILNode* head = IL_ListFirst(b->Stmt); head;) {
            ILNode* next = IL_NextElement(head);
            if (ILNode* s = IL_Op(head, 1))
                statement(s);
            head = next;
        }
    }

private:
    BBlock* block = nullptr;
    std::unordered_map<int64_t, Words> words;

    int64_t key_of(const ILNode* t)
    {
        if (IL_Kind(t) == IL_LIL_TEMP)
            return (int64_t)lilTempNumber(t);
        const RefPoint* r = RP(t);
        if (!r)
            pair_error(__LINE__, "a double optimizer temporary has no data-flow reference");
        return ((int64_t)1 << 40) | (int64_t)(uint32_t)r->LilSymbol;
    }

    /* A fresh use or definition leaf of word i of a double temporary. */
    ILNode* word(const ILNode* t, int32_t i)
    {
        if (lilGetNodeRegister(t) != 0)
            pair_error(__LINE__, "the word-pair split does not handle a double bound to a register on a processor "
                                 "without double-precision FPU");
        auto [it, made] = words.try_emplace(key_of(t), Words{{nullptr, nullptr}});
        if (made)
            for (ILNode*& w : it->second.w) {
                w = lilNewTemp(TEMP_KIND_GLOBAL, ATTR_UNSIGNED_INT_4);
                IL_SetWord(w, LIL_WORD_TEMP_MARKS, IL_Word(w, LIL_WORD_TEMP_MARKS) & ~(TEMP_GLOBAL | TEMP_LAST_USE));
            }
        return IL_CopyNode(it->second.w[i]);
    }

    static ILNode* word_node(ILNode* n)
    {
        lilSetNodeAttr(n, ATTR_UNSIGNED_INT_4);
        return n;
    }

    void before(ILNode* anchor, ILNode* stmt) { BBlock_InsertStmt(anchor, stmt, block, 1); }

    /* The displacement of word i of an access at displacement o: an immediate
     * grows by 4 (its flags kept), any other offset gets a temporary of its
     * own that holds it plus 4. */
    ILNode* word_offset(ILNode* anchor, const ILNode* o, int32_t i)
    {
        ILNode* copy = IL_CopyNode(o);
        if (i == 0)
            return copy;
        if (IL_Kind(o) == IL_IMMEDIATE) {
            Lil_SetImmediateValue(copy, Lil_ImmediateValue(o) + 4);
            return copy;
        }
        ILNode* index = lilNewTemp(TEMP_KIND_GLOBAL, ATTR_SIGNED_INT_4);
        IL_SetWord(index, LIL_WORD_TEMP_MARKS, IL_Word(index, LIL_WORD_TEMP_MARKS) & ~(TEMP_GLOBAL | TEMP_LAST_USE));
        if (IL_Kind(o) == IL_LIL_CONST) {
            ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
            raTypeOf(load, RA_TypeInt32);
            raSetOp(load, 1, copy);
            before(anchor, raAssign(IL_CopyNode(index), load));
            copy = IL_CopyNode(index);
        }
        ILNode* sum = IL_NewNode(IL_INT_ADD);
        raTypeOf(sum, RA_TypeInt32);
        raSetOp(sum, 1, copy);
        raSetOp(sum, 2, raImmediate(4));
        before(anchor, raAssign(IL_CopyNode(index), sum));
        return index;
    }

    /* LOAD or STORE of word i of the access m (a LOAD or a STORE). */
    ILNode* word_access(ILNode* anchor, const ILNode* m, int32_t i)
    {
        ILNode* access = word_node(IL_NewNode(IL_Kind(m)));
        raSetOp(access, 1, IL_CopyNode(IL_Op(m, 1)));
        raSetOp(access, 2, word_offset(anchor, IL_Op(m, 2), i));
        if (IL_Op(m, 3))
            raSetOp(access, 3, IL_CopyNode(IL_Op(m, 3)));
        if (IL_Kind(m) == IL_LOAD) {
            Lil_SetField(access, LF_LoadByteSize, 4);
            Lil_SetField(access, LF_IsSignExtended, 1);
        } else {
            Lil_SetField(access, LF_StoreByteSize, 4);
        }
        return access;
    }

    /* The two words of a double constant, in memory order. */
    static bool constant_words(const ILNode* c, uint32_t out[2])
    {
        const Csym* k = c && IL_Kind(c) == IL_LIL_CONST ? IL_WordPtr<Csym>(c, LIL_WORD_CONST_CSYM) : nullptr;
        if (!k || k->BaseSymbol || !is_double_node(c))
            return false;
        out[0] = lilTargetIsBigEndian() ? Csym_High(k) : Csym_Low(k);
        out[1] = lilTargetIsBigEndian() ? Csym_Low(k) : Csym_High(k);
        return true;
    }

    static ILNode* word_constant(uint32_t v)
    {
        ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
        raTypeOf(load, RA_TypeInt32);
        const int32_t s = (int32_t)v;
        raSetOp(load, 1,
                s >= -128 && s <= 127 ? raImmediate(s) : lilMakeLilConst(v, s < 0 ? 0xFFFFFFFFu : 0u, ATTR_SIGNED_INT_4));
        return load;
    }

    static ILNode* word_copy(ILNode* from)
    {
        ILNode* c = IL_NewNode(IL_INT_COPY);
        raTypeOf(c, RA_TypeInt32);
        raSetOp(c, 1, from);
        return c;
    }

    /* d = v, d a double temporary. */
    bool define_pair(ILNode* s, ILNode* d, ILNode* v)
    {
        uint32_t k[2];
        const int32_t kind = IL_Kind(v);
        for (int32_t i = 0; i < 2; ++i) {
            ILNode* source = nullptr;
            if (kind == IL_LOAD && is_double_node(v))
                source = word_access(s, v, i);
            else if ((kind == IL_FLOAT_COPY || kind == IL_INT_COPY) && is_pair_temp(IL_Op(v, 1)))
                source = word_copy(word(IL_Op(v, 1), i));
            else if ((kind == IL_LOAD_CONSTANT || kind == IL_FLOAT_COPY) && constant_words(IL_Op(v, 1), k))
                source = word_constant(k[i]);
            else if (is_pair_temp(v))
                source = word_copy(word(v, i));
            else if (constant_words(v, k))
                source = word_constant(k[i]);
            else
                return false;
            before(s, raAssign(word(d, i), source));
        }
        return true;
    }

    /* STORE = v of a double. */
    bool store_pair(ILNode* s, ILNode* m, ILNode* v)
    {
        uint32_t k[2];
        ILNode* value[2] = {nullptr, nullptr};
        if (is_pair_temp(v)) {
            value[0] = word(v, 0);
            value[1] = word(v, 1);
        } else if (constant_words(v, k) ||
                   (v && (IL_Kind(v) == IL_LOAD_CONSTANT || IL_Kind(v) == IL_FLOAT_COPY) && constant_words(IL_Op(v, 1), k))) {
            for (int32_t i = 0; i < 2; ++i) {
                ILNode* t = lilNewTemp(TEMP_KIND_GLOBAL, ATTR_UNSIGNED_INT_4);
                IL_SetWord(t, LIL_WORD_TEMP_MARKS, IL_Word(t, LIL_WORD_TEMP_MARKS) & ~(TEMP_GLOBAL | TEMP_LAST_USE));
                before(s, raAssign(IL_CopyNode(t), word_constant(k[i])));
                value[i] = t;
            }
        } else {
            return false;
        }
        for (int32_t i = 0; i < 2; ++i)
            before(s, raAssign(word_access(s, m, i), value[i]));
        return true;
    }

    /* SP = SP - 8; STORE(SP, 0) = v, the push of a double argument, becomes
     * the push of its second word and then of its first, so that the pair
     * lies in memory in its order. */
    bool push_pair(ILNode* s)
    {
        ILNode* adjust = IL_ListFirst(s);
        ILNode* store = adjust ? IL_NextElement(adjust) : nullptr;
        if (!store || IL_NextElement(store) || !raIsKind(adjust, IL_LIL_ASSIGN) || !raIsKind(store, IL_LIL_ASSIGN))
            return false;
        ILNode* m = IL_Op(store, 1);
        if (!raIsKind(m, IL_STORE) || !is_double_node(m))
            return false;
        ILNode* sum = IL_Op(adjust, 2);
        ILNode* amount = raIsKind(sum, IL_INT_ADD) ? IL_Op(sum, 2) : nullptr;
        if (!raIsKind(amount, IL_IMMEDIATE) || Lil_ImmediateValue(amount) != -8 || !raIsKind(IL_Op(m, 2), IL_IMMEDIATE) ||
            Lil_ImmediateValue(IL_Op(m, 2)) != 0)
            pair_error(__LINE__, "the word-pair split does not handle a double pushed other than by 8 bytes at the "
                                 "stack pointer on a processor without double-precision FPU");
        ILNode* value = IL_Op(store, 2);
        if (!is_pair_temp(value))
            return false;
        for (int32_t i = 1; i >= 0; --i) {
            ILNode* push = IL_CopyTree(s);
            ILNode* a = IL_ListFirst(push);
            ILNode* st = IL_NextElement(a);
            ILNode* step = IL_Op(IL_Op(a, 2), 2);
            Lil_SetImmediateValue(step, -4);
            if (IL_Word32(IL_Op(a, 2), LIL_WORD_INT_ADD_STACK_SIZE) != 0)
                IL_SetWord32(IL_Op(a, 2), LIL_WORD_INT_ADD_STACK_SIZE, -4);
            ILNode* pm = IL_Op(st, 1);
            word_node(pm);
            Lil_SetField(pm, LF_StoreByteSize, 4);
            IL_MoveOperandsAndReplace(IL_Op(st, 2), word(value, i));
            before(s, push);
        }
        return true;
    }

    void statement(ILNode* s)
    {
        bool done = false;
        if (raIsKind(s, IL_LIL_ASSIGN)) {
            ILNode* d = IL_Op(s, 1);
            ILNode* v = IL_Op(s, 2);
            if (is_pair_temp(d))
                done = define_pair(s, d, v);
            else if (raIsKind(d, IL_STORE) && is_double_node(d))
                done = store_pair(s, d, v);
            else if (!mentions_pair(s))
                return;
        } else if (raIsKind(s, IL_COMBINE)) {
            done = push_pair(s);
            if (!done && !mentions_pair(s))
                return;
        } else if (!mentions_pair(s)) {
            return;
        }
        if (!done)
            pair_error(__LINE__, "the word-pair split does not handle a double computed in registers on a processor "
                                 "without double-precision FPU");
        raMarkBlockChanged(block);
        BBlock_DeleteStmt(s, 1);
    }

    static bool mentions_pair(const ILNode* tree)
    {
        return IL_AnyNode(tree, [](const ILNode* n) { return is_pair_temp(n); });
    }
};

} // namespace

void raSplitWordPairDoubles(void)
{
    /* the blocks of the scope being allocated, as the block-local allocator
     * takes them: a later scope's blocks wait for their own allocation */
    Splitter splitter;
    const bool by_scope = current_scope && current_scope->DFN_FirstBB;
    for (BBlock* b = by_scope ? current_scope->DFN_FirstBB : current_function ? current_function->FirstBBlock : nullptr;
         b; b = by_scope ? Cflow_Ext(b)->DFN_Next : b->Sequence)
        if (b->Stmt && IL_Kind(b->Stmt) == IL_LIL_STMT_LIST)
            splitter.run_block(b);
}
