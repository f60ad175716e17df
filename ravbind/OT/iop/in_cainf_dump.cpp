// The information pass's own developer dumps: the CPU kind it derived, and
// everything it built for the passes, printed once after the last unit so
// that a developer sees the records the passes start from.
#include <cstdio>

#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/ot_passctx.h"

void in_Dump_CPU_Kind(uint32_t mask) {
    static const struct {
        uint32_t bit;
        const char* name;
    } kNames[] = {{0x1, "VN/3L"},     {0x2, "VN/3"},     {0x4, "VN/3H"},   {0x8, "VNS/6"},   {0x10, "VNS/2"},
                  {0x20, "KXA_KXE"},  {0x40, "KXN"},     {0x100, "Advanced"}, {0x200, "Middle"}, {0x400, "Maximum"},
                  {0x800, "VNQ"},     {0x1000, "PQ"},    {0x2000, "PY"},   {0x4000, "PT"},   {0x8000, "WZ6"},
                  {0x10000, "WZ2"}};
    printf("CPU:");
    for (const auto& n : kNames)
        if (mask & n.bit) printf(" %s", n.name);
    if (!(mask & 0x700) && (mask & 0x81F)) printf(" Normal");
    printf(" 0x%08x\n", mask);
}

void in_Dump_Opt_Setup(const OTPassContext& cx) {
    OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    ex_OBObjectFile_Dump(cx);
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSectionSub* piece = OBSectionSubList::at(p);
        if (!piece->m_object) printf("*** Object_Size = 0x00000000 ***\n");
        else printf("*** Object_Size = %#lx ***\n", static_cast<unsigned long>(piece->m_object->getSize()));
        if (piece->m_object && piece->m_object->getSize() > piece->m_size)
            printf("Illegal Object_Size <=> OBSectionSub_Size\n");
        ex_OBSectionSub_1_Dump(cx, piece);
    }
    // The linker's hashes by its own numbering: 1 global, 2 static, 3 section.
    static const char* const kHashes[] = {"Global", "Static", "Section"};
    for (int k = 0; k < 3; ++k) {
        printf("=== %s Symbol Hash Dump Start! ===\n", kHashes[k]);
        if (const OBSymbolHash* hash = model->m_symbols.getHash(k + 1)) hash->dump();
        printf("=== %s Symbol Hash Dump END! ===\n", kHashes[k]);
    }
    for (CMPosition p = model->m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        ex_OBSymbol_1_Dump(p);
        ex_sym_opt_Dump(oc_findSymOpt(OBSymbolList::at(p)));
    }
}
