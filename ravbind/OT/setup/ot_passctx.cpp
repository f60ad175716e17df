/*
 * Gathers references to tables that live elsewhere; the context copies and owns none of them.
 */
#include "OT/setup/ot_passctx.h"

#include "OT/cache/ca_main.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_serch.h"

OTPassContext ot_passContext() { return {oc_linkTables(), in_globals(), ca_state()}; }
