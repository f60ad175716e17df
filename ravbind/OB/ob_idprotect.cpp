// The ID code and protect code of PQ and PY outputs.
#include "OB/ob_idprotect.h"
#include "CD/cd_access.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "IO/io_o_mng.h"
#include "OB/ob_head.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_iop.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "cmn/bytes.h"

namespace {
const uint8_t kIdBlock = 0x10;

bool idMachine(const OBLinkModel& model) {
    uint16_t m = model.m_elfHeader.m_machine;
    return m == EM_PQ || m == EM_PY;
}

// The protect code's address of the output's model, 0 when no row fits.
uint32_t protectAddress(const OBLinkModel& model) {
    static const struct {
        uint16_t m_machine;
        uint32_t m_flags;
        uint32_t m_top;
    } kRows[] = {{EM_PQ, 1, 0xFFFF}, {EM_PQ, 2, 0xFFFF}, {EM_PQ, 0, 0xFFFFF},
                 {EM_PY, 0, 0xFFFFFF}, {EM_PY, 1, 0xFFFFFF}, {EM_PY, 2, 0xFFFFFF}};
    for (const auto& row : kRows)
        if (row.m_machine == model.m_elfHeader.m_machine && row.m_flags == model.m_elfHeader.m_flags) return row.m_top;
    return 0;
}

// The eight addresses: the ID bytes 0 to 6, then the protect code; false after 8105.
bool addresses(const OBLinkModel& model, uint32_t out[8]) {
    uint32_t top = protectAddress(model);
    if (top == 0) {
        CMMessage::instance().internalError("8105", "OB/ob_idprotect", __LINE__, " Illegal cpu type ",
                                            "getIdProtectAddrTblIdx()");
        return false;
    }
    static const uint32_t kBelowTop[7] = {0x20, 0x1C, 0x14, 0x10, 0x0C, 0x08, 0x04};
    for (int i = 0; i < 7; ++i) out[i] = top - kBelowTop[i];
    out[7] = top;
    return true;
}

// Calls visit(piece) for every program-data piece with object code.
template <typename Visit>
void eachDataPiece(const OBLinkModel& model, Visit visit) {
    for (CMPosition p = model.m_sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        const OBSection* section = OBSectionList::at(p);
        for (CMPosition q = section ? section->m_pieces.getHeadPosition() : nullptr; q; q = q->m_next) {
            cm_pollInterrupt();
            OBSectionSub* piece = static_cast<OBSectionSub*>(q->m_data);
            if (!piece || piece->m_type != 1 || piece->m_size == 0 || !piece->m_object) continue;
            if (!visit(*piece)) return;
        }
    }
}

bool inside(const OBSectionSub& piece, uint32_t a) { return a >= piece.m_address && a - piece.m_address < piece.m_size; }

std::string hexText(const char* format, uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, format, value);
    return text;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}
}  // namespace

OBIdProtect& ob_idProtect() {
    static OBIdProtect store;
    return store;
}

void OBIdProtect::reset() { *this = OBIdProtect(); }

bool OBIdProtect::setIdCode(uint8_t form, const uint8_t* record, const char* name) {
    if (m_idDuplicate && m_protectDuplicate) return false;
    if (!m_idGiven) {
        m_idForm = form;
        memcpy(m_idCode, record, 7);
        memcpy(m_idText, record + 7, 14);
        m_idText[14] = 0;
        m_idGiven = 1;
        return true;
    }
    if (!m_idDuplicate) {
        if (form == m_idForm && memcmp(m_idCode, record, 7) == 0 && memcmp(m_idText, record + 7, 14) == 0) return true;
        m_idDuplicate = 1;
        CMMessage::instance().putMessage(1180, ".ID", name);
    }
    return true;
}

bool OBIdProtect::setProtectCode(uint8_t code, const char* name) {
    if (m_idDuplicate && m_protectDuplicate) return false;
    if (!m_protectGiven) {
        m_protectCode = code;
        m_protectGiven = 1;
        return true;
    }
    if (!m_protectDuplicate && code != m_protectCode) {
        m_protectDuplicate = 1;
        CMMessage::instance().putMessage(1180, ".PROTECT' or '.OFSREG", name);
    }
    return true;
}

// Block 0x10: flags (0x80 protect code, 0x40 ID code, 0x20 ID form 2), three
// reserved bytes, the protect code, then 7 code bytes and 14 text characters.
void OBIdProtect::readObjectFiles(const OBLinkModel& model) {
    for (CMPosition p = model.m_objectFiles.m_files.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const OBObjectFile* file = OBObjectFileList::at(p);
        if (!file) continue;
        const OBModule* module = OBModuleList::at(file->m_module);
        const char* name = module ? module->m_name.c_str() : "";
        INIopView view;
        if (!ob_optimizerHooks().viewUnit || !ob_optimizerHooks().viewUnit(file, view)) continue;
        // The first whole ID block of a file counts.
        for (const INBlockEntry& e : view.m_blocks) {
            if (e.m_kind != kIdBlock || e.m_size < 26) continue;
            const uint8_t* block = view.at(e);
            if ((block[0] & 0x80) && !setProtectCode(block[4], name)) return;
            if (block[0] & 0x40) setIdCode((block[0] & 0x20) ? 2 : 1, block + 5, name);
            break;
        }
    }
}

void OBIdProtect::writeIdProtectCode(OBLinkModel& model, int form) {
    if (!idMachine(model) || form == CD_FORM_RELOCATE || (!m_idGiven && !m_protectGiven)) return;
    uint32_t at[8];
    if (!addresses(model, at)) return;
    m_unwritten = 0x7F;
    m_protectUnwritten = 1;
    eachDataPiece(model, [&](OBSectionSub& piece) {
        if (m_idGiven) {
            for (int i = 0; i < 7; ++i) {
                if (!inside(piece, at[i])) continue;
                piece.m_object->setAt(at[i] - piece.m_address, &m_idCode[i], 1);
                m_unwritten &= ~(1u << i);
            }
        }
        if (inside(piece, at[7])) {
            if (!m_protectGiven) {
                m_protectCode = 0xFF;
                m_protectGiven = 1;
            }
            piece.m_object->setAt(at[7] - piece.m_address, &m_protectCode, 1);
            m_protectUnwritten = 0;
        }
        return true;
    });
    CMMessage& msg = CMMessage::instance();
    if (m_idGiven && m_unwritten) msg.putMessage(1181, "ID Code");
    if (m_protectGiven && m_protectUnwritten) {
        bool pv = model.m_elfHeader.m_machine == EM_PQ && model.m_elfHeader.m_flags != 0;
        msg.putMessage(1181, pv ? "OFSREG Code" : "Protect Code");
    }
    if (m_unwritten == 0 && !m_protectUnwritten) m_allWritten = 1;
}

bool OBIdProtect::getIdProtectInfo(const OBLinkModel& model, Info& info) const {
    if (!idMachine(model)) return true;
    uint32_t at[8];
    if (!addresses(model, at)) return false;
    for (int i = 0; i < 7; ++i) {
        info.m_address[i] = hexText("%08x", at[i]);
        info.m_value[i] = "--";
    }
    info.m_protectAddress = hexText("%08x", at[7]);
    info.m_protectValue = "--";
    int values[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // The values written come from the store, the others from the linked image.
    if (m_idGiven)
        for (int i = 0; i < 7; ++i)
            if (!(m_unwritten & (1u << i))) values[i] = m_idCode[i];
    if (m_protectGiven && !m_protectUnwritten) values[7] = m_protectCode;
    if (!m_idGiven || !m_protectGiven) {
        eachDataPiece(model, [&](OBSectionSub& piece) {
            for (int i = 0; i < 8; ++i) {
                bool wanted = i < 7 ? !m_idGiven : !m_protectGiven;
                uint8_t byte = 0;
                if (wanted && values[i] < 0 && inside(piece, at[i]) &&
                    piece.m_object->getAt(at[i] - piece.m_address, &byte, 1))
                    values[i] = byte;
            }
            for (int v : values)
                if (v < 0) return true;
            return false;
        });
    }
    for (int i = 0; i < 7; ++i)
        if (values[i] >= 0) info.m_value[i] = hexText("%02x", static_cast<uint32_t>(values[i]));
    if (values[7] >= 0) info.m_protectValue = hexText("%02x", static_cast<uint32_t>(values[7]));
    info.m_text.clear();
    if (!m_idGiven || m_idForm == 1) {
        for (int i = 0; i < 7 && values[i] >= 0 && isprint(values[i]); ++i) info.m_text += static_cast<char>(values[i]);
    } else {
        info.m_text = m_idText;
    }
    return true;
}

int OBIdProtect::outputIdFile(const OBLinkModel& model, int process) const {
    if (!idMachine(model) || !(process == 0 || (process >= 5 && process <= 7)) || !m_idGiven || !m_allWritten)
        return 0;
    Info info;
    if (!getIdProtectInfo(model, info)) return -1;
    const char* first = cd_outputCommand()->getFirstFileName();
    if (!first || !*first) return 0;
    CMString name = IOFile::ioMakeFileName(first, ".id");
    bool pv = model.m_elfHeader.m_machine == EM_PQ && model.m_elfHeader.m_flags != 0;
    std::string text = "-ID";
    text += m_idForm == 1 ? info.m_text : std::string("#") + m_idText;
    text += pv ? " -ofsregx " : " -protectx ";
    text += upper(info.m_protectValue) + "\n";
    uint32_t at[8];
    if (!addresses(model, at)) return -1;
    for (int i = 0; i < 7; ++i) text += hexText("%05X", at[i]) + " : " + upper(info.m_value[i]) + "\n";
    text += hexText("%05X", at[7]) + " : " + upper(info.m_protectValue) + "\n";
    return io_writeComplete(name.c_str(), reinterpret_cast<const uint8_t*>(text.data()),
                            static_cast<uint32_t>(text.size()))
               ? 0
               : -1;
}

bool OBIdProtect::isDuplicateIdProtectCodeAddress(const OBLinkModel& model, uint32_t start, uint32_t end) const {
    if (start > end) {
        CMMessage::instance().internalError("8460", "OB/ob_idprotect", __LINE__,
                                            "The starting positions are larger than ends.",
                                            "isDuplicateIdProtectCodeAddress()");
        return true;
    }
    if (!idMachine(model)) return false;
    uint32_t top = protectAddress(model);
    if (top == 0) return false;
    uint32_t at[8];
    if (!addresses(model, at)) return false;
    if (end < at[0]) return false;
    for (uint32_t a : at)
        if (start <= a && a <= end) return true;
    return false;
}
