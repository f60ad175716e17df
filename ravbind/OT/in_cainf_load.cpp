// The part of a unit's optimization information that the linker core needs
// while the object loads, before symbols are resolved: on WZ and PQ links the
// byte-order areas of its pieces.  The information pass reads the rest later.
#include <cstring>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CM/cm_endian.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OT/in_cainf.h"
#include "OT/oc_serch.h"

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

OBLinkModel* loadModel() {
    CMMainFrame* frame = CMMainFrame::instance();
    return frame ? frame->m_model : nullptr;
}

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

int in_Set_Endian_Info(const OBObjectFile* unit, uint32_t offset, uint32_t size, const uint8_t* strings) {
    (void)strings;
    OBLinkModel* model = loadModel();
    INIopView view;
    if (!model || !in_viewIop(unit, view)) return -1;
    std::vector<EndianArea> areas;
    if (!in_Read_Endian_List(view, offset, size, areas)) {
        oc_internal("8009", kSource, __LINE__, "IOP: Illegal Endian Addition Information : Format!", in_unitName(unit));
        return -1;
    }
    const OBElfHeader& link = model->m_elfHeader;
    for (const EndianArea& a : areas) {
        oc_poll();
        const OBObjectSectionSub* record = unitPiece(*model, unit, a.section);
        OBSectionSub* piece = record ? OBSectionSubList::at(record->m_piece) : nullptr;
        if (!piece) {
            CMString text = "IOP: Endian Addition Information:";
            text += a.section;
            text += "):Section Not Found!";
            oc_internal("8011", kSource, __LINE__, text.c_str(), in_unitName(unit));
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

int in_setIopAtLoadObject(OBLinkModel& model, OBObjectFile* unit) {
    const uint16_t machine = model.m_elfHeader.m_machine;
    CDFormCommand* form = cd_formCommand();
    if ((machine != kMachineWZ && machine != kMachinePQ) || (form && form->m_form == CD_FORM_LIBRARY)) return 0;
    if (!unit || unit->m_information.empty()) return 0;
    // A damaged image is the information pass's to report.
    INIopView view;
    if (!in_viewIop(unit, view)) return 0;
    // A block seen before the string block waits for it; a later one of the
    // same kind takes its place until then.
    const INBlockEntry* endian = nullptr;
    bool strings = false, handled = false;
    for (const INBlockEntry& e : view.m_blocks) {
        oc_poll();
        if (e.m_kind == IOP_STRING) strings = true;
        if (e.m_kind == IOP_ENDIAN_AREA && !handled) endian = &e;
        if (strings && endian && !handled) {
            handled = true;
            if (in_Set_Endian_Info(unit, endian->m_offset, endian->m_size, view.m_strings) != 0) return -1;
        }
        if (strings && handled) break;
    }
    // A unit without strings names nothing, and its other blocks are the
    // information pass's; only byte-order areas it cannot name are an error.
    if (!strings && endian) {
        oc_internal("8009", kSource, __LINE__, "Can not found IOP information block(string)", in_unitName(unit));
        return -1;
    }
    return 0;
}
