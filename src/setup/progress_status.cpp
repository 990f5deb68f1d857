#include "setup/progress_status.h"

unsigned ProgressPercent(unsigned long long done, unsigned long long total)
{
    if (total == 0) {
        return 0;
    }
    if (done > total) {
        done = total;
    }
    // The largest share whose bytes are written, found by halving: products
    // of 64 bits only, no 64-bit division, which a program without the C
    // run-time has no routine for.
    const unsigned long long hundredfold = done * 100;
    unsigned low = 0;
    unsigned high = 100;
    while (low < high) {
        const unsigned middle = (low + high + 1) / 2;
        if (total * middle <= hundredfold) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

void ComposeProgressStatus(ProgressStatus& status, const wchar_t* working, unsigned percent)
{
    if (percent > 100) {
        percent = 100;
    }
    wchar_t number[6];
    unsigned at = sizeof(number) / sizeof(number[0]) - 1;
    number[at] = 0;
    number[--at] = L'%';
    do {
        number[--at] = static_cast<wchar_t>(L'0' + percent % 10);
        percent /= 10;
    } while (percent != 0);
    status.assign(working);
    status.append(L" ");
    status.append(number + at);
}
