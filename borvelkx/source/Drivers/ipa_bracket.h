/*
 * The interprocedural phases' set-up at the start of a run and their
 * tear-down at its end, and the end of a compilation.  They stand with the
 * drivers, above the phases they call, so that the services of start-up and
 * the error path (BackMain) need none of them.
 */
#ifndef BORVELKX_DRIVERS_IPA_BRACKET_H
#define BORVELKX_DRIVERS_IPA_BRACKET_H

/* Opens the interprocedural framework, data flow, array regions and
 * parallelization, in the order each needs the one before. */
void BackMain_InitIPA(void);
/* Closes them again and frees what they kept for the whole unit. */
void BackMain_TermIPA(void);
/* The end of a compilation: the interprocedural phases torn down (when the
 * run opened them), then the process's own end of run. */
void Finalize_Compilation(void);

#endif
