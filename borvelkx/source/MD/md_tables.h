/*
 * The per-family scheduling tables of the machine description and what the
 * machine-description modules share among themselves.
 */
#ifndef BORVELKX_MD_MD_TABLES_H
#define BORVELKX_MD_MD_TABLES_H

#include <cstdint>

#include "MD/md.h"

/* One non-empty entry of a reservation table. */
struct MD_ReservationItem {
    int16_t pattern; /* -1 ends a list */
    int16_t cycle;
    int16_t resource;
    int16_t value;
};

extern const MD_InstrClassInfo* const MD_ClassTableA;
extern const MD_InstrClassInfo* const MD_ClassTableB;
extern const MD_InstrClassInfo* const MD_ClassTableC;
extern const MD_InstrClassInfo* const MD_ClassTableD;
extern const MD_InstrClassInfo* const MD_ClassTableE;
extern const MD_InstrClassInfo* const MD_ClassTableF;
extern const MD_ReservationItem* const MD_ReservationsA;
extern const MD_ReservationItem* const MD_ReservationsB;
extern const MD_ReservationItem* const MD_ReservationsC;
extern const MD_ReservationItem* const MD_ReservationsD;
extern const MD_ReservationItem* const MD_ReservationsE;
extern const MD_ReservationItem* const MD_ReservationsF;

/* One row per KX model: its tables and latency function. */
struct MD_FamilyRow {
    int32_t first_model, last_model;
    const MD_InstrClassInfo* class_table;
    const MD_ReservationItem* reservations;
    MD_LatencyFunction latency;
};
extern const MD_FamilyRow MD_FamilyTable[]; /* ended by a row with first_model 0 */

/* Resources of which a model offers two units per cycle. */
struct MD_ResourceUsageRow {
    int32_t first_model, last_model;
    int32_t doubled[8]; /* resource numbers, 0 ends the list */
};
extern const MD_ResourceUsageRow MD_ResourceUsageTable[]; /* ended by first_model 0 */

void MD_ResetInstalledTables(void);

/* Internal-error sources of the machine-description modules. */
#define MD_MODEL_SOURCE "MD/model"
#define MD_LOCALFUNC_SOURCE "MD/mdlocalfunc_kx"
#define MD_CHECK_SOURCE "MD/mdcheck_replacement"

#endif
