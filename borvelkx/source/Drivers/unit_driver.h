/*
 * What the start-up needs of the unit and function drivers: the unit driver
 * itself and the clearing of their state.  The current-function queries are
 * driver_state.h's.
 */
#ifndef BORVELKX_DRIVERS_UNIT_DRIVER_H
#define BORVELKX_DRIVERS_UNIT_DRIVER_H

#include <cstdint>

/* The whole compilation of the process. */
void backMain(void);

/* Clears the per-unit driver state at start-up (current function and scope, the
 * node and block sections, the pending flags, the unit directory name). */
void BackMain_ClearDriverState(void);

/* The interprocedural passes and the steps of the two MIL scope walks, as the
 * drivers read them: each group opens and closes with a step that always runs,
 * and every step between runs when its gate, asked as its turn comes, lets it. */
enum LoopIpGroup {
    LOOP_IP_PASSES, /* the interprocedural passes (Invoke_IPX) */
    LOOP_IP_WALK_1, /* a scope of the first MIL scope walk (walk_pass 1) */
    LOOP_IP_WALK_2, /* a scope of the second walk (walk_pass 2) */
};
enum LoopIpRole { LOOP_IP_OPEN, LOOP_IP_STEP, LOOP_IP_CLOSE };
struct LoopIpStep {
    const char* step;
    LoopIpGroup group;
    LoopIpRole role;
    bool (*gate)(void);
    void (*run)(void);
    const char* why; /* why it stands where it stands */
};
/* The table in its order, and the number of its rows. */
const LoopIpStep* BackMain_LoopIpSteps(int32_t* count);

#endif
