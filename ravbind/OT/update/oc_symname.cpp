// Names of the symbols that the optimizer's passes create: a prefix per kind
// and the next number of that kind that no global symbol of the link has.
// Only global names can clash at link time, so local symbols do not block a
// name.
#include <cstdio>

#include "OB/ob_link.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_symname.h"

namespace {

const char kSource[] = "OT/oc_symname";

struct Kind {
    uint8_t flag;
    const char* prefix;
};
const Kind kKinds[] = {{0x01, "_str_opt"},      {0x02, "_com_opt"},      {0x04, "_$ind_opt"}, {0x10, "_opt_regsvpat"},
                       {0x20, "_opt_regldpat"}, {0x40, "_cache_opt"},    {0x80, "_sf_opt"}};
constexpr int kKindCount = sizeof(kKinds) / sizeof(kKinds[0]);

static_assert(kKindCount <= int(sizeof(OCLinkTables::m_nameCounters) / sizeof(uint32_t)));

char g_name[64];

}  // namespace

const char* oc_mk_symname(const OTPassContext& cx, uint8_t kind) {
    int k = 0;
    while (k < kKindCount && kKinds[k].flag != kind) ++k;
    if (k == kKindCount) {
        oc_internal("8899", kSource, __LINE__, "oc_mk_symname", "opt_flg is invalid");
        return nullptr;
    }
    uint32_t& counter = cx.tables.m_nameCounters[k];
    const OBLinkModel* model = cx.tables.m_model;
    for (;;) {
        if (counter == 0xFFFFFFFFu) {
            oc_internal("8899", kSource, __LINE__, "oc_mk_symname", "*unique_no is 0xFFFFFFFF");
            return nullptr;
        }
        std::snprintf(g_name, sizeof g_name, "%s%lu", kKinds[k].prefix, static_cast<unsigned long>(counter) + 1);
        if (!model || !model->findSymbol(g_name)) break;
        ++counter;
    }
    return g_name;
}
