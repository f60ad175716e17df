/*
 * Interprocedural value records and their list operations.
 */
#include "IP_DFLOW/ipd_value_mgr.h"

#include <cstring>

#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "IP_DFLOW/ipd_cfs_mgr.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_il_mgr.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "IP_FRAME/fw_common.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

MemSection* ipd_Value_Work;

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_DFLOW/ipd_value_mgr", line, 1, text, nullptr); }

const Csym* csym(const IPD_Const& c) { return &c.head; }
Csym* csym(IPD_Const& c) { return &c.head; }

uintptr_t addr(const IP_Object* o) { return reinterpret_cast<uintptr_t>(o); }

/* the scratch section: empty on entry, flushed on the way out */
struct Scratch {
    Scratch()
    {
        if (!ipd_Value_Work) CreateMemSection(&ipd_Value_Work, "&ipd_Value_Work");
        if (GetMemSectionSize(ipd_Value_Work) != 0) fail(__LINE__, "メモリセクションを使用中（解放不可）");
    }
    ~Scratch() { FlushMemSection(ipd_Value_Work); }
};

IPD_List* objects_of(const IPD_Value* list, MemSection* section)
{
    IPD_List* l = IPD_New_List(section);
    for (const IPD_Value* v = list; v; v = v->Next) IPD_List_Insert_Sorted(l, addr(v->Object));
    return l;
}

IPD_Value* keep_only(IPD_Value* list, const IPD_List* objects)
{
    IPD_Value* head = nullptr;
    IPD_Value** tail = &head;
    for (IPD_Value* v = list; v;) {
        IPD_Value* next = v->Next;
        if (IPD_List_Member(objects, addr(v->Object))) {
            v->Next = nullptr;
            *tail = v;
            tail = &v->Next;
        }
        v = next;
    }
    return head;
}

bool equal_consts(const IPD_ValueExp& a, const IPD_ValueExp& b) { return IPD_Equal_Consts(csym(a.Const), csym(b.Const)); }

int64_t wrap(int64_t v, int width_bytes)
{
    if (width_bytes >= 8) return v;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

} // namespace

IPD_Value* IPD_New_Values(MemSection* section, int32_t n)
{
    if (n < 1) fail(__LINE__, "エントリ数が不正");
    auto* block = static_cast<IPD_Value*>(AllocSectionMemArrayZero(section, n, static_cast<int32_t>(sizeof(IPD_Value))));
    for (int32_t i = 0; i + 1 < n; ++i) block[i].Next = &block[i + 1];
    return block;
}

IPD_Value* IPD_Copy_Value(const IPD_Value* value, MemSection* section)
{
    IPD_Value* c = IPD_New_Values(section, 1);
    *c = *value;
    c->Next = nullptr;
    return c;
}

IPD_Value* IPD_Copy_Value_List(const IPD_Value* list, MemSection* section)
{
    IPD_Value* out = nullptr;
    for (const IPD_Value* v = list; v; v = v->Next) {
        IPD_Value* c = IPD_Copy_Value(v, section);
        c->Next = out;
        out = c;
    }
    return out;
}

IPD_Value* IPD_Select_Const_Values(const IPD_Value* list, MemSection* section)
{
    IPD_Value* head = nullptr;
    IPD_Value** tail = &head;
    for (const IPD_Value* v = list; v; v = v->Next)
        if (v->Exp.ExpKind == IPD_EXP_CONST) {
            *tail = IPD_Copy_Value(v, section);
            tail = &(*tail)->Next;
        }
    return head;
}

IPD_Value* IPD_Sort_Values(IPD_Value* list)
{
    IPD_Value* sorted = nullptr;
    for (IPD_Value* v = list; v;) {
        IPD_Value* next = v->Next;
        IPD_Value** link = &sorted;
        while (*link && addr((*link)->Object) <= addr(v->Object)) link = &(*link)->Next;
        v->Next = *link;
        *link = v;
        v = next;
    }
    if (list && !sorted) fail(__LINE__, "変数値テーブルのソートに失敗");
    return sorted;
}

int IPD_Is_Value_Candidate(const IP_Object* object)
{
    int nc = object->Key.NameClass;
    if (nc != IPD_NAME_ID && nc != IPD_NAME_COMPGEN && nc != IPD_NAME_TEMP) return 0;
    if (object->Flags & IPO_IsArray) return 0;
    /* a volatile variable has no value to rely on */
    if (object->Key.Attr & TYPECODE_IS_VOLATILE) return 0;
    TypePair type{object->Key.Type, object->Key.Attr};
    int code = Attr_CodeOfType(type);
    if (code >= ATTR_SIGNED_INT_1 && code <= ATTR_UNSIGNED_INT_4) return 1;
    if (code == ATTR_SIGNED_INT_8 || code == ATTR_UNSIGNED_INT_8) return opt_ip_dflow_propagate_64bit_int ? 1 : 0;
    if (code >= ATTR_FLOAT_4 && code <= ATTR_COMPLEX_32) return opt_ip_dflow_propagate_float ? 1 : 0;
    return 0;
}

int IPD_Value_Covers_Object(const IPD_Value* value, const IP_Object* object)
{
    return value->Object == object || IPD_Members_Overlap(value->Object, object) != 0;
}

int IPD_Equal_Values(const IPD_Value* a, const IPD_Value* b)
{
    if (a->RelOp != IPD_REL_EQ || b->RelOp != IPD_REL_EQ) fail(__LINE__, "等号制約のみ対応");
    if (a->Object != b->Object || a->Exp.ExpKind != b->Exp.ExpKind) return 0;
    switch (a->Exp.ExpKind) {
    case IPD_EXP_CONST:
        return equal_consts(a->Exp, b->Exp);
    case IPD_EXP_OBJECT:
        return a->Exp.RhsObject == b->Exp.RhsObject;
    case IPD_EXP_OBJECT_BINOP_CONST:
        return a->Exp.BinOpCode == b->Exp.BinOpCode && a->Exp.RhsObject == b->Exp.RhsObject &&
               equal_consts(a->Exp, b->Exp);
    case IPD_EXP_OTHER_RVALUE:
        return 1;
    case IPD_EXP_OTHER_CONST:
    case IPD_EXP_PROC:
        fail(__LINE__, "未対応の式");
    default:
        fail(__LINE__, "式の種類が変");
    }
}

int IPD_Const_To_Int(const Csym* c, int64_t* out)
{
    int code = Csym_AttrCode(c);
    switch (code) {
    case ATTR_SIGNED_INT_1:
        /* a signed byte keeps its sign */
        *out = static_cast<int8_t>(c->ConstValue[0]);
        return 1;
    case ATTR_UNSIGNED_INT_1:
        *out = c->ConstValue[0];
        return 1;
    case ATTR_SIGNED_INT_2: {
        int16_t v;
        std::memcpy(&v, c->ConstValue, 2);
        *out = v;
        return 1;
    }
    case ATTR_UNSIGNED_INT_2: {
        uint16_t v;
        std::memcpy(&v, c->ConstValue, 2);
        *out = v;
        return 1;
    }
    case ATTR_SIGNED_INT_4:
    case ATTR_UNSIGNED_INT_4:
    case ATTR_POINTER: {
        int32_t v;
        std::memcpy(&v, c->ConstValue, 4);
        *out = v;
        return 1;
    }
    case ATTR_SIGNED_INT_8:
    case ATTR_UNSIGNED_INT_8: {
        if (!opt_ip_dflow_propagate_64bit_int) return 0;
        /* both words of the value */
        int64_t v;
        std::memcpy(&v, c->ConstValue, 8);
        *out = v;
        return 1;
    }
    default:
        fail(__LINE__, "型種別が変");
    }
}

int IPD_Int_To_Const(Csym* c, int64_t value)
{
    int code = Csym_AttrCode(c);
    switch (code) {
    case ATTR_SIGNED_INT_1:
    case ATTR_UNSIGNED_INT_1:
        c->ConstValue[0] = static_cast<unsigned char>(value);
        return 1;
    case ATTR_SIGNED_INT_2:
    case ATTR_UNSIGNED_INT_2: {
        auto v = static_cast<uint16_t>(value);
        std::memcpy(c->ConstValue, &v, 2);
        return 1;
    }
    case ATTR_SIGNED_INT_4:
    case ATTR_UNSIGNED_INT_4:
    case ATTR_POINTER: {
        auto v = static_cast<uint32_t>(value);
        std::memcpy(c->ConstValue, &v, 4);
        return 1;
    }
    case ATTR_SIGNED_INT_8:
    case ATTR_UNSIGNED_INT_8:
        if (!opt_ip_dflow_propagate_64bit_int) return 0;
        std::memcpy(c->ConstValue, &value, 8);
        return 1;
    default:
        fail(__LINE__, "型種別が変");
    }
}

void IPD_Set_Const(IPD_Const* to, const Csym* from)
{
    std::memset(to, 0, sizeof *to);
    size_t value_bytes = from->ByteSize > 0 ? static_cast<size_t>(from->ByteSize) : 0;
    size_t room = sizeof(IPD_Const) - offsetof(Csym, ConstValue);
    if (value_bytes > room) value_bytes = room;
    std::memcpy(to, from, offsetof(Csym, ConstValue) + value_bytes);
}

IPD_Value* IPD_Normalize_Values(IPD_Value* list)
{
    if (!list) return nullptr;
    list = IPD_Sort_Values(list);
    IPD_Value* result = nullptr;
    for (IPD_Value* group = list; group;) {
        IPD_Value* rep = group;
        bool keep = true;
        IPD_Value* v = group;
        for (; v && v->Object == rep->Object; v = v->Next) {
            if (v->RelOp != IPD_REL_EQ) fail(__LINE__, "IPD_REL_EQ以外は未対応");
            if (v == rep) continue;
            if (v->Exp.ExpKind != rep->Exp.ExpKind) {
                keep = false;
                continue;
            }
            switch (rep->Exp.ExpKind) {
            case IPD_EXP_CONST:
                if (!equal_consts(v->Exp, rep->Exp)) keep = false;
                break;
            case IPD_EXP_OBJECT:
            case IPD_EXP_OBJECT_BINOP_CONST:
                if (!IPD_Equal_Values(v, rep)) keep = false;
                break;
            case IPD_EXP_OTHER_RVALUE:
                break;
            default:
                fail(__LINE__, "式の種類が変");
            }
        }
        switch (rep->Exp.ExpKind) {
        case IPD_EXP_CONST:
        case IPD_EXP_OBJECT:
        case IPD_EXP_OBJECT_BINOP_CONST:
            break;
        case IPD_EXP_OTHER_RVALUE:
            keep = false;
            break;
        default:
            fail(__LINE__, "式の種類が変");
        }
        group = v;
        if (keep) {
            rep->Next = result;
            result = rep;
        }
    }
    return result;
}

IPD_Value* IPD_Meet_Values(IPD_Value* a, IPD_Value* b)
{
    Scratch scratch;
    IPD_List* both = IPD_List_Intersection(objects_of(a, ipd_Value_Work), objects_of(b, ipd_Value_Work), ipd_Value_Work);
    a = IPD_Sort_Values(keep_only(a, both));
    b = IPD_Sort_Values(keep_only(b, both));
    IPD_Value* merged = nullptr;
    IPD_Value** tail = &merged;
    while (a || b) {
        IPD_Value** pick;
        if (a && b)
            pick = addr(b->Object) <= addr(a->Object) ? &b : &a;
        else
            pick = a ? &a : &b;
        IPD_Value* v = *pick;
        *pick = v->Next;
        v->Next = nullptr;
        *tail = v;
        tail = &v->Next;
    }
    return IPD_Normalize_Values(merged);
}

void IPD_Fold_Binop_Value(IPD_ValueExp* part, const IPD_ValueExp* saved)
{
    if (part->ExpKind == IPD_EXP_CONST) {
        int64_t k, c;
        if (!IPD_Const_To_Int(csym(part->Const), &k) || !IPD_Const_To_Int(csym(saved->Const), &c)) {
            part->ExpKind = IPD_EXP_OTHER_RVALUE;
            return;
        }
        int width = csym(part->Const)->ByteSize;
        int64_t r;
        switch (saved->BinOpCode) {
        case IPD_BINOP_ADD: r = wrap(static_cast<int64_t>(static_cast<uint64_t>(k) + static_cast<uint64_t>(c)), width); break;
        case IPD_BINOP_SUB: r = wrap(static_cast<int64_t>(static_cast<uint64_t>(k) - static_cast<uint64_t>(c)), width); break;
        case IPD_BINOP_MUL: r = wrap(static_cast<int64_t>(static_cast<uint64_t>(k) * static_cast<uint64_t>(c)), width); break;
        case IPD_BINOP_DIV:
            if (c == 0) {
                part->ExpKind = IPD_EXP_OTHER_RVALUE;
                return;
            }
            if (c == -1 && k == (width >= 8 ? INT64_MIN : INT32_MIN)) {
                r = k;
                break;
            }
            r = wrap(k / c, width);
            break;
        default:
            fail(__LINE__, "式の種類が変");
        }
        if (!IPD_Int_To_Const(csym(part->Const), r)) part->ExpKind = IPD_EXP_OTHER_RVALUE;
        return;
    }
    if (part->ExpKind == IPD_EXP_OBJECT) {
        part->ExpKind = IPD_EXP_OBJECT_BINOP_CONST;
        part->BinOpCode = saved->BinOpCode;
        part->Const = saved->Const;
        return;
    }
    part->ExpKind = IPD_EXP_OTHER_RVALUE;
}

IPD_Value* IPD_Transfer_Values(const IPD_Value* in, const IPD_List* modified, const IPD_Value* gen,
                               const IPD_List* kill, const IPD_List* mod, MemSection* section)
{
    IPD_Value* generated = nullptr;
    IPD_Value** gtail = &generated;
    for (const IPD_Value* g = gen; g; g = g->Next) {
        IPD_Value* c = IPD_Copy_Value(g, section);
        if (c->Exp.ExpKind == IPD_EXP_OBJECT || c->Exp.ExpKind == IPD_EXP_OBJECT_BINOP_CONST) {
            IPD_ValueExp kept = c->Exp;
            const IPD_Value* known = nullptr;
            for (const IPD_Value* v = in; v && !known; v = v->Next)
                if (v->Object == c->Exp.RhsObject && v->Exp.ExpKind == IPD_EXP_CONST && v->RelOp == IPD_REL_EQ) known = v;
            if (known) {
                c->Exp = known->Exp;
                if (kept.ExpKind == IPD_EXP_OBJECT_BINOP_CONST) IPD_Fold_Binop_Value(&c->Exp, &kept);
            } else if (modified && IPD_List_Member(modified, addr(c->Exp.RhsObject))) {
                continue;
            }
        }
        *gtail = c;
        gtail = &c->Next;
    }
    for (const IPD_Value* v = in; v; v = v->Next) {
        if (IPD_List_Member(kill, addr(v->Object)) || IPD_List_Member(mod, addr(v->Object))) continue;
        int k = v->Exp.ExpKind;
        if (k != IPD_EXP_CONST && k != IPD_EXP_OBJECT && k != IPD_EXP_OBJECT_BINOP_CONST) fail(__LINE__, "右辺の式の種類が変");
        *gtail = IPD_Copy_Value(v, section);
        gtail = &(*gtail)->Next;
    }
    return IPD_Normalize_Values(generated);
}

void IPD_Resolve_Value(IPD_Value* r, const IPD_Value* entry)
{
    if (r->RelOp != IPD_REL_EQ) fail(__LINE__, "等号制約しか対応していない");
    if (r->Exp.ExpKind != IPD_EXP_OBJECT && r->Exp.ExpKind != IPD_EXP_OBJECT_BINOP_CONST) return;
    if (!r->Exp.RhsObject) fail(__LINE__, "右辺の変数がNULL");
    const IPD_Value* found = nullptr;
    for (const IPD_Value* v = entry; v; v = v->Next) {
        if (v->Object != r->Exp.RhsObject || v->Exp.ExpKind != IPD_EXP_CONST) continue;
        if (found && !equal_consts(found->Exp, v->Exp)) return;
        if (!found) found = v;
    }
    if (!found) return;
    IPD_ValueExp former = r->Exp;
    r->Exp = found->Exp;
    if (former.ExpKind == IPD_EXP_OBJECT_BINOP_CONST) IPD_Fold_Binop_Value(&r->Exp, &former);
}

namespace {

bool member_of_either(const IPD_List* a, const IPD_List* b, const IP_Object* o)
{
    return (a && IPD_List_Member(a, addr(o))) || (b && IPD_List_Member(b, addr(o)));
}

} // namespace

void IPD_Make_Loop_Value_Gen(IPD_CFS_Loop* loop, MemSection* section)
{
    if (loop->SerialNo == 0) return;
    Scratch scratch;
    IPD_Value* header = IPD_Copy_Value_List(loop->ValueGenHeader, ipd_Value_Work);
    IPD_Value* l = IPD_Transfer_Values(header, loop->VModHeader, loop->ValueGenBody, loop->VKillBody, loop->VModBody,
                                       ipd_Value_Work);
    /* a constant survives only when every iteration assigns it; no relation
     * between variables survives the loop */
    for (IPD_Value* v = l; v; v = v->Next) {
        switch (v->Exp.ExpKind) {
        case IPD_EXP_CONST:
            if (!member_of_either(loop->VKillHeader, loop->VKillBody, v->Object)) v->Exp.ExpKind = IPD_EXP_OTHER_RVALUE;
            break;
        case IPD_EXP_OBJECT:
        case IPD_EXP_OBJECT_BINOP_CONST:
            if (member_of_either(loop->VModHeader, loop->VModBody, v->Object) ||
                member_of_either(loop->VModHeader, loop->VModBody, v->Exp.RhsObject)) {
                v->Exp.ExpKind = IPD_EXP_OTHER_RVALUE;
                v->Exp.RhsObject = nullptr;
            }
            break;
        case IPD_EXP_OTHER_RVALUE:
            break;
        default:
            fail(__LINE__, "式の種類が変");
        }
    }
    loop->ValueGen = IPD_Copy_Value_List(l, section);
}

IPD_Value* IPD_Loop_Entry_Values(IPD_Value* in, IPD_CFS_Loop* loop, MemSection* section)
{
    if (loop->SerialNo == 0) return in;
    IPD_Value* entry = nullptr;
    IPD_Value* after = nullptr;
    {
        Scratch scratch;
        IPD_Value* t = IPD_Select_Const_Values(
            IPD_Transfer_Values(in, nullptr, loop->ValueGen, loop->VKillBody, loop->VModBody, ipd_Value_Work),
            ipd_Value_Work);
        for (IPD_Value* v = t; v; v = v->Next)
            if (member_of_either(loop->VModHeader, loop->VModBody, v->Object) &&
                !member_of_either(loop->VKillHeader, loop->VKillBody, v->Object))
                v->Exp.ExpKind = IPD_EXP_OTHER_RVALUE;
        entry = IPD_Copy_Value_List(in, section);
        after = IPD_Copy_Value_List(t, section);
    }
    return IPD_Meet_Values(entry, after);
}

/* ---- values across calls ---- */

const IPD_List* IPD_Used_Set(const IPD_GS* gs)
{
    switch (opt_ip_dflow_ref_analysis) {
    case 1:
        return gs->VUse;
    case 2:
    case 3:
        return gs->VEUse;
    default:
        fail(__LINE__, "参照変数解析レベルが変");
    }
}

namespace {

bool in_list(const IPD_List* l, const IP_Object* o) { return l && IPD_List_Member(l, addr(o)); }

IPD_Value* new_record(IP_Object* object, CGCallSite* site, MemSection* section)
{
    IPD_Value* v = IPD_New_Values(section, 1);
    v->Object = object;
    v->RelOp = IPD_REL_EQ;
    v->CallSite = site;
    return v;
}

void push(IPD_Value** list, IPD_Value* v)
{
    v->Next = *list;
    *list = v;
}

/* a constant of the formal's type holding the folded value */
bool store_folded(IPD_Const* to, const IP_Object* formal, int32_t value)
{
    const TypePair type{formal->Key.Type, formal->Key.Attr};
    const int32_t code = Attr_CodeOfType(type);
    std::memset(to, 0, sizeof *to);
    Csym* c = csym(*to);
    c->Attribute = type.Attribute;
    c->TypeWord = static_cast<uint32_t>(Attr_KindOfType(type)) & 0x1Fu;
    const auto u = static_cast<uint32_t>(value);
    switch (code) {
    case ATTR_SIGNED_INT_1:
    case ATTR_UNSIGNED_INT_1:
        c->ByteSize = 1;
        c->ConstValue[0] = static_cast<unsigned char>(u);
        return true;
    case ATTR_SIGNED_INT_2:
    case ATTR_UNSIGNED_INT_2: {
        c->ByteSize = 2;
        const auto h = static_cast<uint16_t>(u);
        std::memcpy(c->ConstValue, &h, 2);
        return true;
    }
    case ATTR_SIGNED_INT_4:
    case ATTR_UNSIGNED_INT_4:
        c->ByteSize = 4;
        std::memcpy(c->ConstValue, &u, 4);
        return true;
    case ATTR_SIGNED_INT_8:
    case ATTR_UNSIGNED_INT_8: {
        c->ByteSize = 8;
        const auto w = static_cast<uint64_t>(static_cast<int64_t>(value));
        std::memcpy(c->ConstValue, &w, 8);
        return true;
    }
    default:
        fail(__LINE__, "変数の型が変");
    }
}

} // namespace

int IPD_Fold_Actual_Tree(int32_t* out, const IPD_Value* in, const ILNode* node)
{
    if (!node) return 0;
    const int32_t kind = IL_Kind(node);
    switch (kind) {
    case IL_ADD:
    case IL_SUB:
    case IL_MUL:
    case IL_DIV: {
        int32_t a, b;
        if (!IPD_Fold_Actual_Tree(&a, in, IL_Op(node, 1)) || !IPD_Fold_Actual_Tree(&b, in, IL_Op(node, 2))) return 0;
        const auto ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
        if (kind == IL_ADD) *out = static_cast<int32_t>(ua + ub);
        if (kind == IL_SUB) *out = static_cast<int32_t>(ua - ub);
        if (kind == IL_MUL) *out = static_cast<int32_t>(ua * ub);
        if (kind == IL_DIV) {
            if (b == 0) return 0;
            /* the one quotient that does not fit wraps round */
            *out = (a == INT32_MIN && b == -1) ? a : a / b;
        }
        return 1;
    }
    case IL_CONST: {
        const auto* c = IL_WordPtr<Csym>(node, IL_WORD_SYMBOL);
        if (!c) return 0;
        /* a signed constant keeps its sign: a signed char -1 passed to an
         * int formal is -1 there */
        switch (Csym_AttrCode(c)) {
        case ATTR_SIGNED_INT_1:
            *out = static_cast<int8_t>(c->ConstValue[0]);
            return 1;
        case ATTR_UNSIGNED_INT_1:
            *out = c->ConstValue[0];
            return 1;
        case ATTR_SIGNED_INT_2: {
            int16_t h;
            std::memcpy(&h, c->ConstValue, 2);
            *out = h;
            return 1;
        }
        case ATTR_UNSIGNED_INT_2: {
            uint16_t h;
            std::memcpy(&h, c->ConstValue, 2);
            *out = h;
            return 1;
        }
        case ATTR_SIGNED_INT_4:
        case ATTR_UNSIGNED_INT_4:
            std::memcpy(out, c->ConstValue, 4);
            return 1;
        case ATTR_SIGNED_INT_8:
        case ATTR_UNSIGNED_INT_8:
            if (opt_ip_dflow_propagate_64bit_int != 1) return 0;
            std::memcpy(out, c->ConstValue, 4);
            return 1;
        default:
            return 0;
        }
    }
    case IL_OPT_ID:
    case IL_OPT_TEMP: {
        const IP_Object* o = IPD_IP_Object_Of_Node(node);
        for (const IPD_Value* v = in; v; v = v->Next) {
            if (v->Object != o || v->RelOp != IPD_REL_EQ || v->Exp.ExpKind != IPD_EXP_CONST) continue;
            if (Csym_AttrCode(csym(v->Exp.Const)) != ATTR_SIGNED_INT_4) return 0;
            std::memcpy(out, csym(v->Exp.Const)->ConstValue, 4);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

IPD_Value* IPD_Value_Of_Actual(const IPD_Value* in, const IPD_Actual* actual, CG_Node* callee, MemSection* section)
{
    IPD_Value* out = nullptr;
    auto formal_object = [&]() -> IP_Object* {
        IPD_Formal* f = IPD_Find_Formal(callee, actual->No);
        return f && f->Object && IPD_Is_Value_Candidate(f->Object) ? f->Object : nullptr;
    };
    switch (actual->ArgExp.ExpKind) {
    case IPD_EXP_CONST:
        if (IP_Object* f = formal_object()) {
            IPD_Value* v = new_record(f, nullptr, section);
            v->Exp.ExpKind = IPD_EXP_CONST;
            v->Exp.Const = actual->ArgExp.Const;
            push(&out, v);
        }
        break;
    case IPD_EXP_OBJECT: {
        IP_Object* f = formal_object();
        const IP_Object* a = actual->ArgExp.RhsObject;
        if (!f || !a) break;
        IPD_GS* gs = IPD_Open_GS(callee);
        for (const IPD_Value* p = in; p; p = p->Next) {
            if (p->Object != a && !IPD_Members_Overlap(p->Object, a)) continue;
            IPD_Value* v = IPD_Copy_Value(p, section);
            v->Object = f;
            const int32_t k = v->Exp.ExpKind;
            if ((k == IPD_EXP_OBJECT || k == IPD_EXP_OBJECT_BINOP_CONST) && !in_list(gs->Affect, v->Exp.RhsObject)) {
                v->Exp.ExpKind = IPD_EXP_OTHER_RVALUE;
                v->Exp.RhsObject = nullptr;
            }
            push(&out, v);
        }
        IPD_Close_GS(callee);
        break;
    }
    case IPD_EXP_OTHER_RVALUE:
        if (opt_ip_dflow_folding == 0) break;
        if (opt_ip_dflow_folding != 1) fail(__LINE__, "定数畳み込みのレベルが不正");
        {
            int32_t value;
            if (!IPD_Fold_Actual_Tree(&value, in, actual->IP_IL_Tree)) break;
            IP_Object* f = formal_object();
            if (!f) break;
            IPD_Value* v = new_record(f, nullptr, section);
            v->Exp.ExpKind = IPD_EXP_CONST;
            store_folded(&v->Exp.Const, f, value);
            push(&out, v);
        }
        break;
    default:
        break;
    }
    return out;
}

IPD_Value* IPD_Value_Into_Callee(const IPD_Value* r, const IPD_GS* callee_gs, CGCallSite* site, MemSection* section)
{
    const IPD_List* used = IPD_Used_Set(callee_gs);
    IP_Object* target = nullptr;
    if (in_list(used, r->Object)) {
        target = r->Object;
    } else if (const IP_Object* parent = r->Object->Key.Parent) {
        for (IP_Object* m = parent->SameStructChain; m && !target; m = m->SameStructChain)
            if (m != r->Object && m->Key.Offset == r->Object->Key.Offset && m->Key.Type == r->Object->Key.Type &&
                m->Key.Attr == r->Object->Key.Attr && in_list(used, m))
                target = m;
    }
    if (!target) return nullptr;
    IPD_Value* v = new_record(target, site, section);
    const int32_t k = r->Exp.ExpKind;
    if (k == IPD_EXP_CONST) {
        v->Exp = r->Exp;
    } else if ((k == IPD_EXP_OBJECT || k == IPD_EXP_OBJECT_BINOP_CONST) && in_list(used, r->Exp.RhsObject)) {
        v->Exp = r->Exp;
    } else {
        v->Exp.ExpKind = IPD_EXP_OTHER_RVALUE;
    }
    return v;
}

IPD_Value* IPD_Values_Into_Callee(const IPD_Value* in, CG_Node* callee, CGCallSite* site, MemSection* target)
{
    Scratch scratch;
    IPD_GS* gs = IPD_Open_GS(callee);
    IPD_Value* all = nullptr;
    const auto* info = static_cast<const IPD_CallSiteInfo*>(site->DflowInfo);
    for (const IPD_Actual* a = info ? info->Arguments : nullptr; a; a = a->Next)
        for (IPD_Value* v = IPD_Value_Of_Actual(in, a, callee, ipd_Value_Work); v;) {
            IPD_Value* next = v->Next;
            push(&all, v);
            v = next;
        }
    for (const IPD_Value* r = in; r; r = r->Next)
        if (IPD_Value* v = IPD_Value_Into_Callee(r, gs, site, ipd_Value_Work)) push(&all, v);
    all = IPD_Normalize_Values(all);
    const IPD_List* used = IPD_Used_Set(gs);
    IPD_Value* kept = nullptr;
    for (IPD_Value* v = all; v; v = v->Next)
        if (in_list(used, v->Object)) push(&kept, IPD_Copy_Value(v, target));
    IPD_Close_GS(callee);
    return kept;
}

namespace {

/* A variable of one activation of a procedure (an automatic, a formal
 * passed by value): when a procedure calls itself, the callee's copy is not
 * the caller's, though both have the one record. */
bool of_one_activation(const IP_Object* o)
{
    return o->Key.Scope == IPD_SCOPE_PROC && o->Key.Location != IPD_LOC_STATIC && o->Key.Location != IPD_LOC_REF_PARAM;
}

/* a variable the caller sees as the callee left it */
bool shared_with_caller(const IPD_GS* caller_gs, const IP_Object* o)
{
    return in_list(caller_gs->Affect, o) && !of_one_activation(o);
}

} // namespace

IPD_Value* IPD_Value_Out_Of_Call(const IPD_Value* r, const IPD_GS* caller_gs, CGCallSite* site, MemSection* section)
{
    auto actual_of = [site](int32_t no) {
        IPD_Actual* a = IPD_Find_Actual(site, no);
        if (!a) fail(__LINE__, "実引数テーブルが見つからない");
        return a;
    };
    IP_Object* target = nullptr;
    if (r->Object->Key.Location == IPD_LOC_REF_PARAM) {
        const IPD_Actual* a = actual_of(r->Object->ParamNo);
        if (a->ArgExp.ExpKind == IPD_EXP_OBJECT && a->ArgExp.RhsObject && IPD_Is_Value_Candidate(a->ArgExp.RhsObject))
            target = a->ArgExp.RhsObject;
    } else if (shared_with_caller(caller_gs, r->Object)) {
        target = r->Object;
    }
    if (!target) return nullptr;
    IPD_Value* v = new_record(target, r->CallSite, section);
    v->RelOp = r->RelOp;
    v->Exp = r->Exp;
    switch (r->Exp.ExpKind) {
    case IPD_EXP_CONST:
    case IPD_EXP_OTHER_CONST:
    case IPD_EXP_OTHER_RVALUE:
        break;
    case IPD_EXP_OBJECT:
    case IPD_EXP_OBJECT_BINOP_CONST: {
        const IP_Object* y = r->Exp.RhsObject;
        if (y && shared_with_caller(caller_gs, y)) break;
        const IPD_ValueExp saved = r->Exp;
        if (y && y->Key.Location == IPD_LOC_REF_PARAM) {
            const IPD_Actual* a = actual_of(y->ParamNo);
            if (a->ArgExp.ExpKind == IPD_EXP_OBJECT && a->ArgExp.RhsObject &&
                IPD_Is_Value_Candidate(a->ArgExp.RhsObject)) {
                v->Exp.RhsObject = a->ArgExp.RhsObject;
            } else if (a->ArgExp.ExpKind == IPD_EXP_CONST) {
                v->Exp = a->ArgExp;
                if (saved.ExpKind == IPD_EXP_OBJECT_BINOP_CONST) IPD_Fold_Binop_Value(&v->Exp, &saved);
            } else {
                v->Exp.ExpKind = IPD_EXP_OTHER_RVALUE;
                v->Exp.RhsObject = nullptr;
            }
            break;
        }
        const IPD_Value* known = nullptr;
        for (const IPD_Value* p = r; p && !known; p = p->Next)
            if (p->Object == y && p->Exp.ExpKind == IPD_EXP_CONST) known = p;
        if (known) {
            v->Exp = known->Exp;
            if (saved.ExpKind == IPD_EXP_OBJECT_BINOP_CONST) IPD_Fold_Binop_Value(&v->Exp, &saved);
        } else {
            v->Exp.ExpKind = IPD_EXP_OTHER_RVALUE;
            v->Exp.RhsObject = nullptr;
        }
        break;
    }
    case IPD_EXP_PROC:
    case 7:
        fail(__LINE__, "未対応の式");
    default:
        fail(__LINE__, "式の種類が変");
    }
    return v;
}

IPD_Value* IPD_Values_Out_Of_Call(const IPD_Value* gen, CG_Node* caller, CGCallSite* site, MemSection* target)
{
    Scratch scratch;
    IPD_GS* gs = IPD_Open_GS(caller);
    IPD_Value* all = nullptr;
    for (const IPD_Value* r = gen; r; r = r->Next)
        if (IPD_Value* v = IPD_Value_Out_Of_Call(r, gs, site, ipd_Value_Work)) push(&all, v);
    all = IPD_Normalize_Values(all);
    IPD_Value* out = nullptr;
    for (IPD_Value* v = all; v; v = v->Next) push(&out, IPD_Copy_Value(v, target));
    IPD_Close_GS(caller);
    return out;
}
