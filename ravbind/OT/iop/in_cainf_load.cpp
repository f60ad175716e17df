// The part of a unit's optimization information that the linker core needs
// while the object loads, before symbols are resolved: on WZ and PQ links the
// byte-order areas of its pieces, the pieces that hold jump tables and the
// reserved memory areas.  The information pass reads the rest later.
#include <cstring>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CM/cm_endian.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OT/iop/in_cainf.h"
#include "OT/setup/oc_serch.h"

namespace {
const char kSource[] = "OT/in_cainf_load";
const uint16_t kMachineWZ = 173, kMachinePQ = 117;

// One area: {u32 section name, u32 offset in the unit's piece, u32 size (0 the
// whole piece), u8 order (1 little, else big)}.
struct EndianArea {
    const char* section;
    uint32_t offset, size;
    uint8_t order;
};
const uint32_t kAreaSize = 13;

// The unit's record of the piece of a section; the loader has made the
// records, the optimizer's tables do not exist yet.
const OBObjectSectionSub* unitPiece(const OBLinkModel& model, const OBObjectFile* unit, const char* section) {
    for (CMPosition r = unit->m_records.getHeadPosition(); r; r = r->m_next) {
        oc_poll();
        const auto* record = static_cast<const OBObjectSectionSub*>(r->m_data);
        const OBSectionSub* sub = OBSectionSubList::at(record->m_piece);
        const char* name = sub && sub->m_owner ? model.m_sectionNames.getStringPtr(sub->m_owner->m_name) : nullptr;
        if (name && std::strcmp(name, section) == 0) return record;
    }
    return nullptr;
}

// The areas of the block; false for a record that crosses the block's end or
// names no string of the string block.
bool in_Read_Endian_List(const INIopView& view, uint32_t offset, uint32_t size, std::vector<EndianArea>& areas) {
    if (offset > view.m_size || size > view.m_size - offset) return false;
    const uint8_t* cursor = view.m_start + offset;
    for (uint32_t at = 0; at < size; at += kAreaSize) {
        oc_poll();
        if (size - at < kAreaSize) return false;
        EndianArea a;
        a.section = view.stringAt(in_IOP_Get4(&cursor));
        a.offset = in_IOP_Get4(&cursor);
        a.size = in_IOP_Get4(&cursor);
        a.order = *cursor++;
        if (!a.section) return false;
        areas.push_back(a);
    }
    return true;
}
}  // namespace

int in_Is_Code_Section(const OBSection* section) {
    return section && section->m_type == 1 && (section->m_attribute & 0xFF) == 6 ? 1 : 0;
}

int in_Set_Endian_Info(const OBLinkModel& model, const OBObjectFile* unit, uint32_t offset, uint32_t size,
                       const uint8_t* strings) {
    (void)strings;
    INIopView view;
    if (!in_viewIop(unit, view)) return -1;
    std::vector<EndianArea> areas;
    if (!in_Read_Endian_List(view, offset, size, areas)) {
        in_internal("8009", __LINE__, "IOP: Illegal Endian Addition Information : Format!", in_unitName(unit));
        return -1;
    }
    const OBElfHeader& link = model.m_elfHeader;
    for (const EndianArea& a : areas) {
        oc_poll();
        const OBObjectSectionSub* record = unitPiece(model, unit, a.section);
        OBSectionSub* piece = record ? OBSectionSubList::at(record->m_piece) : nullptr;
        if (!piece) {
            CMString text = "IOP: Endian Addition Information:";
            text += a.section;
            text += "):Section Not Found!";
            in_internal("8011", __LINE__, text.c_str(), in_unitName(unit));
            return -1;
        }
        OBSection* section = piece->m_owner;
        OBObject* code = piece->m_object;
        const uint8_t order = a.order == 1 ? CM_LITTLE_ENDIAN : CM_BIG_ENDIAN;
        if (code && code->getMode() != OBObject::ORDER_MIX) {
            uint8_t state = a.order == 1 ? OBObject::ORDER_LITTLE : OBObject::ORDER_BIG;
            // Big-endian data in the little-endian code of a big-endian WZ
            // link leaves the code of mixed order.
            if (section && section->m_mixedCode == 0 && in_Is_Code_Section(section) &&
                link.m_dataEncoding == CM_BIG_ENDIAN && link.m_machine == kMachineWZ &&
                code->getMode() == OBObject::ORDER_LITTLE && state == OBObject::ORDER_BIG)
                state = OBObject::ORDER_MIX;
            code->setMode(state);
        }
        if (code) code->setEndianList(record->m_offset + a.offset, a.size, order);
        if (!section) continue;
        uint8_t& slot = a.size == 0 ? section->m_wholeOrder : section->m_sizedOrder;
        if (slot != 0 && slot != order) {
            CMMessage::instance().putMessage(3111, order == CM_LITTLE_ENDIAN ? "Little" : "Big", in_unitName(unit));
            return -1;
        }
        slot = order;
        if (a.size != 0 || section->m_resultOrder == 0) section->m_resultOrder = order;
    }
    return 0;
}

bool in_Load_Pass_Reads(const OBLinkModel& model) {
    const uint16_t machine = model.m_elfHeader.m_machine;
    CDFormCommand* form = cd_formCommand();
    return (machine == kMachineWZ || machine == kMachinePQ) && !(form && form->m_form == CD_FORM_LIBRARY);
}

int in_Set_Jump_Table_Info(const OBLinkModel& model, const OBObjectFile* unit, uint32_t offset, uint32_t size,
                           const uint8_t* strings) {
    (void)strings;
    INIopView view;
    if (!in_viewIop(unit, view)) return -1;
    auto malformed = [&] {
        in_internal("8009", __LINE__, "IOP: Illegal Jump table Information : Format!", in_unitName(unit));
        return -1;
    };
    if (offset > view.m_size || size > view.m_size - offset) return malformed();
    const uint8_t* cursor = view.m_start + offset;
    const uint8_t* end = cursor + size;
    while (cursor < end) {
        oc_poll();
        if (end - cursor < 8) return malformed();
        const char* section = view.stringAt(in_IOP_Get4(&cursor));
        uint32_t count = in_IOP_Get4(&cursor);
        // The entries themselves are the information pass's.
        if (static_cast<uint64_t>(end - cursor) < 12ull * count || !section) return malformed();
        cursor += 12ull * count;
        // A section the unit has no piece of is the pass's to refuse.
        const OBObjectSectionSub* record = unitPiece(model, unit, section);
        OBSectionSub* piece = record ? OBSectionSubList::at(record->m_piece) : nullptr;
        if (!piece) continue;
        piece->m_jumpTable = 1;
        if (piece->m_owner) piece->m_owner->m_jumpTable = 1;
    }
    return 0;
}

int in_setIopAtLoadObject(OBLinkModel& model, OBObjectFile* unit) {
    if (!in_Load_Pass_Reads(model)) return 0;
    if (!unit || unit->m_information.empty()) return 0;
    // A damaged image is the information pass's to report.
    INIopView view;
    if (!in_viewIop(unit, view)) return 0;
    // Each kind is handed over once, when the string block is known; a block
    // seen before it waits, and a later one of the same kind takes its place
    // until then.
    using Reader = int (*)(const OBLinkModel&, const OBObjectFile*, uint32_t, uint32_t, const uint8_t*);
    // The reserved areas name no piece: the link core's hook reads them too.
    Reader reserveAreas = [](const OBLinkModel&, const OBObjectFile* u, uint32_t offset, uint32_t size,
                             const uint8_t* strings) { return in_Set_Reserve_Area_Info(u, offset, size, strings); };
    struct Kind {
        uint8_t kind;
        Reader reader;
        const INBlockEntry* block;
        bool handled;
    } kinds[] = {{IOP_ENDIAN_AREA, in_Set_Endian_Info, nullptr, false},
                 {IOP_JUMP_TABLE, in_Set_Jump_Table_Info, nullptr, false},
                 {IOP_RESERVE_AREA, reserveAreas, nullptr, false}};
    bool strings = false;
    for (const INBlockEntry& e : view.m_blocks) {
        oc_poll();
        if (e.m_kind == IOP_STRING) strings = true;
        bool all = true;
        for (Kind& k : kinds) {
            if (e.m_kind == k.kind && !k.handled) k.block = &e;
            if (strings && k.block && !k.handled) {
                k.handled = true;
                if (k.reader(model, unit, k.block->m_offset, k.block->m_size, view.m_strings) != 0) return -1;
            }
            all = all && k.handled;
        }
        if (all) break;
    }
    if (strings) return 0;
    // A unit without strings names nothing, and its other blocks are the
    // information pass's; only blocks that name pieces cannot be read.  The
    // reserved areas name none.
    if (kinds[0].block || kinds[1].block) {
        in_internal("8009", __LINE__, "Can not found IOP information block(string)", in_unitName(unit));
        return -1;
    }
    if (const INBlockEntry* areas = kinds[2].block)
        return in_Set_Reserve_Area_Info(unit, areas->m_offset, areas->m_size, view.m_strings);
    return 0;
}
