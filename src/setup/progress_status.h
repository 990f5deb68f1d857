// The status line during an install: the working text followed by the share
// of the install's bytes written so far. Pure: no system call.
#pragma once

#include "ground/bounded_text.h"

// The working text, a space, up to three digits and '%'.
typedef BoundedText<32> ProgressStatus;

// Whole percent of `total` that `done` is, rounded down: 100 only once all of
// it is done, never more, and 0 when `total` is 0.
unsigned ProgressPercent(unsigned long long done, unsigned long long total);

// `working`, a space, `percent` (0 to 100) in digits and '%': "正在安装… 37%".
void ComposeProgressStatus(ProgressStatus& status, const wchar_t* working, unsigned percent);
