// SPDX-License-Identifier: GPL-3.0-or-later
#include "registo_servidor.h"

namespace {

// Texts as a text[] literal: each quoted, its quotes and backslashes escaped.
QString matriz_de_textos(const QStringList &textos)
{
    QString matriz = QStringLiteral("{");
    for (const QString &texto : textos) {
        if (matriz.size() > 1)
            matriz += u',';
        matriz += u'"';
        for (const QChar c : texto) {
            if (c == u'"' || c == u'\\')
                matriz += u'\\';
            matriz += c;
        }
        matriz += u'"';
    }
    return matriz + u'}';
}

} // namespace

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
            // Written whole, as the file is: the rows' order is the list's. One statement for them all, so that a
            // registry of thousands costs one round trip, and the server's history one look at it.
            QStringList codigos, nomes;
            for (const Entidade &entidade : std::as_const(entidades)) {
                codigos << entidade.codigo;
                nomes << entidade.nome;
            }
            ligacao.executar("DELETE FROM entidades");
            ligacao.executar("INSERT INTO entidades (codigo, nome) SELECT c, n FROM unnest($1::text[], $2::text[])"
                             " WITH ORDINALITY AS u(c, n, o) ORDER BY o",
                             {matriz_de_textos(codigos), matriz_de_textos(nomes)});
            // In the same transaction: the history holds the change exactly when the registry does.
            if (gravada)
                gravada(antes, entidades);
        }
        return entidades;
    });
}
