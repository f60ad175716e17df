/*
 * MIL expressions as region expressions: subscripts, right-hand sides and
 * bounds converted into symbolic expressions of the region algebra, a
 * scalar replaced by the value of its one plain definition where that is
 * safe.  An absent (null) result is an undetermined value.
 */
#ifndef BORVELKX_IP_AFLOW_IPA_CONVERT_H
#define BORVELKX_IP_AFLOW_IPA_CONVERT_H

#include <functional>

#include "IP_AFLOW/ar_region.h"

struct ArrayDict;
struct DictSymbol;
struct ILNode;
struct Object;

namespace ipa {

int IPA_MIL_Code_To_Tcode(int mil_kind);
int IPA_Tcode_To_MIL_Code(int tcode);

/* Substitution of single definitions on, result in normal form. */
exp* IPA_Convert_MIL_Exp(ILNode* node);
/* No substitution, on a tree the data flow kept (an argument): an
 * optimizer leaf is the interprocedural record it holds (when that takes
 * part in the analysis), a plain ID or TEMP nothing; not normalised. */
exp* IPA_Convert_MIL_Exp_Raw(ILNode* node);
/* As IPA_Convert_MIL_Exp, also replacing variables that have an
 * interprocedural record (bounds held in symbols). */
exp* IPA_Convert_MIL_Exp_Forced(ILNode* node);
/* The converter under the switches as they stand. */
exp* IPA_MIL_To_Exp(ILNode* node);

/* The reference leaf of the Object's one plain definition, or null: the
 * Object must have exactly one definition in all its chains, a DEFINE of
 * type TRUE_REF whose statement is an ASSIGN, and no omitted RefPoints. */
ILNode* IPA_Find_Single_Def(Object* object);
/* The converted value of that definition (forced), or null. */
exp* IPA_Convert_Defined_Value(Object* object);

/* The HINDX of a SUBSCRIPT_INDEX node over an array that takes part in
 * the analysis (null otherwise); a subscript that does not convert is an
 * undetermined argument. */
exp* IPA_Make_Hindx_Of_Subscript(ILNode* node, void* ip_object);
/* A HINDX of undetermined arguments, one per declared dimension. */
exp* IPA_Make_Hindx_Of_Whole_Object(void* ip_object);
/* The region a HINDX names, normalised under the array's declared bounds;
 * consumes the expression. */
rgnwid* IPA_Hindx_To_Rgnwid(exp* hindx);
/* The element a reference leaf names when it is the base of a
 * SUBSCRIPT_INDEX, else the whole object. */
rgnwid* IPA_Ref_To_Rgnwid(ILNode* leaf, void* ip_object);
rgnset* IPA_Ref_To_Rgnset(ILNode* leaf, void* ip_object);

/* A MIL tree of an expression of two-operand operators: constants of
 * type int, uses of the variables' current Objects; null when a part has
 * no tree (HINDX).  n-ary forms are an internal error. */
ILNode* IPA_Exp_To_MIL(exp* e);
/* The same of any normal form: n-ary nodes become chains first. */
ILNode* IPA_MIL_Of(exp* e);
/* Frees a tree made by the two above that went nowhere: its references
 * leave their Objects' chains first. */
void IPA_Free_MIL_Tree(ILNode* tree);
/* v = e of an ASSIGN to a scalar of the analysis, e converted; null for
 * any other statement or a value that does not convert. */
asgn* IPA_Get_Scalar_Asgn(ILNode* statement);
/* f on every OPT_ID and OPT_TEMP leaf, operands in slot order; such a
 * leaf ends its branch. */
void IPA_Walk_Opt_Vars(ILNode* tree, const std::function<void(ILNode*)>& f);
/* A HINDX of undetermined arguments over an ARRAY Object. */
exp* IPA_Make_Hindx_Of_Array_Object(Object* object);
/* The regions of the current function's arrays that outlive a call of it
 * (none in the main function; never a local automatic array; of a
 * function's own static array what the procedure reads before writing,
 * the whole array while those reads are not set); not held. */
rgnset* IPA_Get_Array_Objects_Rgnset();
/* The reads before writes at the entry of the procedure being summarised
 * (null: none at hand); the caller keeps the set while it is set. */
void IPA_Set_Entry_Reuse(rgnset* reuse);

/* The declared bounds of dimension k (from 1) of an array type: constants
 * or the converted single definitions of bound symbols, as a
 * whole-dimension range that carries them. */
rlu* IPA_Get_Dimension_Rlu(int k, const ArrayDict* array);
/* The bounds of every dimension of an ARRAY Object, dimension 1 first. */
ar_cell* IPA_Get_Dimension_Rlus(Object* object);
/* null for no symbol, else the converted value of its one definition */
exp* IPA_Convert_Bound(DictSymbol* symbol);
/* Gives every integer or pointer scalar and every array of integer,
 * pointer, floating or complex elements of the current function that has
 * an interprocedural record its per-variable record (once). */
void IPA_Setup_IPA_Object_Info_Of_All_Objects();


} // namespace ipa

#endif
