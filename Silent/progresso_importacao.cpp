// SPDX-License-Identifier: GPL-3.0-or-later
#include "progresso_importacao.h"

// Lets one thread count an import while another reads the counts: the outcomes go to `contagem`
// and resumo() copies the totals out, all under one mutex, so a copy never shows a record half
// counted. The request to stop travels apart, in an atomic flag that needs no lock.
void ProgressoImportacao::inicio(qint64 tamanho)
{
    const QMutexLocker lock(&mutex);
    contagem.inicio(tamanho);
}

void ProgressoImportacao::registo(qint64 numero, Desfecho desfecho, qint64 lidos, const std::exception *falha)
{
    const QMutexLocker lock(&mutex);
    contagem.registo(numero, desfecho, lidos, falha);
}

void ProgressoImportacao::entidades(qint64 adicionadas, const QStringList &por_registar, const std::exception *falha)
{
    const QMutexLocker lock(&mutex);
    contagem.entidades(adicionadas, por_registar, falha);
}

void ProgressoImportacao::aguardando(const QString &ficheiro)
{
    const QMutexLocker lock(&mutex);
    contagem.aguardando(ficheiro);
}

bool ProgressoImportacao::cancelado()
{
    return pedido_cancelar.load();
}

void ProgressoImportacao::interrompida()
{
    const QMutexLocker lock(&mutex);
    contagem.interrompida();
}

void ProgressoImportacao::cancelar()
{
    // Nothing sets the flag back to false, so an object once told to stop keeps saying so.
    pedido_cancelar.store(true);
}

ResumoImportacao ProgressoImportacao::resumo() const
{
    const QMutexLocker lock(&mutex);
    return contagem.resumo();
}
