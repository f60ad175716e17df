// The banner and usage text of ravbind.
#pragma once

// Usage lines, ended by a null pointer.
extern const char* const g_cdUsageText[];
