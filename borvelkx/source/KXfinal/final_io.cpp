/*
 * Output streams and text lines of the final output.  A text line is built in
 * place in a blank-filled buffer: moving to a field is moving the write
 * position, and a line that reaches its limit is broken after the last comma
 * that fits and continued on a line that starts with a plus sign.  The object
 * file goes through a 1024-byte buffer.  Each file is opened under a temporary
 * name beside its final one; closing renames it, and a run that ends before
 * (a fatal message, an internal error) removes it on the way out.
 */
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"

#include "BackMain/back_cominf.h"
#include "cmn/cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/commandline.h"
#include "BackMain/logical_error.h"
#include "cmn/title.h"
#include "platform/cleanup.h"
#include "platform/fs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

// Turns the field-by-field puts of the writers into finished lines and files. Text enters through
// FinalIo_PutText, gathers in the stream's line buffer at pos, and leaves when FinalIo_NewLine
// ends the line, either to the file or, in combined mode, into CombinedLine until
// FinalIo_FlushCombined. Listing lines also take pieces from CodePieceQueue and pass the page
// count, which writes a header when a page is full. Object bytes go their own way through ObjFile.
// Both text streams share FieldColumn, so the one opened last sets the columns. A stream must be
// open before text is put, and its last line ended before it is closed.
OutputStream FinalIo_Streams[4] = {
    {nullptr, 0, 0, 0, nullptr, ""},
    {nullptr, 0, 0, 0, nullptr, "wb"},
    {nullptr, 0, 0, 8237, nullptr, "w"},
    {nullptr, 0, 0, 0, nullptr, "w"},
};
int32_t FieldColumn[4];
int32_t LineMode;
uint32_t AsmByteCount;
int16_t FinalIo_PageNumber;
int16_t FinalIo_PageLineCount;
// The queue is empty when last is below next, hence -1 and 0 here; zero in both would mean that
// one piece is waiting.
CodePieceQueueState CodePieceQueue = {{}, 0, -1, CODE_PIECE_WIDTH};
int32_t FinalIo_CombinedMode;
int32_t FinalIo_SlotNumber = 1;
int32_t ListGroups = 1;
uint32_t FinalIo_PendingCode;
char CombinedLine[COMBINED_LINE_COUNT][COMBINED_LINE_WIDTH];
int32_t FinalIo_DataItemCount;
int32_t FinalIo_DataLineKind;
ObjFileState ObjFile;

namespace {

/* The outputs open now, by stream number: each is written under a temporary
 * name beside its final one, kept in the host's registry of files that an
 * interrupt removes. */
Plat_Output pending[4];
bool cleanup_registered = false;

void remove_unfinished_at_exit() { FinalIo_DiscardUnfinished(); }

// Returns null for a missing or empty name as well as for a failed open; the callers report both
// as message 3300.
FILE* open_output(int16_t stream, const char* name, const char* mode)
{
    if (!name || !*name)
        return nullptr;
    // The exit handler is registered once per process, however many outputs are opened, and before
    // the first temporary file exists.
    if (!cleanup_registered) {
        std::atexit(remove_unfinished_at_exit);
        cleanup_registered = true;
    }
    return Plat_OutputOpen(&pending[stream], name, mode);
}

/* Closes and renames; false when either fails (the temporary is removed and
 * the file of an earlier run stays as it was). */
/* 0, or the message of an output that is not complete: 3303 when a write
 * failed, also the last one of what was still buffered (on a full disk that
 * is the one that fails), 3301 when the close or the rename fails. */
int finish_output(int16_t stream, FILE* f)
{
    // This has to come before the commit, which closes the stream: afterwards a failed write could
    // no longer be told from a failed close or rename.
    const bool written = f == nullptr || (!std::ferror(f) && std::fflush(f) == 0);
    bool ok = Plat_OutputCommit(&pending[stream], f);
    // Forgetting the entry keeps a later FinalIo_DiscardUnfinished from acting on an output that
    // is already finished.
    pending[stream] = Plat_Output{};
    return ok ? 0 : written ? 3301 : 3303;
}

// A width of 0 in the record, or no record, means 132 columns.
int16_t list_width() { return (int16_t)(KX_Cominf && KX_Cominf->list_file_width ? KX_Cominf->list_file_width : 132); }
int32_t list_length() { return KX_Cominf ? KX_Cominf->list_file_length : 0; }

/* No text stream exists for object output without the object listing. */
bool no_text_stream()
{
    // When this holds, the put and new-line functions return early, so the writers can call them
    // without asking which outputs exist.
    return Final_OutputKind() == OUTPUT_MACHINE && !(KX_Cominf && (KX_Cominf->list_file_info & 2));
}

void blank_fill(OutputStream& s, int32_t count) { std::memset(s.buffer, ' ', (size_t)count); }

// Counts each newline as two characters: "AB\n" has n = 3 and gives 4.
uint32_t counted_length(const char* text, size_t n)
{
    uint32_t len = (uint32_t)n;
    for (size_t i = 0; i < n; ++i)
        if (text[i] == '\n')
            ++len;
    return len;
}

void write_or_fail(FILE* f, const char* text, size_t n, int16_t stream)
{
    if (std::fwrite(text, 1, n, f) != n)
        Back_FatalMessage(3303, FinalIo_StreamFileName(stream));
}

/* Counts one line on the listing page, writing the page header first when full. */
void count_list_line()
{
    // The counter is 16 bits wide and the test below also catches negative values. With a page
    // length of 0 it starts at -4, so the first line still gets a header; after that a new one
    // comes only when the count passes 32767 and turns negative.
    ++FinalIo_PageLineCount;
    int32_t length = list_length();
    if ((FinalIo_PageLineCount > length - 4 && length != 0) || FinalIo_PageLineCount < 0)
        FinalIo_ListPageHeader();
}

} // namespace

void FinalIo_AsmLineEnd(void);
void FinalIo_ListLineEnd(void);
void FinalIo_ListFlush(void);
void FinalIo_CombineLine(int16_t stream);

// A name in the parameter record wins over the command line and serves the object and the assembly
// source alike. Without it, the assembly source takes its own command-line name if there is one,
// else the object name. The result can be null.
const char* FinalIo_StreamFileName(int16_t stream)
{
    if (stream == STREAM_LIST)
        return KX_Cominf ? KX_Cominf->list_file_name : nullptr;
    if (KX_Cominf && KX_Cominf->object_file_name)
        return KX_Cominf->object_file_name;
    return stream == STREAM_ASM && CmdLine_AsmFileName ? CmdLine_AsmFileName : CmdLine_ObjectFileName;
}

void FinalIo_OpenStream(int16_t stream)
{
    OutputStream& list = FinalIo_Streams[STREAM_LIST];
    // Two more than the printed width, for the newline and the terminating zero: width 132 gives
    // size 134, and the limit set below comes back to 132.
    list.size = (int16_t)(list_width() + 2);
    if (stream == STREAM_OBJECT) {
        ObjFile_Open(FinalIo_StreamFileName(STREAM_OBJECT));
        return;
    }
    OutputStream& s = FinalIo_Streams[stream];
    int32_t bytes = s.size + (stream == STREAM_ASM ? 25 : 0);
    s.buffer = static_cast<char*>(std::malloc((size_t)bytes + 2));
    if (!s.buffer)
        Back_FatalMessage(3021, nullptr);
    s.limit = s.size;
    s.file = open_output(stream, FinalIo_StreamFileName(stream), s.mode);
    if (!s.file) {
        // The buffer is released and cleared together, because the exit handler frees whatever
        // pointer is still in the stream.
        std::free(s.buffer);
        s.buffer = nullptr;
        Back_FatalMessage(3300, FinalIo_StreamFileName(stream));
    }
    s.pos = 0;
    if (stream == STREAM_ASM) {
        s.limit -= 2;
        blank_fill(s, s.size);
        FieldColumn[FIELD_LABEL] = 0;
        FieldColumn[FIELD_INSTRUCTION] = 10;
        FieldColumn[FIELD_OPERAND] = 22;
        FieldColumn[FIELD_COMMENT] = 33;
    } else {
        s.limit -= 2;
        blank_fill(s, bytes);
        // The same four fields as in the assembly source, moved right by 26 to leave room for the
        // section, offset, code and continuation columns.
        FieldColumn[FIELD_LABEL] = 26;
        FieldColumn[FIELD_INSTRUCTION] = 36;
        FieldColumn[FIELD_OPERAND] = 48;
        FieldColumn[FIELD_COMMENT] = 59;
        CodePieceQueue.last = -1;
        CodePieceQueue.next = 0;
        CodePieceQueue.width = CODE_PIECE_WIDTH;
        FinalIo_PageNumber = 0;
        // Starts the page as full, so that the first listing line brings out the first page
        // header: with length 60 the count starts at 56, becomes 57 and exceeds 60 - 4.
        FinalIo_PageLineCount = (int16_t)(list_length() - 4);
    }
}

// Text put since the last line end is dropped with the buffer, not written. The object file is
// closed by ObjFile_Close instead, as its handle is in ObjFile and not in the stream table.
void FinalIo_CloseStream(int16_t stream)
{
    OutputStream& s = FinalIo_Streams[stream];
    std::free(s.buffer);
    s.buffer = nullptr;
    if (!s.file)
        return;
    FILE* f = s.file;
    // Cleared before the commit: if that fails, the fatal message ends the run and the exit
    // handler must not find a handle that is already closed.
    s.file = nullptr;
    if (int failed = finish_output(stream, f))
        Back_FatalMessage(failed, FinalIo_StreamFileName(stream));
}

// Pieces add up until FinalIo_ListFlush empties the queue, so 256 is the limit for one logical
// line, however many printed lines it takes. Text beyond 10 characters is cut.
void FinalIo_QueueCodePiece(const char* text)
{
    if (CodePieceQueue.last + 1 >= CODE_PIECE_MAX)
        LOGICAL_ERROR(1, "code piece queue overflow");
    ++CodePieceQueue.last;
    std::snprintf(CodePieceQueue.pieces[CodePieceQueue.last], CODE_PIECE_WIDTH + 1, "%s", text);
}

/* A full line in folding mode: break after the last comma that fits. */
static void fold_full_line(int16_t stream, int16_t field)
{
    OutputStream& s = FinalIo_Streams[stream];
    std::string carry;
    if (field != FIELD_COMMENT) {
        // The search stops just before the operand column, so a comma inside a label or an
        // instruction is not taken as a break.
        int32_t from = FieldColumn[FIELD_OPERAND] - 1;
        int32_t comma = -1;
        for (int32_t i = s.limit - 1; i >= from && i >= 0; --i)
            if (s.buffer[i] == ',') {
                comma = i;
                break;
            }
        if (comma >= 0) {
            // The text after the comma is saved before the line is ended, since ending it blanks
            // the buffer. In the assembly source, with limit 8235 and a comma at 8200, the 34
            // characters from 8201 on are carried and pos becomes 8201.
            carry.assign(s.buffer + comma + 1, (size_t)(s.limit - (comma + 1)));
            s.pos = comma + 1;
        } else if (stream == STREAM_ASM) {
            // An assembly operand cannot be split except after a comma, so this ends the run; a
            // listing line is simply broken at the limit. Comment text skips the search and breaks
            // at the limit in both streams.
            Back_FatalMessage(3203, nullptr);
        }
    }
    if (stream == STREAM_ASM) {
        FinalIo_AsmLineEnd();
        s.buffer[0] = '+';
        s.pos = 1;
    } else {
        FinalIo_ListLineEnd();
        s.buffer[LIST_COL_CONTINUE] = '+';
    }
    // The continuation resumes in the column of the field being written: a carried operand of 34
    // characters starts at 22 in the assembly source and leaves pos at 56.
    if (s.pos < FieldColumn[field])
        s.pos = FieldColumn[field];
    std::memcpy(s.buffer + s.pos, carry.data(), carry.size());
    s.pos += (int32_t)carry.size();
}

/* A full line in unbroken mode: written as it stands, the line goes on. */
static void flush_unbroken(int16_t stream)
{
    OutputStream& s = FinalIo_Streams[stream];
    AsmByteCount += counted_length(s.buffer, (size_t)s.pos);
    write_or_fail(s.file, s.buffer, (size_t)s.pos, stream);
    s.pos = 0;
}

// In folding mode the position moves forward to the field's column but not back: after a label of
// 4 characters an assembly instruction starts at 10, while after one of 12 it follows directly at
// 12. Writers that need a blank there must put it themselves.
void FinalIo_PutText(int16_t stream, const char* text, int16_t field)
{
    if (no_text_stream())
        return;
    OutputStream& s = FinalIo_Streams[stream];
    if (!s.buffer)
        LOGICAL_ERROR(1, "text written to a stream that is not open");
    if (LineMode == 0 && s.pos < FieldColumn[field])
        s.pos = FieldColumn[field];
    for (const char* p = text; *p; ++p) {
        // Tested before each character, not after, so a line that exactly fills the limit is not
        // folded unless more text follows.
        if (s.pos >= s.limit) {
            if (LineMode == 1)
                flush_unbroken(stream);
            else
                fold_full_line(stream, field);
        }
        s.buffer[s.pos++] = *p;
    }
    /* a long label takes its line of its own; unbroken text has no columns */
    if (LineMode == 0 && field == FIELD_LABEL && s.pos >= FieldColumn[FIELD_COMMENT]) {
        if (stream == STREAM_ASM)
            FinalIo_AsmLineEnd();
        else
            FinalIo_ListLineEnd();
    }
}

// A zero character adds no text, but the position still moves to the field's column.
void FinalIo_PutChar(int16_t stream, char c, int16_t field)
{
    const char text[2] = {c, 0};
    FinalIo_PutText(stream, text, field);
}

void FinalIo_NewLine(int16_t stream)
{
    // Reset ahead of the early return, so that the data writers' item count starts again even when
    // no text is produced.
    FinalIo_DataItemCount = 0;
    if (no_text_stream())
        return;
    if (FinalIo_CombinedMode) {
        FinalIo_CombineLine(stream);
        return;
    }
    FinalIo_DataLineKind = 0;
    if (stream == STREAM_ASM)
        FinalIo_AsmLineEnd();
    else
        FinalIo_ListFlush();
}

// An empty line writes nothing, so blank lines cannot be made by calling this twice.
void FinalIo_AsmLineEnd(void)
{
    OutputStream& s = FinalIo_Streams[STREAM_ASM];
    if (s.pos <= 0)
        return;
    s.buffer[s.pos] = '\n';
    s.buffer[s.pos + 1] = 0;
    const size_t n = (size_t)s.pos + 1;
    AsmByteCount += counted_length(s.buffer, n);
    write_or_fail(s.file, s.buffer, n, STREAM_ASM);
    s.pos = 0;
    // The gaps between fields are skipped, not written, so the buffer must be blank again or they
    // would show the previous line.
    blank_fill(s, s.limit + 1);
}

void FinalIo_ListLineEnd(void)
{
    OutputStream& s = FinalIo_Streams[STREAM_LIST];
    // Each printed line takes one piece. A line without text is still printed while pieces wait,
    // which is how long code runs on below its instruction.
    const bool queue_empty = CodePieceQueue.last < CodePieceQueue.next;
    if (s.pos <= FieldColumn[FIELD_LABEL] && queue_empty)
        return;
    if (!queue_empty) {
        const char* piece = CodePieceQueue.pieces[CodePieceQueue.next++];
        std::memcpy(s.buffer + LIST_COL_CODE, piece, std::strlen(piece));
    }
    /* the line ends after its last character: trailing blanks are dropped */
    int32_t end = s.pos > s.limit ? s.limit : s.pos;
    for (int32_t i = end; i < s.limit; ++i)
        if (s.buffer[i] != ' ')
            end = i + 1;
    while (end > 0 && s.buffer[end - 1] == ' ')
        --end;
    s.buffer[end] = '\n';
    s.buffer[end + 1] = 0;
    // Counted before the write, because this may put out a page header, which belongs above the
    // line. The header uses buffers of its own and leaves this one intact.
    count_list_line();
    write_or_fail(s.file, s.buffer, (size_t)end + 1, STREAM_LIST);
    s.pos = FieldColumn[FIELD_LABEL];
    blank_fill(s, s.size);
}

// Ends the line, then prints one more line for each code piece left: three pieces beside a
// one-line instruction give three lines. Each pass takes a piece, so the loop ends, and the queue
// indexes can then start again from the beginning.
void FinalIo_ListFlush(void)
{
    OutputStream& s = FinalIo_Streams[STREAM_LIST];
    do
        FinalIo_ListLineEnd();
    while (s.pos > FieldColumn[FIELD_LABEL] || CodePieceQueue.last >= CodePieceQueue.next);
    CodePieceQueue.last = -1;
    CodePieceQueue.next = 0;
    CodePieceQueue.width = CODE_PIECE_WIDTH;
}

// Chooses how many instructions stand side by side in a combined listing line, each taking 24
// columns. Width 100 gives 2 and 120 gives 3; widths outside the tested ranges give 4, among them
// 0, which list_width treats as 132.
void FinalIo_SetListGroups(void)
{
    const int32_t width = KX_Cominf ? KX_Cominf->list_file_width : 0;
    if (width == 80 || width == 81)
        ListGroups = 1;
    else if (width >= 82 && width <= 104)
        ListGroups = 2;
    else if (width >= 105 && width <= 128)
        ListGroups = 3;
    else
        ListGroups = 4;
    FinalIo_SlotNumber = 1;
}

void FinalIo_ResetCombinedLines(void)
{
    std::memset(CombinedLine, 0, sizeof CombinedLine);
    FinalIo_SlotNumber = 1;
    FinalIo_PendingCode = 0;
}

/* Pads combined line n with blanks to width and appends text. */
static void combine_append(int n, size_t width, const char* text)
{
    char* line = CombinedLine[n];
    size_t len = std::strlen(line);
    while (len < width && len + 1 < COMBINED_LINE_WIDTH)
        line[len++] = ' ';
    line[len] = 0;
    std::strncat(line, text, COMBINED_LINE_WIDTH - 1 - len);
}

static void combine_set(int n, const char* text, bool plus)
{
    std::snprintf(CombinedLine[n], COMBINED_LINE_WIDTH, "%s", text);
    // A shorter line has its end at or before this column, where a plus sign would either
    // overwrite the terminating zero or stand beyond it.
    if (plus && std::strlen(CombinedLine[n]) > LIST_COL_CONTINUE)
        CombinedLine[n][LIST_COL_CONTINUE] = '+';
}

// Moves the current line into its slot instead of writing it. The first slot keeps the whole line;
// slots that share a line add only their text from the instruction column on. With ListGroups 2,
// slots 1 and 2 share the first listing line and 3 and 4 the second; with 3, slot 4 alone goes to
// the second. A fifth slot is taken up by the assembly source but adds nothing to the listing.
void FinalIo_CombineLine(int16_t stream)
{
    OutputStream& s = FinalIo_Streams[stream];
    s.buffer[s.pos] = 0;
    const int32_t slot = FinalIo_SlotNumber;
    if (stream == STREAM_LIST) {
        // A line that did not get past the instruction column has nothing to add, so an empty
        // string is used and the slot stays blank.
        const char* from36 = s.pos > 36 ? s.buffer + 36 : "";
        switch (slot) {
        case 1: combine_set(0, s.buffer, false); break;
        case 2:
            if (ListGroups == 1) combine_set(1, s.buffer, true);
            else combine_append(0, 60, from36);
            break;
        case 3:
            if (ListGroups == 1) combine_set(2, s.buffer, true);
            else if (ListGroups == 2) combine_set(1, s.buffer, true);
            else combine_append(0, 84, from36);
            break;
        case 4:
            if (ListGroups == 1) combine_set(3, s.buffer, true);
            else if (ListGroups == 2) {
                CombinedLine[1][LIST_COL_CONTINUE] = '+';
                combine_append(1, 60, from36);
            } else if (ListGroups == 3) combine_set(1, s.buffer, true);
            else combine_append(0, 108, from36);
            break;
        default: break;
        }
    } else {
        const char* from10 = s.pos > 10 ? s.buffer + 10 : "";
        // The slots are 24 columns apart, counted from the instruction column: 10 + 24 = 34, then
        // 58, 82 and 106.
        static const size_t pad[6] = {0, 0, 34, 58, 82, 106};
        if (slot == 1)
            combine_set(0, s.buffer, false);
        else if (slot >= 2 && slot <= 5)
            combine_append(0, pad[slot], from10);
    }
    s.pos = stream == STREAM_LIST ? FieldColumn[FIELD_LABEL] : 0;
    blank_fill(s, stream == STREAM_LIST ? s.size : s.limit + 1);
    ++FinalIo_SlotNumber;
}

void FinalIo_FlushCombined(int16_t stream)
{
    OutputStream& s = FinalIo_Streams[stream];
    const bool listing = KX_Cominf && (KX_Cominf->list_file_info & 2);
    // Pending code is printed with four digits when its upper half is zero, else with eight:
    // 0x00001234 gives 1234.
    if (listing && stream == STREAM_LIST && std::strlen(CombinedLine[0]) > LIST_COL_CODE) {
        char code[16];
        if (FinalIo_PendingCode >> 16)
            std::snprintf(code, sizeof code, "%08X", FinalIo_PendingCode);
        else
            std::snprintf(code, sizeof code, "%04X", FinalIo_PendingCode);
        std::memcpy(CombinedLine[0] + LIST_COL_CODE, code, std::strlen(code));
    }
    // Stops at the first empty line, so lines must be filled from the front without a gap.
    for (int n = 0; n < COMBINED_LINE_COUNT && CombinedLine[n][0]; ++n) {
        size_t len = std::strlen(CombinedLine[n]);
        while (len > 0 && CombinedLine[n][len - 1] == ' ')
            --len;
        // The newline takes the place of the terminating zero or of a trailing blank. The write
        // below uses the length, so the text needs no terminator.
        CombinedLine[n][len] = '\n';
        // The newline counts twice here as well: 40 characters add 42.
        AsmByteCount += (uint32_t)len + 1 + 1;
        if (listing && stream == STREAM_LIST)
            count_list_line();
        write_or_fail(s.file, CombinedLine[n], len + 1, stream);
        CombinedLine[n][0] = 0;
    }
    FinalIo_SlotNumber = 1;
    FinalIo_PendingCode = 0;
}

/* The listing's pages. */

void FinalIo_ListRawLine(char* line, int32_t end)
{
    OutputStream& s = FinalIo_Streams[STREAM_LIST];
    line[end] = '\n';
    line[end + 1] = 0;
    ++FinalIo_PageLineCount;
    write_or_fail(s.file, line, (size_t)end + 1, STREAM_LIST);
}

static void list_text_line(const char* text)
{
    char line[COMBINED_LINE_WIDTH + 8];
    const size_t width = (size_t)list_width();
    size_t n = std::strlen(text);
    if (n > width) n = width;
    if (n > COMBINED_LINE_WIDTH) n = COMBINED_LINE_WIDTH;
    std::memcpy(line, text, n);
    FinalIo_ListRawLine(line, (int32_t)n);
}

void FinalIo_ListPageHeader(void)
{
    ++FinalIo_PageNumber;
    // From the second page on, four blank lines pass over the bottom margin that count_list_line
    // keeps free.
    if (FinalIo_PageNumber >= 2)
        for (int i = 0; i < 4; ++i)
            list_text_line("");
    // Stands for the title line, which is written directly and so is not counted by
    // FinalIo_ListRawLine. It also replaces the count left by the blank lines above.
    FinalIo_PageLineCount = 1;
    std::string title((size_t)list_width() + 160, '\0');
    int len = Title_PrintHeader(title.data(), FinalIo_PageNumber);
    title.resize((size_t)len);
    write_or_fail(FinalIo_Streams[STREAM_LIST].file, (title + "\n").c_str(), title.size() + 1, STREAM_LIST);
    list_text_line("");
    if (FinalIo_PageNumber == 1) {
        list_text_line("************ OBJECT LISTING ************");
        list_text_line("");
        const std::string name = KX_Cominf && KX_Cominf->filename ? KX_Cominf->filename : "";
        const size_t width = (size_t)list_width();
        std::string line = "FILE NAME: ";
        // The prefix takes 11 columns. At width 132 a name of 200 characters is split into 121 and
        // 79, the second part indented by 11. The test for a width above 11 prevents an unsigned
        // wrap here and an endless loop below.
        size_t taken = std::min(name.size(), width > 11 ? width - 11 : 0);
        list_text_line((line + name.substr(0, taken)).c_str());
        while (taken < name.size() && width > 11) {
            const size_t part = std::min(name.size() - taken, width - 11);
            list_text_line((std::string(11, ' ') + name.substr(taken, part)).c_str());
            taken += part;
        }
    }
    list_text_line("");
    std::string heading = "SCT OFFSET   CODE       C LABEL";
    const bool dsp = KX_Cominf && KX_Cominf->dsp_option != 0;
    if (dsp) {
        // Indexed by ListGroups. With the heading added below for all but 4 groups, the
        // instruction headings come to as many as there are groups; 4 groups leave no room for the
        // comment heading.
        static const int repeats[5] = {0, 0, 1, 2, 4};
        for (int i = 0; i < repeats[ListGroups < 1 || ListGroups > 4 ? 1 : ListGroups]; ++i)
            heading += "     INSTRUCTION OPERAND";
        if (ListGroups != 4)
            heading += "     INSTRUCTION OPERAND    COMMENT";
    } else {
        heading += "     INSTRUCTION OPERAND    COMMENT";
    }
    list_text_line(heading.c_str());
    list_text_line("");
}

void FinalIo_ListFillPage(void)
{
    // Ends because each blank line raises the count without starting a page. With a page length of
    // 0 nothing is added once a header has been printed.
    while (FinalIo_PageLineCount < list_length())
        list_text_line("");
}

/* The listing's own columns, filled directly in the line buffer. */

static void list_put_at(int32_t column, const char* text, size_t max)
{
    OutputStream& s = FinalIo_Streams[STREAM_LIST];
    if (!s.buffer || no_text_stream())
        return;
    const size_t n = std::min(std::strlen(text), max);
    std::memcpy(s.buffer + column, text, n);
    if (s.pos < FieldColumn[FIELD_LABEL])
        s.pos = FieldColumn[FIELD_LABEL];
}

void List_PutSection(const char* name, int32_t)
{
    // Three characters at most, which leaves a blank before the offset.
    list_put_at(LIST_COL_SCT, name, LIST_COL_OFFSET - 1);
}

void List_PutOffset(uint32_t location)
{
    char text[12];
    std::snprintf(text, sizeof text, "%08X", location);
    list_put_at(LIST_COL_OFFSET, text, 8);
}

void List_PutAddress(const uint8_t* bytes, int32_t count)
{
    std::string text;
    char hex[3];
    for (int32_t i = 0; i < count; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        text += hex;
    }
    // Room for 10 hex digits, so bytes after the fifth are cut; the column before the continuation
    // mark stays blank.
    list_put_at(LIST_COL_CODE, text.c_str(), LIST_COL_CONTINUE - LIST_COL_CODE - 1);
}

/* The object file. */

void ObjFile_Open(const char* name)
{
    ObjFile.count = 0;
    ObjFile.file = open_output(STREAM_OBJECT, name, "wb");
    if (!ObjFile.file)
        Back_FatalMessage(3300, name);
}

void ObjFile_Flush(ObjFileState* file)
{
    if (file->count <= 0)
        return;
    if (std::fwrite(file->buffer, 1, (size_t)file->count, file->file) != (size_t)file->count)
        Back_FatalMessage(3303, FinalIo_StreamFileName(STREAM_OBJECT));
    file->count = 0;
}

// Splits the bytes over as many buffers as needed. With 1000 bytes held and 100 to add, 24 fill
// the buffer, it is flushed, and 76 start the next. A buffer filled by the last byte stays
// unwritten until the next put or an explicit flush.
void ObjFile_Put(ObjFileState* file, const uint8_t* bytes, int32_t count)
{
    while (count > 0) {
        if (file->count >= (int16_t)sizeof file->buffer)
            ObjFile_Flush(file);
        const int32_t room = (int32_t)sizeof file->buffer - file->count;
        const int32_t n = count < room ? count : room;
        std::memcpy(file->buffer + file->count, bytes, (size_t)n);
        file->count = (int16_t)(file->count + n);
        bytes += n;
        count -= n;
    }
}

void ObjFile_SeekEnd(void)
{
    // Buffered bytes belong at the current file position, so they must be written before it moves.
    ObjFile_Flush(&ObjFile);
    if (std::fseek(ObjFile.file, 0, SEEK_END) != 0)
        Back_FatalMessage(3303, FinalIo_StreamFileName(STREAM_OBJECT));
}

// Adds the bytes still buffered, so a caller can note an offset without flushing. A failed query
// is passed on as a negative value.
long ObjFile_Position(void)
{
    long at = std::ftell(ObjFile.file);
    return at < 0 ? at : at + ObjFile.count;
}

void ObjFile_PatchAt(long offset, const uint8_t* bytes, int32_t count)
{
    // The patched range may still be in the buffer: with 1024 bytes written and 100 held, offset
    // 1050 is not in the file yet. Flushing also keeps the held bytes from landing after the
    // patch.
    ObjFile_Flush(&ObjFile);
    if (std::fseek(ObjFile.file, offset, SEEK_SET) != 0 ||
        std::fwrite(bytes, 1, (size_t)count, ObjFile.file) != (size_t)count)
        Back_FatalMessage(3303, FinalIo_StreamFileName(STREAM_OBJECT));
    // Later puts append, and ObjFile_Position counts from the file position, so both rely on being
    // back at the end.
    ObjFile_SeekEnd();
}

void ObjFile_Close(void)
{
    // A second call, or one for an object that was not opened, does nothing.
    if (!ObjFile.file)
        return;
    ObjFile_Flush(&ObjFile);
    FILE* f = ObjFile.file;
    ObjFile.file = nullptr;
    if (int failed = finish_output(STREAM_OBJECT, f))
        Back_FatalMessage(failed, FinalIo_StreamFileName(STREAM_OBJECT));
}

// Can run more than once, directly and again at exit: each handle, pending entry and buffer is
// cleared as it is dealt with. Outputs already closed have an empty entry and are left in place.
void FinalIo_DiscardUnfinished(void)
{
    for (int16_t stream = STREAM_OBJECT; stream <= STREAM_LIST; ++stream) {
        // A reference, so that clearing it below clears the handle in ObjFile or in the stream
        // table itself.
        FILE*& f = stream == STREAM_OBJECT ? ObjFile.file : FinalIo_Streams[stream].file;
        Plat_OutputAbandon(&pending[stream], f);
        f = nullptr;
        pending[stream] = Plat_Output{};
        if (stream != STREAM_OBJECT) {
            std::free(FinalIo_Streams[stream].buffer);
            FinalIo_Streams[stream].buffer = nullptr;
        }
    }
    // Bytes still buffered for the abandoned object must not reach the next one.
    ObjFile.count = 0;
}
