/*
 * Dummy references at calls: the arguments of a call whose memory copy is
 * made current before the call and whose register is loaded again after it.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_RA_CALL_DUMMIES_H
#define BORVELKX_KXLOPT_ALLOC_RA_CALL_DUMMIES_H

#include <cstdint>
#include <vector>

#include "KXLOPT/ALLOC/ra_records.h"

/* One argument variable of a call. */
struct RA_CallDummyRef {
    int32_t var_no;
    ILNode* node;
    RA_CallDummyRef* next;
};

/* The argument variables of a call as the walk meets it: the identifiers of
 * its argument registers and the dummy-argument references of its
 * side-effect chain. */
RA_CallDummyRef* RA_CallDummyArguments(ILNode* call);

/* The store and load points of every call's arguments in the chunk; the
 * variables that received some, whose data flow the caller recomputes before
 * RA_FixCallDummyMarks. */
std::vector<int32_t> RA_InsertCallDummies(void);
void RA_FixCallDummyMarks(void);

#endif
