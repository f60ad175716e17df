// The vect and vectn options: the entries of the interrupt vector table that the
// linker makes for the machines that have one.  vectn=<number>=<target>,... sets
// chosen entries; vect=<target> gives every entry that nothing else sets.  A target
// beginning with a decimal digit is a hexadecimal address, any other text a symbol
// name; after loading, a name that no input defines but that reads as hexadecimal
// (ABC) is taken as that address.
#include "CD/cd_linkopts.h"

#include <cstdio>
#include <cstring>

#include "CD/cd_rules.h"
#include "CD/cd_tokenizer.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "OB/ob_hash.h"
#include "OB/ob_head.h"
#include "OB/ob_link.h"
#include "OB/ob_symbl.h"
#include "OB/ob_symbl_edit.h"

namespace {
const uint8_t kVectRules[16] = {2, 3, 0, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};

void trimAll(CMString& s) {
    s.trim('\t');
    s.trim('\n');
    s.trim('\t');
}

void dumpTarget(const CDVectTarget& t) {
    if (t.m_mode == CD_VECT_SYMBOL) printf("<%s>", t.m_symbol.c_str());
    else if (t.m_mode == CD_VECT_ADDRESS) printf("<%08x>", t.m_address);
}

// A definition a vector may point at: a global or weak symbol of a section, or a
// symbol the define option made.
bool isVectorDefinition(const OBSymbol& s) {
    if (s.m_status & 4) return true;
    uint8_t binding = s.binding();
    return (binding == STB_GLOBAL || binding == STB_WEAK) && s.m_sectionIndex != SHN_UNDEF &&
           s.m_sectionIndex != SHN_COMMON;
}
}  // namespace

uint32_t cd_vectorCount(uint16_t machine) {
    if (machine == EM_PQ || machine == EM_PY) return 64;
    if (machine == EM_WZ) return 256;
    return 0;
}

int cd_readVectTarget(const char* option, const char* text, CDVectTarget& target) {
    CMMessage& msg = CMMessage::instance();
    target.clear();
    if (isDecimalDigit(text[0])) {
        CMValue64 address;
        if (toAddress(text, address) != 0 || address.isAbove32Bits() || address.m_sign) {
            msg.putMessage(2013, option, text);
            return -1;
        }
        target.m_mode = CD_VECT_ADDRESS;
        target.m_address = address.m_low;
        return 0;
    }
    if (!isSymbolSignature(text)) {
        msg.putMessage(2014, option, text);
        return -1;
    }
    target.m_mode = CD_VECT_SYMBOL;
    target.m_symbol = text;
    return 0;
}

bool cd_resolveVectTarget(OBLinkModel& model, const char* option, CDVectTarget& target) {
    if (target.m_mode != CD_VECT_SYMBOL) return true;
    for (OBSymbolHashSub e = ob_findDecodeSymbol(model.m_symbols, target.m_symbol.c_str()); e;
         e = e.next()) {
        cm_pollInterrupt();
        const OBSymbol* s = OBSymbolList::at(e.position());
        if (s && isVectorDefinition(*s)) return true;
    }
    CMMessage& msg = CMMessage::instance();
    const char* text = target.m_symbol.c_str();
    CMValue64 address;
    int r = toAddress(text, address);
    if (r == -1) {
        msg.putMessage(2133, text, option);
        return false;
    }
    if (r != 0 || strlen(text) > 16 || address.isAbove32Bits() || address.m_sign) {
        msg.putMessage(2013, option, text);
        return false;
    }
    target.m_mode = CD_VECT_ADDRESS;
    target.m_address = address.m_low;
    target.m_symbol.empty();
    return true;
}

// ---- vect ----
int CDVectCommand::onStore(CDArgument& argument, CMList&) {
    CMMessage& msg = CMMessage::instance();
    if (m_stored == 1) {
        msg.putMessage(1007, getName());
        initialize();
    }
    CMString value = argument.m_value;
    trimAll(value);
    if (value.isEmpty()) {
        msg.putMessage(2010, getName());
        return -1;
    }
    CDVectTarget target;
    if (cd_readVectTarget(getName(), value.c_str(), target) != 0) return -1;
    m_target = target;
    return markStored(0);
}

int CDVectCommand::checkCommand(int form, int process) { return checkWithRules(form, process, kVectRules); }

void CDVectCommand::dump() {
    cd_dumpHeading(*this);
    printf("\t");
    dumpTarget(m_target);
    printf("\n");
}

void CDVectCommand::checkCommandAfterLoad(OBLinkModel& model) {
    if (m_stored != 1) return;
    if (cd_vectorCount(model.m_elfHeader.m_machine) == 0) {
        CMMessage::instance().putMessage(1000, getName());
        drop();
        return;
    }
    if (!cd_resolveVectTarget(model, getName(), m_target)) drop();
}

// ---- vectn ----
int CDVectnCommand::initialize() {
    for (CDVectTarget& slot : m_slots) slot.clear();
    return CDCommand::initialize();
}

void CDVectnCommand::storeItem(const char* item, bool& stored) {
    CMMessage& msg = CMMessage::instance();
    CDParamTokenizer halves;
    CMString number, target;
    if (halves.tokenize(item, "=", nullptr, CDParamTokenizer::FIRST) && halves.getCount() == 2) {
        number = halves.getToken(0);
        target = halves.getToken(1);
        trimAll(number);
        trimAll(target);
    }
    if (number.isEmpty() || target.isEmpty()) {
        msg.putMessage(2011, getName(), item);
        return;
    }
    uint32_t slot = 0;
    char first = number.charAt(0);
    if (first == '-' || first == '+' || toDecimal(number.c_str(), slot) != 0 || slot >= kSlots) {
        msg.putMessage(2012, getName(), number.c_str());
        return;
    }
    CDVectTarget read;
    if (cd_readVectTarget(getName(), target.c_str(), read) != 0) return;
    if (m_slots[slot].m_mode != CD_VECT_NONE) msg.putMessage(1013, getName(), number.c_str());
    m_slots[slot] = read;
    stored = true;
}

int CDVectnCommand::onStore(CDArgument& argument, CMList&) {
    CDParamTokenizer splitter;
    if (!splitListValue(argument, splitter)) return -1;
    bool stored = false;
    while (const char* item = splitter.getNextToken()) {
        cm_pollInterrupt();
        storeItem(item, stored);
    }
    for (const CDVectTarget& slot : m_slots) stored = stored || slot.m_mode != CD_VECT_NONE;
    if (!stored) return -1;
    return markStored(0);
}

int CDVectnCommand::checkCommand(int form, int process) { return checkWithRules(form, process, kVectRules); }

void CDVectnCommand::dump() {
    cd_dumpHeading(*this);
    for (uint32_t n = 0; n < kSlots; ++n) {
        if (m_slots[n].m_mode == CD_VECT_NONE) continue;
        printf("\t%u=", n);
        dumpTarget(m_slots[n]);
        printf("\n");
    }
}

int CDVectnCommand::getSlot(uint32_t number, CDVectTarget& target) const {
    if (number >= kSlots) return 0;
    target = m_slots[number];
    return 1;
}

void CDVectnCommand::checkCommandAfterLoad(OBLinkModel& model) {
    if (m_stored != 1) return;
    CMMessage& msg = CMMessage::instance();
    uint32_t vectors = cd_vectorCount(model.m_elfHeader.m_machine);
    if (vectors == 0) {
        msg.putMessage(1000, getName());
        drop();
        return;
    }
    uint32_t remaining = 0;
    for (uint32_t n = 0; n < kSlots; ++n) {
        cm_pollInterrupt();
        CDVectTarget& slot = m_slots[n];
        if (slot.m_mode == CD_VECT_NONE) continue;
        if (n >= vectors) {
            msg.putMessage(2012, getName(), CMString::format("%d", static_cast<int>(n)).c_str());
            slot.clear();
            continue;
        }
        if (!cd_resolveVectTarget(model, getName(), slot)) {
            slot.clear();
            continue;
        }
        ++remaining;
    }
    if (remaining == 0) drop();
}
