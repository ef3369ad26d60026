// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "armazem_documentos.h"
#include "grupo_atual.h"

#include <memory>

class QWidget;
class TabelaDocumentos;

// What the document commands need of the window they act in: its group, its list, a way to show another group
// and its note under the list. The window answers for its widgets; the commands never reach into them.
class JanelaDocumentos
{
public:
    // The widget the commands' dialogs and boxes open over.
    virtual QWidget *janela() = 0;
    // The group the code box and the selectors hold.
    virtual GrupoAtual grupo_atual() const = 0;
    // Whether the code box holds a code the commands can act on; when it does not, says what is missing.
    virtual bool codigo_indicado() = 0;
    // Whether the code is registered, once the person was asked to register it when it was not.
    virtual bool entidade_registada() = 0;
    // A fresh connection to the group's documents, or none after telling the user why.
    virtual std::unique_ptr<ArmazemDocumentos> connect_db() = 0;
    // Reads the group's list again from the store.
    virtual void load_docs() = 0;
    virtual TabelaDocumentos &lista() = 0;
    // Shows that group (code, year, month, journal) and reads its list once.
    virtual void mostrar_grupo(const GrupoDocumentos &grupo) = 0;
    // A short-lived note under the list, with "Desfazer" beside it when `com_desfazer`.
    virtual void avisar(const QString &texto, bool com_desfazer) = 0;
    // The window changed documents as `operacao` (outside the document commands: a relink): Ctrl+Z undoes it.
    virtual void operacao_feita(const Operacao &operacao) = 0;

protected:
    ~JanelaDocumentos() = default;
};
