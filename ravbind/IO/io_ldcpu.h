// IOLoadCpu: the reader of the cpu information file, the binary memory map that the
// cpu option may name instead of listing its ranges.
#pragma once

class CMList;

class IOLoadCpu {
public:
    // Appends one CDCpuArea (owned by the list) per entry, in file order; false after
    // the message that says why the file cannot be used.
    static bool loadCpuFile(CMList& list, const char* fileName);
};
