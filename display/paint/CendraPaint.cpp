// The one table of host painting hooks shared by Cendra and the host's painting adapter.
#include "CendraPaint.h"

namespace {
SimPaintHooks g_hooks{};
}  // namespace

CENDRA_PAINT_EXPORT void CendraPaintInstall(const SimPaintHooks* hooks) { g_hooks = hooks ? *hooks : SimPaintHooks{}; }

CENDRA_PAINT_EXPORT const SimPaintHooks* CendraPaintHooks(void) { return &g_hooks; }
