// The member tables of the standard library: which sources make up each
// group and the kind letter that the group rules act on.
#pragma once
#include <cstddef>

struct LibMember {
  char archive[30];  // source name with ".pak"
  char source[30];   // the source file compiled
  char object[30];   // base name with ".obj" (informative)
  char kind[30];     // one letter, "0" for a plain member
};

struct MemberTable {
  const char *name;
  const LibMember *rows;
  size_t count;
};

// Tables of the ten groups in LibGroup order, then the runtime and the base
// group.
enum { LG_TABLE_RUNTIME = 10, LG_TABLE_BASE = 11, LG_TABLES = 12 };
extern const MemberTable lg_tables[LG_TABLES];
