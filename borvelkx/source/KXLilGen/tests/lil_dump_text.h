/* The dump tests' capture: what a dump routine writes to its FILE, as text. */
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

template <class Fn> std::string Text(Fn fn)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    fn(f);
    std::fclose(f);
    std::string out(buffer, size);
    std::free(buffer);
    return out;
}
