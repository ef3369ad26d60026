// SPDX-License-Identifier: GPL-3.0-or-later
#include "registo_servidor.h"

QList<Entidade> carregar_entidades(LigacaoServidor &ligacao)
{
    QList<Entidade> entidades;
    for (const LinhaServidor &linha : ligacao.executar("SELECT codigo, nome FROM entidades ORDER BY posicao"))
        entidades.append({linha[0].value_or(QString()), linha[1].value_or(QString())});
    return entidades;
}

QList<Entidade> atualizar_entidades(LigacaoServidor &ligacao, const std::function<bool(QList<Entidade> &)> &change,
                                    const RegistoGravado &gravada)
{
    return ligacao.transacao([&] {
        ligacao.executar("LOCK TABLE entidades IN EXCLUSIVE MODE");
        QList<Entidade> entidades = carregar_entidades(ligacao);
        const QList<Entidade> antes = entidades;
        if (change(entidades)) {
            // Written whole, as the file is: the rows' order is the list's.
            ligacao.executar("DELETE FROM entidades");
            for (const Entidade &entidade : entidades)
                ligacao.executar("INSERT INTO entidades (codigo, nome) VALUES ($1, $2)", {entidade.codigo, entidade.nome});
            // In the same transaction: the history holds the change exactly when the registry does.
            if (gravada)
                gravada(antes, entidades);
        }
        return entidades;
    });
}
