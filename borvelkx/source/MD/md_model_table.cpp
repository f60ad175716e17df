/*
 * The processor models of the machine description, one row each, in the order
 * in which md,machine_model is compared with their names.  The PowerPC and
 * marlow rows remain selectable for the optimizers that still ask for them.
 */
#include "MD/md_model_table.h"

const MD_ModelRow MD_ModelOff = {"", 0, 32, 28, 28, 28, 28, 1, 256, 256, 32, 1, 1, 30, 0};

/* name,     index, int, float, double, float/double without extended registers,
 *           levels, size L1/other, line, associativity L1/other, latency, cache parameter */
const MD_ModelRow MD_ModelTable[] = {
    {"kxe",     12, 16, 16, 8, 16, 8, 1, 16, 0, 32, 1, 1, 30, 0},
    {"kxa",      6, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30, 0},
    {"kxb",      7, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30, 0},
    {"kxbf",     8, 16, 16, 8, 16, 8, 0, 0, 0, 0, 0, 0, 30, 0},
    {"kxbdsp",   9, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30, 0},
    {"kxd",     10, 16, 0, 0, 0, 0, 1, 4, 0, 16, 4, 0, 30, 0},
    {"kxddsp",  11, 16, 0, 0, 0, 0, 1, 4, 0, 16, 4, 0, 30, 0},
    {"kxgl",    13, 16, 0, 0, 0, 0, 1, 32, 0, 32, 4, 0, 30, 0},
    {"kxgldsp", 14, 16, 0, 0, 0, 0, 1, 32, 0, 32, 4, 0, 30, 0},
    {"kxg",     15, 16, 16, 8, 16, 8, 1, 32, 0, 32, 4, 0, 30, 0},
    {"kxm",     16, 16, 0, 0, 0, 0, 1, 32, 0, 32, 4, 0, 30, 0},
    {"kxmfpu",  17, 16, 16, 8, 16, 8, 1, 32, 0, 32, 4, 0, 30, 0},
    {"601",      2, MD_NO_ANSWER, 32, 32, 32, 32, 2, 32, 512, 64, 8, 1, 30, 0},
    {"604",      3, MD_NO_ANSWER, 32, 32, 32, 32, 2, 16, 512, 32, 4, 1, 30, 0},
    {"604e",     4, MD_NO_ANSWER, 32, 32, 32, 32, 2, 32, 1024, 32, 4, 1, 30, 0},
    {"marlow",   5, MD_NO_ANSWER, 128, 128, 32, 32, 1, 128, 128, 128, 4, 4, 150, 1},
    {"",         2, MD_NO_ANSWER, 32, 32, 32, 32, 2, 32, 512, 64, 8, 1, 30, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};
