// The hidden developer option investigate: a list of (name, number) items that any
// part of the linker can ask for through checkRegistrationItem.
#include <new>
#include <initializer_list>
#include <cstdio>
#include <cstring>

#include "CD/cd_executor.h"
#include "CD/cd_rules.h"
#include "CD/cd_tokenizer.h"
#include "CM/cm_message.h"

// Each piece must be a name, an equals sign and a decimal number. A bad piece is reported and
// skipped: with the pieces "a=1", "b=x" and "c=2", a and c are stored and b gives message 2012.
int CDInvestigateCommand::onStore(CDArgument& argument, CMList& added) {
    CMMessage& msg = CMMessage::instance();
    CDParamTokenizer splitter;
    if (!splitListValue(argument, splitter)) return -1;
    while (const char* piece = splitter.getNextToken()) {
        CDParamTokenizer pair;
        if (!pair.tokenize(piece, "=", nullptr, CDParamTokenizer::FIRST) || pair.getCount() != 2) {
            msg.putMessage(2011, getName(), piece);
            continue;
        }
        CMString name(pair.getToken(0)), number(pair.getToken(1));
        name.trim();
        number.trim();
        if (name.isEmpty() || number.isEmpty()) {
            msg.putMessage(2011, getName(), piece);
            continue;
        }
        uint32_t value = 0;
        if (toDecimal(number.c_str(), value) != 0) {
            msg.putMessage(2012, getName(), number.c_str());
            continue;
        }
        CDInvestigateItem* item = new (std::nothrow) CDInvestigateItem(name.c_str(), value);
        if (!item || !m_values.addTail(item)) {
            // The item is not in the list yet, so it has to be freed here; deleting null is
            // harmless.
            delete item;
            msg.putMessage(3320);
            return -1;
        }
        // Records the list position of the new item. The test after the loop needs added and not
        // m_values, which may still hold items of an earlier use.
        added.addTail(m_values.getTailPosition());
    }
    if (added.isEmpty()) return -1;
    return markStored(0);
}

// Both name and number must be equal. One name may be stored with several numbers, so after "x=1"
// and "x=2" a request for either returns 1, while x with 3 returns 0.
uint16_t CDInvestigateCommand::checkRegistrationItem(const char* name, uint32_t value) {
    if (!name) {
        CMMessage::instance().internalError("0040", "cd_inv", __LINE__, "Illegal parameter",
                                            "CDInvestigateCommand::checkRegistrationItem");
        return 0;
    }
    for (CMPosition p = m_values.getHeadPosition(); p;) {
        CDInvestigateItem* item = static_cast<CDInvestigateItem*>(m_values.getNext(p));
        if (strcmp(item->m_name.c_str(), name) == 0 && item->m_value == value) return 1;
    }
    return 0;
}

void CDInvestigateCommand::dump() {
    cd_dumpHeading(*this);
    for (CMPosition p = m_values.getHeadPosition(); p;) {
        CDInvestigateItem* item = static_cast<CDInvestigateItem*>(m_values.getNext(p));
        // The number is printed as signed 32-bit, so a stored 4294967295 appears as -0000001.
        printf("\t<%s>=<%08ld>\n", item->m_name.c_str(), static_cast<long>(static_cast<int32_t>(item->m_value)));
    }
}
