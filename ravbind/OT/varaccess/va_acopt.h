// The variable-access pass of the VN families: often-used variables move into
// the areas that 8-bit and 16-bit absolute addresses reach, so that their
// accesses get shorter.  This header holds the candidate lists and the
// placement of the candidates in the free areas.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/ot_passctx.h"
#include "OT/setup/va_records.h"

// The candidate lists, each ordered by the accesses that get shorter (the
// profile's entries first): 8-bit and 16-bit candidates of ROM and of RAM.
struct VACandidateLists {
    REFCNT* rom8 = nullptr;
    REFCNT* rom16 = nullptr;
    REFCNT* ram8 = nullptr;
    REFCNT* ram16 = nullptr;
    // The profile-count lists, joined in front of the static ones.
    REFCNT* rom8Profile = nullptr;
    REFCNT* ram8Profile = nullptr;
    REFCNT* rom16Profile = nullptr;
    REFCNT* ram16Profile = nullptr;
    // The 8-bit candidates of ROM and of RAM.
    uint32_t count8Rom = 0;
    uint32_t count8Ram = 0;
};
VACandidateLists& va_lists(const OTPassContext& cx);
// The 8-bit candidates of a memory kind (1 ROM, else RAM), and the 16-bit ones.
REFCNT*& va_list8(const OTPassContext& cx, int kind);
REFCNT*& va_list16(const OTPassContext& cx, int kind);

// The parts of the free areas of a kind's map table that lie in the 8-bit
// window (at the top of the space, or at sbr on VNQ; none with sbr=User).
ASSINF2* va_mk_abs8_area(const OTPassContext& cx, int kind);
// Gives 8-bit candidates their addresses in the areas, first fit in list
// order; an area with a free tail of 2 bytes or more is split behind its
// entries.
void va_set_abs8(const OTPassContext& cx, ASSINF2* areas, int kind);
// Gives candidates of both lists room in the areas that have no entries yet;
// true when one was placed.
bool va_set_abs16(const OTPassContext& cx, ASSINF2* areas, int kind);
// 1 when the next entry of the chain comes from the entry's object file, 0
// when from another, 0xFFFF when there is none.
uint16_t va_nxabs8_chk(const REFCNT* entry);
void va_free_refcnt(REFCNT* chain);
void va_free_assinf(ASSINF2* list);

struct OCMapSettings;
// Where the short forms reach an absolute address: 1 in the 8-bit area, 2 in
// the 16-bit area (the lowest and highest 32 KB; none in a 64 KB space), else 0.
int va_area_kind(const OTPassContext& cx, uint32_t address);
int va_area_kind(uint32_t address, const OCMapSettings& settings);
int va_area16_kind(const OTPassContext& cx, uint32_t address);
int va_area16_kind(uint32_t address, const OCMapSettings& settings);
// False only on VNQ with an sbr address outside the 16-bit area.
bool va_sbr_in_abs16(const OTPassContext& cx);
bool va_sbr_in_abs16(const OCMapSettings& settings);

// The candidate lists by number: 1 ROM_8, 2 RAM_8, 3 ROM_16, 4 RAM_16, and 5
// to 8 the same with profile counts.
REFCNT*& va_refList(const OTPassContext& cx, int number);
// Files the entry in list k before the first entry with a smaller count.
void va_make_tbl(const OTPassContext& cx, REFCNT* entry, int k);
// The second list behind the first.
REFCNT* va_join_tbl(REFCNT* first, REFCNT* second);

// Whether the pass may handle the variable: mode 0 for the rewriting in
// place, mode 1 for a move (which asks more of it).
bool va_sym_sel(const OTPassContext& cx, CMPosition symbolPos, int mode);
// Files every candidate of the symbol list in its list, the profile lists
// joined in front of the static ones.
void va_mkreftbl(const OTPassContext& cx);

// The first phase: every variable that already lies where a short address
// reaches gets its accesses rewritten in place and is marked.
void va_accs_opt(const OTPassContext& cx);

// Moving: every area that received entries becomes a new section, each entry
// is reported (message 3), moved there and its accesses rewritten.
void va_mk_area_sct(const OTPassContext& cx, ASSINF2* areas);
void va_sym_msg(const REFCNT* entry, const char* sectionName);
void va_sec_chg(const OTPassContext& cx, const REFCNT* entry, const char* sectionName);
// C$BSEC's position.
CMPosition& va_bsecPosition(const OTPassContext& cx);

// The placement of one memory kind (1 ROM, 2 RAM): the 8-bit candidates in
// the 8-bit window, then, in the Advanced and Maximum modes, the rest in the
// 16-bit areas until an iteration places nothing.
void va_control(const OTPassContext& cx, int kind);
void va_refcnt(const OTPassContext& cx, ASSINF2* byteAreas, int kind);

// The pass, its working state and its trace dumps.
void va_main(const OTPassContext& cx);
void va_init_work(const OTPassContext& cx);
void va_dump_maptbl(const OTPassContext& cx, int kind);
void va_dump_reftbl(const OTPassContext& cx);
void va_dump_reflist(const REFCNT* entry);
