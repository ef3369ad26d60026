// SPDX-License-Identifier: GPL-3.0-or-later
#include "fundo_programa.h"

#include <QCoreApplication>
#include <QPointer>

Fundo &fundo()
{
    // Made with the first call and ended with the application, after the window: a call still running then is
    // let finish.
    static QPointer<Fundo> instancia;
    if (!instancia) {
        instancia = new Fundo(nullptr);
        instancia->setParent(QCoreApplication::instance());
    }
    return *instancia;
}

Andamento andamento_no_dialogo(Progresso &progresso, bool paravel)
{
    return [&progresso, paravel](const PassoAndamento &passo) {
        if (paravel)
            progresso.parar_se_cancelado();
        progresso.indicar(passo.exercicio.isEmpty()
                              ? passo.codigo
                              : QStringLiteral("%1, exercício %2").arg(passo.codigo, passo.exercicio));
        progresso.indicar_fracao(passo.fracao);
    };
}
