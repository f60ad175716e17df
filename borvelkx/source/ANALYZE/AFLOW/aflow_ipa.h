/*
 * The interprocedural per-scope analyses that the set-up of a MIL scope
 * starts in the interprocedural scalar and region passes.
 */
#ifndef BORVELKX_ANALYZE_AFLOW_AFLOW_IPA_H
#define BORVELKX_ANALYZE_AFLOW_AFLOW_IPA_H

#include <cstdint>

/* The per-procedure steps of the array-region analysis (IP_AFLOW). */
void IPA_PPA_Scalar(void);
void IPA_PPA_Region(void);

/* The array data-flow state of the interprocedural region propagation,
 * which runs outside every function: the constraint systems' sections
 * are the propagation's (IPA_Push_Aflow_Sections), the Omega test's
 * state is opened for it and closed after. */
void Aflow_IPA_Open(void);
void Aflow_IPA_Close(void);

struct Loop;
/* Whether the interprocedural analysis asks for the loop to be normalized:
 * it never does. */
bool IPA_Loop_Normalize_Query(const Loop* loop);

/* The region form handed to the interprocedural region analysis: a chain
 * of pieces, each one range per array dimension whose bounds are a
 * constant plus a sum of identifiers times coefficients.  The analysis
 * names a variable by its symbol.  A piece is Exact when it holds just the
 * elements of the region it came from; otherwise it holds more. */
struct DictSymbol;
typedef const DictSymbol* IPA_Identifier;

struct IPA_Region_Term {
    IPA_Identifier Identifier;
    int32_t Coefficient;
};
struct IPA_Region_Bound {
    int32_t Constant;
    int32_t Count;
    IPA_Region_Term* Term; /* Term[0 .. Count - 1] */
};
struct IPA_Region_Range {
    IPA_Region_Bound Lower;
    IPA_Region_Bound Upper;
};
struct IPA_Region {
    IPA_Region* Next;
    int32_t Dimensions;
    int32_t Exact;
    IPA_Region_Range* Range; /* Range[0 .. Dimensions - 1] */
};
/* No element; any element (also the answer when a region cannot be put
 * in this form). */
extern IPA_Region IPA_Region_Empty_Record, IPA_Region_Unknown_Record;
#define IPA_Region_Empty (&IPA_Region_Empty_Record)
#define IPA_Region_Unknown (&IPA_Region_Unknown_Record)
inline bool IPA_Region_Is_Sentinel(const IPA_Region* r) { return !r || r == IPA_Region_Empty || r == IPA_Region_Unknown; }

/* Frees a chain of pieces; the sentinels and null are ignored. */
void Free_IPA_Region_List(IPA_Region* list);

#endif
