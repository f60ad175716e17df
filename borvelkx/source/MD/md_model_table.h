/*
 * Rows of the model table: the value of md,machine_model that selects each
 * model, and its register and cache numbers.  A cache number is given for level
 * 1 and for every other level.
 */
#ifndef BORVELKX_MD_MD_MODEL_TABLE_H
#define BORVELKX_MD_MD_MODEL_TABLE_H

#include <cstdint>

enum { MD_NO_ANSWER = -1 }; /* the query is an internal error for the model */

struct MD_ModelRow {
    const char* name;          /* value of md,machine_model, in comparison order */
    int32_t index;             /* model index 2 to 17 */
    int32_t int_registers;     /* MD_NO_ANSWER: not answered for the model */
    int32_t float_registers;   /* marlow: with md,assume_extended_register */
    int32_t double_registers;
    int32_t float_registers_plain;  /* marlow without extended registers; else as above */
    int32_t double_registers_plain;
    int32_t cache_levels;
    int32_t cache_size_l1, cache_size_other;   /* KB */
    int32_t cache_line_size;                   /* bytes */
    int32_t associativity_l1, associativity_other;
    int32_t memory_latency;                    /* cycles */
    int32_t cache_parameter;
};

/* The answers while md,ppc is FALSE (and, for the integer count, md,kx too). */
extern const MD_ModelRow MD_ModelOff;
/* Every selectable model, ended by a row with a null name. */
extern const MD_ModelRow MD_ModelTable[];

#endif
