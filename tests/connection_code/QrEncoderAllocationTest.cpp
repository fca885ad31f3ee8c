// Encode works in the record alone: it must not allocate, even for the
// largest symbols.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "connection_code/QrEncoder.h"

namespace {
std::atomic<long> gAllocations{0};
}  // namespace

// Replaces the global operator for the whole test program. The default array form calls it too and
// is counted; a direct malloc is not.
void* operator new(std::size_t size) {
    ++gAllocations;
    // malloc(0) may return null, which would look like exhausted memory.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

TEST(QrEncoderAllocation, EncodeAllocatesNothing) {
    auto encoder = std::make_unique<QrEncoder>();
    // Built before counting starts. The last text exceeds the 5596 digits version 40 holds, so the
    // failing path is measured too.
    const std::string texts[] = {"**192.168.1.100*8080*", std::string(2331, 'q'),
                                 std::string(5596, '5'), std::string(6000, '5')};
    for (const std::string& text : texts) {
        const long before = gAllocations.load();
        encoder->Encode(text.c_str());
        EXPECT_EQ(gAllocations.load() - before, 0) << text.size() << " bytes";
    }
}

}  // namespace
