/*
 * The substitution lists that extend a loop body's regions and values over
 * the loop's iterations, built from the loop's induction variables.
 */
#ifndef BORVELKX_IP_AFLOW_IPA_EXTEND_H
#define BORVELKX_IP_AFLOW_IPA_EXTEND_H

#include "IP_AFLOW/ar_region.h"

namespace ipa {

/* True when e names no variable of the list. */
int ar_invchk(exp* e, reflist* vars);
/* 1, 0 or -1 for a constant; 2 when the sign is not known. */
int ar_biv_sign(exp* e);
/* a + (n - k) * s, folded when all are constants; null when one is missing */
exp* ar_biv_last_value(exp* a, exp* n, int32_t k, exp* s);
/* Fills the must, may and exit lists and the adjusted count of the loop
 * for k (0, 1, 2) and mode (0 all iterations, 1 previous ones); nothing is
 * rebuilt for the same k and mode.  An induction variable whose step has
 * no known sign gets no entries. */
void ar_extend_biv_info(IPA_Info* info, int32_t k, reflist* vars, int32_t mode);
void ar_extend_release(IPA_Info* info);

/* True when the certain ranges of consecutive iterations join without a
 * gap (body_values: the values one iteration gives). */
int ar_extend_must_ok(ar_cell* must, reflist* body_values, reflist* vars);
/* A body region over all iterations under the prepared lists: the possible
 * part over every value, the certain part too when the stretch is
 * contiguous, else that of the first iteration when the loop surely runs. */
rgn* ar_extend_rgn(rgn* r, IPA_Info* info, reflist* body_values, reflist* vars);
rgnexp* ar_extend_rgnexp(rgnexp* e, IPA_Info* info, reflist* body_values, reflist* vars);
/* The value after the loop under the prepared exit list; null when a
 * bound cannot be expressed. */
asgn* ar_extend_asgn(asgn* a, IPA_Info* info, reflist* vars);

} // namespace ipa

#endif
