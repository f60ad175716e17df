// CVConvertManage: one conversion of the linked module into Intel HEX, S-record or
// binary files.  It reads the conversion options, checks the section lists of the
// output entries, makes one converter per output entry (all before the first runs)
// and runs them in the order of the entries; a converter's failure does not stop
// the others.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "CV/cv_convert.h"

class OBLinkModel;

class CVConvertManage {
public:
    explicit CVConvertManage(OBLinkModel& model) : m_model(model) {}
    // 1 when every converter ran, 0 when a step failed after its message.
    int start();
    // Reads the conversion options (the messages of bad values first); 1 or 0.
    int readOptions();
    int checkSpecOutSection();

    uint8_t m_s9 = 0;
    int32_t m_record = -1;
    uint8_t m_form = 0;
    uint8_t m_optionsRead = 0;

private:
    OBLinkModel& m_model;
    CVOptions m_options;
    std::vector<std::unique_ptr<CVConvertBase>> m_converters;
    // Entries whose named sections were all reserved (NOBITS): they write nothing.
    std::vector<const void*> m_onlyReserved;
};

// The option readers: each gives 1, or 0 after internal error 7680, 7690 or 7670.
int editS9Command(uint8_t& out);
int editRecordCommand(int32_t& out);
int editConvertType(CVConvertManage& manager);
// The space and byte_count values, checked against the form and the outputs.
void cv_readSpaceCommand(CVSpaceValue& out);
uint32_t cv_readByteCount(int form);

// The converter process of the main frame: the first absolute input (or, when no
// output file was named, every absolute input to a file named after it) or the
// module just linked is converted.  1 done, 0 failed.
class CMMainFrame;
int cv_convertProcess(CMMainFrame& frame, int code);
