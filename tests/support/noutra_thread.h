// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <future>
#include <utility>

// Runs `f` on a thread of its own and returns what it returns (or throws what it threw): for a test's own calls
// through a store the window could use, which may not be made on the window's thread (thread_da_janela.h).
template <class F> auto noutra_thread(F &&f)
{
    return std::async(std::launch::async, std::forward<F>(f)).get();
}
