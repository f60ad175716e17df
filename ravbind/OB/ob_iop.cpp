#include "OB/ob_iop.h"

namespace {
OBOptimizerHooks g_hooks{};
}  // namespace

void ob_installOptimizerHooks(const OBOptimizerHooks& hooks) { g_hooks = hooks; }

const OBOptimizerHooks& ob_optimizerHooks() { return g_hooks; }
