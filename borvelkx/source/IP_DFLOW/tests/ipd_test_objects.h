/* Variables for the value tests: a program-wide signed 4-byte int, looked
 * up (and made) in the object table by name. */
#pragma once
#include <cstdint>
#include <cstring>

#include "Dict/attr_mgr.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_string.h"

inline IP_Object* ipd_test_int_var(const char* name)
{
    IPD_ObjectKey k{};
    k.Location = IPD_LOC_STATIC;
    k.Scope = IPD_SCOPE_PROGRAM;
    k.NameClass = IPD_NAME_ID;
    k.Name = reinterpret_cast<uintptr_t>(IPD_Intern_String(name, static_cast<int32_t>(std::strlen(name))));
    TypePair t{0, 0};
    t.TypeCode = static_cast<uint32_t>(Attr_FromAttrCode(&t.Attribute, ATTR_SIGNED_INT_4));
    k.Type = t.Attribute;
    k.Attr = t.TypeCode;
    k.Size = 4;
    return IPD_Lookup_IP_Object(&k, 1);
}
