/*
 * The processor-specific check of a copy's source that copy propagation asks
 * under mopt,marlow before it spreads the copy over blocks.
 */
#ifndef BORVELKX_IP_AFLOW_IPA_SOURCE_CHECK_H
#define BORVELKX_IP_AFLOW_IPA_SOURCE_CHECK_H

#include <cstdint>

struct ILNode;

/* 0 when the source of the LIL copy may be propagated, else not 0.  The
 * marlow processor restricts no source, so every source is accepted. */
int32_t MarlowSourceCheck(const ILNode* copy);

#endif
