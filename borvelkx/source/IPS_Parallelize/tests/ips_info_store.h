/* What a pass over the interprocedural information needs around it: an
 * empty directory for the information files, the call-graph framework and
 * the data-flow records' pools; closed again in the reverse order. */
#pragma once
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_string.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_common.h"

/* The pattern is mkdtemp's, ending in XXXXXX; the directory made is returned. */
inline std::string ips_open_info_store(const char* pattern)
{
    std::vector<char> name(pattern, pattern + std::char_traits<char>::length(pattern) + 1);
    std::string dir = mkdtemp(name.data());
    setenv("IP_INFO_DIR", dir.c_str(), 1);
    FW_Initialize();
    IPD_Init_Stack_Queue();
    IPD_Init_String_Pool();
    IPD_Init_Record_Pools();
    IPD_Init_Object_Table();
    return dir;
}

inline void ips_close_info_store(const std::string& dir)
{
    IPD_Term_Object_Table();
    IPD_Term_String_Pool();
    IPD_Term_Stack_Queue();
    FW_TermCommonSection();
    FW_Finalize();
    unsetenv("IP_INFO_DIR");
    (void)std::system(("rm -rf " + dir).c_str());
}
