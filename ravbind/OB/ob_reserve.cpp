// The reserved areas of the optimization information.
#include "OB/ob_reserve.h"

#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_iop.h"
#include "cmn/bytes.h"

// Keeps the reserved ranges in one static store, created on the first call and shared by all
// callers. Ranges are inserted at their sorted place, so readers get them in address order without
// sorting.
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
    // Passing equal addresses puts a new range behind them: 0x100 added to {0x100, 0x200} goes in
    // at index 1.
    while (at < list.size() && list[at].m_address <= address) {
        cm_pollInterrupt();
        ++at;
    }
    list.insert(list.begin() + static_cast<long>(at), Area{address, size});
    return true;
}

const std::vector<OBReserveArea::Area>& OBReserveArea::areas(uint32_t kind) const {
    // List 0 stays empty because setReserveArea refuses every kind but 1, so it serves as the
    // answer for other kinds.
    return m_areas[kind == 1 ? 1 : 0];
}

// Block 0x34 of every unit; a unit without a sound image has none.  The
// load pass has read them already on the links it reads.
bool OBReserveArea::readObjectFiles(const OBLinkModel& model) {
    const OBOptimizerHooks& hooks = ob_optimizerHooks();
    // This return must come before reset, which would throw away the ranges the load pass stored.
    if (hooks.loadPassReads && hooks.loadPassReads(model)) return true;
    reset();
    for (CMPosition p = model.m_objectFiles.m_files.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const OBObjectFile* file = OBObjectFileList::at(p);
        INIopView view;
        if (!file || !hooks.viewUnit || !hooks.viewUnit(file, view)) continue;
        const INBlockEntry* areas = view.first(IOP_RESERVE_AREA);
        if (areas && hooks.reserveAreas && hooks.reserveAreas(file, areas->m_offset, areas->m_size, view.m_strings) != 0) return false;
    }
    return true;
}
