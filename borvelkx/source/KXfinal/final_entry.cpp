/*
 * Stand-in entry points of the final output until it is built: the section
 * tables and the unloadable area hold nothing, and the address map needs no
 * preparation.  No assembly source or object file can be written yet, so a
 * compilation that is to write one ends as an internal error that says so,
 * never as a success without its output.
 */
#include "BackMain/commandline.h"
#include "BackMain/logical_error.h"
#include "BackMain/phase_services.h"

void Final_ResetUnit(void) {}
void Final_PrepareAddressMap(void) {}
void orv_register_unloadable(const char*, uint32_t, const char*, const char*, int32_t) {}

void Final_Main(void)
{
    LogicalErrorFinal(__FILE__, __LINE__, "code generation is not available: the assembly source cannot be written");
}

void Final_WriteObject(void)
{
    if (CmdLine_ObjectFileName)
        LogicalErrorFinal(__FILE__, __LINE__, "code generation is not available: the object file cannot be written");
}
