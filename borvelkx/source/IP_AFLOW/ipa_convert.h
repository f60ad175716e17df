/*
 * MIL expressions as region expressions: subscripts, right-hand sides and
 * bounds converted into symbolic expressions of the region algebra, a
 * scalar replaced by the value of its one plain definition where that is
 * safe.  An absent (null) result is an undetermined value.
 */
#ifndef BORVELKX_IP_AFLOW_IPA_CONVERT_H
#define BORVELKX_IP_AFLOW_IPA_CONVERT_H

#include "IP_AFLOW/ar_region.h"

struct ILNode;
struct Object;

namespace ipa {

int IPA_MIL_Code_To_Tcode(int mil_kind);
int IPA_Tcode_To_MIL_Code(int tcode);

/* Substitution of single definitions on, result in normal form. */
exp* IPA_Convert_MIL_Exp(ILNode* node);
/* No substitution: an optimizer leaf is its own variable (when it takes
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

} // namespace ipa

#endif
