/*
 * Base arrays in code motion.  The array members of one plain structure
 * variable that a loop references are grouped by their number of dimensions;
 * each group's member of lowest location is its representative, and the
 * references to the other members of the group (byte-index accesses) are
 * rewritten to address the representative with their byte offset corrected by
 * the difference of the two locations.  All of them then start from one base
 * address, which is invariant in the loop and leaves it once.
 */
#include <cstdio>
#include <string>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "MOPT/REDUC/reduc_aux.h"
#include "MOPT/code_motion.h"
#include "MOPT/mopt_utility.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"

// Lets the references to several array members of a structure share one base address, by way of a
// list kept per loop in these two globals. BuildBaseArrayList has to go over the whole loop before
// anything is rebased, because a representative may still change while members are being
// registered. RebaseToBaseArray then redirects one reference at a time, and MoveRefsToBaseArray
// hands redirected ones to the representative's RefBlock, which GetBaseArrayRefBlock looks up.
// DiscardBaseArrayList gives the entries back.
BaseArrayEntry* BaseArrayHead;
BaseArrayEntry* BaseArrayTail;

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/CodeMotion", line, 1, text, nullptr); }

std::string name_of(const DictSymbol* s)
{
    return s && s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : std::string();
}

bool real_ref(const ILNode* r)
{
    const int32_t t = RP_Type(RP(r));
    return t != ALIAS_REF && t != DUMMY_REF;
}

int32_t dims_of(const DictSymbol* s) { return s && s->Array ? s->Array->NumOfDims : 0; }

// The symbol sits in a different word for each of the two reference kinds, and any kind but
// IL_OPT_ID is read as IL_LIL_OPT_ID; callers therefore run check_ref_kind first.
DictSymbol* symbol_link(const ILNode* r)
{
    return reinterpret_cast<DictSymbol*>(IL_Kind(r) == IL_OPT_ID ? RP(r)->SymbolWord : RP(r)->LilSymbol);
}

void set_symbol_link(ILNode* r, DictSymbol* s)
{
    if (IL_Kind(r) == IL_OPT_ID)
        RP(r)->SymbolWord = reinterpret_cast<uintptr_t>(s);
    else
        RP(r)->LilSymbol = reinterpret_cast<uintptr_t>(s);
}

void check_ref_kind(const ILNode* r)
{
    if (IL_Kind(r) != IL_OPT_ID && IL_Kind(r) != IL_LIL_OPT_ID)
        fail(__LINE__, "参照点がOPT_IDでない");
}

} // namespace

// Refuses a null object or symbol, so callers need not test. Nest level 1 keeps out members of
// nested structures, and the parent tests keep out members of arrays of structures.
bool IsBaseArrayCandidate(const Object* o)
{
    const DictSymbol* s = o ? o->Symbol : nullptr;
    if (!s || Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION) || !Sym_Is(s, TI_IS_ARRAY))
        return false;
    if (s->StructNestLevel != 1 || !s->Parent || Sym_Is(s->Parent, TI_IS_ARRAY))
        return false;
    return o->Parent && o->Parent->Kind == OBJ_SCALAR;
}

bool HaveSameDimensionCount(const DictSymbol* a, const DictSymbol* b) { return dims_of(a) == dims_of(b); }

// Members at locations 16, 8 and 24 with equal dimension counts make one entry: 16 opens it, 8
// takes it over, 24 leaves it alone. A member of equal location does not displace the one already
// there.
void RegisterBaseArray(DictSymbol* structure, DictSymbol* member)
{
    for (BaseArrayEntry* e = BaseArrayHead; e; e = e->Next)
        if (e->Structure == structure && HaveSameDimensionCount(e->Representative, member)) {
            if (member->Location < e->Location) {
                e->Representative = member;
                e->Location = member->Location;
            }
            return;
        }
    auto* e = static_cast<BaseArrayEntry*>(AllocSectionMem(MemBaseArrayList, (int32_t)sizeof(BaseArrayEntry)));
    e->Structure = structure;
    e->Representative = member;
    e->Location = member->Location;
    e->Next = nullptr;
    if (BaseArrayTail)
        BaseArrayTail->Next = e;
    else
        BaseArrayHead = e;
    BaseArrayTail = e;
}

// A miss is an internal error, not a null result, so callers use the entry unchecked. The member
// must have a parent and belong to a group already registered.
BaseArrayEntry* FindBaseArray(const DictSymbol* member)
{
    for (BaseArrayEntry* e = BaseArrayHead; e; e = e->Next)
        if (e->Structure == member->Parent && HaveSameDimensionCount(e->Representative, member))
            return e;
    fail(__LINE__, "ベース配列が登録されていない");
}

void BuildBaseArrayList(Loop* loop)
{
    BaseArrayHead = BaseArrayTail = nullptr;
    for (BBlockListNode* n = loop->BBlockList; n; n = n->next) {
        BBlock* b = n->block;
        if (!b->Ext)
            continue;
        for (RefBlock* rb = static_cast<RefBlock*>(b->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB) {
            /* an omitted RefBlock (the dummies of calls only) has no real
             * reference: RefBlockHasRealRef passes it over */
            if (RefBlockHasRealRef(rb) && IsBaseArrayCandidate(rb->Object))
                RegisterBaseArray(rb->Object->Symbol->Parent, rb->Object->Symbol);
        }
    }
    if (opt_mopt_dump_basearray)
        DumpBaseArrayList(MOPT_DumpToFile(3), loop);
}

// Null when the representative has no object; callers must allow for that.
RefBlock* GetBaseArrayRefBlock(Object* o, BBlock* b)
{
    DictSymbol* rep = FindBaseArray(o->Symbol)->Representative;
    Object* r = Get_Object_Of_Symbol(rep);
    return r ? Get_RefBlock_Of_Object(r, b) : nullptr;
}

void RebaseToBaseArray(ILNode* ref, Loop*)
{
    check_ref_kind(ref);
    DictSymbol* s = symbol_link(ref);
    ILNode* p = IL_ParentThroughLinks(ref);
    if (!s || !IsBaseArrayCandidate(RP(ref)->Object) || !p || IL_Kind(p) != IL_BYTE_INDEX)
        return;
    BaseArrayEntry* e = FindBaseArray(s);
    // With the representative at 8, the member at 40 and a byte offset of 4 in the index node, the
    // new offset is 40 - 8 + 4 = 36. The sum is formed in 64 bits so that the range test sees its
    // true value.
    const int64_t offset = (int64_t)s->Location - e->Location + IL_Word32(p, IL_WORD_BYTE);
    // Both this test and the one for the object come before the first write, so a reference is
    // either redirected completely or left as it was.
    if (!IsDisplacementInRangeForAttr(NodeAttrCode(p), offset))
        return;
    Object* rep = Get_Object_Of_Symbol(e->Representative);
    if (!rep)
        return;
    if (IL_Op(p, 1) && IL_Kind(IL_Op(p, 1)) == IL_ARRAY_BASE)
        IL_SetWordPtr(IL_Op(p, 1), IL_WORD_SYMBOL, e->Representative);
    set_symbol_link(ref, e->Representative);
    Object* old = RP(ref)->Object;
    RP(ref)->Object = rep;
    // A reference that already names the representative keeps its object and needs no alias entry.
    if (rep != old)
        Add_Alias_Of_Object(old, rep, 1);
    IL_SetWord32(p, IL_WORD_BYTE, (int32_t)offset);
}

void MoveRefsToBaseArray(RefBlock* target, RefBlock* source)
{
    if (!target || !source || target == source || !source->FirstRefPoint)
        return;
    for (ILNode* x = source->FirstRefPoint; x;) {
        // The successor is read first, because detaching x takes it out of the chain being walked.
        ILNode* next = RP(x)->NextRef;
        check_ref_kind(x);
        // References that RebaseToBaseArray left alone still carry their own symbol and stay in
        // the source block.
        if (real_ref(x) && symbol_link(x) == target->Object->Symbol) {
            Detach_RefPoint_From_RefBlock(x, 1);
            Connect_RefPoint_To_RefBlock(x, target);
            target->Object->ObjectFlags |= OF_AflowMark13;
        }
        x = next;
    }
}

void DiscardBaseArrayList(void)
{
    if (MemBaseArrayList)
        FlushMemSection(MemBaseArrayList);
    // The entries went with the section, so the pointers must not outlive them.
    BaseArrayHead = BaseArrayTail = nullptr;
}

void DumpBaseArrayList(FILE* f, Loop* loop)
{
    std::fprintf(f, "<< func:%s   Scope No:%d   Loop No:%d >>\n", current_function ? Function_Name(current_function) : "",
                 current_scope ? (int)current_scope->ScopeNumber : 0, (int)loop->LoopNumber);
    for (const BaseArrayEntry* e = BaseArrayHead; e; e = e->Next)
        std::fprintf(f, "    struct:[%s] base:[%s] location:[%d]\n", name_of(e->Structure).c_str(),
                     name_of(e->Representative).c_str(), (int)e->Location);
    std::fputs("\n", f);
}
