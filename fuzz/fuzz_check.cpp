// libFuzzer target of the differential test: a run that ends on a line of
// a description file the checker passed is a miss, and ends the fuzzer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "differential.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto miss = differential(std::string_view(reinterpret_cast<const char*>(data), size));
    if (miss) {
        std::fprintf(stderr, "miss: %s ends at %s: %s\n", miss->command.c_str(), miss->place.c_str(), miss->message.c_str());
        std::abort();
    }
    return 0;
}
