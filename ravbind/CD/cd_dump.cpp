// Developer dumps of the option state (investigate item "CD" 1 and 2): the
// arguments of the current process, the state of the given options and the stored
// parameters in the order of acceptance.
#include <new>
#include <initializer_list>
#include <cstdio>
#include <cstring>

#include "CD/cd_binary.h"
#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_table.h"

namespace {
void header(const char* title) {
    printf("\n=======================================================\n");
    printf("%s", title);
    printf("=======================================================\n");
}
void footer() { printf("=======================================================\n\n"); }

bool isDebugGroupID(uint32_t id) {
    return id == CD_CMD_DEBUG || id == CD_CMD_SDEBUG || id == CD_CMD_COMPRESS ||
           (id >= CD_CMD_OPTIMIZE && id <= CD_CMD_CACHESIZE);
}

// The options whose item lines the order dumps print.
bool printsItems(uint32_t id, bool debugGroup) {
    static const uint32_t plain[] = {CD_CMD_INPUT,   CD_CMD_LIBRARY, CD_CMD_BINARY,  CD_CMD_RENAME, CD_CMD_DELETE,
                                     CD_CMD_DEFINE,  CD_CMD_REPLACE, CD_CMD_EXTRACT, CD_CMD_START,  CD_CMD_ROM,
                                     CD_CMD_CPU,     CD_CMD_OUTPUT,  CD_CMD_FSYMBOL};
    static const uint32_t debug[] = {CD_CMD_ABSOLUTE_FORBID,  CD_CMD_SYMBOL_FORBID,   CD_CMD_VARIABLE_FORBID,
                                     CD_CMD_FUNCTION_FORBID,  CD_CMD_SAMECODE_FORBID, CD_CMD_SECTION_FORBID};
    if (debugGroup) {
        for (uint32_t v : debug) if (v == id) return true;
        return false;
    }
    for (uint32_t v : plain) if (v == id) return true;
    return false;
}

void printItem(CDCommand* command, void* item) {
    CDValueItem* v = static_cast<CDValueItem*>(item);
    switch (command->m_id) {
    case 0: {
        CDInputItem* i = static_cast<CDInputItem*>(v);
        if (i->m_kind != 3) printf("\t<%s>\n", i->m_name.c_str());
        break;
    }
    case 1: printf("\t<%s>\n", static_cast<CDLibraryItem*>(v)->m_name.c_str()); break;
    case 2: {
        CDInputItem* i = static_cast<CDInputItem*>(v);
        if (i->m_kind != 3) break;
        CDInputBinary* b = static_cast<CDInputBinary*>(i);
        printf("\t<%s>(<%s>[,<%s>])\n", b->m_file.c_str(), b->m_section.c_str(), b->m_symbol.c_str());
        break;
    }
    case 20: printf("\t<%s>\n", static_cast<CDOutputItem*>(v)->m_fileName.c_str()); break;
    case 4: {
        CDDeleteItem* d = static_cast<CDDeleteItem*>(v);
        if (d->m_file.isEmpty()) printf("\t<%s>\n", d->m_name.c_str());
        else printf("\t<%s>(<%s>)\n", d->m_file.c_str(), d->m_name.c_str());
        break;
    }
    case 5: {
        CDDefine* d = static_cast<CDDefine*>(v);
        if (d->m_kind == 0) printf("\t<%s>=<%s>\n", d->m_symbol.c_str(), d->m_target.c_str());
        else printf("\t<%s>=<%08x>\n", d->m_symbol.c_str(), d->m_value.m_low);
        break;
    }
    case 12: {
        CDCpuArea* a = static_cast<CDCpuArea*>(v);
        printf("\t<%u>=<0x%08x>-<0x%08x>\n", static_cast<unsigned>(a->m_kind), a->start(), a->end());
        break;
    }
    case 25: {
        CDRangeItem* r = static_cast<CDRangeItem*>(v);
        printf("\t<0x%08x>[+<0x%08x>]\n", r->m_start, r->m_size);
        break;
    }
    default: printf("\t<%s>\n", static_cast<CDTextItem*>(v)->m_text.c_str()); break;
    }
}
}  // namespace

bool CDCommandExecutor::isDebugGroupName(const char* name) {
    static const char* const names[] = {"debug", "nodebug", "sdebug", "compress", "nocompress", "optimize",
                                        "nooptimize", "absolute_forbid", "function_forbid", "samecode_forbid",
                                        "symbol_forbid", "variable_forbid", "section_forbid", "samesize",
                                        "profile", "cachesize"};
    for (const char* n : names)
        if (strcmp(n, name) == 0) return true;
    return false;
}

void CDCommandExecutor::dumpInputArguments() {
    header("                  Input Arguments\n");
    CMPosition p = m_processFirstArgument;
    for (uint32_t i = 0; p && i < m_processArgumentCount; ++i) {
        CDArgument* a = static_cast<CDArgument*>(m_arguments.getNext(p));
        printf("(%04d) %s\n", static_cast<int>(i + 1), a->m_text.c_str());
    }
    footer();
    fflush(stdout);
}

void CDCommandExecutor::dumpStatus(const char* title, bool debugGroup) {
    header(title);
    for (int id = 0; id < 64; ++id) {
        CDCommand* c = m_tree[id];
        if (isDebugGroupID(c->m_id) == debugGroup && c->m_stored == 1) c->dump();
    }
    footer();
    fflush(stdout);
}

void CDCommandExecutor::dumpCommandStatus() {
    dumpStatus("                Status of All Commands\n", false);
}

void CDCommandExecutor::dumpDebugOptimizeStatus() {
    dumpStatus("         Status of Debug and Optimize Commands\n", true);
}

void CDCommandExecutor::dumpOrder(bool debugGroup) {
    int number = 0;
    for (CMPosition p = m_storedParameters.getHeadPosition(); p; ++number) {
        CDStoredParameter* s = static_cast<CDStoredParameter*>(m_storedParameters.getNext(p));
        const char* name = s->m_command->getName();
        if (isDebugGroupName(name) != debugGroup) continue;
        printf("[%s] : Argument order(%04d) : Command order(%04d)\n", name, number, s->m_command->m_order);
        if (!printsItems(s->m_command->m_id, debugGroup)) continue;
        for (CMPosition q = s->m_items.getHeadPosition(); q;) {
            CMPosition itemPos = static_cast<CMPosition>(s->m_items.getNext(q));
            printItem(s->m_command, itemPos->m_data);
        }
    }
}

void CDCommandExecutor::dumpParameterOrder() {
    header("            Order of All Parameter Inputted\n");
    dumpOrder(false);
    footer();
    fflush(stdout);
}

void CDCommandExecutor::dumpDebugOptimizeOrder() {
    header("    Order of Debug and Optimize Parameter Inputted\n");
    dumpOrder(true);
    footer();
    fflush(stdout);
}
