// The return address information file of the rts_file option.  The return points
// come from block 0x54 of each unit's optimization information: records {u32
// function name, u32 section name, u8 static flag, 3 reserved, u32 n, n items {u8
// return kind, 3 reserved, u32 offset from the function's start}}, names being
// offsets into the unit's string block (kind 1).  Block 0 (module information)
// bit 2 of its module flags marks the unit's functions as having no address.
#include "IO/io_extfil.h"
#include "CD/cd_access.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "CM/cm_string.h"
#include "IO/io_file.h"
#include "IO/io_o_mng.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_str.h"
#include "OB/ob_symbl.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_rts.h"
#include "cmn/bytes.h"

namespace {
const uint8_t kMagic[4] = {0x7F, 'R', 'T', 'S'};
const uint32_t kEntrySize = 12;
const uint32_t kBlocks = 3;

void internal(const char* code, const char* source, int line, const char* reason, const char* function) {
    CMMessage::instance().internalError(code, source, static_cast<unsigned long>(line), reason, function);
}

// The blocks of one unit's information that the reader needs.
struct UnitBlocks {
    INIopView view;
    const uint8_t* module = nullptr;
    uint32_t moduleSize = 0;
    const uint8_t* returns = nullptr;
    uint32_t returnSize = 0;
};

bool findBlocks(const OBObjectFile& file, UnitBlocks& blocks) {
    if (!in_viewIop(&file, blocks.view)) return false;
    if (const INBlockEntry* m = blocks.view.first(IOP_MODULE)) {
        blocks.module = blocks.view.at(*m);
        blocks.moduleSize = m->m_size;
    }
    if (const INBlockEntry* r = blocks.view.first(0x54)) {
        blocks.returns = blocks.view.at(*r);
        blocks.returnSize = r->m_size;
    }
    return true;
}

// The name at an offset of the string block, or null when it lies outside.
const char* stringAt(const UnitBlocks& blocks, uint32_t offset) { return blocks.view.stringAt(offset); }

// Whether the unit holds a piece of the section (its records of loaded pieces).
bool unitHasSection(const OBLinkModel& model, const OBObjectFile& file, const char* name) {
    for (CMPosition p = file.m_records.getHeadPosition(); p; p = p->m_next) {
        const OBObjectSectionSub* r = static_cast<const OBObjectSectionSub*>(p->m_data);
        const OBSectionSub* piece = r ? OBSectionSubList::at(r->m_piece) : nullptr;
        const char* n = piece ? model.m_sectionNames.getStringPtr(piece->m_name) : nullptr;
        if (n && strcmp(n, name) == 0) return true;
    }
    return false;
}

// The function's symbol in the unit's module: a static one (hash 2) or a global
// one (hash 1), defined, not deleted.
CMPosition findFunction(const OBLinkModel& model, CMPosition module, const char* name, bool isStatic) {
    for (OBSymbolHashSub e = model.m_symbols.findSymbol(isStatic ? 2 : 1, name); e; e = e.next()) {
        const OBSymbol* s = OBSymbolList::at(e.position());
        if (!s || (s->m_status & 9) != 0 || s->m_module != module) continue;
        if (s->m_sectionIndex == SHN_UNDEF || s->m_sectionIndex == SHN_COMMON) continue;
        return e.position();
    }
    return nullptr;
}

}  // namespace

IOExtFileRts& io_rtsFile() {
    static IOExtFileRts file;
    return file;
}

void IOExtFileRts::reset() {
    m_records.clear();
    m_functions.clear();
    m_strings.clear();
    m_hasData = 0;
}

uint32_t IOExtFileRts::addString(const char* text) {
    uint32_t at = static_cast<uint32_t>(m_strings.size());
    m_strings.insert(m_strings.end(), text, text + strlen(text) + 1);
    return at;
}

bool IOExtFileRts::readRecords(const OBLinkModel& model, INReaderState& reader) {
    m_records.clear();
    for (CMPosition p = model.m_objectFiles.m_files.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const OBObjectFile* file = OBObjectFileList::at(p);
        // The optimizer's records of a unit it read: those the passes kept,
        // where the passes left them.
        const std::vector<CMPosition>& read = in_Rts_Units(reader);
        if (std::find(read.begin(), read.end(), p) != read.end()) {
            for (const RTSINF* r = in_Rts_Head(reader); r; r = r->next)
                if (r->unit == p) m_records.push_back(Record{r->symbol, r->offset, r->kind, r->flags});
            continue;
        }
        UnitBlocks blocks;
        if (!file || !findBlocks(*file, blocks) || !blocks.returns) continue;
        uint8_t flags = blocks.module && blocks.moduleSize >= 24 && (blocks.module[14] & 4) ? 1 : 0;
        const OBModule* module = OBModuleList::at(file->m_module);
        const char* unit = module ? module->m_name.c_str() : "";
        const uint8_t* at = blocks.returns;
        const uint8_t* end = blocks.returns + blocks.returnSize;
        while (at < end) {
            cm_pollInterrupt();
            uint64_t count = end - at >= 16 ? Bytes_Get32BE(at + 12) : 0;
            if (end - at < 16 || count > static_cast<uint64_t>(end - at - 16) / 8) {
                CMString reason = CMString("IOP: Illegal function rts Addition Information :") + "Format!";
                in_internal("8009", __LINE__, reason.c_str(), unit);
                return false;
            }
            const char* function = stringAt(blocks, Bytes_Get32BE(at));
            const char* section = stringAt(blocks, Bytes_Get32BE(at + 4));
            if (!section || !unitHasSection(model, *file, section)) {
                CMString reason = CMString("IOP: function rts Addition Information:") + (section ? section : "") +
                                  "):Section Not Found!";
                in_internal("8011", __LINE__, reason.c_str(), unit);
                return false;
            }
            CMPosition symbol = function ? findFunction(model, file->m_module, function, at[8] != 0) : nullptr;
            // A function the unit does not define ends the reading of its unit: the
            // unit's information does not fit the link.
            if (!symbol) break;
            for (uint64_t i = 0; i < count; ++i) {
                const uint8_t* item = at + 16 + 8 * i;
                m_records.push_back(Record{symbol, Bytes_Get32BE(item + 4), item[0], flags});
            }
            at += 16 + 8 * count;
        }
    }
    in_Rts_Free(reader);
    return true;
}

bool IOExtFileRts::collectData(const OBLinkModel& model) {
    m_functions.clear();
    m_strings.clear();
    addString("");
    for (size_t i = 0; i < m_records.size();) {
        cm_pollInterrupt();
        size_t last = i;
        while (last + 1 < m_records.size() && m_records[last + 1].m_symbol == m_records[i].m_symbol) ++last;
        const OBSymbol* s = OBSymbolList::at(m_records[i].m_symbol);
        Function f;
        const char* name = s ? model.m_symbols.names()->getStringPtr(s->m_name) : nullptr;
        f.m_name = addString(name ? name : "");
        if (m_records[last].m_flags & 1) {
            f.m_address = 0xFFFFFFFFu;
        } else {
            const OBSectionSub* piece = s ? OBSectionSubList::at(s->m_piece) : nullptr;
            if (!piece) {
                internal("8874", "IO/io_extfil_rts", __LINE__, "Position is NULL", "SUB_AT");
                return false;
            }
            f.m_address = OBSymbolList::getValue(*s);
            // A ROM piece copied to RAM runs at its RAM copy's address.
            if (piece->m_romLink == 0xFFFFFFFEu && piece->m_ramLink != 0) {
                const OBSectionSub* ram =
                    static_cast<const OBSectionSub*>(model.m_pieces.m_pieces.getAtIndex(piece->m_ramLink - 1));
                if (ram) f.m_address = f.m_address - piece->m_address + ram->m_address;
            }
        }
        for (size_t k = i; k <= last; ++k) f.m_entries.push_back(Entry{m_records[k].m_kind, m_records[k].m_value});
        m_functions.push_back(f);
        i = last + 1;
    }
    m_hasData = 1;
    return true;
}

std::vector<uint8_t> IOExtFileRts::image(const char* stamp) const {
    std::vector<uint8_t> out(16, 0);
    uint32_t offsets[kBlocks], sizes[kBlocks];
    offsets[0] = static_cast<uint32_t>(out.size());
    out.insert(out.end(), stamp, stamp + 14);
    out.insert(out.end(), 6, 0);
    sizes[0] = 20;
    offsets[1] = static_cast<uint32_t>(out.size());
    out.insert(out.end(), m_strings.begin(), m_strings.end());
    sizes[1] = static_cast<uint32_t>(m_strings.size());
    offsets[2] = static_cast<uint32_t>(out.size());
    Bytes_Append32(out, static_cast<uint32_t>(m_functions.size()));
    for (const Function& f : m_functions) {
        Bytes_Append32(out, f.m_name);
        Bytes_Append32(out, f.m_address);
        Bytes_Append32(out, static_cast<uint32_t>(f.m_entries.size()));
        for (const Entry& e : f.m_entries) {
            out.push_back(e.m_kind);
            out.insert(out.end(), 3, 0);
            Bytes_Append32(out, e.m_value);
        }
    }
    sizes[2] = static_cast<uint32_t>(out.size()) - offsets[2];
    uint32_t table = static_cast<uint32_t>(out.size());
    for (uint32_t id = 0; id < kBlocks; ++id) {
        out.push_back(static_cast<uint8_t>(id));
        out.insert(out.end(), 3, 0);
        Bytes_Append32(out, offsets[id]);
        Bytes_Append32(out, sizes[id]);
    }
    std::memcpy(out.data(), kMagic, 4);
    out[4] = 1;
    out[5] = 0;
    Bytes_Put16(&out[6], kEntrySize);
    Bytes_Put32(&out[8], table);
    Bytes_Put32(&out[12], kBlocks);
    return out;
}

bool IOExtFileRts::writeFile(int timeSource) {
    if (!m_hasData) return true;
    CMMessage& msg = CMMessage::instance();
    const char* first = cd_outputCommand()->getFirstFileName();
    if (!first) return true;
    CMString name = IOFile::ioMakeFileName(first, ".rts");
    char stamp[15] = {};
    if (timeSource == 1) {
        IOFile output;
        IOFileStatus status;
        if (!output.ioOpen(first, "rb")) {
            msg.putMessage(3300, first);
            return false;
        }
        bool ok = output.ioGetStatus(status);
        output.ioClose();
        if (!ok || !cm_formatStamp(static_cast<time_t>(status.m_modifyTime), stamp)) {
            msg.putMessage(3300, first);
            return false;
        }
    } else if (!cm_formatStamp(cm_now(), stamp)) {
        std::memcpy(stamp, "00000000000000", 14);
    }
    std::vector<uint8_t> bytes = image(stamp);
    // Written whole through a temporary file: an abort leaves no partial file.
    return io_writeComplete(name.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()));
}
