// The profile input's first check: the header, the block table and the time
// stamp, and the stamp against the compile date of every module.  Numbers are
// little-endian, read field by field through the stack information file's
// converters.
#include "OT/in_pro.h"

#include <cstring>
#include <string>

#include "CD/cd_access.h"
#include "CD/cd_executor.h"
#include "CD/cd_optcmds.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OT/in_devtb.h"
#include "OT/in_sni.h"
#include "OT/oc_records.h"
#include "OT/oc_serch.h"

namespace {

struct ProfileState {
    IOFile* file = nullptr;  // the open file: &stream, or none
    IOFile stream;
    std::string name;
    INProfileBlocks blocks;
} g_profile;

// A read or seek failure ends the link (fatal 3303); the file is released
// before the message.
bool readFailed() {
    std::string name = g_profile.name;
    in_PRO_Release();
    CMMessage::instance().putMessage(3303, name.c_str());
    return false;
}

// Reads exactly count bytes; a short read is a failure.
bool readExactly(void* buffer, uint32_t count) {
    return g_profile.file->ioRead(buffer, count) == count || readFailed();
}

bool seekTo(uint32_t offset) { return g_profile.file->ioSeek(static_cast<long>(offset), 0) >= 0 || readFailed(); }

// Drops the profile: an illegal file is told first.
void drop(bool illegal) {
    if (illegal) CMMessage::instance().putMessage(2203, g_profile.name.c_str());
    in_PRO_Release();
}

INProfileBlocks::Slot* slotOf(uint8_t kind) {
    INProfileBlocks& b = g_profile.blocks;
    switch (kind) {
        case 0: return &b.stamp;
        case 1: return &b.names;
        case 2: return &b.modules;
        case 80: return &b.functions;
        case 66: return &b.variables;
        default: return nullptr;
    }
}

// The name a module is told by: its file name.
std::string moduleName(const OBObjectFile* unit) {
    const OBLinkModel* model = oc_linkTables().m_model;
    if (unit->m_module && model) {
        if (const OBModule* m = OBModuleList::at(unit->m_module)) return m->getDisplayName().c_str();
    }
    return "";
}

// True when the file is accepted; every refusal has released it.
bool firstCheck() {
    CDProfileCommand* option = cd_profileCommand();
    if (!option || option->m_stored != 1 || option->m_file.c_str()[0] == '\0') return false;
    g_profile.name = option->m_file.c_str();
    g_profile.blocks = INProfileBlocks{};
    if (!g_profile.stream.ioOpen(g_profile.name.c_str(), "rb")) {
        CMMessage::instance().putMessage(3300, g_profile.name.c_str());
        return false;
    }
    g_profile.file = &g_profile.stream;
    uint8_t header[16];
    if (!readExactly(header, 4)) return drop(false), false;
    if (header[0] != 0x7F || header[1] != 'P' || header[2] != 'R' || header[3] != 'O') return drop(true), false;
    if (!readExactly(header + 4, 12)) return drop(false), false;
    const uint8_t* c = header + 6;
    uint16_t entrySize = in_SNIPRO_B2toUS(&c);
    uint32_t tableOffset = static_cast<uint32_t>(in_SNIPRO_B4toSL(&c));
    uint32_t entries = static_cast<uint32_t>(in_SNIPRO_B4toSL(&c));
    if (!seekTo(tableOffset)) return drop(false), false;
    if (entries == 0) return drop(false), false;
    if (entrySize < 12) return drop(true), false;
    for (uint32_t i = 0; i < entries; ++i) {
        uint8_t entry[12];
        if (!readExactly(entry, 12)) return drop(false), false;
        INProfileBlocks::Slot* slot = entry[0] == 0xFF ? slotOf(entry[1]) : nullptr;
        if (!slot) return drop(true), false;
        const uint8_t* e = entry + 4;
        slot->present = true;
        slot->offset = static_cast<uint32_t>(in_SNIPRO_B4toSL(&e));
        slot->size = static_cast<uint32_t>(in_SNIPRO_B4toSL(&e));
        // the rest of a longer entry is skipped
        for (uint32_t rest = entrySize - 12u; rest > 0;) {
            uint32_t n = rest < sizeof entry ? rest : static_cast<uint32_t>(sizeof entry);
            if (!readExactly(entry, n)) return drop(false), false;
            rest -= n;
        }
    }
    const INProfileBlocks::Slot& stamp = g_profile.blocks.stamp;
    if (stamp.present) {
        if (stamp.size < 20) return drop(true), false;
        if (!seekTo(stamp.offset) || !readExactly(g_profile.blocks.date, 14)) return drop(false), false;
        if (!cd_checkItem("OPT_SETUP", 4000)) {
            // a module compiled after the profile was made is told, and the
            // profile is not used
            bool newer = false;
            const OBLinkModel* model = oc_linkTables().m_model;
            for (CMPosition p = model ? model->m_objectFiles.m_files.getHeadPosition() : nullptr; p; p = p->m_next) {
                const OBObjectFile* unit = OBObjectFileList::at(p);
                const MDL_OPT* record = unit ? oc_getMdlOpt(unit) : nullptr;
                if (!record || std::memcmp(record->mdl_date, g_profile.blocks.date, 14) <= 0) continue;
                CMMessage::instance().putMessage(1420, moduleName(unit).c_str(), g_profile.name.c_str());
                newer = true;
            }
            if (newer) return drop(false), false;
        }
    }
    return true;
}

}  // namespace

const INProfileBlocks& in_PRO_Blocks() { return g_profile.blocks; }
IOFile* in_PRO_File() { return g_profile.file; }

void in_PRO_Release() {
    if (!g_profile.file) return;
    IOFile* file = g_profile.file;
    g_profile.file = nullptr;
    bool closed = !file->isOpen() || file->ioClose();
    if (!closed) CMMessage::instance().putMessage(3301, g_profile.name.c_str());
}

void in_PRO_All_Inpt_Control(int mode) {
    INOptGlobals& g = in_globals();
    if (mode == 1) {
        g.m_profileLoaded = 0;
        in_PRO_Release();
        if (firstCheck()) g.m_profileLoaded = 1;
        return;
    }
    // Adding the counts is not built: the profile is released unapplied, so
    // that no pass that needs it runs.
    g.m_profileApplied = 0;
    in_PRO_Release();
}
