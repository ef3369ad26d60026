// SPDX-License-Identifier: GPL-3.0-or-later
#include "desistencia.h"

#include <utility>

namespace {

// Holds the current question of each thread; Desistencia objects nest, each destructor restoring
// the question before, so they must end in reverse order.
thread_local const std::function<bool()> *pergunta_do_fio = nullptr;

} // namespace

bool desistiu()
{
    return pergunta_do_fio && (*pergunta_do_fio)();
}

Desistencia::Desistencia(std::function<bool()> pergunta)
    : pergunta_(std::move(pergunta)), anterior_(std::exchange(pergunta_do_fio, &pergunta_))
{
}

Desistencia::~Desistencia()
{
    pergunta_do_fio = anterior_;
}
