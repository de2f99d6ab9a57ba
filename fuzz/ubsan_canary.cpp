// One signed overflow, as the fuzz tree's code would have it: with undefined
// behaviour fatal the process ends with a failure; with it recoverable the
// report only prints and the process ends with 0.
#include <climits>
#include <cstdio>

int main(int argc, char**)
{
    volatile int big = INT_MAX;
    const int sum = big + argc; // argc is at least 1
    std::printf("undefined behaviour went on: %d\n", sum);
    return 0;
}
