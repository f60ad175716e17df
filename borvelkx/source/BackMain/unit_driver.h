/*
 * What the start-up needs of the unit and function drivers: the unit driver
 * itself and the clearing of their state.  The current-function queries are
 * driver_state.h's.
 */
#ifndef BORVELKX_BACKMAIN_UNIT_DRIVER_H
#define BORVELKX_BACKMAIN_UNIT_DRIVER_H

/* The whole compilation of the process. */
void backMain(void);

/* Clears the per-unit driver state at start-up (current function and scope, the
 * node and block sections, the pending flags, the unit directory name). */
void BackMain_ClearDriverState(void);

#endif
