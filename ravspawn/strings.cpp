// The launcher's string table.
#include "ravspawn.h"

namespace {

const AfxStringEntry string_table[] = {
    {IDS_ERROR_NONE, "** S1000 (I) Error none."},
    {IDS_INIT_FAILED, "** S1001 (F) Initialization failed.\n"},
    {IDS_CANNOT_OPEN, "** S1003 (F) Cannot open.\n"},
    {IDS_CANNOT_READ, "** S1004 (F) Cannot read.\n"},
    {IDS_CANNOT_EXECUTE, "** S1005 (F) Cannot execute %s.\n"},
    {IDS_CANNOT_REDIRECT, "** S1006 (F) Cannot create temporary file.\n"},
    {0, nullptr},
};

}  // namespace

const AfxStringEntry *rs_string_table() { return string_table; }

// The version record the development environment reads from the program.
extern const char rs_version_info[];
const char rs_version_info[] =
    "FileDescription=Lumbra Build Phase DLL\0FileVersion=1.00.00.001\0Comments=Api version 1.0";
