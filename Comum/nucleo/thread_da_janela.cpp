// SPDX-License-Identifier: GPL-3.0-or-later
#include "thread_da_janela.h"

#include <QThread>
#include <QtGlobal>

#include <atomic>

namespace {

std::atomic<Qt::HANDLE> &thread_marcada()
{
    // Null until a thread is marked, so a program that marks none passes the check; atomic because
    // workers read it.
    static std::atomic<Qt::HANDLE> thread{nullptr};
    return thread;
}

bool verificar()
{
#ifndef NDEBUG
    return true;
#else
    // The environment is read once, at the first check; setting the variable later changes
    // nothing.
    static const bool pedido = qEnvironmentVariableIsSet("CARTULO_VERIFICAR_THREAD");
    return pedido;
#endif
}

} // namespace

void marcar_thread_da_janela()
{
    thread_marcada() = QThread::currentThreadId();
}

void exigir_fora_da_janela(const char *chamada)
{
    if (verificar() && QThread::currentThreadId() == thread_marcada().load())
        qFatal("%s was called on the window's thread: the window calls the store through its worker", chamada);
}
