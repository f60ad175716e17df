/*
 * The output streams of the final output: the assembly source and the object
 * listing, built line by line in a line buffer whose four fields (label,
 * instruction, operand, comment) start at fixed columns, and the relocatable
 * object through a buffered byte writer.  Every file is written under a
 * temporary name and renamed only when it is complete and closed, so that a
 * compilation that ends on the way never leaves a half-written output.
 */
#ifndef BORVELKX_KXFINAL_FINAL_IO_H
#define BORVELKX_KXFINAL_FINAL_IO_H

#include <cstdint>
#include <cstdio>

enum : int16_t { STREAM_OBJECT = 1, STREAM_ASM = 2, STREAM_LIST = 3 };
enum : int16_t { FIELD_LABEL = 0, FIELD_INSTRUCTION = 1, FIELD_OPERAND = 2, FIELD_COMMENT = 3 };

/* The listing's fixed columns beside the four fields. */
enum { LIST_COL_SCT = 0, LIST_COL_OFFSET = 4, LIST_COL_CODE = 13, LIST_COL_CONTINUE = 24 };

struct OutputStream {
    char* buffer;   /* line buffer, allocated at open */
    int32_t limit;  /* a line is full when the write position reaches it */
    int32_t pos;    /* write position */
    int16_t size;   /* the stream's size field */
    FILE* file;
    const char* mode;
};
extern OutputStream FinalIo_Streams[4];

/* Positions of the four fields in the line buffer of the text stream opened last. */
extern int32_t FieldColumn[4];
/* 0 folding (default), 1 unbroken: a writer sets 1 around one put. */
extern int32_t LineMode;
/* Bytes written to the assembly source so far, a line end counting two. */
extern uint32_t AsmByteCount;

/* Listing state. */
extern int16_t FinalIo_PageNumber;
extern int16_t FinalIo_PageLineCount;
enum { CODE_PIECE_WIDTH = 10, CODE_PIECE_MAX = 256 };
struct CodePieceQueueState {
    char pieces[CODE_PIECE_MAX][CODE_PIECE_WIDTH + 1];
    int16_t next;  /* next piece to print */
    int16_t last;  /* last queued piece, -1 when empty */
    int16_t width;
};
extern CodePieceQueueState CodePieceQueue;
/* Queues one piece of code text (at most 10 characters) for the CODE column. */
void FinalIo_QueueCodePiece(const char* text);

/* DSP combined lines. */
extern int32_t FinalIo_CombinedMode;
extern int32_t FinalIo_SlotNumber;
extern int32_t ListGroups;
extern uint32_t FinalIo_PendingCode;
enum { COMBINED_LINE_COUNT = 5, COMBINED_LINE_WIDTH = 256 };
extern char CombinedLine[COMBINED_LINE_COUNT][COMBINED_LINE_WIDTH];

/* Data-line state of the data writers that a new line resets. */
extern int32_t FinalIo_DataItemCount;
extern int32_t FinalIo_DataLineKind;

void FinalIo_OpenStream(int16_t stream);
const char* FinalIo_StreamFileName(int16_t stream);
void FinalIo_CloseStream(int16_t stream);
void FinalIo_PutText(int16_t stream, const char* text, int16_t field);
void FinalIo_PutChar(int16_t stream, char c, int16_t field);
void FinalIo_NewLine(int16_t stream);
void FinalIo_FlushCombined(int16_t stream);
void FinalIo_SetListGroups(void);
void FinalIo_ResetCombinedLines(void);

/* The listing's page handling. */
void FinalIo_ListPageHeader(void);
void FinalIo_ListRawLine(char* line, int32_t end);
void FinalIo_ListFillPage(void);

/* The listing's section, offset and address columns of the current line. */
void List_PutSection(const char* name, int32_t value);
void List_PutOffset(uint32_t location);
void List_PutAddress(const uint8_t* bytes, int32_t count);

/* The buffered binary object file. */
struct ObjFileState {
    int16_t count;
    uint8_t buffer[1024];
    FILE* file;
};
extern ObjFileState ObjFile;
void ObjFile_Open(const char* name);
void ObjFile_Put(ObjFileState* file, const uint8_t* bytes, int32_t count);
void ObjFile_Flush(ObjFileState* file);
void ObjFile_SeekEnd(void);
void ObjFile_Close(void);
/* Bytes written to the object file (flushed and buffered). */
long ObjFile_Position(void);
/* Rewrites bytes at an earlier offset of the object file and returns to its end. */
void ObjFile_PatchAt(long offset, const uint8_t* bytes, int32_t count);

/* Removes every output of the unit that is not complete (an ending compilation). */
void FinalIo_DiscardUnfinished(void);

#endif
