// The deletion sweep of the optimizer's offset records.  The passes never
// unlink an offset record when they remove or replace an instruction; they mark
// it DEL_ON.  The sweep removes the marked records for good, together with what
// hangs on them, and on KX merges alignment records that touch.
#pragma once
#include "OT/setup/ot_passctx.h"

struct SCT_SUB_OPT;

// Every piece of the link, in list order.
void ca_check_DEL_ON_tbl(const OTPassContext& cx);
// The KX sweep of one optimizer record.
void ca_deltbl_OFFINF_KX(SCT_SUB_OPT* record);
