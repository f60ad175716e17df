/*
 * The compiler's variables that only receive and pass on the values of the
 * builtin calls of a C form of the IL read back without optimization: they
 * are left without a frame slot.
 */
#ifndef BORVELKX_STORAGE_READ_BACK_CARRIERS_H
#define BORVELKX_STORAGE_READ_BACK_CARRIERS_H

struct FunctionRecord;

void Storage_LeaveReadBackCarriersOutOfFrame(FunctionRecord* f);

#endif
