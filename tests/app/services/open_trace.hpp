#pragma once
// Which paths the process opens while a trace is alive: every open through
// the C library (open, openat, fopen and their 64-bit names), from this
// program and from the libraries it loads. Linked into a test program, it
// stands between the callers and the C library.

#include <string>
#include <vector>

namespace vorlix::test {

class OpenTrace {
public:
    OpenTrace();
    ~OpenTrace();
    OpenTrace(const OpenTrace&) = delete;
    OpenTrace& operator=(const OpenTrace&) = delete;

    // The paths opened since the trace began, as the callers passed them
    // (relative to a directory descriptor for the *at calls).
    std::vector<std::string> paths() const;
};

}  // namespace vorlix::test
