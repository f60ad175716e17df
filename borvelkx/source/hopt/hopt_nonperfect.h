/*
 * Making a nest perfect by substituting away the scalar assignments that
 * stand between an outer loop's header and its inner loop, and undoing that
 * when no later transformation wanted the perfect nest.
 */
#ifndef BORVELKX_HOPT_HOPT_NONPERFECT_H
#define BORVELKX_HOPT_HOPT_NONPERFECT_H

struct HoptSubstHead;
struct Loop;

/* From the parent of the nest's deepest loop up to the nest's root, each
 * loop's inner loop is made perfectly nested in it; the records of every
 * substitution made (null when none, or with hopt,substitute off). */
HoptSubstHead* Variable_Substitution_for_NonPerfect(Loop* nest);
/* With hopt,undo_substitute: every record undone and freed; otherwise the
 * code and the list stay as they are. */
void Undo_Variable_Substitution(HoptSubstHead* list);
/* Frees every record with what it keeps. */
void Hopt_FreeSubstitutionRecords(HoptSubstHead* list);

#endif
