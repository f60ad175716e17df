// The DWARF steps of a link, between the section checks and the relocation: merge
// the DWARF tables, revise their relocation tables, compute the debug section
// sizes, revise again and give the debug sections their addresses.
#pragma once

#include <functional>

// Runs the steps in their order; `point` is called with each step's label where
// the step begins (the link's timing points).
void dw_updateDebugTables(const std::function<void(const char*)>& point);
