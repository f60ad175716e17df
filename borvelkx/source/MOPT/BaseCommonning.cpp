/*
 * Base commonning of the arrays a loop references.  The arrays of the loop's
 * variable list are sorted into three lists by where they live: members of a
 * structure (by their location in it) and automatic arrays of the function (by
 * their offset in the common automatic area, which storage allocation hands
 * out on the first request and later honours).  Along each list, an array
 * joins the group of the first entry (the leader) when its element type is the
 * leader's and its end is within a displacement the access reaches from the
 * leader's base; the others lead groups of their own.  Every byte-index
 * access of a group member in the loop is then made an access of the leader's
 * base with its byte offset corrected by the difference of the locations; the
 * reference keeps its own Object, so the data flow does not change.
 */
#include "MOPT/base_commonning.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "ConstFold/calculate.h"
#include "MOPT/code_motion.h"
#include "MOPT/moptcom.h"
#include "MOPT/mopt_utility.h"
#include "Option/kx_option.h"
#include "Storage/array_base_commonning.h"

ArrayBaseHead* ArrayBaseList[ARRAY_BASE_LIST_COUNT];

namespace {

MemSection* memArrayBaseList;

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/BaseCommonning", line, 1, text, nullptr); }

bool real_ref(const ILNode* r)
{
    const int32_t t = RP_Type(RP(r));
    return t != ALIAS_REF && t != DUMMY_REF;
}

bool in_loop_itself(const RefBlock* rb, const Loop* loop)
{
    return rb->BBlock && rb->BBlock->Ext && rb->BBlock->Ext->BelongingLoop == loop;
}

bool adjustable_total_length(const DictSymbol* s) { return s->Array && (s->Array->Flags & 2u) != 0; }

int32_t symbol_attr_code(const DictSymbol* s)
{
    if (Sym_DeclaredType(s) == DT_POINTER)
        return ATTR_POINTER;
    if (Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION))
        return ATTR_STRUCTURE;
    return Attr_ToAttrCode(Sym_Type(s), s->Attribute);
}

void dump_name(FILE* f, const DictSymbol* s)
{
    if (s && s->Ident)
        std::fprintf(f, "%.*s", (int)s->Ident->length, s->Ident->text);
    else
        std::fputs("-", f);
}

/* The array's first real RefBlock in the loop itself (not in a loop inside
 * it), if any. */
bool referenced_in_loop_itself(const Object* o, const Loop* loop)
{
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        if (in_loop_itself(rb, loop) && RefBlockHasRealRef(rb))
            return true;
    return false;
}

} // namespace

void AddArrayBaseEntry(int32_t list, Object* object, int32_t location)
{
    if (!ArrayBaseList[list]) {
        ArrayBaseList[list] =
            static_cast<ArrayBaseHead*>(AllocSectionMemZero(memArrayBaseList, (int32_t)sizeof(ArrayBaseHead)));
    }
    auto* e = static_cast<ArrayBaseEntry*>(AllocSectionMemZero(memArrayBaseList, (int32_t)sizeof(ArrayBaseEntry)));
    e->Object_ = object;
    e->Location = location;
    ArrayBaseEntry** at = &ArrayBaseList[list]->First;
    while (*at && (*at)->Location <= location)
        at = &(*at)->Next;
    e->Next = *at;
    *at = e;
}

bool CanShareArrayBase(const ArrayBaseEntry* leader, const ArrayBaseEntry* entry, int32_t list)
{
    const DictSymbol* a = leader->Object_->Symbol;
    const DictSymbol* b = entry->Object_->Symbol;
    const int32_t code = symbol_attr_code(a);
    if (code != symbol_attr_code(b))
        return false;
    if (list == ARRAY_BASE_MEMBER && a->Parent != b->Parent)
        return false;
    const int64_t end = (int64_t)entry->Location - leader->Location + b->ByteOrBitSize;
    return IsDisplacementInRangeForAttr(code, end);
}

void RebaseByteIndex(const ArrayBaseEntry* leader, const ArrayBaseEntry* member, ILNode* p)
{
    IL_SetWord32(p, IL_WORD_BYTE, IL_Word32(p, IL_WORD_BYTE) + (member->Location - leader->Location));
    IL_SetWordPtr(IL_Op(p, 1), IL_WORD_SYMBOL, leader->Object_->Symbol);
}

void RebaseArrayReferences(const ArrayBaseEntry* leader, const ArrayBaseEntry* member, Loop* loop)
{
    for (RefBlock* rb = member->Object_->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!in_loop_itself(rb, loop))
            continue;
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            fail(__LINE__, "参照テーブルが省略されている");
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            if (!real_ref(r))
                continue;
            ILNode* p = IL_ParentThroughLinks(r);
            if (p && IL_Kind(p) == IL_BYTE_INDEX && IL_Op(p, 1) && IL_Kind(IL_Op(p, 1)) == IL_ARRAY_BASE)
                RebaseByteIndex(leader, member, p);
        }
    }
}

void DumpArrayBaseList(FILE* f, const char* title)
{
    static const char* const headings[ARRAY_BASE_LIST_COUNT] = {" < MEMBER object >\n", " < STATIC object >\n",
                                                                 " < AUTO object >\n"};
    std::fprintf(f, "\n***  Array Base List (%s) ***\n", title);
    for (int32_t i = 0; i < ARRAY_BASE_LIST_COUNT; ++i) {
        if (!ArrayBaseList[i])
            continue;
        std::fputs(headings[i], f);
        for (const ArrayBaseEntry* e = ArrayBaseList[i]->First; e; e = e->Next) {
            std::fputs("    ", f);
            dump_name(f, e->Object_->Symbol);
            std::fprintf(f, " :  location[%d]\n", (int)e->Location);
            for (const ArrayBaseEntry* m = e->Group; m; m = m->Group) {
                std::fputs("     -->  ", f);
                dump_name(f, m->Object_->Symbol);
                std::fprintf(f, " :  location[%d]\n", (int)m->Location);
            }
        }
    }
}

void BaseCommonning(Loop* loop)
{
    if (!loop || !LoopMopt(loop))
        return;
    CreateMemSection(&memArrayBaseList, "&memArrayBaseList");
    for (ArrayBaseHead*& h : ArrayBaseList)
        h = nullptr;
    for (const LoopVariableCell* c = LoopMopt(loop)->VariableList; c; c = c->Next) {
        if (c->Kind != VAR_ARRAY || !c->Object_)
            continue;
        Object* o = c->Object_;
        DictSymbol* s = o->Symbol;
        if (!s || Sym_Kind(s) != KIND_OBJECT || adjustable_total_length(s))
            continue;
        const int32_t type = Sym_Type(s);
        if (type != ATTR_KIND_INTEGER && type != ATTR_KIND_FLOAT && type != ATTR_KIND_COMPLEX)
            continue;
        if (!referenced_in_loop_itself(o, loop))
            continue;
        if (s->StructNestLevel == 0) {
            if (Sym_Class(s) == CLASS_AUTO && current_function && s->FuncNo == current_function->FuncNo)
                AddArrayBaseEntry(ARRAY_BASE_AUTO, o, Loc_GetCommonBase(s));
        } else if (s->StructNestLevel == 1) {
            const DictSymbol* parent = s->Parent;
            if (parent && (Sym_Is(parent, TI_IS_STRUCT) || Sym_Is(parent, TI_IS_UNION)) &&
                !Sym_Is(parent, TI_IS_ARRAY))
                AddArrayBaseEntry(ARRAY_BASE_MEMBER, o, s->Location);
        }
    }
    if (opt_mopt_dump_array_base_list)
        DumpArrayBaseList(MOPT_DumpToFile(1), "グループ化前");
    for (int32_t i = 0; i < ARRAY_BASE_LIST_COUNT; ++i) {
        if (!ArrayBaseList[i])
            continue;
        for (ArrayBaseEntry* leader = ArrayBaseList[i]->First; leader; leader = leader->Next) {
            for (ArrayBaseEntry** at = &leader->Next; *at;) {
                ArrayBaseEntry* e = *at;
                if (!CanShareArrayBase(leader, e, i)) {
                    at = &e->Next;
                    continue;
                }
                *at = e->Next;
                e->Next = nullptr;
                e->Group = leader->Group;
                leader->Group = e;
            }
        }
    }
    if (opt_mopt_dump_array_base_list)
        DumpArrayBaseList(MOPT_DumpToFile(1), "グループ化後");
    for (int32_t i = 0; i < ARRAY_BASE_LIST_COUNT; ++i) {
        if (!ArrayBaseList[i])
            continue;
        for (const ArrayBaseEntry* leader = ArrayBaseList[i]->First; leader; leader = leader->Next)
            for (const ArrayBaseEntry* m = leader->Group; m; m = m->Group)
                RebaseArrayReferences(leader, m, loop);
    }
    DeleteMemSection(memArrayBaseList);
    memArrayBaseList = nullptr;
    for (ArrayBaseHead*& h : ArrayBaseList)
        h = nullptr;
}
