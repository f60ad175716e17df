/*
 * Memory coalescing of double-complex array elements: an element is moved as
 * one 16-byte value to or from a MIL_PAIR of two double temporaries, so that
 * later phases can load and store it with one paired access, and the part
 * expressions use the temporaries.
 *
 * A complex TEMP of a function that is not optimized lives in a structure
 * variable (its parts are that variable's members), so its pair names those
 * members; every other pair is made of fresh double temporaries.  In an
 * optimized function the pair's elements are use references of the part
 * temporaries' Objects, shared with the rest of the expansion through the
 * part-temporary table.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "ComplexExpand/complex_expand.h"
#include "Dict/dict_mgr.h"
#include "Option/kx_option.h"

namespace {

bool IsPrecision1Complex(const ILNode* n) { return n && Cx_IsComplex(n) && Cx_Precision(n) == 1; }

bool WithReferences() { return Cx_WithReferences(); }

/* The node that leaves the statement for a new one: a reference node taken
 * out of its statement loses its reference record, so with references the
 * new statement gets a copy and the node itself is freed once replaced. */
ILNode* Moving(ILNode* n) { return WithReferences() ? IL_CopyTree(n) : n; }
void Moved(ILNode* n, ILNode* moving)
{
    if (moving != n)
        IL_FreeTree(n);
}

TypePair DoubleType()
{
    uint32_t attribute = 0;
    const int32_t kind = Attr_FromAttrCode(&attribute, ATTR_FLOAT_8);
    return TypePair{attribute, (uint32_t)kind};
}

/* A use reference of the part temporary's Object. */
ILNode* UseOfTemp(Object* o)
{
    ILNode* n = Make_Ref_Node_Of_Object(o, REF_USE);
    IL_SetNodeType(n, DoubleType().Attribute, DoubleType().TypeCode);
    return n;
}

ILNode* NewDoubleTemp()
{
    if (WithReferences())
        return UseOfTemp(Create_Temp_Object(DoubleType()));
    ILNode* t = IL_NewNode(IL_TEMP);
    IL_SetNodeType(t, DoubleType().Attribute, DoubleType().TypeCode);
    return t;
}

ILNode* TempNumbered(int32_t number)
{
    if (WithReferences()) {
        Object* o = Get_Object_Of_Temp(number);
        if (!o)
            CX_COALESCE_ERROR("tempの対応関係がおかしい");
        return UseOfTemp(o);
    }
    ILNode* t = NewDoubleTemp();
    IL_SetWord32(t, IL_WORD_TEMP, number);
    return t;
}

int32_t TempKeyOf(const ILNode* t)
{
    if (IL_Kind(t) == IL_TEMP)
        return IL_Word32(t, IL_WORD_TEMP);
    return RP(t)->Object->TempNo;
}

ILNode* PairOf(ILNode* re, ILNode* im)
{
    ILNode* pair = IL_NewNode(IL_MIL_PAIR);
    IL_SetNodeType(pair, 1, ATTR_KIND_COMPLEX);
    IL_ListAppend(pair, re);
    IL_ListAppend(pair, im);
    return pair;
}

ILNode* NewAssign(ILNode* target, ILNode* value)
{
    ILNode* stmt = IL_NewNode(IL_ASSIGN);
    IL_SetOp(stmt, 1, target);
    IL_SetParent(target, stmt);
    IL_SetOp(stmt, 2, value);
    IL_SetParent(value, stmt);
    return stmt;
}

void InsertAfterAndContinue(ILNode* stmt)
{
    Cx_InsertAfter(stmt);
    Cx.continue_after = stmt;
}

} // namespace

bool ComplexExpand_IsPairableElement(const ILNode* n) { return n && IL_Kind(n) == IL_BYTE_INDEX && IsPrecision1Complex(n); }

bool ComplexExpand_IsPairableTemp(const ILNode* n)
{
    return n && (IL_Kind(n) == IL_TEMP || IL_Kind(n) == IL_OPT_TEMP) && IsPrecision1Complex(n);
}

ILNode* ComplexExpand_NewPair(ILNode* temp)
{
    if (!temp)
        return PairOf(NewDoubleTemp(), NewDoubleTemp());
    const int32_t kind = IL_Kind(temp);
    /* an optimizer temporary needs its reference information */
    if ((kind != IL_TEMP && kind != IL_OPT_TEMP) || (kind == IL_OPT_TEMP && (!RP(temp) || !RP(temp)->Object)))
        CX_COALESCE_ERROR("");
    if (!opt_back_is_optimize) {
        DictSymbol *r = nullptr, *i = nullptr;
        ComplexExpand_TempStructSymbols(temp, &r, &i);
        return PairOf(Cx_IdOf(r), Cx_IdOf(i));
    }
    const HashWord key = (HashWord)(uint32_t)TempKeyOf(temp);
    if (const HashWord real_key = HashLookup(Cx.part_temp, key)) {
        const HashWord imag_key = HashLookup(Cx.part_temp, real_key);
        if (!imag_key)
            CX_COALESCE_ERROR("tempの対応関係がおかしい");
        return PairOf(TempNumbered((int32_t)real_key), TempNumbered((int32_t)imag_key));
    }
    ILNode* re = NewDoubleTemp();
    ILNode* im = NewDoubleTemp();
    const HashWord real_key = (HashWord)(uint32_t)TempKeyOf(re);
    HashInsert(Cx.part_temp, key, real_key);
    HashInsert(Cx.part_temp, real_key, (HashWord)(uint32_t)TempKeyOf(im));
    return PairOf(re, im);
}

bool ComplexExpand_CoalesceAssign(ILNode* stmt)
{
    if (!stmt || IL_Kind(stmt) != IL_ASSIGN)
        CX_COALESCE_ERROR("コアレシング代入の対象文が不正");
    ILNode* l = IL_Op(stmt, 1);
    ILNode* r = IL_Op(stmt, 2);
    /* a taken statement changed: its new references are registered */
    if (ComplexExpand_IsPairableElement(r) && ComplexExpand_IsPairableTemp(l)) {
        Cx_Replace(l, ComplexExpand_NewPair(l));
        IL_FreeTree(l);
        Cx.changed = true;
        return true;
    }
    if (ComplexExpand_IsPairableTemp(r) && ComplexExpand_IsPairableElement(l)) {
        Cx_Replace(r, ComplexExpand_NewPair(r));
        IL_FreeTree(r);
        Cx.changed = true;
        return true;
    }
    if (ComplexExpand_IsPairableElement(r) && ComplexExpand_IsPairableElement(l)) {
        ILNode* pair = ComplexExpand_NewPair(nullptr);
        ILNode* target = Moving(l);
        Cx_Replace(l, pair);
        Moved(l, target);
        InsertAfterAndContinue(NewAssign(target, IL_CopyTree(pair)));
        Cx.changed = true;
        return true;
    }
    return false;
}

ILNode* ComplexExpand_CoalesceElement(ILNode* element)
{
    ILNode* pair = ComplexExpand_NewPair(nullptr);
    ILNode* re = IL_CopyTree(IL_ListFirst(pair));
    ILNode* im = IL_CopyTree(IL_NextElement(IL_ListFirst(pair)));
    /* The element is defined when its reference says so; without the
     * optimizer's references, when it is the target of its statement. */
    const ILNode* ref = WithReferences() ? Get_RefPoint_Node_Of_Exp(element) : nullptr;
    const bool by_ref = ref && RP(ref);
    const bool ref_defines = by_ref && RP_Kind(RP(ref)) == REF_DEFINE;
    ILNode* moving = Moving(element);
    Cx_Replace(element, re);
    Moved(element, moving);
    Cx_RecordPair(re, im);
    ILNode* stmt = Cx_CurrentStatement();
    const bool defined = by_ref ? ref_defines
                                : stmt && IL_Kind(stmt) == IL_ASSIGN && IL_ParentThroughLinks(re) == stmt &&
                                      IL_Op(stmt, 1) == re;
    if (defined)
        InsertAfterAndContinue(NewAssign(moving, pair));
    else
        Cx_InsertBefore(NewAssign(pair, moving));
    return re;
}
