// The unit file writer: header, section table, file information, function
// bodies (CIL trees written node by node through the node writers), the
// constant table, the function, symbol, name and shape tables and the
// statement positions.  Sections whose sizes are known only at their end are
// written with provisional chunk records and patched in place.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct CilSymbol;
struct CilConst;
struct FeIlaNode;
struct FunctionEntry;

// One statement position, in creation order.
struct UnitPosition {
  uint32_t line = 0;
  uint16_t file = 0;
  uint32_t stmt = 0;
  UnitPosition* next = nullptr;
};

struct UnitWriter {
  FILE* fp = nullptr;
  std::string source;            // source name in the file information
  long table_pos = 0;
  uint32_t sec_offset[17] = {};
  uint32_t sec_count[17] = {};
  bool entry_pending[17] = {};   // entries written provisionally, not yet patched
  long fileinfo_pos = 0;
  uint8_t* fileinfo = nullptr;   // the record between its two writes
  uint32_t stmt_counter = 0;
  UnitPosition *pos_first = nullptr, *pos_last = nullptr;
  UnitPosition* pos_loaded = nullptr;  // last position loaded from the position file
  uint32_t node_count = 0;
  long tree_start = 0;
  // While the bodies are written: the file's end, counted by the node
  // writer rather than asked of the stream, and the rewrites of loop nodes,
  // made when the bodies end so that no node waits on a seek.
  long tree_pos = 0;
  struct LoopPatch {
    long position;
    uint8_t word[4];
  };
  std::vector<LoopPatch> loop_patches;
  uint32_t init_counter = 0;
  // the two deferred nodes of the tree generator
  uint8_t held12[12] = {};
  bool has_held12 = false;
  uint8_t heldppnt[16] = {};
  bool has_heldppnt = false;
  bool hold_allowed = false;
  bool ppnt_written = false;
  long tables_end = 0;
};
extern UnitWriter cil_out;

// Writes the function bodies: called once between the provisional and the
// final chunk record of the tree section.
using CilBodyWriter = void (*)(void* context);

// Writes a whole unit to fp (opened "wb"; path is removed again when the run
// fails).  The CIL tables (cil_tab.h) must be built; they are released at the
// end.  Every failure ends the run with its numbered message.  A unit of a
// file-inline group names the group's position file: its statement numbers
// continue those of the earlier units, and with append_positions set its own
// positions are added to the file.
void cil_outUnit(FILE* fp, const char* path, const std::string& source, CilBodyWriter bodies, void* context,
                 const char* position_file = nullptr, bool append_positions = false);

// The frame, for callers that drive the steps themselves.
void cil_initUnit(FILE* fp, const std::string& source);
void cil_putHeader();
void cil_putSection(int mode, int kind);
void cil_putFileInfo(int mode);
void cil_beginBodies();
void cil_endBodies();
void cil_putConstants();
void cil_putTables();
void cil_putPositions();
void cil_termUnit();
// The next statement number (1, 2, ...), continuing a file-inline group.
uint32_t cil_nextStatement();
// The position file of a file-inline group: earlier units' positions are read
// first, this unit's are appended at the end (when append is set).
void cil_loadPositions(const char* path);
void cil_savePositions(const char* path, bool append);

// A chunk record at the current position.
void cil_writeChunk(int kind, uint32_t bytes, uint32_t items, int32_t item_size);

// ---- node writers (cil_nodes.cpp) -------------------------------------------
// The first three words of an expression node: value class in bits 8-12 of
// word 0, qualifier bits 13, 14, 21-24, pointer mark bit 17; word 2 the
// attribute word.  The node code goes into bits 0-7.
struct CilHead {
  uint32_t w[3] = {0, 0, 0};
};
CilHead cil_head(uint8_t code, uint32_t value_class, uint32_t attr);
int cil_valueClass(const CilSymbol* s);

void cil_flushPending();
// Holds back one AMPER (12-byte) and one PPNT node while allowed.
void cil_holdNode(const CilHead& head);
void cil_holdPPNT(const CilHead& head, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void cil_dropHeld();
void cil_FNCDF(const FunctionEntry* fn);
void cil_BLOCK();
void cil_STMTH(uint8_t flags, uint32_t stmt_no, uint32_t value, uint32_t line, uint16_t file);
void cil_OPLST();
void cil_LABDF(uint8_t flags, uint32_t label);
// Returns the file position of the node for cil_patchLOOP.
long cil_LOOP(uint8_t flags, uint32_t value);
// The rewrite reaches the file when the bodies end (cil_endBodies).
void cil_patchLOOP(uint8_t flags, uint32_t value, long position);
void cil_loopPart(uint8_t code);
void cil_BREAK(uint8_t flags, uint32_t value);
void cil_jumpNode(uint8_t code);
void cil_IF();
void cil_GOTO(uint8_t flags, uint32_t label, uint32_t value);
void cil_RETURN();
void cil_SWITCH(uint8_t flags);
void cil_CASEL(uint32_t count, uint32_t value, uint32_t max_lo, uint32_t max_hi, uint32_t min_lo, uint32_t min_hi);
void cil_CLAB(uint8_t flags, uint32_t a, uint32_t b);
void cil_FUNC(const CilHead& head, uint8_t flags, uint32_t a, uint32_t b, bool with_ab, bool f8, uint32_t count,
              bool f1, bool f2);
void cil_ARGL(uint8_t flags);
void cil_ARG(const CilHead& head, uint8_t flags);
void cil_COMP(const CilHead& head, uint32_t relation);
void cil_SCOMP(const CilHead& head, uint32_t relation);
void cil_flagNode(const CilHead& head, uint8_t flags);
void cil_ASGN(const CilHead& head);
// A structure or array assignment: the alignment in word 3.
void cil_SASGN(const CilHead& head, uint8_t align);
void cil_exprNode(const CilHead& head);
void cil_ID(const CilSymbol* s, const FeIlaNode* context, bool in_call);
void cil_CNST(const CilConst* c);
void cil_PPNT(const CilHead& head, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void cil_INITL(int64_t symbol_no);
void cil_INITLconst(const CilConst* c);
void cil_INIT(uint8_t code, int64_t symbol_no, uint8_t b1, uint8_t b2, uint32_t v1, uint32_t v2, uint32_t v4,
              uint8_t flags);
// Returns false (and writes nothing) for a type that has no conversion.
bool cil_CONV(uint16_t type);
void cil_null();
void cil_end();
void cil_DOT(const CilHead& head);
void cil_SUBSL();
void cil_HINDX(const CilHead& head);
