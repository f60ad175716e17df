/*
 * The line program.  While a function is encoded, each source line collects
 * the address range of its code as one entry; when the function ends, the
 * entries become rows in address order, an inner line's rows nesting inside
 * the enclosing line's range, and each row is written with the cheapest
 * opcodes: a special opcode when the line moves by -1 to 6 and the address
 * by at most 58 bytes, else advance_line, advance_pc and copy.
 */
#include "KXfinal/DWARF/dwf_line.h"

#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "KXfinal/byte_encode.h"
#include "cmn/cominf.h"
#include "cmn/path.h"

#include <cstring>

// Turns the address ranges of source lines into the bytes of one DWARF 2 line program for the
// unit. The file table must be built before the header is written, since the header copies it.
// Then, for each function, the recorded lines gather in one list that DwfLine_EmitFunction turns
// into rows and empties, and DwfLine_EndSequence closes the program. The row variables mirror the
// registers of the reader's line machine, so any opcode that moves a register has to be matched by
// an update of its variable.
DwfFunctionRecord* DwfCurrentFunction;
uint8_t DwfPresenceMask;
uint32_t DwfCodeEndAddress;

namespace {

// The code from first up to but not including end that belongs to one line of one file in the
// current function.
struct LineEntry {
    uint32_t line;
    uint16_t file;
    uint16_t sequence;
    uint32_t first;
    uint32_t end;
};

std::vector<uint8_t> program;
std::vector<std::string> directories;
std::vector<DwfLineFile> files;
std::vector<LineEntry> entries;
uint16_t row_file = 1;
// 0 means that no row has been written yet; the reader's own line register starts at 1, which
// DwfLine_EmitRow allows for.
uint32_t row_line = 0;
uint32_t row_address = 0;

void put_byte(uint8_t b) { program.push_back(b); }
void put_bytes(const uint8_t* b, int32_t n) { program.insert(program.end(), b, b + n); }
void put_uleb(uint32_t v)
{
    uint8_t b[8];
    put_bytes(b, EncodeULEB128(b, v));
}
void put_sleb(int32_t v)
{
    uint8_t b[8];
    put_bytes(b, EncodeSLEB128(b, v));
}
void put_text(const std::string& t)
{
    program.insert(program.end(), t.begin(), t.end());
    put_byte(0);
}
void patch32(size_t at, uint32_t v)
{
    uint8_t b[4];
    PutTarget32(b, v);
    std::memcpy(&program[at], b, 4);
}

// Either slash matches the other, so one folder spelled both ways gets a single number; letter
// case still counts.
bool same_directory(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] == '\\' ? '/' : a[i], y = b[i] == '\\' ? '/' : b[i];
        if (x != y)
            return false;
    }
    return true;
}

bool function_has_lines() { return DwfCurrentFunction && !(DwfCurrentFunction->flags & 0x04); }

} // namespace

void DwfLine_Reset(void)
{
    program.clear();
    directories.clear();
    files.clear();
    entries.clear();
    row_file = 1;
    row_line = 0;
    row_address = 0;
    DwfPresenceMask = 0;
    DwfCodeEndAddress = 0;
}

void DwfLine_BuildFileTable(void)
{
    directories.clear();
    files.clear();
    for (const CominfFileNo* f = KX_Cominf ? KX_Cominf->file_name_no_list : nullptr; f; f = f->next) {
        if (!f->name)
            continue;
        const char* base = Path_BaseName(f->name);
        uint16_t dir = 0;
        if (base != f->name) {
            // The length leaves out the separator: "src/a.c" gives "src". For "/a.c" it is 0, and
            // the separator itself is kept as the root folder.
            const size_t n = (size_t)(base - f->name - 1);
            /* the folder as -prefix_map names it */
            const std::string d = Cominf_MapPath(KX_Cominf, n == 0 ? std::string(f->name, 1) : std::string(f->name, n));
            size_t i = 0;
            while (i < directories.size() && !same_directory(directories[i], d))
                ++i;
            if (i == directories.size())
                directories.push_back(d);
            // Directory numbers start at 1; 0 stays for a name without a folder.
            dir = (uint16_t)(i + 1);
        }
        bool listed = false;
        for (const DwfLineFile& e : files)
            if (e.name == base) {
                listed = e.directory == dir;
                break;
            }
        if (!listed)
            files.push_back({base, dir});
    }
}

void DwfLine_WriteHeader(void)
{
    program.clear();
    uint8_t b[4];
    put_bytes(b, (int32_t)(PutTarget32(b, 0) - b));
    put_bytes(b, (int32_t)(PutTarget16(b, 2) - b));
    put_bytes(b, (int32_t)(PutTarget32(b, 0) - b));
    put_byte(2);
    // In order from the byte before: instruction length 2, the default statement flag, line base
    // -1, line range 8 and first special opcode 10. DwfLineSpecialOp and the limits in
    // DwfLine_EmitRow are worked out from these, so they must change together.
    put_byte(KX_Cominf && KX_Cominf->optimize ? 0 : 1);
    put_byte(0xFF);
    put_byte(8);
    put_byte(10);
    // The operand counts of standard opcodes 1 to 9, which let a reader skip an opcode it does not
    // know.
    for (uint8_t n : {0, 1, 1, 1, 1, 0, 0, 0, 1})
        put_byte(n);
    for (const std::string& d : directories)
        put_text(d);
    put_byte(0);
    for (const DwfLineFile& f : files) {
        put_text(f.name);
        put_uleb(f.directory);
        put_byte(0);
        put_byte(0);
    }
    put_byte(0);
    // This length counts from behind its own field, which ends at byte 10. The total length at
    // byte 0 has to wait for DwfLine_EndSequence.
    patch32(6, (uint32_t)program.size() - 10);
    DwfPresenceMask |= DWF_LINE_STARTED;
}

void DwfLine_RecordLine(uint16_t file, uint32_t line, uint32_t first, uint32_t end)
{
    if (!function_has_lines())
        return;
    for (LineEntry& e : entries)
        if (e.file == file && e.line == line) {
            e.end = end;
            return;
        }
    entries.push_back({line, file, 0, first, end});
}

// Returns the size after the opcode, from which DwfLine_EmitFunction finds the address operand it
// has just written.
long DwfLineExtendedOp(int32_t kind, const char* text, uint32_t directory)
{
    switch (kind) {
    case 1:
        put_byte(0);
        put_byte(1);
        put_byte(1);
        break;
    case 2:
        put_byte(0);
        put_byte(5);
        put_byte(2);
        for (int i = 0; i < 4; ++i)
            put_byte(0);
        break;
    case 3: {
        const std::string name = text ? text : "";
        put_byte(0);
        // The 5 counts the opcode, the name's closing zero, one byte of directory number and the
        // two zero bytes, so the directory must be below 128.
        put_uleb((uint32_t)name.size() + 5);
        put_byte(3);
        put_text(name);
        put_uleb(directory);
        put_byte(0);
        put_byte(0);
        break;
    }
    default: LOGICAL_ERROR(1, "an extended line opcode of an unknown kind");
    }
    DwfPresenceMask |= DWF_LINE_WRITTEN;
    return (long)program.size();
}

void DwfLineStandardOp(int32_t opcode, int32_t operand)
{
    put_byte((uint8_t)opcode);
    switch (opcode) {
    case 1: case 6: case 7: case 8: break;
    case 2: case 4: case 5: put_uleb((uint32_t)operand); break;
    case 3: put_sleb(operand); break;
    case 9: {
        uint8_t b[2];
        put_bytes(b, (int32_t)(PutTarget16(b, (uint32_t)operand) - b));
        break;
    }
    default: LOGICAL_ERROR(1, "a standard line opcode of an unknown kind");
    }
    DwfPresenceMask |= DWF_LINE_WRITTEN;
}

void DwfLineSpecialOp(int32_t line_delta, int32_t byte_delta)
{
    // The 11 is the first special opcode, 10, less the line base, -1. Two lines and 4 bytes ahead
    // give 2 * 8 + 2 + 11 = 29.
    put_byte((uint8_t)((byte_delta / 2) * 8 + line_delta + 11));
    DwfPresenceMask |= DWF_LINE_WRITTEN;
}

void DwfLine_EmitRow(uint32_t address, uint16_t file, uint32_t line)
{
    if (file != row_file) {
        DwfLineStandardOp(4, file);
        row_file = file;
    }
    /* on the current line nothing is written, and the address stays where the
     * program has it, so that the next row advances from there */
    if (line == row_line)
        return;
    const int32_t current = row_line == 0 ? 1 : (int32_t)row_line;
    const int32_t dl = (int32_t)line - current;
    const int32_t da = (int32_t)(address - row_address);
    // At 58 bytes and 6 lines the opcode is 29 * 8 + 6 + 11 = 249; two more bytes would give 257,
    // which no longer fits in a byte.
    if (dl >= -1 && dl <= 6 && da >= 0 && da <= 58) {
        DwfLineSpecialOp(dl, da);
    } else {
        if (dl != 0)
            DwfLineStandardOp(3, dl);
        // The operand counts instructions of 2 bytes, as the header declares.
        if (da != 0)
            DwfLineStandardOp(2, da / 2);
        DwfLineStandardOp(1, 0);
    }
    row_line = line;
    row_address = address;
}

void DwfLine_EmitFunction(void)
{
    if (!function_has_lines())
        return;
    const long after = DwfLineExtendedOp(2, nullptr, 0);
    // The operand is the last 4 bytes written. It holds zero for now, so the rows that follow
    // advance from address 0.
    DwfCurrentFunction->set_address_field = after - 4;
    row_address = 0;
    if (entries.empty())
        return;
    // The first recorded line opens the function and then leaves the list, so its range takes no
    // part in the choice below.
    DwfLine_EmitRow(entries.front().first, entries.front().file, entries.front().line);
    entries.erase(entries.begin());
    /* each instruction address belongs to the innermost line whose range holds
     * it (the lowest end; on equal ends the higher file, then the higher line) */
    uint32_t A = 0xFFFFFFFFu, last = 0;
    for (const LineEntry& e : entries) {
        A = e.first < A ? e.first : A;
        last = e.end > last ? e.end : last;
    }
    for (; !entries.empty() && A < last; A += 2) {
        const LineEntry* picked = nullptr;
        for (const LineEntry& e : entries) {
            if (e.first > A || e.end <= A)
                continue;
            if (!picked || e.end < picked->end ||
                (e.end == picked->end && (e.file > picked->file || (e.file == picked->file && e.line > picked->line))))
                picked = &e;
        }
        if (picked)
            DwfLine_EmitRow(A, picked->file, picked->line);
    }
    entries.clear();
}

void DwfLine_EndSequence(void)
{
    if (DwfPresenceMask & DWF_LINE_WRITTEN) {
        // The closing opcode takes the current address as the end of the code, so the address must
        // be brought there first.
        if (DwfCodeEndAddress != row_address) {
            DwfLineStandardOp(2, (int32_t)(DwfCodeEndAddress - row_address) / 2);
            row_address = DwfCodeEndAddress;
        }
        DwfLineExtendedOp(1, nullptr, 0);
    }
    // Done even when no opcode was written, so that a header standing alone still gets its length;
    // the check covers an empty program.
    if (program.size() >= 4)
        patch32(0, (uint32_t)program.size() - 4);
}

const std::vector<uint8_t>& DwfLine_Contents(void) { return program; }
const std::vector<std::string>& DwfLine_Directories(void) { return directories; }
const std::vector<DwfLineFile>& DwfLine_Files(void) { return files; }

void DwfLine_Patch32(size_t at, uint32_t value)
{
    if (at + 4 <= program.size())
        patch32(at, value);
}
