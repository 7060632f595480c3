// The packaged caller runs on the machines it is downloaded to, whose C library may be as old as
// glibc 2.31, while it is built against a newer one. The static C++ runtime and the start files
// of the build machine reach for symbols that only newer glibc versions have; the link redirects
// each of them here (-Wl,--wrap, see CMakeLists.txt), and each is served by what glibc 2.31
// already offers. The aliases below bind to the old versions explicitly; those versions are the
// x86-64 ones, so the build uses this file on x86-64 alone.
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

#if !defined(__x86_64__) || !defined(__GLIBC__)
#error "the glibc symbol versions below are those of x86-64"
#endif

namespace {

using InitFunction = void (*)(int, char**, char**);
using MainFunction = int (*)(int, char**, char**);

}  // namespace

extern "C" {

// glibc 2.2.5 entry points that later versions still export.
int startMainBefore234(MainFunction, int, char**, InitFunction, void (*)(), void (*)(), void*);
int pthreadOnceBefore234(pthread_once_t*, void (*)());
int pthreadKeyCreateBefore234(pthread_key_t*, void (*)(void*));
int xstatBefore233(int, const char*, struct stat*);
int lxstatBefore233(int, const char*, struct stat*);
int fxstat64Before233(int, int, struct stat64*);
__asm__(".symver startMainBefore234,__libc_start_main@GLIBC_2.2.5");
__asm__(".symver pthreadOnceBefore234,pthread_once@GLIBC_2.2.5");
__asm__(".symver pthreadKeyCreateBefore234,__pthread_key_create@GLIBC_2.2.5");
__asm__(".symver xstatBefore233,__xstat@GLIBC_2.2.5");
__asm__(".symver lxstatBefore233,__lxstat@GLIBC_2.2.5");
__asm__(".symver fxstat64Before233,__fxstat64@GLIBC_2.2.5");

// The program's own constructors, which the build machine's start files leave to the C library
// (2.34 and later run them from the dynamic section; older ones only through the `init` argument).
void _init();
extern InitFunction __init_array_start[] __attribute__((visibility("hidden")));
extern InitFunction __init_array_end[] __attribute__((visibility("hidden")));

static void runConstructors(int argc, char** argv, char** envp) {
    _init();
    for (InitFunction* f = __init_array_start; f != __init_array_end; ++f) (*f)(argc, argv, envp);
}

// Every glibc runs a non-empty `init` in place of its own constructor walk, so the constructors
// run once on old and new versions alike.
int __wrap___libc_start_main(MainFunction main, int argc, char** argv, InitFunction,
                             void (*fini)(), void (*rtldFini)(), void* stackEnd) {
    return startMainBefore234(main, argc, argv, runConstructors, fini, rtldFini, stackEnd);
}

int __wrap_pthread_once(pthread_once_t* once, void (*init)()) { return pthreadOnceBefore234(once, init); }

int __wrap___pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
    return pthreadKeyCreateBefore234(key, destructor);
}

// Before 2.33 the stat functions were wrappers around these, with the structure version 1.
int __wrap_stat(const char* path, struct stat* buf) { return xstatBefore233(1, path, buf); }
int __wrap_lstat(const char* path, struct stat* buf) { return lxstatBefore233(1, path, buf); }
int __wrap_fstat64(int fd, struct stat64* buf) { return fxstat64Before233(1, fd, buf); }

// The C++ runtime skips atomic reference counts while this says the process has one thread;
// zero keeps them atomic, which is always correct.
char __wrap___libc_single_threaded = 0;

// std::random_device's default source.
uint32_t __wrap_arc4random() {
    uint32_t value = 0;
    char* out = reinterpret_cast<char*>(&value);
    std::size_t got = 0;
    while (got < sizeof value) {
        const ssize_t n = getrandom(out + got, sizeof value - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
        else if (errno != EINTR) break;
    }
    return value;
}

// The unwinder's search for the object holding a code address (for an exception's frames), as
// older unwinders made it: over the loaded objects' program headers.
int __wrap__dl_find_object(void* address, dl_find_object* result) {
    struct Search {
        std::uintptr_t address;
        dl_find_object* result;
    } search{reinterpret_cast<std::uintptr_t>(address), result};
    auto visit = [](dl_phdr_info* info, std::size_t, void* data) -> int {
        auto* s = static_cast<Search*>(data);
        std::uintptr_t start = UINTPTR_MAX, end = 0;
        bool holds = false;
        void* ehFrame = nullptr;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr)& ph = info->dlpi_phdr[i];
            const std::uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
            if (ph.p_type == PT_GNU_EH_FRAME) ehFrame = reinterpret_cast<void*>(begin);
            if (ph.p_type != PT_LOAD) continue;
            if (begin < start) start = begin;
            if (begin + ph.p_memsz > end) end = begin + ph.p_memsz;
            if (s->address >= begin && s->address < begin + ph.p_memsz) holds = true;
        }
        if (!holds) return 0;
        *s->result = dl_find_object{};
        s->result->dlfo_map_start = reinterpret_cast<void*>(start);
        s->result->dlfo_map_end = reinterpret_cast<void*>(end);
        s->result->dlfo_eh_frame = ehFrame;
        return 1;
    };
    return dl_iterate_phdr(visit, &search) == 1 ? 0 : -1;
}

}  // extern "C"
