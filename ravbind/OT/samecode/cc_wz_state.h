// What the WZ family's common-code pass keeps over one run: each copy of a
// master's relocation with the relocation it was made from.  It lives in the
// link's pass states and the pass clears it as it starts and as it ends.
#pragma once
#include <unordered_map>

#include "OT/setup/oc_serch.h"

struct CCWZState {
    std::unordered_map<OCRelPos, OCRelPos> copySource;
};
