#pragma once

#include <utility>

// Unwraps a sim::Result into `lhs`, or returns its error from the enclosing function.
#define SIM_TRY_JOIN2(a, b) a##b
#define SIM_TRY_JOIN(a, b) SIM_TRY_JOIN2(a, b)
#define SIM_TRY_IMPL(tmp, lhs, expr) \
    auto tmp = (expr);               \
    if (!tmp) return tmp.error();    \
    lhs = std::move(*tmp)
#define SIM_TRY(lhs, expr) SIM_TRY_IMPL(SIM_TRY_JOIN(sim_try_, __LINE__), lhs, expr)
