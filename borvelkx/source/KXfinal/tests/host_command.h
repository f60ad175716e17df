/*
 * The object-writer tests read what they wrote with the host's readelf: runs
 * a command line of the test's own making and returns what it printed on
 * both streams.
 */
#ifndef BORVELKX_KXFINAL_TESTS_HOST_COMMAND_H
#define BORVELKX_KXFINAL_TESTS_HOST_COMMAND_H

#include <cstdio>
#include <string>

namespace emit_test {

inline std::string host_output(const std::string& command)
{
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    ::pclose(p);
    return out;
}

} // namespace emit_test

#endif
