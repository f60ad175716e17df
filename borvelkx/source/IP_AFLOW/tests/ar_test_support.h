/* Shared pieces of the region algebra's unit tests: the start of a test's
 * algebra in a section of its own, the text its printers write, and the
 * points an inequality system holds on a small grid. */
#ifndef BORVELKX_IP_AFLOW_TESTS_AR_TEST_SUPPORT_H
#define BORVELKX_IP_AFLOW_TESTS_AR_TEST_SUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "ANALYZE/AFLOW/omega.h"
#include "IP_AFLOW/ar_region.h"
#include "MEM/mem_mgr.h"

namespace ipa {

/* A fresh section for the algebra's records, its pool and tables, and no
 * dictionary lookups: every test of the algebra starts this way. */
inline void ar_test_start(MemSection** section, const char* name)
{
    CreateMemSection(section, name);
    ar_set_memsection(*section);
    ar_pool_create();
    ar_init();
    ar_sw_nodict = 1;
}

/* what the algebra's printers write to ar_out while f runs */
template <class F>
std::string ar_captured(F f)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    FILE* saved = ar_out;
    ar_out = out;
    f();
    ar_out = saved;
    std::fclose(out);
    std::string r(text, size);
    std::free(text);
    return r;
}

/* The points (x, y) of 0..xmax x 0..ymax (y 0 for one dimension) that
 * some member of the system holds; pin(q) may add constraints to each
 * member's copy before it is asked. */
template <class Pin>
std::set<std::pair<int, int>> ar_held_points(ArrayRegion* system, int dims, int xmax, int ymax, Pin pin)
{
    std::set<std::pair<int, int>> held;
    for (int x = 0; x <= xmax; ++x)
        for (int y = 0; y <= (dims > 1 ? ymax : 0); ++y)
            for (ArrayRegion* p = system; p; p = p->Next) {
                ArrayRegion* q = Copy_Region(p);
                for (int d = 1; d <= dims; ++d) {
                    Region_Constraint* at = New_Constraint(q->Nvars);
                    at->Coef[0] = -(d == 1 ? x : y);
                    at->Coef[d] = 1;
                    Add_Region_Constraint(q, true, at);
                }
                pin(q);
                Omega_Problem* o = Region_To_Omega_Problem(q, true);
                const bool in = o && Problem_Has_Solution(o);
                if (o) Free_Omega_Problem(o);
                Free_Region(q);
                if (in) {
                    held.insert({x, y});
                    break;
                }
            }
    return held;
}

} // namespace ipa

#endif
