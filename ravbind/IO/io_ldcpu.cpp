// The cpu information file: the letters "CPUI", six bytes not read, a big-endian
// 16-bit entry count at offset 10, then one 14-byte entry per count from offset
// 12: a big-endian 16-bit memory kind, the big-endian 32-bit first and last
// addresses, and four bytes not read.  The whole file is read first and every
// entry checked against its size, so a short file is refused before anything is
// stored.
#include "IO/io_ldcpu.h"

#include <new>
#include <cstring>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_linkopts.h"
#include "CM/cm_endian.h"
#include "CM/cm_list.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"

bool IOLoadCpu::loadCpuFile(CMList& list, const char* fileName) {
    CMMessage& msg = CMMessage::instance();
    if (!cd_cpuCommand()) {
        msg.internalError("5004", "IO/io_cpu", __LINE__, "Null Pointer", "(IOLoadCpu::loadCpuFile)");
        return false;
    }
    IOFile file(fileName, "rb");
    if (!file.isOpen()) {
        msg.putMessage(3300, fileName);
        return false;
    }
    long size = file.ioGetSize();
    if (size <= 0) {
        msg.putMessage(3303, fileName);
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (file.ioRead(bytes.data(), static_cast<uint32_t>(size)) != static_cast<uint32_t>(size)) {
        msg.putMessage(3303, fileName);
        return false;
    }
    if (size < 12 || memcmp(bytes.data(), "CPUI", 4) != 0) {
        msg.putMessage(2202, fileName);
        return false;
    }
    uint32_t count = cm_get2(bytes.data() + 10, CM_BIG_ENDIAN);
    // A file without areas is as damaged as one whose areas run past its end:
    // both are refused by the file's name, as a file of the wrong kind is.
    if (count == 0 || 12 + static_cast<uint64_t>(count) * 14 > static_cast<uint64_t>(size)) {
        msg.putMessage(2202, fileName);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = bytes.data() + 12 + i * 14;
        CDCpuArea* area = new (std::nothrow) CDCpuArea;
        if (!area || !list.addTail(area)) {
            delete area;
            msg.putMessage(3320);
            return false;
        }
        area->m_kind = cm_get2(e, CM_BIG_ENDIAN);
        area->m_start.assignUnsigned(cm_get4(e + 2, CM_BIG_ENDIAN));
        area->m_end.assignUnsigned(cm_get4(e + 6, CM_BIG_ENDIAN));
    }
    return true;
}
