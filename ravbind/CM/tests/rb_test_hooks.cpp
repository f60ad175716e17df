// The unit tests build link models without the main frame: the optimizer's
// hooks into the linker core are installed before any test runs, as the main
// frame installs them when it starts.
#include "OT/iop/in_cainf.h"

namespace {
const bool g_installed = (ot_InstallLinkCoreHooks(), true);
}  // namespace
