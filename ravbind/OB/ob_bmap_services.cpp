// What a link that uses map optimization asks of the previous map: whether the
// link-time optimizer may remove an unreferenced global data symbol (only when the
// previous link removed it too, so the objects compiled against that map stay
// right), where placement divided its start groups, and how the previous link
// placed a section.  Each table is loaded from the previous map on first use.
#include <cstring>

#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "OB/ob_bmap.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_sect.h"

namespace {
void internal(const char* code, const char* text, unsigned long line, const char* function) {
    CMMessage::instance().internalError(code, "OB/ob_b_map", line, text, function);
}
}  // namespace

void OBMapManageBinary::usePreviousMap(const std::vector<uint8_t>& image) {
    m_previous = image;
    m_readerState = m_previousView.read(m_previous) ? 1 : 2;
}

// The names that tie a piece to a divide record: its section, then the module and
// library of a library member, or the object file.
OBMapManageBinary::PieceKey OBMapManageBinary::keyOf(const OBSectionSub& piece) const {
    PieceKey key;
    const char* section = m_model.m_sectionNames.getStringPtr(piece.m_owner ? piece.m_owner->m_name : piece.m_name);
    key.m_section = section ? section : "";
    if (const OBModule* module = OBModuleList::at(piece.m_module)) {
        key.m_library = module->m_fileType == FT_LIB;
        key.m_second = key.m_library ? module->m_name.c_str() : module->m_fileName.c_str();
        if (key.m_library) key.m_third = module->m_libraryFileName.c_str();
    }
    return key;
}

bool OBMapManageBinary::matches(const View::Divide& record, const PieceKey& key) {
    if (record.m_flag != key.m_flag || (record.m_flag && record.m_value != key.m_value)) return false;
    if (record.m_hasThird != key.m_library) return false;
    return record.m_section == key.m_section && record.m_second == key.m_second &&
           (!key.m_library || record.m_third == key.m_third);
}

void OBMapManageBinary::loadPreviousDeletedSymbols() {
    if (!readMapfile(0) || m_previousView.m_revision < 2) {
        m_deletedState = 3;
        return;
    }
    m_deletedNames.clear();
    for (const std::string& name : m_previousView.m_deleted) m_deletedNames.insert(name);
    m_deletedState = m_deletedNames.empty() ? 2 : 1;
}

int OBMapManageBinary::isDeletedInPreviousMap(const char* name) {
    if (m_deletedState == 0) loadPreviousDeletedSymbols();
    return m_deletedState == 1 && name && m_deletedNames.count(name) ? 1 : 0;
}

int OBMapManageBinary::mayRemoveMapSymbol(uint8_t info, const char* name) {
    // Only global symbols of an odd type (data objects) are tied to the map.
    if (!(info & 0x10) || !(info & 0x01)) return 1;
    if (isDeletedInPreviousMap(name)) return 1;
    return m_deletedState == 3 ? 1 : 0;
}

void OBMapManageBinary::loadPreviousDivideRecords() {
    if (!readMapfile(1) || m_previousView.m_revision < 4) {
        m_divideState = 3;
        return;
    }
    m_divideState = m_previousView.m_divides.empty() ? 2 : 1;
}

int OBMapManageBinary::checkDividePointOneBefore(const OBSectionSub* piece) {
    if (!piece) {
        internal("7814", "parameter is null", __LINE__, "checkDividePointOneBefore");
        return 0;
    }
    if (m_divideState == 0) loadPreviousDivideRecords();
    // Without a previous map every point is acceptable.
    if (m_divideState == 3) return 1;
    if (m_divideState == 2) return 0;
    PieceKey key = keyOf(*piece);
    for (const View::Divide& record : m_previousView.m_divides) {
        cm_pollInterrupt();
        if (matches(record, key)) return 1;
    }
    return 0;
}

void OBMapManageBinary::indexCurrentPieces() {
    m_currentPieces.clear();
    for (CMPosition p = m_model.m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const OBSectionSub* piece = OBSectionSubList::at(p);
        if (piece) m_currentPieces.push_back({keyOf(*piece), piece});
    }
    m_piecesState = m_currentPieces.empty() ? 2 : 1;
}

int OBMapManageBinary::checkDivideAddressOneBefore(const OBSectionSub* piece, uint32_t position) {
    if (!piece) {
        internal("7814", "Parameter is Null ", __LINE__, "checkDivideAddressOneBefore()");
        return 0;
    }
    if (m_piecesState == 0) indexCurrentPieces();
    if (m_divideState == 0) loadPreviousDivideRecords();
    if (m_piecesState != 1) {
        internal("7818", "OBSectionSub table is not correct ", __LINE__, "checkDivideAddressOneBefore()");
        return 0;
    }
    if (m_divideState == 3) return 0;
    if (m_divideState == 2) return 1;
    const View::Divide* record = nullptr;
    for (const View::Divide& r : m_previousView.m_divides)
        if (r.m_position == position) {
            record = &r;
            break;
        }
    if (!record) return 1;
    // The piece the previous link divided at decides: the given piece lies before it.
    for (const auto& entry : m_currentPieces) {
        cm_pollInterrupt();
        if (matches(*record, entry.first)) return piece->m_address < entry.second->m_address ? 1 : 0;
    }
    return 0;
}

uint16_t OBMapManageBinary::placementMapFlag() {
    m_deferReport = true;
    int read = readMapfile(1);
    m_deferReport = false;
    return read && m_previousView.m_revision >= 4 ? 1 : 0;
}

int OBMapManageBinary::registerDivideNode(const OBSectionSub* piece, uint32_t position) {
    if (!piece) {
        internal("7814", "Parameter is Null ", __LINE__, "OBBMDivide::registerDivideNode()");
        return 0;
    }
    PieceKey key = keyOf(*piece);
    View::Divide d;
    d.m_section = key.m_section;
    d.m_second = key.m_second;
    d.m_third = key.m_third;
    d.m_hasThird = key.m_library;
    d.m_flag = key.m_flag;
    d.m_value = key.m_value;
    d.m_position = position;
    m_divideRecords.push_back(std::move(d));
    return 1;
}

uint8_t OBMapManageBinary::checkSectionContinuous(const char* name) {
    if (!name) {
        internal("7814", "Parameter is NULL", __LINE__, "checkSectionContinuous()");
        return 0xFF;
    }
    if (m_sectionsState == 0) {
        if (!readMapfile(1)) m_sectionsState = 3;
        else m_sectionsState = m_previousView.m_sections.empty() ? 2 : 1;
    }
    if (m_sectionsState != 1) return 0xFF;
    for (const View::Section& s : m_previousView.m_sections)
        if (s.m_name == name) return s.m_state;
    return 0xFF;
}

std::vector<std::pair<uint8_t, std::string>>& OBMapManageBinary::deletedSymbolInfo() {
    static std::vector<std::pair<uint8_t, std::string>> records;
    return records;
}

int OBMapManageBinary::addDeleteSymbolInfo(uint8_t info, const char* name) {
    if (!name) {
        internal("7816", "addDeleteSymbolInfo()", __LINE__, "Illegal pointer");
        return 0;
    }
    deletedSymbolInfo().emplace_back(info, name);
    return 1;
}
