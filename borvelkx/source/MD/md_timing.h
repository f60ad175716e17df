/*
 * The scheduling tables of a KX model asked by name, for tools that time
 * machine instructions rather than LIL statements (the simulator's cycle
 * count): the model's instruction-class rows, its reservation entries and
 * the resources it has two units of.  Nothing here depends on options or
 * on the back end's state.
 */
#ifndef BORVELKX_MD_MD_TIMING_H
#define BORVELKX_MD_MD_TIMING_H

#include <cstdint>

#include "MD/md_tables.h"

struct MD_ModelTiming {
    int32_t model;                           /* model index */
    const MD_InstrClassInfo* classes;        /* MD_CLASS_COUNT rows */
    const MD_ReservationItem* reservations;  /* ended by pattern -1 */
    const int32_t* doubled;                  /* resources with two units, ended by 0 */
};

/* 1 with *out filled when the name (a value of md,machine_model) is a KX model. */
int32_t MD_GetModelTiming(const char* name, MD_ModelTiming* out);

#endif
