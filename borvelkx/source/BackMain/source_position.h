/*
 * Source positions as every phase asks them: the file and line a statement
 * number stands for in the unit's statement table, and the name of a file
 * number in the common parameter record.  The unit reader owns the table and
 * installs the look-up when the back end starts (the table cannot exist
 * without it); until then no statement has a position.
 */
#ifndef BORVELKX_BACKMAIN_SOURCE_POSITION_H
#define BORVELKX_BACKMAIN_SOURCE_POSITION_H

#include <cstdint>

/* The file and line of a statement number; false (and 0, 0) when the table
 * has no such statement. */
bool SourcePosition_OfStatement(uint32_t statement, uint16_t* file, uint32_t* line);
using SourcePosition_Lookup = bool (*)(uint32_t statement, uint16_t* file, uint32_t* line);
void SourcePosition_InstallLookup(SourcePosition_Lookup lookup);
/* The line alone, 0 for a statement number of 0 or below or one the table
 * has no position for. */
int32_t SourcePosition_LineOf(int32_t statement);
/* The source file name of a file number, null when the record has none. */
const char* SourcePosition_FileName(uint16_t file);

#endif
