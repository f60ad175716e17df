/*
 * Memory coalescing of double-complex array elements: an element is moved as
 * one 16-byte value to or from a MIL_PAIR of two double temporaries, so that
 * later phases can load and store it with one paired access, and the part
 * expressions use the temporaries.
 *
 * A complex TEMP of a function that is not optimized lives in a structure
 * variable (its parts are that variable's members), so its pair names those
 * members; every other pair is made of fresh double temporaries.
 */
#include "BackMain/function_record.h"
#include "ComplexExpand/complex_expand.h"
#include "Dict/dict_mgr.h"
#include "Option/kx_option.h"

namespace {

bool IsPrecision1Complex(const ILNode* n) { return n && Cx_IsComplex(n) && Cx_Precision(n) == 1; }

ILNode* NewDoubleTemp()
{
    ILNode* t = IL_NewNode(IL_TEMP);
    uint32_t attribute = 0;
    const int32_t kind = Attr_FromAttrCode(&attribute, ATTR_FLOAT_8);
    IL_SetNodeType(t, attribute, (uint32_t)kind);
    return t;
}

ILNode* TempNumbered(int32_t number)
{
    ILNode* t = NewDoubleTemp();
    IL_SetWord32(t, IL_WORD_TEMP, number);
    return t;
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
    if (IL_Kind(temp) != IL_TEMP)
        CX_COALESCE_ERROR(""); /* optimizer temporaries need the optimizer's reference information */
    if (!opt_back_is_optimize) {
        DictSymbol *r = nullptr, *i = nullptr;
        ComplexExpand_TempStructSymbols(temp, &r, &i);
        return PairOf(Cx_IdOf(r), Cx_IdOf(i));
    }
    const HashWord key = (HashWord)(uint32_t)IL_Word32(temp, IL_WORD_TEMP);
    if (const HashWord real_key = HashLookup(Cx.part_temp, key)) {
        const HashWord imag_key = HashLookup(Cx.part_temp, real_key);
        if (!imag_key)
            CX_COALESCE_ERROR("tempの対応関係がおかしい");
        return PairOf(TempNumbered((int32_t)real_key), TempNumbered((int32_t)imag_key));
    }
    ILNode* re = NewDoubleTemp();
    ILNode* im = NewDoubleTemp();
    const HashWord real_key = (HashWord)(uint32_t)IL_Word32(re, IL_WORD_TEMP);
    HashInsert(Cx.part_temp, key, real_key);
    HashInsert(Cx.part_temp, real_key, (HashWord)(uint32_t)IL_Word32(im, IL_WORD_TEMP));
    return PairOf(re, im);
}

bool ComplexExpand_CoalesceAssign(ILNode* stmt)
{
    if (!stmt || IL_Kind(stmt) != IL_ASSIGN)
        CX_COALESCE_ERROR("コアレシング代入の対象文が不正");
    ILNode* l = IL_Op(stmt, 1);
    ILNode* r = IL_Op(stmt, 2);
    if (ComplexExpand_IsPairableElement(r) && ComplexExpand_IsPairableTemp(l)) {
        Cx_Replace(l, ComplexExpand_NewPair(l));
        IL_FreeTree(l);
        return true;
    }
    if (ComplexExpand_IsPairableTemp(r) && ComplexExpand_IsPairableElement(l)) {
        Cx_Replace(r, ComplexExpand_NewPair(r));
        IL_FreeTree(r);
        return true;
    }
    if (ComplexExpand_IsPairableElement(r) && ComplexExpand_IsPairableElement(l)) {
        ILNode* pair = ComplexExpand_NewPair(nullptr);
        Cx_Replace(l, pair);
        InsertAfterAndContinue(NewAssign(l, IL_CopyTree(pair)));
        return true;
    }
    return false;
}

ILNode* ComplexExpand_CoalesceElement(ILNode* element)
{
    ILNode* pair = ComplexExpand_NewPair(nullptr);
    ILNode* re = IL_CopyTree(IL_ListFirst(pair));
    ILNode* im = IL_CopyTree(IL_NextElement(IL_ListFirst(pair)));
    Cx_Replace(element, re);
    Cx_RecordPair(re, im);
    /* the element is defined when it is the target of its statement */
    ILNode* stmt = Cx_CurrentStatement();
    const bool defined = stmt && IL_Kind(stmt) == IL_ASSIGN && IL_ParentThroughLinks(re) == stmt && IL_Op(stmt, 1) == re;
    if (defined)
        InsertAfterAndContinue(NewAssign(element, pair));
    else
        Cx_InsertBefore(NewAssign(pair, element));
    return re;
}
