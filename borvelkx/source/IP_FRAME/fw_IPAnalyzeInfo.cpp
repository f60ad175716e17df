/*
 * Analysis information of call-graph nodes: one descriptor per node and kind,
 * its information in memory or in the file "<IP_INFO_DIR>/<node>.<kind>", read
 * and written through one 8192-byte buffer with integers of 1 to 4 bytes,
 * least significant byte first.
 *
 * Every file begins with the framework's 16-byte header: the run stamp (three
 * words) and the count of the kind's bytes that follow.  A file whose stamp is
 * not this run's, or whose length disagrees with its count, is not this run's
 * information and counts as no file.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "BackMain/logical_error.h"
#include "IP_FRAME/fw_common.h"

namespace {

// Keeps one descriptor per node and kind, and moves its information between memory and file on
// demand. An open takes the descriptor from CREATE or CLOSED to READ, WRITE or UPDATE and, for
// reading, loads the file through the caller's read_proc if memory does not hold the information.
// A close marks written information as changed, and a flush has write_proc put it to the file and
// then releases the memory. The Get, Put and Seek functions work on the buffer that exists just
// while read_proc or write_proc runs. The epilog flushes or discards what is left and forgets the
// kinds.
const char* const kFile = "IP_FRAME/fw_IPAnalyzeInfo";
enum { BUF = 8192, HALF = 4096 };
// IN_MEMORY makes a READ or UPDATE open skip the file; CHANGED makes a flush write it and is
// cleared by that write.
enum : uint8_t { IN_MEMORY = 0x80, FILE_EXISTS = 0x40, CHANGED = 0x20 };
// IO_READ and IO_WRITE are set just while the buffer is in use and bar the opposite operations;
// IO_FLUSH marks a running flush so that the close it calls does not start another.
enum : uint8_t { IO_FLUSH = 0x20, IO_WRITE = 0x40, IO_READ = 0x80 };
enum : uint8_t { SW_VERBOSE = 0x80, SW_COMPRESS = 0x40, SW_SERIAL = 0x20, SW_FLUSH = 0x10, SW_NOT_OVERWRITE = 0x08 };

// The index into these tables is the kind's number, which is also the index into a node's info
// array, so the numbers must stay fixed between two resets.
const char* kind_names[FW_ANALYZE_KINDS];
int32_t kind_count;
IPAnalyzeInfo* kind_lists[FW_ANALYZE_KINDS];

const char* state_name(int32_t s)
{
    switch (s) {
    case IPA_CREATE: return "CREATE";
    case IPA_CLOSED: return "CLOSED";
    case IPA_READ: return "READ";
    case IPA_WRITE: return "WRITE";
    case IPA_UPDATE: return "UPDATE";
    default: return "UNKNOWN";
    }
}

// An IP_INFO_DIR that is set but empty counts as not set, and the current directory is used.
const char* info_dir()
{
    const char* d = std::getenv("IP_INFO_DIR");
    return d && *d ? d : ".";
}

bool verbose(const IPAnalyzeInfo* d) { return (d->file.switches & SW_VERBOSE) != 0; }

// The format must take the text a first, then the node's name as "%.*s" and the kind's name as
// "%s", in this order.
void trace(const IPAnalyzeInfo* d, const char* format, const char* a)
{
    if (!verbose(d))
        return;
    std::fprintf(stderr, format, a, d->node->name_len, d->node->name, d->file.kind_name);
    std::fflush(stderr);
}

// Callers rely on this not returning: the switch in FW_Open_IPAnalyzeInfo has no break after it.
[[noreturn]] void report(const IPAnalyzeInfo* d, const char* operation, const char* text)
{
    std::fprintf(stderr, "%s:%.*s 関数の %s 処理でエラーが発生した。\n", d->file.kind_name, d->node->name_len,
                 d->node->name, operation);
    LogicalError(kFile, __LINE__, 1, text, nullptr);
}

// The byte order does not depend on the machine: 0x12345678 is stored as 78 56 34 12.
void put_le(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (uint8_t)(v >> (8 * i));
}
uint32_t get_le(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

/* The payload size of a file written by this run, or -1. */
int32_t this_runs_size(const char* name)
{
    // A result of 0 is a valid file without payload; the callers that look for existing
    // information ask for more than 0 and so treat it like a missing one.
    FILE* f = std::fopen(name, "rb");
    if (!f)
        return -1;
    uint8_t h[FW_INFO_HEADER_BYTES];
    const size_t got = std::fread(h, 1, sizeof h, f);
    std::fseek(f, 0, SEEK_END);
    const long length = std::ftell(f);
    std::fclose(f);
    if (got != sizeof h)
        return -1;
    for (int i = 0; i < 3; ++i)
        if (get_le(h + 4 * i) != FW_RunStamp[i])
            return -1;
    const uint32_t size = get_le(h + 12);
    // The count leaves out the header, so a count of 100 needs a file of 116 bytes; a file cut
    // short or grown fails here. The upper bound keeps the result a non-negative int32_t, apart
    // from the -1 for failure.
    if ((long)size + FW_INFO_HEADER_BYTES != length || size > 0x7FFFFFFFu)
        return -1;
    return (int32_t)size;
}

void io_error(const IPAnalyzeInfo* d, const char* format, const char* text)
{
    std::fprintf(stderr, format, d->file.file_name ? d->file.file_name : "", errno, std::strerror(errno));
    LogicalError(kFile, __LINE__, 1, text, nullptr);
}

// Positions in buf_pos are offsets in the payload, without the header; the payload offset of cur
// is buf_pos + (cur - buf_start).
void setup_buffer(IPAnalyzeInfo* d, bool reading)
{
    IPAnalyzeFile& f = d->file;
    f.buf_start = static_cast<uint8_t*>(FW_LM_Alloc(BUF));
    f.buf_middle = f.buf_start + HALF;
    f.buf_end = f.buf_start + BUF;
    if (reading) {
        // The buffer starts as if 8192 bytes before the payload had just been used up: the
        // position is -8192 + 8192 = 0, and the first refill reads a whole buffer from offset 0.
        f.cur = f.buf_end;
        f.buf_pos = -BUF;
    } else {
        f.cur = f.buf_start;
        f.buf_pos = 0;
    }
}

// The caller has closed the file before; here the buffer, the scratch section and the name go, and
// the direction bits are cleared so that a later read or write starts afresh. IO_FLUSH stays, as a
// flush may still be running.
void end_io(IPAnalyzeInfo* d)
{
    IPAnalyzeFile& f = d->file;
    FW_LM_FreeChip(f.buf_start);
    f.buf_start = f.buf_middle = f.buf_end = f.cur = nullptr;
    if (f.scratch) {
        DeleteMemSection(f.scratch);
        f.scratch = nullptr;
    }
    FW_LM_FreeChip(f.file_name);
    f.file_name = nullptr;
    f.file = nullptr;
    f.io &= (uint8_t)~(IO_READ | IO_WRITE);
}

/* Refill before a get: when the position is at or past the middle. */
void refill(IPAnalyzeInfo* d)
{
    IPAnalyzeFile& f = d->file;
    // Below the middle of a full buffer more than 4096 bytes are still unread, enough for one
    // piece of a get. A buffer that ends earlier has met the end of the file.
    if (f.cur < f.buf_middle)
        return;
    // With cur at 5000 of a full buffer, the 3192 unread bytes move to the front, 5000 new ones
    // are read behind them and buf_pos grows by 5000, so the payload offset of cur stays the same.
    const int32_t consumed = (int32_t)(f.cur - f.buf_start);
    const int32_t unread = (int32_t)(f.buf_end - f.cur);
    std::memmove(f.buf_start, f.cur, (size_t)unread);
    const int32_t want = consumed;
    const size_t got = std::fread(f.buf_start + unread, 1, (size_t)want, f.file);
    // A short read is an error unless the file has ended; at the end buf_end marks how far the
    // valid bytes go.
    if ((int32_t)got < want && !std::feof(f.file))
        io_error(d, "judging_IO_IPAnalyzeInfo:read error!! file:(%s) error_code:(%d:%s)\n",
                 "judging_IO_IPAnalyzeInfo:ファイルからの入力に失敗した");
    f.buf_end = f.buf_start + unread + (int32_t)got;
    f.buf_pos += consumed;
    f.cur = f.buf_start;
}

// Writes the first count bytes and moves the rest to the front; count must not exceed the bytes
// put so far. f.size adds up the payload for the header.
void write_out(IPAnalyzeInfo* d, int32_t count)
{
    IPAnalyzeFile& f = d->file;
    if (count <= 0)
        return;
    if (std::fwrite(f.buf_start, 1, (size_t)count, f.file) != (size_t)count)
        io_error(d, "judging_IO_IPAnalyzeInfo:write error!! file:(%s) error_code:(%d:%s)\n",
                 "judging_IO_IPAnalyzeInfo:ファイルへの出力に失敗した");
    f.size += count;
    f.buf_pos += count;
    std::memmove(f.buf_start, f.buf_start + count, (size_t)(f.cur - f.buf_start - count));
    f.cur -= count;
}

void prepare_put(IPAnalyzeInfo* d)
{
    // Afterwards cur is at the middle at most, so at least 4096 bytes are free: from 5000 the
    // first 4096 bytes are written and cur goes back to 904.
    if (d->file.cur >= d->file.buf_middle)
        write_out(d, HALF);
}

void read_IPAnalyzeInfo(IPAnalyzeInfo* d)
{
    IPAnalyzeFile& f = d->file;
    f.file_name = FW_IPAnalyzeInfo_FileName(d->node, d->kind);
    if (verbose(d)) {
        std::fprintf(stderr, "\t\t\t\t<== read %s/%.*s.%s \n", ".", d->node->name_len, d->node->name, f.kind_name);
        std::fflush(stderr);
    }
    f.file = std::fopen(f.file_name, "rb");
    // The file is checked again, as it may have been replaced since the descriptor took its size;
    // a different payload size is refused just like a failed open.
    if (!f.file || this_runs_size(f.file_name) != f.size) {
        std::fprintf(stderr, "read_IPAnalyzeInfo:read open error!! file:(%s) error_code:(%d:%s))\n", f.file_name, errno,
                     std::strerror(errno));
        LogicalError(kFile, __LINE__, 1, "read_IPAnalyzeInfo:READ オープンできない", nullptr);
    }
    // Payload offset 0 lies behind the header, so this must come before the first refill.
    std::fseek(f.file, FW_INFO_HEADER_BYTES, SEEK_SET);
    f.io |= IO_READ;
    setup_buffer(d, true);
    if (d->read_proc)
        d->read_proc(d);
    if (std::fclose(f.file) != 0) {
        io_error(d, "read_IPAnalyzeInfo:close error!! file:(%s) error_code:(%d:%s)\n",
                 "read_IPAnalyzeInfo:ファイルのクローズに失敗した");
    }
    end_io(d);
    // Set after read_proc has finished, so that later READ and UPDATE opens use the memory until a
    // release.
    f.flags |= IN_MEMORY;
}

void write_IPAnalyzeInfo(IPAnalyzeInfo* d)
{
    IPAnalyzeFile& f = d->file;
    f.file_name = FW_IPAnalyzeInfo_FileName(d->node, d->kind);
    if (verbose(d)) {
        std::fprintf(stderr, "\t\t\t\t==> write %s/%.*s.%s \n", ".", d->node->name_len, d->node->name, f.kind_name);
        std::fflush(stderr);
    }
    f.file = std::fopen(f.file_name, "wb");
    if (!f.file) {
        std::fprintf(stderr, "write_IPAnalyzeInfo:write open error!! file:(%s) error_code:(%d:%s)\n", f.file_name, errno,
                     std::strerror(errno));
        LogicalError(kFile, __LINE__, 1, "write_IPAnalyzeInfo:WRITE オープンできない", nullptr);
    }
    // The payload size is not known yet, so a blank header holds the place. If writing stops
    // midway, its count of 0 disagrees with any payload already in the file, which then counts as
    // no file.
    uint8_t header[FW_INFO_HEADER_BYTES] = {};
    if (std::fwrite(header, 1, sizeof header, f.file) != sizeof header)
        io_error(d, "judging_IO_IPAnalyzeInfo:write error!! file:(%s) error_code:(%d:%s)\n",
                 "judging_IO_IPAnalyzeInfo:ファイルへの出力に失敗した");
    f.size = 0;
    f.io |= IO_WRITE;
    setup_buffer(d, false);
    if (d->write_proc)
        d->write_proc(d);
    // The puts leave up to 8192 bytes in the buffer; they must be written before f.size goes into
    // the header.
    write_out(d, (int32_t)(f.cur - f.buf_start));
    for (int i = 0; i < 3; ++i)
        put_le(header + 4 * i, FW_RunStamp[i]);
    put_le(header + 12, (uint32_t)f.size);
    // Stamp and count go in last, over the blank header, once the whole payload has been handed to
    // the file.
    if (std::fseek(f.file, 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, f.file) != sizeof header)
        io_error(d, "judging_IO_IPAnalyzeInfo:write error!! file:(%s) error_code:(%d:%s)\n",
                 "judging_IO_IPAnalyzeInfo:ファイルへの出力に失敗した");
    if (std::fclose(f.file) != 0)
        io_error(d, "write_IPAnalyzeInfo:close error!! file:(%s) error_code:(%d:%s)\n",
                 "write_IPAnalyzeInfo:ファイルのクローズに失敗した");
    end_io(d);
    // Clearing CHANGED keeps a later flush from writing the same information again, as after a
    // close with SW_SERIAL.
    f.flags = (uint8_t)((f.flags & ~CHANGED) | FILE_EXISTS);
}

// Translates the option bytes of the switch found for this node and kind into SW_ bits; without
// such a switch all are off.
uint8_t switches_for(const CG_Node* node, const char* kind_name)
{
    const FW_SWITCH* s = FW_Find_Switch(node->name_len, node->name, kind_name, 'O');
    if (!s)
        return 0;
    uint8_t w = 0;
    if (s->bytes[3] & 0x80)
        w |= SW_VERBOSE;
    if (s->bytes[3] & 0x20)
        w |= SW_COMPRESS;
    if (s->bytes[3] & 0x08)
        w |= SW_SERIAL;
    if (s->bytes[3] & 0x02)
        w |= SW_FLUSH;
    if (s->bytes[4] & 0x80)
        w |= SW_NOT_OVERWRITE;
    return w;
}

void release(IPAnalyzeInfo* d)
{
    if (!d->memsection)
        return;
    // release_proc runs while the section still exists, so it can still reach the information
    // there.
    if (d->release_proc)
        d->release_proc(d);
    DeleteMemSection(d->memsection);
    // The null pointer makes the next open create a new section, and the cleared IN_MEMORY makes a
    // READ or UPDATE open load the file again.
    d->memsection = nullptr;
    d->file.flags &= (uint8_t)~IN_MEMORY;
}

bool is_open(const IPAnalyzeInfo* d) { return d->state == IPA_READ || d->state == IPA_WRITE || d->state == IPA_UPDATE; }

} // namespace

// The same name gives the same number until a reset. The search comes before the limit check, so
// known names are still found when the table is full.
int32_t FW_Get_IPAnalyzeId(const char* name)
{
    for (int32_t i = 0; i < kind_count; ++i)
        if (std::strcmp(kind_names[i], name) == 0)
            return i;
    if (kind_count >= FW_ANALYZE_KINDS)
        LogicalError(kFile, __LINE__, 1, "entry_IPAnalyzeId:解析識別子の種類が多すぎる", nullptr);
    const size_t n = std::strlen(name);
    // The table keeps its own copy, so the caller's string need not outlive the call.
    char* copy = static_cast<char*>(FW_LM_Alloc((int32_t)n + 1));
    std::memcpy(copy, name, n + 1);
    kind_names[kind_count] = copy;
    return kind_count++;
}

// Node "foo" and kind "bar" give "./foo.bar" when no directory is set; an unknown kind leaves
// nothing after the dot. The caller must free the result with FW_LM_FreeChip.
char* FW_IPAnalyzeInfo_FileName(const CG_Node* node, int32_t kind)
{
    const std::string name = std::string(info_dir()) + "/" + std::string(node->name, (size_t)node->name_len) + "." +
                             (kind >= 0 && kind < kind_count ? kind_names[kind] : "");
    char* c = static_cast<char*>(FW_LM_Alloc((int32_t)name.size() + 1));
    std::memcpy(c, name.c_str(), name.size() + 1);
    return c;
}

bool FW_Exist_IPAnalyzeInfo_File(const CG_Node* node, int32_t kind)
{
    char* name = FW_IPAnalyzeInfo_FileName(node, kind);
    const int32_t size = this_runs_size(name);
    FW_LM_FreeChip(name);
    return size > 0;
}

// Looks without creating a descriptor, unlike the open; on a result of 0 desc and state are left
// untouched.
int FW_Get_IPAnalyzeInfo_Slot(CG_Node* node, int32_t kind, IPAnalyzeInfo** desc, int32_t* state)
{
    if (!node || kind < 0 || kind >= FW_ANALYZE_KINDS || !node->info[kind])
        return 0;
    *desc = node->info[kind];
    *state = node->info[kind]->state;
    return 1;
}

IPAnalyzeInfo* FW_Open_IPAnalyzeInfo(CG_Node* node, int32_t kind, int32_t mode, void (*write_proc)(IPAnalyzeInfo*),
                                     void (*read_proc)(IPAnalyzeInfo*), void (*release_proc)(IPAnalyzeInfo*))
{
    if (kind < 0 || kind >= FW_ANALYZE_KINDS || kind >= kind_count)
        LogicalError(kFile, __LINE__, 1, "FW_Open_IPAnalyzeInfo:解析識別情報キーの値が不当", nullptr);
    if (mode != IPA_READ && mode != IPA_WRITE && mode != IPA_UPDATE)
        LogicalError(kFile, __LINE__, 1, "FW_Open_IPAnalyzeInfo:指定されたオープンモードが理解できない", nullptr);
    // A descriptor is created once and used again by later opens; the procedures passed with those
    // are ignored in favour of the first ones.
    IPAnalyzeInfo* d = node->info[kind];
    if (!d) {
        d = static_cast<IPAnalyzeInfo*>(FW_LM_Alloc((int32_t)sizeof(IPAnalyzeInfo)));
        std::memset(d, 0, sizeof *d);
        d->node = node;
        d->kind = kind;
        d->state = IPA_CREATE;
        d->write_proc = write_proc;
        d->read_proc = read_proc;
        d->release_proc = release_proc;
        d->file.desc = d;
        d->file.kind_name = kind_names[kind];
        d->file.next = kind_lists[kind];
        kind_lists[kind] = d;
        d->file.switches = switches_for(node, kind_names[kind]);
        char* name = FW_IPAnalyzeInfo_FileName(node, kind);
        const int32_t size = this_runs_size(name);
        FW_LM_FreeChip(name);
        // A file of this run with payload lets the descriptor start as CLOSED, so it can be opened
        // for reading at once; otherwise it stays in CREATE, where WRITE is the one mode accepted.
        if (size > 0) {
            d->file.flags |= FILE_EXISTS;
            d->file.size = size;
            d->state = IPA_CLOSED;
        }
        CreateMemSection(&d->memsection, "&new_memsection");
        node->info[kind] = d;
    }
    const char* op = "FW_Open_IPAnalyzeInfo";
    switch (d->state) {
    case IPA_CLOSED:
        // A WRITE open does not load the file: the caller builds the information anew, so it
        // counts as in memory from here on.
        if (mode == IPA_WRITE) {
            if (d->file.switches & SW_NOT_OVERWRITE)
                report(d, op, "FW_Open_IPAnalyzeInfo:WRITE オープンなのに解析情報が存在する");
            d->file.flags |= IN_MEMORY;
        }
        d->state = mode;
        break;
    case IPA_CREATE:
        if (mode != IPA_WRITE)
            report(d, op, "FW_Open_IPAnalyzeInfo:READ/UPDATE オープンなのに解析情報が存在しない");
        d->state = IPA_WRITE;
        d->file.flags |= IN_MEMORY;
        break;
    case IPA_READ:
    case IPA_WRITE:
    case IPA_UPDATE:
        report(d, op, "FW_Open_IPAnalyzeInfo:解析情報記述子は既にオープンされている");
    default:
        report(d, op, "FW_Open_IPAnalyzeInfo:解析情報記述子の状態が理解出来ない");
    }
    trace(d, "{ < %s open %.*s.%s >\n", state_name(d->state));
    // A flush releases the section but keeps the descriptor, so an open after it needs a new one.
    if (!d->memsection)
        CreateMemSection(&d->memsection, "&new_memsection");
    if ((d->state == IPA_READ || d->state == IPA_UPDATE) && !(d->file.flags & IN_MEMORY))
        read_IPAnalyzeInfo(d);
    return d;
}

// A second close of a closed descriptor does nothing, while one still in CREATE is an error.
void FW_Close_IPAnalyzeInfo(IPAnalyzeInfo* d)
{
    if (verbose(d)) {
        std::fprintf(stderr, "\t\t<  close %.*s.%s > }\n", d->node->name_len, d->node->name, d->file.kind_name);
        std::fflush(stderr);
    }
    switch (d->state) {
    case IPA_READ:
        d->state = IPA_CLOSED;
        break;
    case IPA_WRITE:
    case IPA_UPDATE:
        d->file.flags |= CHANGED;
        // With SW_SERIAL the file is written at each close after WRITE or UPDATE and the memory is
        // kept; without it the writing waits for a flush.
        if (d->file.switches & SW_SERIAL)
            write_IPAnalyzeInfo(d);
        d->state = IPA_CLOSED;
        break;
    case IPA_CLOSED:
        return;
    default:
        report(d, "FW_Close_IPAnalyzeInfo", "FW_Close_IPAnalyzeInfo:解析情報記述子の状態がクローズ処理に不適切な状態である");
    }
    // When FW_Flush_IPAnalyzeInfo itself called this close, IO_FLUSH is set and the two do not
    // call each other endlessly.
    if (!(d->file.io & IO_FLUSH) && (d->file.switches & SW_FLUSH))
        FW_Flush_IPAnalyzeInfo(d);
}

void FW_Flush_IPAnalyzeInfo(IPAnalyzeInfo* d)
{
    if (verbose(d)) {
        std::fprintf(stderr, "  !!___ FLUSH ___ %.*s.%s ___!!\n", d->node->name_len, d->node->name, d->file.kind_name);
        std::fflush(stderr);
    }
    d->file.io |= IO_FLUSH;
    // An open descriptor is closed first, which sets CHANGED after WRITE or UPDATE and so decides
    // whether the file is written below.
    if (is_open(d))
        FW_Close_IPAnalyzeInfo(d);
    // Information that was just read is released without writing. The write must precede the
    // release, as write_proc needs the information.
    if (d->file.flags & CHANGED)
        write_IPAnalyzeInfo(d);
    release(d);
    d->file.io &= (uint8_t)~IO_FLUSH;
}

// Drops the information without writing it, even if changed. The slot is emptied, so the next open
// builds a new descriptor and looks for a file again.
void FW_Discard_IPAnalyzeInfo(IPAnalyzeInfo* d)
{
    if (!d->node)
        LogicalError(kFile, __LINE__, 1, "CGノードがない", nullptr);
    if (d->node->info[d->kind] != d)
        LogicalError(kFile, __LINE__, 1, "記述子とキーが対応していない", nullptr);
    if (verbose(d)) {
        std::fprintf(stderr, "  !!___ FLUSH ___ %.*s.%s ___!!\n", d->node->name_len, d->node->name, d->file.kind_name);
        std::fflush(stderr);
    }
    release(d);
    d->node->info[d->kind] = nullptr;
    // p points to the link that leads to the descriptor, so the head of the list needs no case of
    // its own.
    for (IPAnalyzeInfo** p = &kind_lists[d->kind]; *p; p = &(*p)->file.next)
        if (*p == d) {
            *p = d->file.next;
            break;
        }
}

// Usable inside read_proc, where the buffer and the file are open. whence counts from the start
// (0), the current position (1) or the end of the payload (2).
void FW_Seek_IPAnalyzeInfo_Buffer(IPAnalyzeInfo* d, int32_t offset, int32_t whence)
{
    IPAnalyzeFile& f = d->file;
    if (f.io & IO_WRITE)
        LogicalError(kFile, __LINE__, 1, "FW_Seek_IPAnalyzeInfo_Buffer:ファイルは WRITE OPEN されているので SEEK できない",
                     nullptr);
    int64_t target;
    if (whence == 0)
        target = offset;
    else if (whence == 1)
        target = (int64_t)f.buf_pos + (f.cur - f.buf_start) + offset;
    else if (whence == 2)
        target = (int64_t)f.size + offset;
    else
        LogicalError(kFile, __LINE__, 1, "FW_Seek_IPAnalyzeInfo_Buffer:位置付けする基準の値が不正である", nullptr);
    // The end itself is allowed: a seek to f.size succeeds, and a get of one or more bytes after
    // it meets the end of the file.
    if (target < 0 || target > f.size)
        LogicalError(kFile, __LINE__, 1, "FW_Seek_IPAnalyzeInfo_Buffer:位置付けがファイルの範囲外を指している", nullptr);
    // A target among the buffered bytes just moves cur; the refill then restores the reserve if
    // cur landed in the upper half.
    if (target >= f.buf_pos && target < (int64_t)f.buf_pos + (f.buf_end - f.buf_start)) {
        f.cur = f.buf_start + (target - f.buf_pos);
        refill(d);
        return;
    }
    if (std::fseek(f.file, (long)(target + FW_INFO_HEADER_BYTES), SEEK_SET) != 0)
        io_error(d, "FW_Seek_IPAnalyzeInfo_Buffer:fseek error!! file:(%s) error_code:(%d:%s)\n",
                 "FW_Seek_IPAnalyzeInfo_Buffer:ファイルの位置付けに失敗した");
    // The same start as in setup_buffer: for target 10000 buf_pos becomes 1808 with cur at the
    // buffer's end, and the refill adds 8192, giving 10000 again.
    f.buf_pos = (int32_t)target - BUF;
    f.buf_end = f.buf_start + BUF;
    f.cur = f.buf_end;
    refill(d);
}

// Returns the bytes copied, which are fewer than count if the file ends within the request. A
// request that starts at the end is an error, but a count of 0 just returns 0.
int32_t FW_Get_IPAnalyzeInfo_Buffer(IPAnalyzeInfo* d, int32_t count, void* dest)
{
    IPAnalyzeFile& f = d->file;
    if (f.io & IO_WRITE)
        LogicalError(kFile, __LINE__, 1, "FW_Get_IPAnalyzeInfo_Buffer:ファイルは WRITE OPEN されているので入力できない",
                     nullptr);
    auto* out = static_cast<uint8_t*>(dest);
    int32_t done = 0;
    while (done < count) {
        refill(d);
        const int32_t have = (int32_t)(f.buf_end - f.cur);
        if (have <= 0)
            break;
        // One piece is at most the half buffer that a refill provides: 10000 bytes are copied as
        // 4096, 4096 and 1808.
        int32_t piece = count - done;
        if (piece > HALF)
            piece = HALF;
        if (piece > have)
            piece = have;
        std::memcpy(out + done, f.cur, (size_t)piece);
        f.cur += piece;
        done += piece;
    }
    if (done == 0 && count > 0)
        LogicalError(kFile, __LINE__, 1, "FW_Get_IPAnalyzeInfo_Buffer:EOF を検出した後でさらに入力要求がきた", nullptr);
    return done;
}

uint32_t FW_Get_IPAnalyzeInfo_Buffer_As_Integer(IPAnalyzeInfo* d, int32_t width)
{
    IPAnalyzeFile& f = d->file;
    if (f.io & IO_WRITE)
        LogicalError(kFile, __LINE__, 1,
                     "FW_Get_IPAnalyzeInfo_Buffer_As_Integer:ファイルは WRITE OPEN されているので入力できない", nullptr);
    // A width outside 1 to 4 gives 0 and does not move the position.
    if (width < 1 || width > 4)
        return 0;
    // After the refill, fewer than width bytes in the buffer mean that the file ends there, as the
    // reserve is otherwise far larger than 4 bytes.
    refill(d);
    if (f.buf_end - f.cur < width)
        LogicalError(kFile, __LINE__, 1, "FW_Get_IPAnalyzeInfo_Buffer_As_Integer:EOF を越えて入力しようとしている",
                     nullptr);
    uint32_t v = 0;
    // With width 2 the bytes 34 12 give 0x1234; the upper bytes of the result stay 0, so there is
    // no sign extension.
    for (int32_t i = 0; i < width; ++i)
        v |= (uint32_t)f.cur[i] << (8 * i);
    f.cur += width;
    return v;
}

void FW_Put_IPAnalyzeInfo_Buffer(IPAnalyzeInfo* d, int32_t count, const void* src)
{
    IPAnalyzeFile& f = d->file;
    if (f.io & IO_READ)
        LogicalError(kFile, __LINE__, 1, "FW_Put_IPAnalyzeInfo_Buffer:ファイルは READ OPEN されているので出力できない",
                     nullptr);
    const auto* in = static_cast<const uint8_t*>(src);
    while (count > 0) {
        // Must run before each piece: it makes room for 4096 bytes, the largest piece copied at
        // once.
        prepare_put(d);
        const int32_t piece = count > HALF ? HALF : count;
        std::memcpy(f.cur, in, (size_t)piece);
        f.cur += piece;
        in += piece;
        count -= piece;
    }
}

// Bytes of the value above width are dropped: 0x12345 with width 2 is stored as 45 23 and read
// back as 0x2345. The reader must use the same width, as it is not stored.
void FW_Put_IPA_Info_Buffer_As_Integer(IPAnalyzeInfo* d, int32_t width, uint32_t value)
{
    IPAnalyzeFile& f = d->file;
    if (f.io & IO_READ)
        LogicalError(kFile, __LINE__, 1,
                     "FW_Put_IPA_Info_Buffer_As_Integer:ファイルは READ OPEN されているので出力できない", nullptr);
    if (width < 1 || width > 4)
        return;
    prepare_put(d);
    for (int32_t i = 0; i < width; ++i)
        *f.cur++ = (uint8_t)(value >> (8 * i));
}

void FW_Epilog_IPAnalyzeInfo(void)
{
    const FW_SWITCH* g = FW_GlobalSwitch();
    if (g && (g->bytes[3] & 0x80)) {
        std::fputs("[[ E P I L O G  : IPAnalyzeInfo ]]\n", stderr);
        std::fflush(stderr);
    }
    for (int32_t k = kind_count - 1; k >= 0; --k)
        for (IPAnalyzeInfo* d = kind_lists[k]; d;) {
            // Taken before the flush or discard, since a discard takes d out of this list.
            IPAnalyzeInfo* next = d->file.next;
            // Each open must have been closed by now; information still being read or changed is
            // not written but reported.
            if (is_open(d)) {
                std::fprintf(stderr, "ERROR: %s of CG_Node %s is not closed\n", kind_names[k], d->node->name);
                LogicalError(kFile, __LINE__, 1, "FW_Epilog_IPAnalyzeInfo:ファイルの Close 順序に矛盾がある", nullptr);
            }
            if ((d->file.flags & IN_MEMORY) && d->state == IPA_CLOSED) {
                // With ipo_preserve changed information goes to its file before the memory is
                // released; otherwise it is dropped unwritten. Descriptors already flushed are not
                // in memory and are passed over.
                if (FW_COMMON_PART.ipo_preserve)
                    FW_Flush_IPAnalyzeInfo(d);
                else
                    FW_Discard_IPAnalyzeInfo(d);
            }
            d = next;
        }
    FW_Reset_IPAnalyzeInfo();
}

// Forgets names and lists without freeing or writing anything, so whatever must be kept has to be
// flushed first. Numbers given out before are void, as counting starts again at 0.
void FW_Reset_IPAnalyzeInfo(void)
{
    for (int32_t k = 0; k < FW_ANALYZE_KINDS; ++k) {
        kind_names[k] = nullptr;
        kind_lists[k] = nullptr;
    }
    kind_count = 0;
}
