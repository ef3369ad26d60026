// SPDX-License-Identifier: GPL-3.0-or-later
#include "comandos_documentos.h"

#include "abrir_documento.h"
#include "arquivo_atual.h"
#include "dialog_documento.h"
#include "dialog_historico.h"
#include "fundo_programa.h"
#include "lote_documentos.h"
#include "mensagens.h"
#include "tabela_documentos.h"
#include "texto.h"

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>

// Carries out a window's document commands: file, change, delete, undo, history and open. Most
// check the selection or entity first, take a store from connect_db, and reload the list with the
// affected rows focused. Database work done here goes through fundo().correr, where an empty
// result means the person cancelled the wait and an exception is shown with mostrar_falha. Stored
// changes are remembered in desfeito_ with their group, which is what desfazer later reverts.
ComandosDocumentos::ComandosDocumentos(JanelaDocumentos &janela) : janela(janela) {}

// Warns by itself when there is no current row, so callers just return on an empty result.
std::optional<LinhaDocumento> ComandosDocumentos::documento_atual()
{
    const auto linha = janela.lista().atual();
    if (!linha)
        QMessageBox::warning(janela.janela(), QStringLiteral("Aviso"), QStringLiteral("Selecione um documento."));
    return linha;
}

// Unlike documento_atual, takes the whole selection. An empty list has already been told to the
// person.
QList<LinhaDocumento> ComandosDocumentos::escolhidos()
{
    const QList<LinhaDocumento> linhas = janela.lista().escolhidas();
    if (linhas.isEmpty())
        QMessageBox::warning(janela.janela(), QStringLiteral("Aviso"), QStringLiteral("Selecione um documento."));
    return linhas;
}

// The reload comes first: rows just stored can be focused only once the list holds them.
void ComandosDocumentos::mostrar_gravadas(const QList<LinhaDocumento> &linhas)
{
    janela.load_docs();
    QList<qint64> ids;
    for (const LinhaDocumento &linha : linhas)
        ids << linha.id;
    janela.lista().focar(ids);
}

// Runs the dialog for a new document (no registo) or for a change, and returns the rows it stored,
// or none when it was not accepted. A given num wins over the computed one; a change without num
// gets no proposal.
QList<LinhaDocumento> ComandosDocumentos::dialogo(ArmazemDocumentos &conn, const std::optional<LinhaDocumento> &registo,
                                                  bool *pedido_novo, const QString &num, const QString &loc,
                                                  bool sem_localizacao)
{
    const GrupoDocumentos g = janela.grupo_atual().grupo();
    // A new document's number: the one asked for, or the group's next as stored now, read off the window's thread
    // (the year may be held by another program: the wait is shown, then the number proposed).
    std::optional<QString> proposto;
    if (!num.isEmpty()) {
        proposto = num;
    } else if (!registo) {
        try {
            const auto lidas = fundo().correr(
                base_aguardada(g.codigo, g.exercicio), [&] { return conn.select_linhas(g); }, Repeticao::Leitura);
            // A cancelled wait gives up the dialog, whereas a failed read still opens it without a
            // proposed number. pedido_novo is left untouched on this path, so the caller must have
            // set it to false beforehand, as novos does.
            if (!lidas)
                return {};
            // There may be no next number to give; the dialog then opens without a proposal.
            if (const auto numero = proximo_numero(*lidas))
                proposto = QString::number(*numero);
        } catch (const std::exception &e) {
            mostrar_falha(janela.janela(),
                          QStringLiteral("Não foi possível ler os documentos: escreva o número do novo documento."), e);
        }
    }
    DialogDocumento dialog(conn, g.codigo, g.exercicio, g.mes, g.diario, registo, janela.janela());
    if (proposto)
        dialog.propor_numero(*proposto);
    // An empty loc normally leaves the dialog's own value alone. With sem_localizacao it is set
    // all the same, which clears a stored location made of blanks.
    if (!loc.isEmpty() || sem_localizacao)
        dialog.txt_loc->setText(loc);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // A request for another document counts only with an accepted dialog, so cancelling ends the
    // loop in novos.
    if (pedido_novo)
        *pedido_novo = accepted && dialog.pedido_novo;
    return accepted ? dialog.linhas_gravadas : QList<LinhaDocumento>{};
}

void ComandosDocumentos::novos(QString num, QString loc)
{
    // One new document after another while the person asks for the next ("Gravar e novo"), each shown in the list
    // behind the next dialog as soon as it is stored.
    for (;;) {
        // Asked for inside the loop, so the operation remembered below comes from this round's
        // conn.
        const auto conn = janela.connect_db();
        if (!conn)
            return;
        bool outro = false;
        const QList<LinhaDocumento> gravadas = dialogo(*conn, std::nullopt, &outro, num, loc);
        if (!gravadas.isEmpty()) {
            lembrar_operacao(conn->operacao());
            mostrar_gravadas(gravadas);
        } else if (!num.isEmpty())
            // The pending document may have come in meanwhile: the list is read again whatever the answer.
            janela.load_docs();
        if (!outro)
            return;
        // The given number and location belong to the first document alone. Once cleared, the next
        // round has dialogo work out a number from the stored rows instead of proposing the same
        // one again.
        num.clear();
        loc.clear();
    }
}

// Expects at least one path, as first() is taken before the size is looked at. A single file goes
// through the dialog with its location filled in; several go to arquivar_ficheiros as a batch,
// with a first number.
void ComandosDocumentos::arquivar_largados(const QStringList &ficheiros)
{
    if (!janela.codigo_indicado() || !janela.entidade_registada())
        return;
    lembrar_pasta_de_documentos(ficheiros.first());
    if (ficheiros.size() == 1) {
        novos({}, QDir::toNativeSeparators(ficheiros.first()));
        return;
    }
    const auto conn = janela.connect_db();
    if (!conn)
        return;
    const GrupoDocumentos grupo = janela.grupo_atual().grupo();
    QList<LinhaDocumento> listadas;
    try {
        // The next number comes from what is stored, not from what the list shows.
        const auto lidas =
            fundo().correr(base_aguardada(grupo.codigo, grupo.exercicio), [&] { return conn->select_linhas(grupo); });
        if (!lidas)
            return;
        listadas = *lidas;
    } catch (const std::exception &e) {
        mostrar_falha(janela.janela(), QStringLiteral("Não foi possível ler os documentos."), e);
        return;
    }
    // Without a next number the batch gets a start one above numero_doc_maximo, a value past the
    // limit rather than one that could pass for an ordinary number.
    const qint64 primeiro = proximo_numero(listadas).value_or(numero_doc_maximo + 1);
    const QList<LinhaDocumento> gravadas = arquivar_ficheiros(janela.janela(), *conn, grupo, ficheiros, primeiro);
    // When nothing was stored, the operation remembered earlier stays in place and the list is not
    // reloaded.
    if (!gravadas.isEmpty()) {
        lembrar_operacao(conn->operacao());
        mostrar_gravadas(gravadas);
    }
}

// A new document needs a registered entity as well as a code; alterar and apagar ask for the code
// alone.
void ComandosDocumentos::novo()
{
    if (!janela.codigo_indicado() || !janela.entidade_registada())
        return;
    novos();
}

void ComandosDocumentos::alterar()
{
    if (!janela.codigo_indicado())
        return;
    const auto documento = documento_atual();
    if (!documento)
        return;
    const auto conn = janela.connect_db();
    if (!conn)
        return;
    // An empty result covers a cancelled dialog too; the list and the remembered operation are
    // then left alone.
    if (const QList<LinhaDocumento> gravadas = dialogo(*conn, documento); !gravadas.isEmpty()) {
        lembrar_operacao(conn->operacao());
        mostrar_gravadas(gravadas);
    }
}

// Deletes the chosen rows one by one after a confirmation that defaults to No, sorting the results
// into deleted, already gone and changed elsewhere. The list is reloaded before these outcomes are
// told.
void ComandosDocumentos::apagar()
{
    if (!janela.codigo_indicado())
        return;
    const QList<LinhaDocumento> linhas = escolhidos();
    if (linhas.isEmpty())
        return;
    const auto conn = janela.connect_db();
    if (!conn)
        return;
    const QString pergunta = linhas.size() == 1 ? QStringLiteral("Apagar documento %1?").arg(linhas.first().numero)
                                                : QStringLiteral("Apagar %1 documentos?").arg(linhas.size());
    const auto answer = QMessageBox::question(janela.janela(), QStringLiteral("Confirmação"), pergunta,
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    TabelaDocumentos &lista = janela.lista();
    // Taken before the reload so the cursor can return to the same place. Deleting the last of
    // five rows (row 4) leaves four, and min(4, 3) puts it on row 3.
    const int row = lista.currentRow();
    QList<LinhaDocumento> apagadas;
    QList<qint64> ja_nao_existiam;
    std::optional<Documento> alterada;
    bool cancelada = false;
    const GrupoAtual atual = janela.grupo_atual();
    try {
        // Each row is its own transaction: a wait for another program's lock, or its cancelling, concerns the row
        // at hand; those deleted before it stay deleted, and are told.
        for (const LinhaDocumento &linha : linhas) {
            const auto apagada = fundo().correr(atual.base_aguardada(), [&] { return atual.apagar(*conn, linha); });
            // Stops at this row, and those after it are not tried. An exception ends the loop too,
            // but its handler does not return, so rows already in apagadas are still reported and
            // can be undone.
            if (!apagada) {
                cancelada = true;
                break;
            }
            // A row that is gone or changed does not stop the others: with documents 4, 5 and 6
            // chosen and 5 already gone, 4 and 6 are deleted and a warning names 5.
            switch (apagada->estado) {
            case ResultadoRemocao::Estado::Apagado:
                apagadas << linha;
                break;
            case ResultadoRemocao::Estado::Desaparecido:
                ja_nao_existiam << linha.numero;
                break;
            case ResultadoRemocao::Estado::Alterado:
                // Left as the other program left it: the person sees it again before deciding.
                if (!alterada)
                    alterada = apagada->agora;
                break;
            }
        }
    } catch (const std::exception &e) {
        mostrar_falha(janela.janela(), QStringLiteral("Não foi possível apagar o documento."), e);
    }
    // Runs after a failure or a cancellation as well, because some rows may have been deleted by
    // then.
    janela.load_docs();
    // The person who stopped waiting is told what was deleted before, and that nothing else was.
    if (!apagadas.isEmpty()) {
        // The one operation of conn stands for the rows deleted through it, so a single undo is
        // offered for the whole batch.
        desfeito_.feita(atual.grupo(), conn->operacao());
        QString texto = apagadas.size() == 1 ? QStringLiteral("Apagado o documento %1.").arg(apagadas.first().numero)
                                             : QStringLiteral("Apagados %1 documentos.").arg(apagadas.size());
        if (cancelada)
            texto += QStringLiteral(" A espera foi cancelada: os restantes não foram apagados.");
        janela.avisar(texto, true);
    } else if (cancelada) {
        janela.avisar(QStringLiteral("A espera foi cancelada: nada foi apagado."), false);
    }
    if (!ja_nao_existiam.isEmpty())
        QMessageBox::warning(janela.janela(), QStringLiteral("Aviso"),
                             QStringLiteral("O documento %1 já não existia: outro programa apagou-o entretanto.")
                                 .arg(ja_nao_existiam.first()));
    if (alterada)
        QMessageBox::warning(janela.janela(), QStringLiteral("Aviso"),
                             alterado_entretanto(*alterada) + QStringLiteral("\nNão foi apagado."));
    // The list stays where it was: the row that took the deleted one's place is current.
    if (lista.rowCount() > 0)
        lista.focar(lista.modelo().linha(std::min(row, lista.rowCount() - 1)).id);
    lista.setFocus();
}

// Pairs the operation with the group current at this moment, so it must be called before the
// window moves to another group.
void ComandosDocumentos::lembrar_operacao(const Operacao &operacao)
{
    desfeito_.feita(janela.grupo_atual().grupo(), operacao);
}

// Sets just the entity and the year in the filter, not the month or journal of the current group;
// the dialog receives that group and the current row separately.
void ComandosDocumentos::historico()
{
    if (!janela.codigo_indicado())
        return;
    const GrupoAtual atual = janela.grupo_atual();
    FiltroHistorico filtro;
    filtro.entidade = atual.grupo().codigo;
    filtro.exercicio = atual.grupo().exercicio;
    ResultadoHistorico lido;
    try {
        const auto historico = fundo().correr(
            atual.base_aguardada(), [&] { return arquivo_atual().historico(filtro); }, Repeticao::Leitura);
        if (!historico)
            return;
        lido = *historico;
    } catch (const std::exception &e) {
        mostrar_falha(janela.janela(), QStringLiteral("Não foi possível ler o histórico."), e);
        return;
    }
    // A read can finish and still carry failures. The dialog is then not opened, so a partial
    // history is not taken for a complete one.
    if (!lido.falhas.isEmpty()) {
        mostrar_falha(janela.janela(), QStringLiteral("Não foi possível ler o histórico."), lido.falhas.first());
        return;
    }
    DialogHistorico dialog(atual.grupo(), lido.mudancas, janela.lista().atual(), janela.janela());
    dialog.exec();
}

// Works in two stages: the loop repeats the undo until it is done, cancelled or declined, then the
// reversals are sorted to choose the rows to focus and the messages. Failures and reversals can
// come together, and the part that was undone is still shown.
void ComandosDocumentos::desfazer()
{
    if (!desfeito_.pode_desfazer())
        return;
    // Copied before the undo, for the waits and for the display afterwards: the window may be
    // showing another group by now.
    const GrupoDocumentos grupo = desfeito_.grupo();
    QList<Reversao> reversoes;
    QList<FalhaArmazem> falhas;
    try {
        // The first pass does not accept repeated numbers, and those in conflict come back in
        // repetidos. A Yes sets this to true and runs the undo again.
        bool repetidos_aceites = false;
        for (;;) {
            const auto feitas = fundo().correr(base_aguardada(grupo.codigo, grupo.exercicio),
                                               [&] { return desfeito_.desfazer(repetidos_aceites); });
            // Nothing was put back: the operation can still be undone, from the note as before.
            if (!feitas) {
                janela.avisar(QStringLiteral("A espera foi cancelada: nada foi desfeito."), desfeito_.pode_desfazer());
                return;
            }
            if (feitas->repetidos.isEmpty()) {
                reversoes = feitas->reversoes;
                falhas = feitas->falhas;
                break;
            }
            // Another program filed one of the numbers again meanwhile: two rows of a number only when asked for.
            QStringList numeros;
            for (const qint64 numero : feitas->repetidos)
                numeros << QString::number(numero);
            const QString pergunta =
                numeros.size() == 1
                    ? QStringLiteral("O documento %1 já existe neste diário: outro programa gravou-o entretanto.\n"
                                     "Repor mesmo assim, ficando dois documentos com esse número?")
                          .arg(numeros.first())
                    : QStringLiteral("Os documentos %1 já existem neste diário: outro programa gravou-os "
                                     "entretanto.\nRepor mesmo assim, ficando números repetidos?")
                          .arg(numeros.join(QStringLiteral(", ")));
            // Reloaded before asking, so the list behind the question is up to date.
            janela.load_docs();
            if (QMessageBox::question(janela.janela(), QStringLiteral("Confirmação"), pergunta,
                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
                return;
            repetidos_aceites = true;
        }
    } catch (const std::exception &e) {
        mostrar_falha(janela.janela(), QStringLiteral("Não foi possível desfazer a última operação."), e);
        return;
    }
    // The history of a database that could not be read: what it holds of the operation stays as it is.
    if (!falhas.isEmpty())
        mostrar_falha(
            janela.janela(),
            reversoes.isEmpty()
                ? QStringLiteral("Não foi possível desfazer a última operação: o histórico não pôde ser lido.")
                : QStringLiteral("A última operação só foi desfeita em parte: o histórico de uma base de "
                                 "dados não pôde ser lido."),
            falhas.first());
    else if (reversoes.isEmpty())
        QMessageBox::warning(janela.janela(), QStringLiteral("Aviso"),
                             QStringLiteral("Nada foi desfeito: a última operação não está no histórico."));
    // With failures but some reversals, the method goes on and shows what was undone.
    if (reversoes.isEmpty())
        return;
    // Shown where the rows were, those back in the list chosen.
    QList<qint64> ids;
    QList<qint64> repostos;
    // Stays true while the rows undone by this call were deletions, which selects the "Reposto"
    // wording over "Desfeita".
    bool so_reposicoes = true;
    qsizetype deixadas = 0;
    // Rows an earlier undo of this operation (made elsewhere: the console) put back already.
    qsizetype antes = 0;
    QStringList desfeita_por;
    for (const Reversao &r : std::as_const(reversoes)) {
        if (!r.desfeita_antes.isEmpty()) {
            ++antes;
            if (!desfeita_por.contains(r.desfeita_antes))
                desfeita_por << r.desfeita_antes;
            // Rows undone earlier are not focused, and count neither as undone now nor as left
            // alone.
            continue;
        }
        if (!r.desfeita) {
            ++deixadas;
            continue;
        }
        so_reposicoes = so_reposicoes && r.mudanca.acao == acao_apagado;
        // Without a number from before the change there is no earlier row to go back to. The check
        // on ids lists a document once even if several of its changes were undone.
        if (r.mudanca.numero_antes && !ids.contains(r.mudanca.id)) {
            ids << r.mudanca.id;
            repostos << *r.mudanca.numero_antes;
        }
    }
    janela.mostrar_grupo(grupo);
    janela.lista().focar(ids);
    // What remains is the work of this call: of 5 reversals, with 1 left alone and 2 undone
    // earlier, it is 2.
    const qsizetype desfeitas = reversoes.size() - deixadas - antes;
    // Both counts at zero mean that each reversal had been undone earlier, so desfeita_por has at
    // least one operation to name.
    if (desfeitas == 0 && deixadas == 0)
        QMessageBox::information(janela.janela(), QStringLiteral("Aviso"),
                                 QStringLiteral("Nada foi desfeito: a última operação já tinha sido desfeita (pela "
                                                "operação %1).")
                                     .arg(desfeita_por.join(QStringLiteral(", "))));
    if (desfeitas > 0) {
        QString texto;
        if (so_reposicoes)
            texto = repostos.size() == 1 ? QStringLiteral("Reposto o documento %1.").arg(repostos.first())
                                         : QStringLiteral("Repostos %1 documentos.").arg(repostos.size());
        else
            texto = desfeitas == 1 ? QStringLiteral("Desfeita a última operação (1 documento).")
                                   : QStringLiteral("Desfeita a última operação (%1 documentos).").arg(desfeitas);
        // Shown without the undo button, as no new operation is remembered for this undo.
        janela.avisar(texto, false);
    }
    if (deixadas > 0)
        QMessageBox::warning(
            janela.janela(), QStringLiteral("Aviso"),
            deixadas == 1 ? QStringLiteral("Um documento ficou como estava: outro programa alterou-o ou apagou-o "
                                           "depois desta operação.")
                          : QStringLiteral("%1 documentos ficaram como estavam: outro programa alterou-os ou "
                                           "apagou-os depois desta operação.")
                                .arg(deixadas));
}

void ComandosDocumentos::ver()
{
    if (!janela.codigo_indicado())
        return;
    const auto documento = documento_atual();
    if (!documento)
        return;
    // Text comes back only on failure, so an empty result ends without a message.
    const QString failure = open_document_location(documento->loc_url);
    if (!failure.isEmpty())
        QMessageBox::warning(janela.janela(), QStringLiteral("Erro"),
                             QStringLiteral("Não foi possível abrir o documento.\n") + failure);
}

// Focuses the document when it is listed with a location, opens its change dialog when it has
// none, and offers a new document with that number when it is not listed. The search covers the
// rows now in the list, so the pending document's group must be loaded first.
void ComandosDocumentos::abrir_pendente(const QString &doc)
{
    // The number is matched as it is written in the list: "0123" is not document 123.
    TabelaDocumentos &lista = janela.lista();
    const QList<LinhaDocumento> &listadas = lista.modelo().linhas();
    const auto listada = std::find_if(listadas.cbegin(), listadas.cend(), [&](const LinhaDocumento &linha) {
        return QString::number(linha.numero) == doc;
    });
    const auto conn = janela.connect_db();
    if (!conn)
        return;
    if (listada == listadas.cend()) {
        // Whether stored or not, the list is read again (the pending document may have come in meanwhile).
        novos(doc);
        return;
    }
    // A copy, because load_docs below can replace the rows that listada points into while the id
    // is still needed.
    const LinhaDocumento linha = *listada;
    lista.focar(linha.id);
    if (!trimmed_text(linha.loc_url).isEmpty())
        return;
    // Listed without a location: its change dialog opens with the location to fill in.
    const QList<LinhaDocumento> gravadas = dialogo(*conn, linha, nullptr, {}, {}, true);
    if (!gravadas.isEmpty())
        lembrar_operacao(conn->operacao());
    janela.load_docs();
    // If the dialog stored nothing, the cursor returns to the document that was asked for.
    lista.focar(gravadas.isEmpty() ? linha.id : gravadas.last().id);
}
