/*
 * The interprocedural framework as the back end's unit driver uses it: the
 * unit records of the run, the construction of the call graph, the mapping of
 * one unit for one interprocedural pass, and the start and end of the run.
 */
#ifndef BORVELKX_IP_FRAME_FRAME_ENTRY_H
#define BORVELKX_IP_FRAME_FRAME_ENTRY_H

#include <cstdint>

void FW_Initialize(void);
void FW_TermCommonSection(void);
void FW_Finalize(void);
/* Runs at every unit switch once the unit's state is back: what the phases
 * above the framework keep per unit and must let go of then (the drivers
 * install it at start-up; the LIL generator's runtime-routine symbols,
 * made in the outgoing unit's dictionary). */
void FW_SetUnitSwitchHook(void (*hook)(void));
/* Runs when a unit is loaded, before its file is read: what the phases above
 * the framework keep per unit and clear for the next one (the drivers install
 * it at start-up; the vector expansion's records). */
void FW_SetUnitLoadHook(void (*hook)(void));

/* Writes the option text, with its zero byte, into the file named by
 * IPO_OPTION_FILE (nothing when it is not set). */
void FW_Write_IPO_Option(const char* text);
/* A unit record for a unit file, in scan order. */
void FW_AddUnitFile(const char* path);
int32_t FW_UnitFileCount(void);
/* Maps every unit, completes the call graph, unmaps every unit again and
 * resolves calls through pointers. */
void FW_MakeCallGraph(void);
/* Maps unit `index` (1-based, unit-list order) for the pass unless it is
 * current for that pass; its output files are named for it. */
void FW_MapUnitForPass(int32_t index, int32_t pass);
/* The end of a unit's pass: without reuse_mil the unit is unmapped (flushed). */
void FW_EndUnitPass(int32_t index);
/* The index (1-based, unit-list order) of a unit record; 0 for none. */
struct CIF_INFO;
int32_t FW_UnitIndex(const CIF_INFO* unit);
/* Unmaps the current unit, if any (dormant with reuse_mil); afterwards no
 * unit is current. */
void FW_UnmapCurrentUnit(void);

#endif
