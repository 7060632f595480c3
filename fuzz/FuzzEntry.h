#pragma once
// Each fuzz target is a plain function, so that the ordinary tests can replay the saved corpus
// through it; built as a libFuzzer program (TROVIX_FUZZ_MAIN), TROVIX_FUZZ_ENTRY also makes it
// the program's entry.
#include <cstddef>
#include <cstdint>

#ifdef TROVIX_FUZZ_MAIN
#define TROVIX_FUZZ_ENTRY(fn)                                                              \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
        return fn(data, size);                                                           \
    }
#else
#define TROVIX_FUZZ_ENTRY(fn)
#endif

// Stops the run (and the fuzzer, which reports the input) when an invariant fails.
#define FUZZ_CHECK(cond)             \
    do {                             \
        if (!(cond)) __builtin_trap(); \
    } while (0)

namespace fuzz {
int requestHead(const std::uint8_t* data, std::size_t size);
int jsonBinder(const std::uint8_t* data, std::size_t size);
int rangeHeader(const std::uint8_t* data, std::size_t size);
int multipartBody(const std::uint8_t* data, std::size_t size);
}  // namespace fuzz
