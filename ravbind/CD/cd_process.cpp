// The process decision: the arguments of one process (up to an end option) are
// handed to the commands, the process code is decided from the form and the
// inputs, and every command checks itself against the process and settles its
// final value.
#include <new>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CD/cd_executor.h"
#include "CD/cd_access.h"
#include "CM/cm_endian.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "LB/lb_libfile.h"
#include "CD/cd_table.h"

namespace {
// The qsort elements are pointers, so each argument is a pointer to a command pointer. qsort is
// not stable, so equal m_order values are settled by m_id to give the same order on every run.
int compareCommandOrder(const void* a, const void* b) {
    const CDCommand* x = *static_cast<CDCommand* const*>(a);
    const CDCommand* y = *static_cast<CDCommand* const*>(b);
    if (x->m_order < y->m_order) return -1;
    if (x->m_order > y->m_order) return 1;
    return x->m_id < y->m_id ? -1 : (x->m_id > y->m_id ? 1 : 0);
}

void printProcessLine(int process, int form) {
    printf("\n\n<<< TOOL :[%s] , FORM :[%s] >>>\n\n", cd_getProcessName(process), cd_getFormName(form));
}
}  // namespace

// Sorts a copy of the table: m_tree itself must stay indexed by command id, since the rest of the
// code reads fixed slots such as m_tree[21].
void CDCommandExecutor::sortedCommands(CDCommand* out[64]) {
    for (int id = 0; id < 64; ++id) out[id] = m_tree[id];
    qsort(out, 64, sizeof(CDCommand*), compareCommandOrder);
}

// Reads the arguments of one process, stores them in their commands, then decides and checks the
// process. It returns -1 when memory runs out. last is set to 1 when the arguments are used up and
// is otherwise left alone, so the caller must set it beforehand.
int CDCommandExecutor::getNextProcess(int& process, uint16_t& last) {
    CMMessage& msg = CMMessage::instance();
    msg.setErrorStop(0);
    resetCommands();
    bool exitStored = false;
    bool reportedAfterExit = false;
    uint32_t count = 0;
    // m_nextArgument is a member, so the next call goes on right behind the end option that
    // stopped this one.
    while (m_nextArgument) {
        pollInterrupt();
        ++count;
        CDArgument* a = static_cast<CDArgument*>(m_arguments.getNext(m_nextArgument));
        // Skipped arguments are already in count. The range test also guards the index into the 64
        // slots of m_tree below.
        if (a->m_status == 0 || a->m_commandID < 0 || a->m_commandID > 63) continue;
        if (exitStored) {
            if (a->m_commandID == CD_CMD_LOGO && a->m_negated == 1) {
                // nologo still counts after exit: it only affects the banner
            } else {
                // Message 1006 is put once per process, however many arguments follow exit. This
                // skip comes before the end test, so an end option behind exit does not stop the
                // loop: the remaining arguments are consumed and last becomes 1.
                if (!reportedAfterExit) msg.putMessage(1006);
                reportedAfterExit = true;
                continue;
            }
        }
        CDCommand* command = m_tree[a->m_commandID];
        CDStoredParameter* stored = new (std::nothrow) CDStoredParameter;
        if (!stored) { msg.putMessage(3320); return -1; }
        stored->m_command = command;
        // A nonzero result means the command refused the argument. The record is dropped, and a
        // refused end or exit has no effect because the tests for them are passed over.
        if (command->onStore(*a, stored->m_items) != 0) {
            delete stored;
            continue;
        }
        // Until addTail succeeds the record belongs to this function and has to be deleted here.
        if (!m_storedParameters.addTail(stored)) {
            delete stored;
            msg.putMessage(3320);
            return -1;
        }
        if (command->m_id == CD_CMD_END) break;
        if (command->m_id == CD_CMD_EXIT) exitStored = true;
    }
    m_processArgumentCount = count;
    // This has to come before checkCommands, because decideProcess reads the input kind and record
    // type set here.
    examineInputs();
    checkCommands();
    process = m_process;
    if (!m_nextArgument) last = 1;
    // Processes 2, 3 and 4 get no printout here, just as decideProcess prints no process line for
    // them; checkCommandsForConvert prints both for the process it is given.
    if (process != 2 && process != 3 && process != 4) {
        if (cd_checkItem("CD", 1)) dumpInputArguments();
        if (cd_checkItem("CD", 2)) { dumpCommandStatus(); dumpParameterOrder(); }
    }
    return 0;
}

void CDCommandExecutor::checkAndFinalize(int form, int process) {
    CDCommand* sorted[64];
    sortedCommands(sorted);
    // Slots 24 and 31 get their final value before any command is checked. They are also in the
    // sorted array, so their finalize runs a second time below and must stand that.
    m_tree[24]->finalize(form, process);
    m_tree[31]->finalize(form, process);
    // Two separate loops: every check has run before the general finalize pass changes any value.
    for (CDCommand* c : sorted) { pollInterrupt(); c->checkCommand(form, process); }
    for (CDCommand* c : sorted) { pollInterrupt(); c->finalize(form, process); }
}

int CDCommandExecutor::checkCommands() {
    int form = -1, process = -1;
    // The form command is settled first, with -1 for the still unknown form and process, because
    // decideProcess reads its m_form.
    m_tree[21]->finalize(-1, -1);
    if (decideProcess(form, process) != 0) return -1;
    m_process = process;
    m_form = form;
    // For these forms the commands get the convert check, in id order, and checkAndFinalize is not
    // run here. Processes 14 and 15 are excepted and take the normal path below.
    if (form >= 4 && form <= 6 && process != 14 && process != 15) {
        for (int id = 0; id < 64; ++id) m_tree[id]->checkCommandConvert(form, process);
        return 0;
    }
    checkAndFinalize(form, process);
    return 0;
}

// Chooses the process code from the form, the strip and extract options and the input kind. A form
// outside 0 to 8 gives -1 and leaves process untouched. Strip is tested before extract for a
// library, so with both stored the process is 13, not 11.
int CDCommandExecutor::decideProcess(int& form, int& process) {
    CDFormCommand* formCommand = static_cast<CDFormCommand*>(m_tree[21]);
    CDCommand* extract = m_tree[7];
    CDCommand* strip = m_tree[18];
    form = formCommand->m_form;
    if (form < 0 || form > 8) return -1;
    switch (form) {
    case CD_FORM_ABSOLUTE: process = strip->m_stored ? 12 : 0; break;
    case CD_FORM_RELOCATE:
    case CD_FORM_SECTREL:
    case CD_FORM_DOBJ: process = extract->m_stored ? 10 : 1; break;
    case CD_FORM_OBJECT: process = 9; break;
    case CD_FORM_LIBRARY: process = strip->m_stored ? 13 : (extract->m_stored ? 11 : 8); break;
    case CD_FORM_HEXADECIMAL:
        // With the hexadecimal form, an input of kind 1 gives 3, and a first file starting with
        // ':' (record type 2) gives 15. Anything else gives 6 and clears the record type, so a
        // file starting with 'S' does not leave its type 1 behind. The S-type form mirrors this
        // with 2, 14 and 5.
        if (m_inputKind == 1) process = 3;
        else if (m_recordType == 2) process = 15;
        else { m_recordType = 0; process = 6; }
        break;
    case CD_FORM_STYPE:
        if (m_inputKind == 1) process = 2;
        else if (m_recordType == 1) process = 14;
        else { m_recordType = 0; process = 5; }
        break;
    default: process = m_inputKind == 1 ? 4 : 7; break;
    }
    if (process != 2 && process != 3 && process != 4 && cd_checkItem("CD", 3)) printProcessLine(process, form);
    return 0;
}

int CDCommandExecutor::checkCommandsForConvert(int form, int process) {
    if (cd_checkItem("CD", 3)) printProcessLine(process, form);
    checkAndFinalize(form, process);
    if (cd_checkItem("CD", 1)) dumpInputArguments();
    if (cd_checkItem("CD", 2)) { dumpCommandStatus(); dumpParameterOrder(); }
    return 0;
}

// The input kind comes from the first input: binary items give 3; otherwise the
// first file's header: an ELF executable 1, a relocatable ELF 0, a library 2, any
// other file 3 with the record type from its first character.
void CDCommandExecutor::examineInputs() {
    // This value remains when there is no input or the file cannot be opened; decideProcess then
    // takes the branches for inputs that are not of kind 1.
    m_inputKind = 0xFFFF;
    m_recordType = 0;
    m_inputMachine = 0;
    CDInputCommand* input = static_cast<CDInputCommand*>(m_tree[0]);
    CDInputItem* first = nullptr;
    for (CMPosition p = input->m_values.getHeadPosition(); p;) {
        first = static_cast<CDInputItem*>(input->m_values.getNext(p));
        break;
    }
    // Without inputs the first library of the library option tells the family.
    CMString firstName;
    if (first) {
        if (first->m_kind == 3) { m_inputKind = 3; return; }
        firstName = first->m_name;
    } else {
        CDLibraryCommand* library = cd_libraryCommand();
        CMPosition p = library ? library->m_values.getHeadPosition() : nullptr;
        if (!p) return;
        firstName = static_cast<CDLibraryItem*>(p->m_data)->m_name;
    }
    IOFile file;
    bool open = file.ioOpen(firstName.c_str(), "rb");
    // The name is tried as given first; the path search is the second attempt.
    if (!open) {
        CMString found = IOFile::ioGetFullPath(firstName.c_str());
        if (!found.isEmpty()) open = file.ioOpen(found.c_str(), "rb");
    }
    if (!open) return;
    uint8_t header[52];
    // Clearing the buffer gives bytes beyond a short read a defined value. The tests for 20 bytes
    // below cover the last field used, the machine at offsets 18 and 19.
    memset(header, 0, sizeof header);
    uint32_t n = file.ioRead(header, sizeof header);
    file.ioClose();
    if (n >= 20 && header[0] == 0x7F && header[1] == 'E' && header[2] == 'L' && header[3] == 'F') {
        // Byte 5 of an ELF header gives its byte order, which must be known before the two-byte
        // type at 16 and machine at 18 are read. Type 1 is a relocatable file; each other type
        // counts as kind 1.
        uint8_t order = header[5] == CM_LITTLE_ENDIAN ? CM_LITTLE_ENDIAN : CM_BIG_ENDIAN;
        uint16_t type = cm_get2(header + 16, order);
        m_inputMachine = cm_get2(header + 18, order);
        m_inputKind = type == 1 ? 0 : 1;
        return;
    }
    if (n >= 20 && memcmp(header, "RAVL", 4) == 0) {
        // The library's processor kind stands for its members' machine.
        m_inputMachine = static_cast<uint16_t>(lb_getCpuKindMachine(header[5]));
        m_inputKind = 2;
        return;
    }
    // A relocatable library header starts with 0x7F like ELF but goes on with "REL" and has its
    // machine at offset 8. It gives kind 4.
    if (n >= 20 && header[0] == 0x7F && memcmp(header + 1, "REL", 3) == 0) {
        m_inputMachine = cm_get2(header + 8, header[5] == CM_LITTLE_ENDIAN ? CM_LITTLE_ENDIAN : CM_BIG_ENDIAN);
        m_inputKind = 4;
        return;
    }
    // A library standing in for a missing input must not be taken for a record file, so an unknown
    // format leaves the kind at 0xFFFF.
    if (!first) return;
    m_inputKind = 3;
    if (n >= 1 && header[0] == 'S') m_recordType = 1;
    else if (n >= 1 && header[0] == ':') m_recordType = 2;
}
