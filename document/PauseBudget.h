// A bound on the sum of the pauses a long run of steps takes: each step may ask for its pause,
// and gets what is left of the budget.
#pragma once

#include "platform/win/WinTypes.h"

#include <algorithm>

// The loader's progress steps wait at most this long in all, whatever the project's size.
inline constexpr DWORD kLoadPauseBudgetMs = 1000;

class PauseBudget {
public:
    explicit PauseBudget(DWORD total) : m_left(total) {}
    // The part of the wanted pause the budget still allows; that much is spent.
    DWORD Take(DWORD wanted) {
        const DWORD granted = std::min(wanted, m_left);
        m_left -= granted;
        return granted;
    }

private:
    DWORD m_left;
};
