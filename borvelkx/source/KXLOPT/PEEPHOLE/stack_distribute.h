/*
 * Stack locations of the conversion temporaries (the pass entry is in
 * lopt_passes.h) and the stack pointer's Object that their accesses use.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_STACK_DISTRIBUTE_H
#define BORVELKX_KXLOPT_PEEPHOLE_STACK_DISTRIBUTE_H

struct Object;

/* The Object of the stack pointer's temporary of the current function (found
 * in its prologue and epilogue blocks). */
Object* getStackPointerObject(void);

#endif
