// Debugging dumps of the symbol and type tables: symbol, enumeration-constant
// and label entries, type blocks, member blocks, prototype-argument blocks and
// enumerator lists, printed to standard output.  The dumps change nothing.
#include "frt/lst_symdump.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "frt/symtab.h"
#include "frt/tyblk.h"

namespace {

char g_name[32];

unsigned long addr(const void* p) { return (unsigned long)(uintptr_t)p; }
unsigned hx(int8_t v) { return (unsigned)(int)v; }  // byte fields print sign-extended

const char* entry_name(const NameRec* n) { return n ? shw_name(n->nmtext, n->nmlen) : shw_name(nullptr, 0); }

const char kSymSep[] = "$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n";
const char kEnmSep[] = "EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE\n";
const char kLblSep[] = "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL\n";
const char kTypSep[] = "###############################\n";
const char kMemSep[] = "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM\n";
const char kPrtSep[] = "PPPPPPPPPPPPPPPPPPPPPPPPPPPPPPP\n";
const char kEnlSep[] = "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM\n";

void type_dump(TyBlk* t, int level, bool nomem, bool first);

void type_head(TyBlk* t) {
  printf("%s", kTypSep);
  printf("###   ADDRESS    = <%08lx> #\n", addr(t));
  printf("###   tbflag     = <%4x>   ###\n", (unsigned)t->tbflag);
  printf("###   tbrefcnt   = <%4d>   ###\n", (int)t->tbrefcnt);
  printf("###   tbtype     = <%4x>   ###\n", (unsigned)t->tbtype);
}

void type_dump(TyBlk* t, int level, bool nomem, bool first) {
  for (;;) {
    printf("# Type Block Dump ( level %d )\n", level);
    if (!t) {
      if (first) printf("!! Type block pointer is EMPTY.!!\n");
      return;
    }
    first = false;
    type_head(t);
    const unsigned code = t->tbtype & 0xFF;
    if ((code & 0xF0) == 0xA0) {
      printf("#  *** ARRAY ***              #\n");
      printf("##    tbeleno    = <%4ld>    ##\n", (long)t->tbeleno);
      printf("##    tbelesz    = <%4ld>    ##\n", (long)t->tbelesz);
      printf("##    tbdmno     = <%4d>    ##\n", (int)t->tbdmno);
      printf("%s", kTypSep);
      t = tb_next(t);
      ++level;
      if (!t) {
        printf("# Type Block Dump ( level %d )\n", level);
        return;
      }
      continue;
    }
    if ((code & 0xFE) == 0x80) {
      printf("#  *** POINTER ***            #\n");
      printf("%s", kTypSep);
      t = tb_next(t);
      ++level;
      if (!t) {
        printf("# Type Block Dump ( level %d )\n", level);
        return;
      }
      continue;
    }
    if ((code & 0xFE) == 0x82) {
      printf("#  *** FUNCTION ***           #\n");
      printf("##    tbargno    = <%4d>    ##\n", (int)t->tbargno);
      printf("##    tbpargno   = <%4d>    ##\n", (int)t->tbpargno);
      printf("##    tbfunflg   = <%4x>    ##\n", (unsigned)t->tbfunflg);
      printf("%s", kTypSep);
      if (TyBlk* ret = tb_next(t)) type_dump(ret, level + 1, nomem, true);
      if (t->tbargls) shw_prt(t->tbargls, 1);
      return;
    }
    if ((code & 0xF0) == 0x90) {
      TyBlk* d = def_ty(t);
      printf("#  *** STRUCT,UNION ***       #\n");
      printf("##    tbstsize   = <%4ld>    ##\n", (long)(d ? d->tbstsize : 0));
      if (nomem) {
        printf("%s", kTypSep);
        printf("#  ignoring nested members.   #\n");
        printf("%s", kTypSep);
      } else {
        printf("##    tbsymptr   = <%08lx>   ##\n", addr(d ? d->tbsymptr : nullptr));
        printf("%s", kTypSep);
        if (MemBlk* m = mem_list(t)) shw_mem(m, 1);
      }
      if (d && d->tbsymptr) shw_sym(d->tbsymptr, "0_shw_typ");
      return;
    }
    if ((t->tbflag & TB_TAGMASK) == TB_ENUM) {
      TyBlk* d = enum_def(t);
      if (nomem) {
        printf("#  *** ENUM ***               #\n");
        printf("%s", kTypSep);
        printf("#  ignoring nested members.   #\n");
        printf("%s", kTypSep);
      } else {
        printf("#  *** ENUM ***             #\n");
        printf("##    tbemsymep  = <%08lx> ##\n", addr(d ? d->tbemsymep : nullptr));
        printf("%s", kTypSep);
        if (level != 120 && d && d->tbemls) shw_enmem(static_cast<EnumNode*>(d->tbemls), 1);
      }
      if (d && d->tbemsymep && (nomem || level != 120)) shw_sym(d->tbemsymep, "0_shw_typ");
      return;
    }
    printf("#  *** Basic Type ***         #\n");
    printf("%s", kTypSep);
    return;
  }
}

}  // namespace

const char* shw_name(const char* text, long length) {
  long n = length < 0 ? 0 : length;
  if (n > 31) n = 31;
  if (!text) n = 0;
  if (n) memcpy(g_name, text, (size_t)n);
  g_name[n] = 0;
  return g_name;
}

int32_t emmenbrc(const SymEntry* e) {
  // An enumeration constant keeps its value where an object keeps its mode
  // and first three flag bytes.
  int32_t v;
  memcpy(&v, &e->vrmode, sizeof v);
  return v;
}

void shw_sym(const SymEntry* e, const char* title) {
  printf("$ Symbol Table Dump ( %s )\n", title ? title : "");
  if (!e) {
    printf("!! Symbol pointer is EMPTY.!!\n");
    return;
  }
  printf("      vtnamsp    = <%s>\n", entry_name(e->vtnamsp));
  printf("%s", kSymSep);
  printf("$$$   ADDRESS    = <%08lx> $$\n", addr(e));
  printf("$$$   vtidcode   =  <%4x>   $$$\n", hx(e->h.vtidcode));
  printf("$$$   vtidflg    =  <%4x>   $$$\n", hx(e->h.vtidflg));
  printf("$$$   vtblokl    =  <%4d>   $$$\n", (int)e->vtblokl);
  printf("$$$   vtnamec    =  <%4x>   $$$\n", hx(e->vtnamec));
  printf("$$$   vrmode     =  <%4x>   $$$\n", hx(e->vrmode));
  printf("$$$   vrflag     =  <%4x>   $$$\n", hx(e->vrflag));
  printf("$$$   vrflag2    =  <%4x>   $$$\n", hx(e->vrflag2));
  printf("$$$   vrsymtno   =  <%5d>  $$$\n", (int)e->vrsymtno);
  printf("$$$   vrintrno   =  <%4d>   $$$\n", (int)e->vrintrno);
  printf("$$$   vtfileno   =  <%4d>   $$$\n", (int)e->vtfileno);
  printf("$$$   vtlineno   =  <%4d>   $$$\n", (int)e->vtlineno);
  printf("$$$   vtlistno   =  <%4d>   $$$\n", (int)e->vtlistno);
  printf("$$$   vtdoutf    =  <%4x>   $$$\n", (unsigned)e->vtdoutf);
  printf("%s", kSymSep);
  if (e->vttype && !(title && title[0] == '0')) shw_typ(static_cast<TyBlk*>(e->vttype), 1);
}

void shw_enm(const SymEntry* e, const char* title) {
  printf("$ ENUM Symbol Table Dump ( %s )\n", title ? title : "");
  if (!e) {
    printf("!! Symbol pointer is EMPTY.!!\n");
    return;
  }
  printf("      ennamsp    = <%s>\n", entry_name(e->vtnamsp));
  printf("%s", kEnmSep);
  printf("EEE   ADDRESS    = <%08lx> E\n", addr(e));
  printf("EEE   emidcode   = <%4x>   EEE\n", hx(e->h.vtidcode));
  printf("EEE   emidflg    = <%4x>   EEE\n", hx(e->h.vtidflg));
  printf("EEE   emblokl    = <%4d>   EEE\n", (int)e->vtblokl);
  printf("EEE   emnamec    = <%4x>   EEE\n", hx(e->vtnamec));
  printf("EEE   emmenbrc   = <%4ld>   EEE\n", (long)emmenbrc(e));
  printf("EEE   emsymtno   = <%5d>  EEE\n", (int)e->vrsymtno);
  printf("EEE   vtfileno   = <%4d>   EEE\n", (int)e->vtfileno);
  printf("EEE   vtlineno   = <%4d>   EEE\n", (int)e->vtlineno);
  printf("EEE   vtlistno   = <%4d>   EEE\n", (int)e->vtlistno);
  printf("EEE   vtdoutf    = <%4x>   EEE\n", (unsigned)e->vtdoutf);
  printf("%s", kEnmSep);
  if (e->vttype) shw_typ(static_cast<TyBlk*>(e->vttype), 120);
}

void shw_lbl(const LabelEntry* e, const char* title) {
  printf("$ Labele Symbol Table Dump ( %s )\n", title ? title : "");
  if (!e) {
    printf("!! Symbol pointer is EMPTY.!!\n");
    return;
  }
  printf("      ltnamsp    = <%s>\n", entry_name(e->ltnamsp));
  printf("%s", kLblSep);
  printf("LLL   ADDRESS    = <%08lx> L\n", addr(e));
  printf("LLL   ltidcode   = <%4x>   LLL\n", hx(e->h.vtidcode));
  printf("LLL   ltidflg    = <%4x>   LLL\n", hx(e->h.vtidflg));
  printf("LLL   ltdefflg   = <%4x>   LLL\n", hx(e->ltdefflg));
  printf("LLL   ltrefflg   = <%4d>   LLL\n", (int)e->ltrefflg);
  printf("LLL   ltsymtno   = <%4d>   LLL\n", (int)e->ltsymtno);
  printf("LLL   ltintrno   = <%4d>   LLL\n", (int)e->ltintrno);
  printf("LLL   ltfileno   = <%4d>   LLL\n", (int)e->ltfileno);
  printf("LLL   ltlineno   = <%4d>   LLL\n", (int)e->ltlineno);
  printf("LLL   ltlistno   = <%4d>   LLL\n", (int)e->ltlistno);
  printf("%s", kLblSep);
}

void shw_typ(TyBlk* t, int level) { type_dump(t, level, false, true); }
void shw_typ_nomem(TyBlk* t, int level) { type_dump(t, level, true, true); }

void shw_mem(const MemBlk* m, int level) {
  printf("%%  Member Block Dump ( %d )\n", level);
  if (!m) {
    printf("!! Member Block Pointer is EMPTY.!!\n");
    return;
  }
  for (;;) {
    printf("%s", kMemSep);
    printf("MMM   ADDRESS    = <%08lx>MMM\n", addr(m));
    printf("MMM   stnamel    =  <%4d>   MMM\n", (int)m->stnamel);
    printf("MMM   stbitflg   =  <%4x>   MMM\n", hx(m->stbitflg));
    printf("MMM   stbitoff   =  <%4d>   MMM\n", (int)m->stbitoff);
    printf("MMM   stbitsz    =  <%4d>   MMM\n", (int)m->stbitsz);
    printf("MMM   ststroff   =  <%4d>   MMM\n", (int)m->ststroff);
    printf("MMM   stsymtno   =  <%5d>  MMM\n", (int)m->stsymtno);
    printf("MMM   stfileno   =  <%4d>   MMM\n", (int)m->stfileno);
    printf("MMM   stlineno   =  <%4d>   MMM\n", (int)m->stlineno);
    printf("MMM   stlistno   =  <%4d>   MMM\n", (int)m->stlistno);
    printf("%s", kMemSep);
    printf("MMM   NAME = <%s>.\n", shw_name(m->stnamep, m->stnamel));
    printf("%s", kMemSep);
    if (m->sttype) shw_typ_nomem(m->sttype, 1);
    m = m->stnext;
    if (!m) return;
    printf("%%  Member Block Dump ( %d )\n", ++level);
  }
}

void shw_prt(const ProtoArg* p, int level) {
  printf("@  Proto-arg. Block Dump ( %d )\n", level);
  if (!p) {
    printf("!! Proto-argument Block Pointer is EMPTY.!!\n");
    return;
  }
  for (;;) {
    printf("%s", kPrtSep);
    printf("PPP   ADDRESS    = <%08lx> P\n", addr(p));
    printf("PPP   ptargnp    = <%08lx> P\n", addr(p->ptargnp));
    printf("PPP   ptsymep    = <%08lx> P\n", addr(p->ptsymep));
    printf("PPP   ptarg      = <%4x>   PPP\n", hx(p->ptarg));
    printf("PPP   ptstrgc    = <%4x>   PPP\n", hx(p->ptstrgc));
    printf("%s", kPrtSep);
    if (p->ptsymep) shw_sym(p->ptsymep, "0_shw_prt");
    if (p->pttype) shw_typ(p->pttype, 1);
    p = p->ptnext;
    if (!p) return;
    printf("@  Proto-arg. Block Dump ( %d )\n", ++level);
  }
}

void shw_enmem(const EnumNode* n, int level) {
  printf("%%  Member Block Dump ( %d )\n", level);
  if (!n) {
    printf("!! Member Block Pointer is EMPTY.!!\n");
    return;
  }
  for (;;) {
    printf("%s", kEnlSep);
    printf("MMM   ADDRESS      = <%08lx> MMM\n", addr(n));
    printf("MMM     SYB_POINT  = <%08lx> MMM\n", addr(n->SYB_POINT));
    printf("MMM     NEXT_POINT = <%08lx> MMM\n", addr(n->NEXT_POINT));
    printf("%s", kEnlSep);
    if (n->SYB_POINT) shw_enm(n->SYB_POINT, "shw_enmem");
    n = n->NEXT_POINT;
    if (!n) return;
    printf("%%  Member Block Dump ( %d )\n", ++level);
  }
}
