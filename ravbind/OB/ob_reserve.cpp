// The reserved areas of the optimization information.
#include "OB/ob_reserve.h"

#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "cmn/bytes.h"

OBReserveArea& ob_reserveArea() {
    static OBReserveArea store;
    return store;
}

void OBReserveArea::reset() {
    for (std::vector<Area>& list : m_areas) list.clear();
}

bool OBReserveArea::setReserveArea(uint32_t kind, uint32_t address, uint32_t size) {
    if (kind != 1 || size == 0) {
        CMMessage::instance().internalError("7900", "OB/ob_reserve", __LINE__, "Illigal Parameter \"eReserveKind\"",
                                            "setReserveArea()");
        return false;
    }
    std::vector<Area>& list = m_areas[kind];
    size_t at = 0;
    while (at < list.size() && list[at].m_address <= address) {
        cm_pollInterrupt();
        ++at;
    }
    list.insert(list.begin() + static_cast<long>(at), Area{address, size});
    return true;
}

const std::vector<OBReserveArea::Area>& OBReserveArea::areas(uint32_t kind) const {
    return m_areas[kind == 1 ? 1 : 0];
}

// Block 0x34: records of 12 bytes {u32 address, u32 size, u8 kind, 3 reserved}.
bool OBReserveArea::readObjectFiles(const OBLinkModel& model) {
    reset();
    for (CMPosition p = model.m_objectFiles.m_files.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const OBObjectFile* file = OBObjectFileList::at(p);
        if (!file) continue;
        const std::vector<uint8_t>& b = file->m_information;
        bool failed = false;
        file->forEachBlock([&](uint8_t blockKind, uint32_t offset, uint32_t size) {
            if (blockKind != 0x34) return true;
            if (static_cast<uint64_t>(offset) + size > b.size() || size % 12 != 0) {
                const OBModule* module = OBModuleList::at(file->m_module);
                CMMessage::instance().internalError("8009", "OB/ob_reserve", __LINE__,
                                                    "IOP: Illegal Reserve Area Information : Format!",
                                                    module ? module->m_name.c_str() : "");
                failed = true;
                return false;
            }
            for (uint32_t r = 0; r < size; r += 12) {
                const uint8_t* record = &b[offset + r];
                uint32_t kind = record[8], address = Bytes_Get32BE(record), length = Bytes_Get32BE(record + 4);
                // Every record is handed over as it stands: a range of another kind
                // than 1, or an empty one, is information the link cannot use and an
                // internal error that ends it.
                if (!setReserveArea(kind, address, length)) {
                    failed = true;
                    return false;
                }
            }
            return true;
        });
        if (failed) return false;
    }
    return true;
}
