// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "resumo_importacao.h"

#include <QMutex>

#include <atomic>

// The counting observer for an import that runs on a thread of its own: the window's thread reads the counts
// while the import adds to them, and may ask it to stop after the record under way.
class ProgressoImportacao : public ObservadorImportacao
{
public:
    void inicio(qint64 tamanho) override;
    void registo(qint64 numero, Desfecho desfecho, qint64 lidos, const std::exception *falha) override;
    void entidades(qint64 adicionadas, const QStringList &por_registar, const std::exception *falha) override;
    void aguardando(const QString &ficheiro) override;
    bool cancelado() override;
    void interrompida() override;

    // From any thread.
    void cancelar();
    ResumoImportacao resumo() const;

private:
    mutable QMutex mutex;
    ContagemImportacao contagem;
    std::atomic<bool> pedido_cancelar{false};
};
