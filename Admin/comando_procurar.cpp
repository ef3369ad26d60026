// SPDX-License-Identifier: GPL-3.0-or-later
#include "comando_procurar.h"

#include "armazem_documentos.h"
#include "arquivo_admin.h"
#include "consola.h"
#include "falhas.h"
#include "formato_csv.h"
#include "texto.h"
#include "verbo.h"

#include <cstdio>
#include <memory>

// Searches the documents of one entity or of all and writes those found to standard output, one
// entity after another. The arguments are made into a criterion before the register is opened.
// Each entity's search returns its documents together with the databases it could not read; those
// failures are gathered and told after the results, while a thrown one ends the search with what
// was already written.
int comando_procurar(const QStringList &args)
{
    CriterioProcura criterio;
    QString entidade;
    std::optional<QString> texto;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--sem-localizacao")) {
            criterio.so_sem_localizacao = true;
        } else if (arg == QLatin1String("--entidade") || arg == QLatin1String("--numero")) {
            if (i + 1 >= args.size())
                throw UsoErrado();
            const QString valor = trimmed_text(args[++i]);
            if (arg == QLatin1String("--entidade")) {
                entidade = valor;
                // Only a number needs the range check below; the entity is not checked against the
                // registry.
                continue;
            }
            // Converted only when the text is a decimal number; anything else becomes an empty
            // optional and is refused like a number out of range.
            const std::optional<qint64> numero = is_decimal_number(valor) ? decimal_value(valor) : std::nullopt;
            if (!numero || *numero < numero_doc_minimo || *numero > numero_doc_maximo) {
                queixar(QStringLiteral("Número inválido: %1 (escreva um número entre 1 e 999999).").arg(args[i]));
                return 1;
            }
            criterio.numero = numero;
        } else if (arg.startsWith(QLatin1String("--")) || texto) {
            throw UsoErrado();
        } else {
            // Being optional, it tells an empty text from a missing one: an empty argument still
            // allows a search by number alone.
            texto = arg;
        }
    }
    if (!texto)
        throw UsoErrado();
    // As in the window: the part is looked for as typed, blanks included; blanks only ask for nothing.
    if (!trimmed_text(*texto).isEmpty())
        criterio.parte_loc = *texto;

    const std::unique_ptr<Arquivo> arquivo = abrir_registo(QStringLiteral(": nada foi procurado."));
    if (!arquivo)
        return 1;
    QList<FalhaArmazem> falhas;
    try {
        // Without an entity the search covers the codes that have documents; a given code is put
        // in capitals first.
        const QStringList codigos =
            entidade.isEmpty() ? arquivo->codigos_com_documentos() : QStringList{upper_text(entidade)};
        const QList<Entidade> registo = arquivo->entidades();
        for (const QString &codigo : codigos) {
            ResultadoProcura resultado = arquivo->procurar(codigo, criterio);
            falhas += resultado.falhas;
            if (resultado.documentos.isEmpty())
                continue;
            // The code and name as the registry has them, as the window exports them.
            QString nome_codigo = codigo;
            QString nome;
            for (const Entidade &e : registo) {
                // Compared in capitals on both sides. A code the registry does not have keeps its
                // own spelling and an empty name, so its documents are still written.
                if (upper_text(e.codigo) == upper_text(codigo)) {
                    nome_codigo = e.codigo;
                    nome = e.nome;
                    break;
                }
            }
            const QByteArray csv = csv_documentos(nome_codigo, nome, resultado.documentos);
            std::fwrite(csv.constData(), 1, static_cast<size_t>(csv.size()), stdout);
        }
    } catch (const FalhaArmazem &falha) {
        std::fflush(stdout);
        queixar_falhas({falha});
        queixar(QStringLiteral("A procura não foi feita."));
        return 1;
    }
    std::fflush(stdout);
    queixar_falhas(falhas);
    // What was found is already out, but the search was not complete, so the status is 1.
    if (!falhas.isEmpty()) {
        queixar(QStringLiteral("Estas bases de dados não foram lidas; o que se encontrou nas outras está acima."));
        return 1;
    }
    return 0;
}
