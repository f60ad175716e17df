// The marlow processor's check of a copy's source: that processor can load
// every source the copy propagation would put in place, so nothing is refused.
#include "IP_AFLOW/ipa_source_check.h"

int32_t MarlowSourceCheck(const ILNode* copy)
{
    (void)copy;
    return 0;
}
