// The start list and its continue groups, with the wildcard and overlay passes that
// prepare it for placement.  Groups are numbered as they are made: every overlaid
// group gets the next overlay number, and a group made with the same-address flag
// shares the continue group number of the group made before it.
#include "OB/ob_start.h"

#include <new>
#include <cstdio>
#include <cstring>

#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "OB/ob_sect.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obj.h"
#include "OB/ob_str.h"

namespace {
void internal(const char* code, unsigned long line, const char* reason, const char* function) {
    CMMessage::instance().internalError(code, "OB/ob_start", line, reason, function);
}

// `*` stands for any run of characters; everything else matches itself.
bool matchStar(const char* pattern, const char* name) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == *name) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == 0;
}
}  // namespace

bool ob_matchSectionPattern(const char* pattern, const char* name) {
    return pattern && name && matchStar(pattern, name);
}

OBStartManage::OBStartManage(const char* name, uint32_t address, uint32_t overlayGroup, uint32_t overlayNumber,
                             uint32_t continueGroup)
    : m_address(address), m_overlayGroup(overlayGroup), m_overlayNumber(overlayNumber),
      m_continueGroup(continueGroup) {
    if (!name) {
        internal("7100", __LINE__, "Illegal pointer", "OBStartManage::OBStartManage()");
        return;
    }
    addTailData(name, address, 0);
}

OBStartManage::~OBStartManage() {
    for (CMPosition p = m_records.getHeadPosition(); p; p = p->m_next) delete at(p);
    m_records.removeAll();
}

CMPosition OBStartManage::addTailData(const char* name, uint32_t address, uint32_t size) {
    if (!name) {
        internal("7101", __LINE__, "Illegal pointer", "OBStartManage::addTailData()");
        return nullptr;
    }
    OBStartSection* r = new (std::nothrow) OBStartSection;
    if (!r) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    r->m_name = name;
    r->m_address = address;
    r->m_size = size;
    CMPosition p = m_records.addTail(r);
    if (!p) {
        delete r;
        CMMessage::instance().putMessage(3320);
    }
    return p;
}

void OBStartManage::removeRecord(CMPosition p) {
    if (!p) return;
    delete at(p);
    m_records.removeAt(p);
}

OBSection* OBStartManage::getLastSection() const {
    CMPosition p = m_records.getTailPosition();
    return p ? at(p)->m_section : nullptr;
}

OBStartContinue::~OBStartContinue() {
    delete m_next;
    delete m_overlay;
}

OBStartList::~OBStartList() {
    clearContinueList();
    removeAllGroups();
}

OBStartManage* OBStartList::makeGroup(const char* name, uint32_t address, uint32_t overlayGroup,
                                      uint16_t sameAddress, const char* code) {
    if (!name) {
        internal(code, __LINE__, "Illegal pointer", "OBStartList::addTailData()");
        return nullptr;
    }
    uint32_t overlayNumber = overlayGroup == 0 ? 0 : m_overlayMax + 1;
    if (sameAddress == 0) {
        if (m_continueCounter == 0xFFFFFFFFu) {
            CMMessage::instance().putMessage(3320);
            return nullptr;
        }
        ++m_continueCounter;
    }
    OBStartManage* g = new (std::nothrow) OBStartManage(name, address, overlayGroup, overlayNumber, m_continueCounter);
    if (!g) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    if (overlayGroup > m_overlayGroupMax) m_overlayGroupMax = overlayGroup;
    if (overlayNumber > m_overlayMax) m_overlayMax = overlayNumber;
    return g;
}

CMPosition OBStartList::addTailData(const char* name, uint32_t address, uint32_t overlayGroup, uint16_t sameAddress) {
    OBStartManage* g = makeGroup(name, address, overlayGroup, sameAddress, "7103");
    if (!g) return nullptr;
    CMPosition p = m_groups.addTail(g);
    if (!p) {
        delete g;
        CMMessage::instance().putMessage(3320);
    }
    return p;
}

CMPosition OBStartList::addTail(const char* name, uint32_t address, uint32_t overlayGroup, uint16_t sameAddress) {
    CMPosition p = addTailData(name, address, overlayGroup, sameAddress);
    if (p) addContinue(p);
    return p;
}

CMPosition OBStartList::insertBeforeData(CMPosition before, const char* name, uint32_t address,
                                         uint32_t overlayGroup, uint16_t sameAddress) {
    OBStartManage* g = makeGroup(name, address, overlayGroup, sameAddress, "7105");
    if (!g) return nullptr;
    CMPosition p;
    if (m_groups.isEmpty()) p = m_groups.addTail(g);
    else p = m_groups.insertBefore(before ? before : m_groups.getHeadPosition(), g);
    if (!p) {
        delete g;
        CMMessage::instance().putMessage(3320);
    }
    return p;
}

CMPosition OBStartList::insertBefore(CMPosition before, const char* name, uint32_t address, uint32_t overlayGroup,
                                     uint16_t sameAddress) {
    CMPosition p = insertBeforeData(before, name, address, overlayGroup, sameAddress);
    if (p) addContinue(p);
    return p;
}

// The new record goes in front of the first head whose group lies above the new
// group's address while the head before it does not.
void OBStartList::addContinue(CMPosition group) {
    OBStartManage* g = groupAt(group);
    if (!g) return;
    OBStartContinue* c = new (std::nothrow) OBStartContinue(g);
    if (!c) {
        CMMessage::instance().putMessage(3320);
        return;
    }
    uint32_t previous = 0;
    for (CMPosition p = m_continues.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        uint32_t address = continueAt(p)->m_group->m_address;
        if (previous <= g->m_address && address > g->m_address) {
            if (!m_continues.insertBefore(p, c)) {
                delete c;
                CMMessage::instance().putMessage(3320);
            }
            return;
        }
        previous = address;
    }
    if (!m_continues.addTail(c)) {
        delete c;
        CMMessage::instance().putMessage(3320);
    }
}

void OBStartList::deleteAt(CMPosition group) {
    if (!group) {
        internal("7106", __LINE__, "Illegal position", "OBStartList::deleteAt()");
        return;
    }
    delete groupAt(group);
    m_groups.removeAt(group);
}

bool OBStartList::findEntry(const OBSection* section, CMPosition& group, CMPosition& record) const {
    for (CMPosition g = m_groups.getHeadPosition(); g; g = g->m_next) {
        cm_pollInterrupt();
        for (CMPosition r = groupAt(g)->m_records.getHeadPosition(); r; r = r->m_next) {
            if (OBStartManage::at(r)->m_section != section) continue;
            group = g;
            record = r;
            return true;
        }
    }
    return false;
}

void OBStartList::removeContinue(OBStartManage* group) {
    for (CMPosition h = m_continues.getHeadPosition(); h; h = h->m_next) {
        OBStartContinue** levelLink = reinterpret_cast<OBStartContinue**>(&h->m_data);
        while (*levelLink) {
            cm_pollInterrupt();
            OBStartContinue* level = *levelLink;
            if (level->m_group == group) {
                if (level->m_overlay) {
                    // The first partner takes the level's place and its next link.
                    OBStartContinue* partner = level->m_overlay;
                    partner->m_next = level->m_next;
                    *levelLink = partner;
                } else {
                    // The level before (or the list node) takes over the next link.
                    *levelLink = level->m_next;
                }
                level->m_next = nullptr;
                level->m_overlay = nullptr;
                delete level;
                if (!h->m_data) m_continues.removeAt(h);
                return;
            }
            for (OBStartContinue* prev = level; prev->m_overlay; prev = prev->m_overlay) {
                OBStartContinue* o = prev->m_overlay;
                if (o->m_group != group) continue;
                prev->m_overlay = o->m_overlay;
                o->m_overlay = nullptr;
                o->m_next = nullptr;
                delete o;
                return;
            }
            levelLink = &level->m_next;
        }
    }
}

void OBStartList::makeContinueList() {
    CMPosition cursor = m_groups.getHeadPosition();
    while (cursor) {
        cm_pollInterrupt();
        OBStartManage* g = groupAt(cursor);
        cursor = cursor->m_next;
        OBStartContinue* head = new (std::nothrow) OBStartContinue(g);
        if (!head || !m_continues.addTail(head)) {
            delete head;
            CMMessage::instance().putMessage(3320);
            return;
        }
        OBStartContinue* level = head;
        for (;;) {
            if (level->m_group->m_overlayGroup != 0) {
                OBStartContinue* last = level;
                while (cursor && groupAt(cursor)->m_overlayGroup == level->m_group->m_overlayGroup) {
                    cm_pollInterrupt();
                    OBStartContinue* o = new (std::nothrow) OBStartContinue(groupAt(cursor));
                    if (!o) {
                        CMMessage::instance().putMessage(3320);
                        return;
                    }
                    last->m_overlay = o;
                    last = o;
                    cursor = cursor->m_next;
                }
            }
            if (!cursor || groupAt(cursor)->m_address != level->m_group->m_address) break;
            OBStartContinue* next = new (std::nothrow) OBStartContinue(groupAt(cursor));
            if (!next) {
                CMMessage::instance().putMessage(3320);
                return;
            }
            cursor = cursor->m_next;
            level->m_next = next;
            level = next;
        }
    }
}

void OBStartList::clearContinueList() {
    for (CMPosition p = m_continues.getHeadPosition(); p; p = p->m_next) delete continueAt(p);
    m_continues.removeAll();
}

void OBStartList::removeAllGroups() {
    for (CMPosition p = m_groups.getHeadPosition(); p; p = p->m_next) delete groupAt(p);
    m_groups.removeAll();
    m_overlayGroupMax = 0;
    m_overlayMax = 0;
}

// A stable selection sort by address.
bool OBStartList::addrSort() {
    CMPoolList sorted{50};
    while (!m_groups.isEmpty()) {
        CMPosition best = m_groups.getHeadPosition();
        for (CMPosition p = best->m_next; p; p = p->m_next) {
            cm_pollInterrupt();
            if (groupAt(p)->m_address < groupAt(best)->m_address) best = p;
        }
        if (!sorted.addTail(best->m_data)) {
            CMMessage::instance().putMessage(3320);
            return false;
        }
        m_groups.removeAt(best);
    }
    for (CMPosition p = sorted.getHeadPosition(); p; p = p->m_next)
        if (!m_groups.addTail(p->m_data)) {
            CMMessage::instance().putMessage(3320);
            return false;
        }
    return true;
}

namespace {
void numberLevel(OBStartContinue* c, uint32_t number) {
    for (; c; c = c->m_next)
        for (OBStartContinue* o = c; o; o = o->m_overlay) o->m_group->m_continueGroup = number;
}
}  // namespace

void OBStartList::adjustContGrpNo() {
    uint32_t number = 0;
    for (CMPosition p = m_continues.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        numberLevel(continueAt(p), ++number);
    }
}

bool OBStartList::expandAstriskSection(const OBSectionList& sections) {
    for (CMPosition gp = m_groups.getHeadPosition(); gp;) {
        OBStartManage* g = groupAt(gp);
        CMPosition nextGroup = gp->m_next;
        for (CMPosition rp = g->m_records.getHeadPosition(); rp;) {
            cm_pollInterrupt();
            OBStartSection* r = OBStartManage::at(rp);
            CMPosition nextRecord = rp->m_next;
            if (!r) {
                internal("7571", __LINE__, "Illegal pointer", "expandAstriskSection()");
                return false;
            }
            if (!strchr(r->m_name.c_str(), '*')) {
                rp = nextRecord;
                continue;
            }
            CMPosition after = rp;
            bool taken = false;
            for (CMPosition sp = sections.m_sections.getHeadPosition(); sp; sp = sp->m_next) {
                cm_pollInterrupt();
                const char* name = sections.m_names->getStringPtr(OBSectionList::at(sp)->m_name);
                if (!name || !matchStar(r->m_name.c_str(), name) || isDivideSctName(name)) continue;
                OBStartSection* n = new (std::nothrow) OBStartSection;
                if (!n) {
                    CMMessage::instance().putMessage(3320);
                    return false;
                }
                n->m_name = name;
                after = g->m_records.insertAfter(after, n);
                taken = true;
            }
            if (!taken) CMMessage::instance().putMessage(1100, r->m_name.c_str(), "start");
            g->removeRecord(rp);
            rp = nextRecord;
        }
        if (g->m_records.isEmpty()) {
            removeContinue(g);
            deleteAt(gp);
        }
        gp = nextGroup;
    }
    return true;
}

bool OBStartList::checkOverlayGroup() {
    for (CMPosition p = m_groups.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        OBStartManage* g = groupAt(p);
        if (g->m_overlayGroup == 0) continue;
        bool before = p->m_prev && groupAt(p->m_prev)->m_overlayGroup == g->m_overlayGroup;
        bool after = p->m_next && groupAt(p->m_next)->m_overlayGroup == g->m_overlayGroup;
        if (before || after) continue;
        g->m_overlayGroup = 0;
        g->m_overlayNumber = 0;
    }
    return true;
}

bool OBStartList::setOverLaySection(const OBSectionList& sections) {
    for (CMPosition gp = m_groups.getHeadPosition(); gp; gp = gp->m_next) {
        OBStartManage* g = groupAt(gp);
        for (CMPosition rp = g->m_records.getHeadPosition(); rp; rp = rp->m_next) {
            cm_pollInterrupt();
            OBSection* s = OBSectionList::at(sections.findListNoAster(OBStartManage::at(rp)->m_name.c_str()));
            if (!s) {
                internal("7571", __LINE__, "Illegal pointer", "setOverLaySection()");
                return false;
            }
            if (s->m_pieces.isEmpty()) {
                internal("7572", __LINE__, "Illegal position", "setOverLaySection()");
                return false;
            }
            s->m_overlayGroup = g->m_overlayGroup;
            s->m_overlayNumber = g->m_overlayNumber;
            for (CMPosition q = s->m_pieces.getHeadPosition(); q; q = q->m_next) {
                OBSectionSub* piece = static_cast<OBSectionSub*>(q->m_data);
                piece->m_overlayGroup = g->m_overlayGroup;
                piece->m_overlayNumber = g->m_overlayNumber;
            }
        }
    }
    return true;
}

bool OBStartList::isSameOverlay(const char* name1, const char* name2) const {
    uint32_t g1 = 0, g2 = 0;
    bool found1 = false, found2 = false;
    for (CMPosition gp = m_groups.getHeadPosition(); gp && !(found1 && found2); gp = gp->m_next) {
        const OBStartManage* g = groupAt(gp);
        for (CMPosition rp = g->m_records.getHeadPosition(); rp; rp = rp->m_next) {
            cm_pollInterrupt();
            const char* name = OBStartManage::at(rp)->m_name.c_str();
            if (!found1 && strcmp(name, name1) == 0) {
                found1 = true;
                g1 = g->m_overlayGroup;
                if (g1 == 0) return false;
            }
            if (!found2 && strcmp(name, name2) == 0) {
                found2 = true;
                g2 = g->m_overlayGroup;
                if (g2 == 0) return false;
            }
            if (found1 && found2) break;
        }
    }
    return g1 == g2;
}

void OBStartList::dumpStartList() const {
    printf("\nSTART LIST\n");
    printf("\n  Overlay group max No. = %d : Overlay max No. = %d\n\n", m_overlayGroupMax, m_overlayMax);
    for (CMPosition gp = m_groups.getHeadPosition(); gp; gp = gp->m_next) {
        const OBStartManage* g = groupAt(gp);
        printf("  Address = %#x", g->m_address);
        printf("  Size = %#x", g->m_size);
        printf("  Overlay group number = %d", g->m_overlayGroup);
        printf("  Overlay number = %d\n", g->m_overlayNumber);
        printf("    Section_name    Address       Size    Section_class_pointer\n");
        for (CMPosition rp = g->m_records.getHeadPosition(); rp; rp = rp->m_next) {
            const OBStartSection* r = OBStartManage::at(rp);
            printf("%16.16s", r->m_name.c_str());
            printf(" %#10x", r->m_address);
            printf(" %#10x", r->m_size);
            printf("       %#10x\n", r->m_section ? 1u : 0u);
        }
        printf("    START_CONTINUE_GROUP : %d\n", g->m_continueGroup);
    }
}

void ob_dumpSectionSubs(const OBLinkModel& model, const OBSection& section) {
    const char* name = model.m_sectionNames.getStringPtr(section.m_name);
    printf("Dump OBSection \"%s\"\n", name ? name : "");
    int index = 0;
    for (CMPosition p = section.m_pieces.getHeadPosition(); p; p = p->m_next) {
        const auto* piece = static_cast<const OBSectionSub*>(p->m_data);
        const OBModule* module = OBModuleList::at(piece->m_module);
        printf("  [%3d] %#10x  %s\n", index++, piece->m_address, module ? module->m_fileName.c_str() : "");
    }
}

void OBStartList::dumpObjectCode(const OBLinkModel& model) const {
    for (CMPosition gp = m_groups.getHeadPosition(); gp; gp = gp->m_next)
        for (CMPosition rp = groupAt(gp)->m_records.getHeadPosition(); rp; rp = rp->m_next) {
            cm_pollInterrupt();
            const OBSection* section = OBStartManage::at(rp)->m_section;
            if (!section) continue;
            ob_dumpSectionSubs(model, *section);
            for (CMPosition p = section->m_pieces.getHeadPosition(); p; p = p->m_next) {
                const auto* piece = static_cast<const OBSectionSub*>(p->m_data);
                const OBObject* code = piece->m_object;
                const uint32_t size = code ? code->getSize() : 0;
                const uint8_t* bytes = size ? code->data() : nullptr;
                for (uint32_t at = 0; at < size; at += 16) {
                    printf("    %08x :", piece->m_address + at);
                    for (uint32_t k = at; k < size && k < at + 16; ++k) printf(" %02x", bytes[k]);
                    printf("\n");
                }
            }
        }
}

namespace {
void printNames(const OBStartManage* g) {
    for (CMPosition rp = g->m_records.getHeadPosition(); rp; rp = rp->m_next)
        printf("%s ", OBStartManage::at(rp)->m_name.c_str());
}
}  // namespace

void OBStartList::dumpContinueList() const {
    printf("-------------OBStartContinueList-------------\n");
    for (CMPosition p = m_continues.getHeadPosition(); p; p = p->m_next) {
        printf("[MNG] <CONT>        \n");
        for (const OBStartContinue* level = continueAt(p); level; level = level->m_next) {
            printf("CPU type = %x \n", level->m_cpuType);
            printf("[ ");
            printNames(level->m_group);
            printf(" ] ");
            printf("< ");
            if (level->m_next) printNames(level->m_next->m_group);
            else printf("NULL");
            printf(" >");
            for (const OBStartContinue* o = level->m_overlay; o; o = o->m_overlay) {
                printf("\n[OVER] ");
                printNames(o->m_group);
            }
            printf("\n\n");
        }
    }
}

OBStartList& ob_startList() {
    static OBStartList list;
    return list;
}
