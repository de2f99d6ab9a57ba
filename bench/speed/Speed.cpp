#include "bench/speed/Speed.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
std::vector<SpeedCase>& cases()
{
    static std::vector<SpeedCase> all;
    return all;
}
} // namespace

int speed_register(const SpeedCase& c)
{
    cases().push_back(c);
    return static_cast<int>(cases().size());
}

int main(int argc, char** argv)
{
    const char* filter = argc > 1 ? argv[1] : nullptr;
    const size_t n = 16384;
    std::vector<uint8_t> buf(n);
    for (size_t i = 0; i < n; ++i)
        buf[i] = static_cast<uint8_t>(i * 131 + 7);
    std::printf("%-34s %10s\n", "case (16 KiB buffers)", "MB/s");
    for (const SpeedCase& c : cases()) {
        if (filter && !std::strstr(c.name, filter))
            continue;
        if (c.setup && !c.setup()) {
            std::printf("%-34s %10s\n", c.name, "skipped");
            continue;
        }
        using clock = std::chrono::steady_clock;
        c.run(buf.data(), n); // warm up
        size_t iters = 0;
        const auto start = clock::now();
        double secs = 0;
        do {
            for (int k = 0; k < 16; ++k)
                c.run(buf.data(), n);
            iters += 16;
            secs = std::chrono::duration<double>(clock::now() - start).count();
        } while (secs < 0.5);
        std::printf("%-34s %10.1f\n", c.name, static_cast<double>(iters * n) / secs / 1e6);
        if (c.teardown)
            c.teardown();
    }
    return 0;
}
