// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

// Whether the person the current thread works for stopped waiting. A store's long waits (a server made to answer
// again) ask between two attempts and give up when told, failing as if they had waited in vain. The window's
// worker says so for each call it runs; on every other thread nobody ever stops waiting.
bool desistiu();

// While it lives, desistiu() on this thread asks `pergunta`.
class Desistencia
{
public:
    explicit Desistencia(std::function<bool()> pergunta);
    ~Desistencia();

    Desistencia(const Desistencia &) = delete;
    Desistencia &operator=(const Desistencia &) = delete;

private:
    std::function<bool()> pergunta_;
    const std::function<bool()> *anterior_;
};
