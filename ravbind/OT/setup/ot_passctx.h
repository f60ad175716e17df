// The tables a pass of the link-time optimizer works on: the linker's model
// and relocation list, the optimizer's globals and the state of each pass
// that keeps one over its run.
// The driver makes one per link and hands it to each pass entry, so that a
// pass names the tables it reads rather than reaching for them, and a test
// can run a pass on tables of its own.
#pragma once
#include <cstdint>
#include <memory>

struct OCLinkTables;
struct INOptGlobals;
struct CAState;
struct RGState;
struct CCState;
struct CCVNState;
struct CCWZState;
struct CFState;
struct INReaderState;
struct CCKXState;
struct CFDescriptions;
struct VACandidateLists;
class OTUtility;

struct OTPassContext {
    OCLinkTables& tables;
    INOptGlobals& globals;
    CAState& cache;
    RGState& registers;
    CCState& sameCode;
    CCVNState& sameCodeVN;
    CCWZState& sameCodeWZ;
    CFState& branch;
    // The $iop reader's record: the link makes it before its inputs load.
    INReaderState& reader;
    // The KX common-code pass's tree and records, apart from CCState, which
    // it clears wholesale; the pieces the description found complete, kept
    // for the string and branch passes until the control forgets them.
    CCKXState& sameCodeKX;
    CFDescriptions& descriptions;
    // The VN variable-access pass's candidate lists.
    VACandidateLists& varAccess;
    // The family utility of the running pass: made when the pass asks for it
    // (OTUtility::getInstanceKX and its kin), ended when the pass is done.
    std::unique_ptr<OTUtility>& utility;
};

// The processor-mode word and the byte-order flag (1: little-endian) of the
// link whose tables are handed: each link decodes by its own.
uint32_t oc_cpumod(const OCLinkTables& tables);
uint32_t oc_cpulittle(const OCLinkTables& tables);
inline uint32_t oc_cpumod(const OTPassContext& cx) { return oc_cpumod(cx.tables); }
inline uint32_t oc_cpulittle(const OTPassContext& cx) { return oc_cpulittle(cx.tables); }
enum : uint32_t { CPUMOD_KX = 0x60, CPUMOD_KX1 = 0x20, CPUMOD_KX2 = 0x40, CPUMOD_ADV = 0x100 };
