/*
 * Records every path passed to open, open64, openat, openat64, fopen and fopen64 while an
 * OpenTrace object exists, and forwards each call to the next definition of the same symbol. The
 * constructor installs a fresh vector, note appends to it, and paths copies it out. The destructor
 * frees the vector and resets the shared pointer, so opens made after it are forwarded but not
 * recorded. Every access to the shared pointer is made under one mutex.
 */
#include "app/services/open_trace.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>

#include <mutex>

namespace vorlix::test {
namespace {

std::mutex trace_mutex;
// Null whenever no trace is alive; note checks for that and then drops the path, so opens before
// or after a trace go unrecorded.
std::vector<std::string>* traced = nullptr;

void note(const char* path) {
    // Takes the same mutex as the constructor and destructor, so a path is never appended while
    // the vector is being created or freed.
    const std::lock_guard lock(trace_mutex);
    if (traced != nullptr && path != nullptr) traced->emplace_back(path);
}

template <class F>
F next(const char* name) {
    // RTLD_NEXT looks the symbol up in the objects loaded after this one, so each wrapper reaches
    // the C library's function rather than calling itself again.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

mode_t mode_of(int flags, va_list args) {
    // The mode argument is present only when O_CREAT or O_TMPFILE is set, so va_arg is read only
    // then, and otherwise 0 is passed on. __O_TMPFILE is compared as a whole, so flags that share
    // only some of its bits do not count.
    return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE ? static_cast<mode_t>(va_arg(args, int))
                                                                     : 0;
}

}  // namespace

OpenTrace::OpenTrace() {
    const std::lock_guard lock(trace_mutex);
    traced = new std::vector<std::string>();
}

OpenTrace::~OpenTrace() {
    const std::lock_guard lock(trace_mutex);
    delete traced;
    traced = nullptr;
}

std::vector<std::string> OpenTrace::paths() const {
    const std::lock_guard lock(trace_mutex);
    return *traced;
}

}  // namespace vorlix::test

extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = vorlix::test::mode_of(flags, args);
    va_end(args);
    // The path is recorded before the call is forwarded, so it appears in the trace even when the
    // open then fails.
    vorlix::test::note(path);
    // The mode is always passed as the third argument; when neither creation flag is set, it is 0.
    return vorlix::test::next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = vorlix::test::mode_of(flags, args);
    va_end(args);
    vorlix::test::note(path);
    return vorlix::test::next<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = vorlix::test::mode_of(flags, args);
    va_end(args);
    vorlix::test::note(path);
    return vorlix::test::next<int (*)(int, const char*, int, ...)>("openat")(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = vorlix::test::mode_of(flags, args);
    va_end(args);
    vorlix::test::note(path);
    return vorlix::test::next<int (*)(int, const char*, int, ...)>("openat64")(dir, path, flags, mode);
}

FILE* fopen(const char* path, const char* mode) {
    // Like the open wrappers, this records the path first and then hands both arguments to the
    // next fopen unchanged.
    vorlix::test::note(path);
    return vorlix::test::next<FILE* (*)(const char*, const char*)>("fopen")(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    vorlix::test::note(path);
    return vorlix::test::next<FILE* (*)(const char*, const char*)>("fopen64")(path, mode);
}

}  // extern "C"
