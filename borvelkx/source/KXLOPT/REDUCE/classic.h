/*
 * Dead-code removal on reference points, for the register leaves that carry
 * the data flow after allocation (lopt,opt_reg).
 */
#ifndef BORVELKX_KXLOPT_REDUCE_CLASSIC_H
#define BORVELKX_KXLOPT_REDUCE_CLASSIC_H

void DeadCodeRemovalOnRefs(void);

#endif
