/*
 * The preparation that the interprocedural framework makes for inline
 * assembly before LIL generation lowers a function (lilgen,inline_asm).
 */
#ifndef BORVELKX_IP_DFLOW_IPD_INLINE_ASM_H
#define BORVELKX_IP_DFLOW_IPD_INLINE_ASM_H

/* The framework keeps no state about inline assembly on KX: the bodies of
 * inline-assembly functions are copied by the front end, so there is
 * nothing to prepare. */
void InlineAsm_Prepare(void);

#endif
