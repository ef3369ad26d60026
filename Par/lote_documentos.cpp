// SPDX-License-Identifier: GPL-3.0-or-later
#include "lote_documentos.h"

#include "fundo_programa.h"
#include "grupo_atual.h"
#include "mensagens.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include <algorithm>

namespace {

// File names as file managers order them: a run of digits by its value (scan2 before scan10), the rest ignoring
// case, whatever the locale's collation offers.
bool name_before(const QString &a, const QString &b)
{
    // i and j each mark a place in their own name and move apart when equal numbers are written
    // with different lengths. For "scan2.pdf" and "scan10.pdf" the letters match one by one, then
    // the runs "2" and "10" are compared as numbers and "scan2.pdf" comes first.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // By value: without leading zeros, the longer run is the larger number.
            QStringView x = QStringView(a).mid(i, ei - i), y = QStringView(b).mid(j, ej - j);
            // One digit is kept even when the run is all zeros, so "000" becomes "0" and not an
            // empty run. "007" and "7" both end as "7" and count as equal.
            while (x.size() > 1 && x.front() == u'0')
                x = x.mid(1);
            while (y.size() > 1 && y.front() == u'0')
                y = y.mid(1);
            if (x.size() != y.size())
                return x.size() < y.size();
            // At equal length the text order of the digits is also their numeric order. No integer
            // is built, so a run of any length cannot overflow.
            if (const int c = x.compare(y); c != 0)
                return c < 0;
            // Equal numbers are stepped over whole, each by its own length: after "007" against
            // "7", i has moved by three and j by one.
            i = ei;
            j = ej;
            continue;
        }
        const int c = QStringView(a).mid(i, 1).compare(QStringView(b).mid(j, 1), Qt::CaseInsensitive);
        if (c != 0)
            return c < 0;
        ++i;
        ++j;
    }
    // One name has run out. What is left is compared, not the total size, because i and j may
    // differ: "a01" against "a1b" leaves 0 and 1, so "a01" comes first. When both are used up the
    // answer is false, as a strict ordering needs for equal names.
    return a.size() - i < b.size() - j;
}

} // namespace

std::optional<LoteDocumentos> planear_lote(QStringList ficheiros, qint64 primeiro, const QSet<qint64> &listados)
{
    // Only the file name counts, not its folder. Names that compare equal, such as scan1 and
    // SCAN01, or one name from two folders, keep the order they were given in, which is why the
    // sort is stable.
    std::stable_sort(ficheiros.begin(), ficheiros.end(), [](const QString &a, const QString &b) {
        return name_before(QFileInfo(a).fileName(), QFileInfo(b).fileName());
    });
    LoteDocumentos lote;
    // A start below the smallest document number is raised to it.
    qint64 numero = std::max<qint64>(primeiro, numero_doc_minimo);
    for (const QString &ficheiro : std::as_const(ficheiros)) {
        // With 42 and 43 listed, three files from 41 on get 41, 44 and 45, and 42 and 43 go to
        // saltados. The check runs only while a file still needs a number, so a listed number
        // after the last file is not reported.
        while (listados.contains(numero)) {
            lote.saltados.append(numero);
            ++numero;
        }
        // Checked after the skipping, which can itself push the number past the limit. The whole
        // plan is then dropped, so there is no partial plan to file.
        if (numero > numero_doc_maximo)
            return std::nullopt;
        lote.itens.append({numero, QDir::toNativeSeparators(ficheiro)});
        ++numero;
    }
    return lote;
}

QString pergunta_lote(const LoteDocumentos &lote)
{
    // first() and last() need a plan with at least one item. The numbers only grow along the plan,
    // so these two are its lowest and highest.
    QString texto = QStringLiteral("Arquivar %1 documentos, do %2 ao %3?")
                        .arg(lote.itens.size())
                        .arg(lote.itens.first().numero)
                        .arg(lote.itens.last().numero);
    if (!lote.saltados.isEmpty()) {
        QStringList numeros;
        for (const qint64 n : lote.saltados)
            numeros << QString::number(n);
        texto += lote.saltados.size() == 1
                     ? QStringLiteral("\nO número %1 já existe neste diário e fica de fora.").arg(numeros.first())
                     : QStringLiteral("\nOs números %1 já existem neste diário e ficam de fora.")
                           .arg(numeros.join(QStringLiteral(", ")));
    }
    return texto;
}

ResultadoLote arquivar_lote(ArmazemDocumentos &conn, const GrupoDocumentos &grupo, const LoteDocumentos &lote,
                            QString *detalhe)
{
    ResultadoLote resultado;
    for (const LoteDocumentos::Item &item : lote.itens) {
        try {
            const ResultadoGravacao r = conn.gravar_documento(grupo, std::nullopt, item.numero, item.loc_url, 0);
            // The plan rests on a list read before the person answered the question, so a number
            // free then may be taken by now. Any state other than Gravado ends the run here.
            if (r.estado != ResultadoGravacao::Estado::Gravado) {
                resultado.paragem =
                    QStringLiteral("O número %1 foi arquivado por outro programa entretanto.").arg(item.numero);
                break;
            }
            // Added only once the store reports the row written, so the size of gravados is the
            // count the person is told.
            resultado.gravados.append({r.id, item.numero, item.loc_url});
        } catch (const std::exception &e) {
            // Caught here and not let out, because an exception leaving this function would lose
            // gravados, the caller's record of what is already stored.
            resultado.paragem = motivo_falha(e);
            if (detalhe)
                *detalhe = detalhe_falha(e);
            break;
        }
    }
    return resultado;
}

QList<LinhaDocumento> arquivar_ficheiros(QWidget *parent, ArmazemDocumentos &conn, const GrupoDocumentos &grupo,
                                         const QStringList &ficheiros, qint64 primeiro)
{
    const QString aguardado = base_aguardada(grupo.codigo, grupo.exercicio);
    QSet<qint64> listados;
    try {
        // Without a result there is nothing to plan against, so the filing ends before any
        // question is asked.
        const auto lidas = fundo().correr(aguardado, [&] { return conn.select_linhas(grupo); });
        if (!lidas)
            return {};
        for (const LinhaDocumento &linha : *lidas)
            listados.insert(linha.numero);
    } catch (const std::exception &e) {
        mostrar_falha(parent, QStringLiteral("Não foi possível ler os documentos do diário."), e);
        return {};
    }
    const auto lote = planear_lote(ficheiros, primeiro, listados);
    if (!lote) {
        QMessageBox::warning(parent, QStringLiteral("Aviso"),
                             QStringLiteral("Não há números livres até 999999 para %1 documentos a partir do %2.")
                                 .arg(ficheiros.size())
                                 .arg(primeiro));
        return {};
    }
    if (QMessageBox::question(parent, QStringLiteral("Confirmação"), pergunta_lote(*lote),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return {};
    QString detalhe;
    // Each document is committed on its own and the run stops at a failure, saying where: it is run once, off the
    // window's thread, and never again from the start.
    const ResultadoLote resultado =
        fundo()
            .correr(
                aguardado, [&] { return arquivar_lote(conn, grupo, *lote, &detalhe); }, Repeticao::Nunca)
            .value_or(ResultadoLote{});
    // When the call gave no result, the empty ResultadoLote has no paragem, so no box opens and no
    // rows are returned. If the fifth of 12 files fails, the box says 4 of 12 and then the reason.
    if (resultado.paragem) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Erro"),
                        QStringLiteral("Foram arquivados %1 de %2 documentos.\n")
                                .arg(resultado.gravados.size())
                                .arg(lote->itens.size()) +
                            *resultado.paragem,
                        QMessageBox::Ok, parent);
        // Empty when a taken number stopped the run: only the catch in arquivar_lote fills it.
        box.setDetailedText(detalhe);
        box.exec();
    }
    // Also after an early stop, since the rows stored before it stay stored.
    return resultado.gravados;
}
