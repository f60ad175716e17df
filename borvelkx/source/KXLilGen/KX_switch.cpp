/*
 * Switch statements: a dense set of cases becomes an indexed branch table
 * (selector minus the smallest case, an unsigned bound check that branches to
 * the default, the index scaled by 4 in R0 and a BRANCH_TABLE of the sorted
 * entries); a sparse or small one becomes a chain of equality compares, one
 * block per case.  The choice follows the case count and spread, the speed
 * or size setting, and the options that force either form.
 */
#include <algorithm>
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "KXLilGen/lil_gen.h"

namespace {

/* CASE_LIST payload: count, default label, largest and smallest value */
int32_t case_count(const ILNode* list) { return IL_Word32(list, 2); }
int32_t default_label(const ILNode* list) { return IL_Word32(list, 3); }
int64_t wide(const ILNode* list, int word)
{
    return (int64_t)(((uint64_t)(uint32_t)IL_Word32(list, word + 1) << 32) | (uint32_t)IL_Word32(list, word));
}
int64_t largest(const ILNode* list) { return wide(list, 5); }
int64_t smallest(const ILNode* list) { return wide(list, 7); }
int32_t case_target(const ILNode* label) { return IL_Word32(label, IL_WORD_LABEL_NO); }
bool is_i64(int32_t attr) { return attr == ATTR_SIGNED_INT_8 || attr == ATTR_UNSIGNED_INT_8; }

/* A case value as an unsigned key in the order of the selector's type: the
 * narrower types' values come sign- or zero-extended, so only an unsigned
 * long long is ordered as it stands.  The difference of two keys counts the
 * values between them without overflow at either end of the type (a switch
 * on a long long with the cases LLONG_MIN and LLONG_MAX spans 2^64 - 1). */
uint64_t order_key(int64_t v, int32_t sel_attr)
{
    return sel_attr == ATTR_UNSIGNED_INT_8 ? (uint64_t)v : (uint64_t)v ^ (1ull << 63);
}
int32_t selector_attr(const ILNode* sw) { return lilGetExprAttrCode(IL_Op(sw, 1)); }
/* The distance of the largest case from the smallest: the table's last index. */
uint64_t case_span(const ILNode* cases, int32_t sel_attr)
{
    return order_key(largest(cases), sel_attr) - order_key(smallest(cases), sel_attr);
}

int32_t choose_method(void)
{
    if ((KX_Cominf && KX_Option_Is_CaseTable() == 1) || opt_lilgen_kx_case_table)
        return 1;
    if ((KX_Cominf && KX_Option_Is_CaseIfThen() == 1) || opt_lilgen_kx_case_ifthen)
        return 9;
    return 0;
}

bool speed_mode(void) { return (KX_Cominf && KX_Option_Is_Speed() == 1) || opt_lilgen_kx_speed; }

ILNode* load_if_const(ILNode* n)
{
    if (n && IL_Kind(n) == IL_LIL_CONST) {
        ILNode* ignored = nullptr;
        return lilMakeNode(IL_LOAD_CONSTANT, n, nullptr, lilGetNodeAttr(n), &ignored, CONTEXT_GLOBAL_TEMP);
    }
    return n;
}

/* A case value of a 64-bit switch as a pair of loaded words. */
Result case_pair(ILNode* value, int32_t attr)
{
    Result v = {};
    if (IL_Kind(value) != IL_CONST)
        LOGICAL_ERROR(1, "caseラベル値の不正。");
    lilSplitConst64(&v, (uint64_t)lilGetUnsignedIntConst(value), attr);
    for (int k = 0; k < 2; k++)
        v.part[k] = load_if_const(v.part[k]);
    return v;
}

/* The table's entries in the selector's order.  The table starts at the
 * smallest case and ends at the largest, as the index and its bound check
 * do: a bound that no label holds gets an entry of the default, so that
 * every index the check lets through has its entry. */
ILNode* branch_entry_list(ILNode* cases, int32_t n, int32_t default_no, int32_t sel_attr)
{
    struct Record {
        uint64_t key;
        int64_t value;
        int32_t target;
    };
    std::vector<Record> records;
    records.reserve((size_t)n + 2);
    for (ILNode* l = IL_ListFirst(cases); l; l = IL_NextElement(l)) {
        if (IL_Kind(l) != IL_CASE_LABEL)
            LOGICAL_ERROR(1, "不正なノードが現われた。");
        const int64_t v = lilGetUnsignedIntConst(IL_Op(l, 1));
        records.push_back({order_key(v, sel_attr), v, case_target(l)});
    }
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.key < b.key; });
    const int64_t low = smallest(cases), high = largest(cases);
    if (records.empty() || records.front().value != low)
        records.insert(records.begin(), {order_key(low, sel_attr), low, default_no});
    if (records.back().value != high)
        records.push_back({order_key(high, sel_attr), high, default_no});
    ILNode* list = IL_NewNode(IL_BRANCH_ENTRY_LIST);
    IL_SetWord32(list, LIL_WORD_BREAK_LABEL, default_no);
    for (const Record& r : records) {
        ILNode* e = IL_NewNode(IL_BRANCH_ENTRY);
        IL_SetWord32(e, LIL_WORD_BRANCH_ENTRY_LABEL, r.target);
        IL_SetWord32(e, LIL_WORD_BRANCH_ENTRY_VALUE, (int32_t)(uint32_t)r.value);
        IL_ListAppend(list, e);
    }
    return list;
}

void gen_branch_table(ILNode* sw)
{
    ILNode* cases = IL_Op(sw, 2);
    const int64_t s = smallest(cases);
    const uint64_t span = case_span(cases, selector_attr(sw));
    BBlock* cur = lilCurrentBlock();
    BBlock* default_block = lilFindSuccByLabel(cur, default_label(cases));
    ILNode* ignored = nullptr;
    Result sel = lilGenExpr(IL_Op(sw, 1), CONTEXT_DEFAULT);
    sel.part[0] = load_if_const(sel.part[0]);
    const int32_t sel_attr = lilGetExprAttrCode(IL_Op(sw, 1));
    ILNode* index;
    if (!is_i64(sel_attr)) {
        const int32_t t_attr = opt_lilgen_kxc_switch_table_4byte ? ATTR_SIGNED_INT_4 : sel_attr;
        ILNode* t = lilNewTemp(TEMP_KIND_GLOBAL, t_attr);
        lilGenAssignStmt(t, lilMakeNode(IL_INT_COPY, sel.part[0], nullptr, t_attr, &ignored, CONTEXT_NOT_REQUIRES_LEAF),
                         t_attr);
        if (s != 0) {
            /* the negation in 64 bits unsigned: a smallest case of any value has one */
            const uint64_t m = 0 - (uint64_t)s;
            if ((int64_t)m >= -128 && (int64_t)m <= 255)
                lilMakeNode(IL_INT_ADD, lilCopyOperand(t), lilMakeImmediate((uint32_t)m, (uint32_t)(m >> 32)), t_attr,
                            &ignored, CONTEXT_TARGET_1ST_OPERAND);
            else
                lilMakeNode(IL_INT_SUB, lilCopyOperand(t), lilMakeConstNode((uint32_t)s, (uint32_t)(s >> 32), t_attr),
                            t_attr, &ignored, CONTEXT_TARGET_1ST_OPERAND);
        }
        ILNode* bound = lilMakeLilConst((uint32_t)span, (uint32_t)(span >> 32), t_attr);
        lilGenCondition(lilResultOf(lilCopyOperand(t)), lilResultOf(bound), true, COND_GT, t_attr);
        index = t;
    } else {
        Result diff = sel;
        if (s != 0) {
            if (!(sel.flags & RESULT_LOW_WORD_ONLY))
                LOGICAL_ERROR(1, "long long が2Regでない。");
            Result k;
            lilSplitConst64(&k, (uint64_t)s, sel_attr);
            if (!lilInt64IsPair(sel, 0))
                LOGICAL_ERROR(1, "switch ノードの評価結果が不正である。");
            diff = lilInt64AddSubPairs(IL_INT_SUB, sel_attr, sel, k, 0);
        }
        Result bound;
        lilSplitConst64(&bound, span, ATTR_UNSIGNED_INT_8);
        Result d2 = {};
        d2.part[0] = lilCopyOperand(diff.part[0]);
        d2.part[1] = lilCopyOperand(diff.part[1]);
        d2.flags = RESULT_LOW_WORD_ONLY;
        lilGenRuntimeCompare(nullptr, &d2, nullptr, &bound, COND_GT, ATTR_UNSIGNED_INT_8, CONTEXT_DEFAULT);
        index = lilTargetIsBigEndian() ? diff.part[1] : diff.part[0];
        lilSetNodeAttr(index, sel_attr == ATTR_SIGNED_INT_8 ? ATTR_SIGNED_INT_4 : ATTR_UNSIGNED_INT_4);
    }
    BBlock* next = lilSplitBlockAfter(cur, sw);
    BBlock_Connect(cur, next, EDGE_NOT_TAKEN);
    BBlock_Connect(cur, default_block, EDGE_TAKEN);
    lilOpenBlock(next);
    ILNode* shift = nullptr;
    ILNode* scaled = lilMakeNode(IL_LEFT_SHIFT, lilCopyOperand(index), lilMakeImmediate(2, 0), lilGetNodeAttr(index),
                                 &shift, CONTEXT_TARGET_1ST_OPERAND);
    IL_SetWord(shift, 3, IL_Word(shift, 3) | 1u);
    lilSetNodeRegister(scaled, KXREG_R0);
    lilSetNodeRegister(IL_Op(IL_Parent(shift), 1), KXREG_R0);
    lilMakeNode(IL_BRANCH_TABLE, scaled,
                branch_entry_list(cases, case_count(cases), default_label(cases), selector_attr(sw)), ATTR_VOID,
                &ignored, CONTEXT_NO_RESULT);
}

void gen_switch_compares(ILNode* sw)
{
    ILNode* cases = IL_Op(sw, 2);
    const int32_t attr = lilGetExprAttrCode(IL_Op(sw, 1));
    Result sel = lilGenExpr(IL_Op(sw, 1), CONTEXT_GLOBAL_TEMP);
    for (int i = 0; i < 2; i++)
        if (sel.part[i] && IL_Kind(sel.part[i]) != IL_LIL_TEMP) {
            ILNode* t = lilNewTemp(TEMP_KIND_GLOBAL, lilGetNodeAttr(sel.part[i]) ? lilGetNodeAttr(sel.part[i]) : attr);
            lilGenAssignStmt(t, sel.part[i], lilGetNodeAttr(t));
            sel.part[i] = lilCopyOperand(t);
        }
    BBlock* default_block = lilFindSuccByLabel(lilCurrentBlock(), default_label(cases));
    const int32_t n = case_count(cases);
    int32_t i = 0;
    /* the case blocks, found before any edge is moved */
    std::vector<std::pair<ILNode*, BBlock*>> arms;
    const std::unordered_map<int32_t, BBlock*> succs = lilSuccsByLabel(lilCurrentBlock());
    for (ILNode* l = IL_ListFirst(cases); l; l = IL_NextElement(l)) {
        if (IL_Kind(l) == IL_RANGE)
            LOGICAL_ERROR(1, "RANGEノードが現われた。");
        if (IL_Kind(l) != IL_CASE_LABEL)
            LOGICAL_ERROR(1, "不正なノードが現われた。");
        const auto it = succs.find(case_target(l));
        arms.emplace_back(l, it != succs.end() ? it->second : lilFindSuccByLabel(lilCurrentBlock(), case_target(l)));
    }
    /* every compare of the chain gets its own two edges: the switch's edges
     * to the cases go now, or each block split off the chain would carry all
     * the cases still ahead of it (a switch of n cases moved n*n/2 edges) */
    BBlock_DeleteSuccEdges(lilCurrentBlock());
    /* the switch moves on to each block split off the chain: without its
     * case list, whose labels hold no references, the move walks a few
     * nodes rather than every case (the list is back at the end) */
    IL_SetOp(sw, 2, nullptr);
    for (auto& [label, target] : arms) {
        i++;
        const bool last = i == n;
        BBlock* extra = nullptr;
        if (target != default_block) {
            ILNode* value = IL_Op(label, 1);
            if (is_i64(attr) && opt_lilgen_kxc_i64_compeq_ne && opt_lilgen_kxc_i64_comp && opt_lilgen_kxc_i64_genexp) {
                Result v = case_pair(value, attr);
                if (!lilInt64IsPair(sel, 0))
                    LOGICAL_ERROR(1, "switch ノードの評価結果不正。");
                if (!lilInt64IsPair(v, 0))
                    LOGICAL_ERROR(1, "caseラベル値の不正。");
                Result s2 = {};
                s2.part[0] = lilCopyOperand(sel.part[0]);
                s2.part[1] = lilCopyOperand(sel.part[1]);
                s2.flags = RESULT_LOW_WORD_ONLY;
                extra = lilInt64CompEqBranch(sw, s2, v, COND_EQ);
            } else if (is_i64(attr)) {
                Result s2 = {};
                s2.part[0] = lilCopyOperand(sel.part[0]);
                s2.part[1] = lilCopyOperand(sel.part[1]);
                s2.flags = RESULT_LOW_WORD_ONLY;
                const Result v = case_pair(value, attr);
                lilGenRuntimeCompare(nullptr, &s2, nullptr, &v, COND_EQ, attr, CONTEXT_DEFAULT);
            } else {
                if (lilGetTypeCategory(lilGetExprAttrCode(value)) != CAT_INT)
                    LOGICAL_ERROR(1, "switch 文の case 値が整数型でない");
                Result v = lilGenExpr(value, CONTEXT_GLOBAL_TEMP);
                lilGenCondition(lilResultOf(lilCopyOperand(sel.part[0])), v, false, COND_EQ, attr);
            }
        }
        BBlock* cur = lilCurrentBlock();
        cur->Words[0] |= 0x40u;
        if (last) {
            while (cur->HeadSuccList)
                BBlock_DeleteEdge(cur, cur->HeadSuccList->BBlock_);
            if (target == default_block) {
                BBlock_Connect(cur, default_block, EDGE_UNCOND);
            } else {
                BBlock_Connect(cur, target, EDGE_TAKEN);
                BBlock_Connect(cur, default_block, EDGE_NOT_TAKEN);
                if (extra)
                    BBlock_Connect(extra, default_block, EDGE_NOT_TAKEN);
            }
        } else if (target != default_block) {
            BBlock* next = lilSplitBlockAfter(cur, sw);
            BBlock_Connect(cur, next, EDGE_NOT_TAKEN);
            if (extra)
                BBlock_Connect(extra, next, EDGE_NOT_TAKEN);
            BBlock_Connect(cur, target, EDGE_TAKEN);
            lilOpenBlock(next);
        }
    }
    IL_SetOp(sw, 2, cases);
}

} // namespace

/* The list's count and bounds say which form the switch takes and how long
 * its table is; the entries are made from the labels themselves.  A list
 * whose labels are not that many, or lie outside the bounds in the order of
 * the selector's type (a damaged unit file), would make a table of any
 * length: it is refused. */
static void check_case_list(const ILNode* cases, int32_t sel_attr)
{
    const uint64_t low = order_key(smallest(cases), sel_attr), high = order_key(largest(cases), sel_attr);
    if (low > high)
        LOGICAL_ERROR(1, "caseラベル値の不正。");
    int64_t labels = 0;
    for (const ILNode* l = IL_ListFirst(cases); l; l = IL_NextElement(l)) {
        if (IL_Kind(l) != IL_CASE_LABEL)
            LOGICAL_ERROR(1, "不正なノードが現われた。");
        const uint64_t v = order_key(lilGetUnsignedIntConst(IL_Op(l, 1)), sel_attr);
        if (v < low || v > high)
            LOGICAL_ERROR(1, "caseラベル値の不正。");
        ++labels;
    }
    if (labels != case_count(cases))
        LOGICAL_ERROR(1, "caseラベル値の不正。");
}

void lilGenSwitch(ILNode* sw)
{
    ILNode* cases = IL_Op(sw, 2);
    const int32_t sel_attr = selector_attr(sw);
    check_case_list(cases, sel_attr);
    const int32_t method = choose_method();
    const int64_t n = case_count(cases);
    /* 0 when the cases span the whole of a 64-bit type */
    const uint64_t slots = case_span(cases, sel_attr) + 1;
    bool table;
    if (n <= 1 || slots == 0 || slots > 0xFFFFFFFFull || slots > (uint64_t)(3 * n))
        table = false;
    else if (method == 1)
        table = true;
    else if (method == 9)
        table = false;
    else if (speed_mode())
        table = 4 * n >= 36;
    else
        table = 2 * ((int64_t)slots + 9) <= 4 * n;
    if (!table) {
        gen_switch_compares(sw);
        return;
    }
    if (slots > 0x7FFFFFFF)
        LOGICAL_ERROR(1, "ブランチテーブル条件ミス");
    gen_branch_table(sw);
}
