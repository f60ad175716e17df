// The product strings: the listing title, the version the .cmn reader checks,
// and the copyright line.
#pragma once

inline constexpr const char CMN_PRODUCT_TITLE[] = "KX SERIES C/C++ Compiler (V.9.04.03.000)";
inline constexpr const char CMN_VERSION_TEXT[] = "KX SERIES C/C++ Compiler V.9.04.03.000";
inline constexpr const char CMN_COPYRIGHT_TEXT[] =
    "Copyright (C) KX Toolchain Developers. All rights reserved.";
