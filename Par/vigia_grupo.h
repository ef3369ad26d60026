// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "armazem_documentos.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

class QTimer;

// Keeps the window's list live: every second it asks the store, off the window's thread, for the cheap mark of
// the shown group's entity-year, and when the mark moved (the importer, another window or desk, the relink, an
// undo wrote there) it reads the group's rows and hands them over. Nothing is asked while another store call is
// running or waiting, nor while the window is hidden. A failed look keeps what the list shows: it is said once,
// when looks that went well start failing, and the next look tries again.
class VigiaGrupo : public QObject
{
    Q_OBJECT

public:
    static constexpr int intervalo_ms = 1000;

    // `grupo`: the group the window shows now (none while its code names none).
    VigiaGrupo(std::function<std::optional<GrupoDocumentos>()> grupo, QWidget *janela);

signals:
    // The rows the group holds now, read after a change somewhere in its year (or after the group changed).
    void linhas_lidas(const GrupoDocumentos &grupo, const QList<LinhaDocumento> &linhas);
    // The group's rows could not be read (`porque`: the failure's sentence): said once until a look goes well.
    void leitura_falhou(const GrupoDocumentos &grupo, const QString &porque);

private:
    void olhar();

    std::function<std::optional<GrupoDocumentos>()> grupo_;
    QWidget *janela_ = nullptr;
    QTimer *relogio_ = nullptr;
    // The group last looked at and its year's mark then; a group not seen before is read once.
    std::optional<GrupoDocumentos> visto_;
    QByteArray marca_;
    bool a_olhar_ = false;
    // The group whose look failed last, until a look goes well.
    std::optional<GrupoDocumentos> falhou_em_;
};
