/*
 * The array-region analysis' record of one interprocedural variable: a
 * variable takes part in the analysis exactly when its IP_Object carries
 * one.  An array's record holds its declared bounds, which the region
 * operations clip regions to.
 */
#ifndef BORVELKX_IP_AFLOW_IPA_OBJECT_INFO_H
#define BORVELKX_IP_AFLOW_IPA_OBJECT_INFO_H

#include <cstdint>

#include "IP_AFLOW/ar_region.h"

struct IP_Object;

namespace ipa {

struct IPA_Object_Info {
    IP_Object* ip_object;
    void* lactual;     /* the actual argument of a formal while a call is mapped */
    int16_t wndims;    /* 0 for a scalar */
    ar_cell* ldimrlus; /* declared bounds, dimension 1 first; one reference each */
    exp* lidexp;       /* the cached ID of the variable with coefficient 1 */
    uint8_t wchanging; /* set while a substitution counts the variable as changing */
};

/* The record of an IP_Object, null when it has none (or for null). */
IPA_Object_Info* IPA_Object_Info_Of(void* ip_object);
/* A zeroed record from the region-algebra pool hung on the object, with the
 * declared bounds (held once each) when dims is not null. */
IPA_Object_Info* IPA_New_Object_Info(IP_Object* object, ar_cell* dims);

} // namespace ipa

#endif
