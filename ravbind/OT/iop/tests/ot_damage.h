// What a run printed, with the code and reason that the unit reader gave for
// refusing a unit: the message itself names only the object.
#pragma once
#include <string>

#include "OT/iop/in_cainf.h"

inline std::string withDamageReason(const std::string& printed) {
    return printed + "\n" + in_damageReason().c_str();
}
