#include "comandos_documentos.h"

#include "abrir_documento.h"
#include "aviso.h"
#include "cod_entidade_combo.h"
#include "dialog_documento.h"
#include "folhario.h"
#include "lote_documentos.h"
#include "mensagens.h"
#include "texto.h"

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>

ComandosDocumentos::ComandosDocumentos(Folhario &janela) : janela(janela) {}

int ComandosDocumentos::linha_atual()
{
    const int row = janela.tabela->currentRow();
    if (row < 0)
        QMessageBox::warning(&janela, QStringLiteral("Aviso"), QStringLiteral("Selecione um documento."));
    return row;
}

std::optional<LinhaDocumento> ComandosDocumentos::documento_atual()
{
    const int row = linha_atual();
    if (row < 0)
        return std::nullopt;
    const auto numero = decimal_value(trimmed_text(janela.tabela->cell_text(row, 0)));
    if (!numero) {
        QMessageBox::warning(&janela, QStringLiteral("Erro"), QStringLiteral("Número de documento inválido na grelha."));
        return std::nullopt;
    }
    return LinhaDocumento{janela.tabela->row_id(row), *numero, janela.tabela->cell_text(row, 1)};
}

std::optional<LinhaDocumento> ComandosDocumentos::dialogo(ArmazemDocumentos &conn,
                                                           const std::optional<LinhaDocumento> &registo)
{
    const GrupoDocumentos g = janela.grupo_atual().grupo();
    DialogDocumento dialog(conn, g.codigo, g.exercicio, g.mes, g.diario, registo, &janela);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.linha_gravada;
}

void ComandosDocumentos::novos(QString num, QString loc)
{
    // One new document after another while the person asks for the next ("Gravar e novo"), each shown in the list
    // behind the next dialog as soon as it is stored.
    for (;;) {
        const auto conn = janela.connect_db();
        if (!conn)
            return;
        const GrupoDocumentos g = janela.grupo_atual().grupo();
        DialogDocumento dialog(*conn, g.codigo, g.exercicio, g.mes, g.diario, std::nullopt, &janela);
        if (!num.isEmpty())
            dialog.propor_numero(num);
        if (!loc.isEmpty())
            dialog.txt_loc->setText(loc);
        const bool accepted = dialog.exec() == QDialog::Accepted;
        if (accepted || !num.isEmpty()) {
            janela.load_docs();
            if (accepted)
                janela.tabela->focar(dialog.linha_gravada.id);
        }
        if (!accepted || !dialog.pedido_novo)
            return;
        num.clear();
        loc.clear();
    }
}

void ComandosDocumentos::arquivar_largados(const QStringList &ficheiros)
{
    if (!janela.codigo_indicado())
        return;
    lembrar_pasta_de_documentos(ficheiros.first());
    if (ficheiros.size() == 1) {
        novos({}, QDir::toNativeSeparators(ficheiros.first()));
        return;
    }
    const auto conn = janela.connect_db();
    if (!conn)
        return;
    QList<LinhaDocumento> listadas;
    try {
        listadas = conn->select_linhas(janela.grupo_atual().grupo());
    } catch (const std::exception &e) {
        mostrar_falha(&janela, QStringLiteral("Não foi possível ler os documentos."), e);
        return;
    }
    const qint64 primeiro = proximo_numero(listadas).value_or(numero_doc_maximo + 1);
    const QList<LinhaDocumento> gravadas = arquivar_ficheiros(&janela, *conn, janela.grupo_atual().grupo(), ficheiros, primeiro);
    if (gravadas.isEmpty())
        return;
    janela.load_docs();
    janela.tabela->focar(gravadas.last().id);
}

void ComandosDocumentos::novo()
{
    if (!janela.codigo_indicado())
        return;
    novos();
}

void ComandosDocumentos::alterar()
{
    if (!janela.codigo_indicado())
        return;
    const auto conn = janela.connect_db();
    if (!conn)
        return;
    const auto documento = documento_atual();
    if (!documento)
        return;
    if (const auto gravada = dialogo(*conn, documento)) {
        janela.load_docs();
        janela.tabela->focar(gravada->id);
    }
}

QList<LinhaDocumento> ComandosDocumentos::escolhidos()
{
    QList<LinhaDocumento> linhas;
    for (const int row : janela.tabela->linhas_escolhidas()) {
        const auto numero = decimal_value(trimmed_text(janela.tabela->cell_text(row, 0)));
        if (!numero) {
            QMessageBox::warning(&janela, QStringLiteral("Erro"),
                                 QStringLiteral("Número de documento inválido na grelha."));
            return {};
        }
        linhas.append({janela.tabela->row_id(row), *numero, janela.tabela->cell_text(row, 1)});
    }
    if (linhas.isEmpty())
        QMessageBox::warning(&janela, QStringLiteral("Aviso"), QStringLiteral("Selecione um documento."));
    return linhas;
}

void ComandosDocumentos::apagar()
{
    if (!janela.codigo_indicado())
        return;
    const auto conn = janela.connect_db();
    if (!conn)
        return;
    const QList<LinhaDocumento> linhas = escolhidos();
    if (linhas.isEmpty())
        return;
    const QString pergunta = linhas.size() == 1
                                 ? QStringLiteral("Apagar documento %1?").arg(linhas.first().numero)
                                 : QStringLiteral("Apagar %1 documentos?").arg(linhas.size());
    const auto answer = QMessageBox::question(&janela, QStringLiteral("Confirmação"), pergunta,
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    const int row = janela.tabela->currentRow();
    QList<LinhaDocumento> apagadas;
    QList<qint64> ja_nao_existiam;
    const GrupoAtual atual = janela.grupo_atual();
    try {
        for (const LinhaDocumento &linha : linhas) {
            if (atual.apagar(*conn, linha))
                apagadas << linha;
            else
                ja_nao_existiam << linha.numero;
        }
    } catch (const std::exception &e) {
        mostrar_falha(&janela, QStringLiteral("Não foi possível apagar o documento."), e);
    }
    janela.load_docs();
    if (!apagadas.isEmpty()) {
        desfeito_.apagadas(atual.grupo(), apagadas);
        avisar(apagadas.size() == 1 ? QStringLiteral("Apagado o documento %1.").arg(apagadas.first().numero)
                                    : QStringLiteral("Apagados %1 documentos.").arg(apagadas.size()),
               true);
    }
    if (!ja_nao_existiam.isEmpty())
        QMessageBox::warning(&janela, QStringLiteral("Aviso"),
                             QStringLiteral("O documento %1 já não existia: outro programa apagou-o entretanto.")
                                 .arg(ja_nao_existiam.first()));
    // The list stays where it was: the row that took the deleted one's place is current.
    if (janela.tabela->rowCount() > 0)
        janela.tabela->setCurrentCell(std::min(row, janela.tabela->rowCount() - 1), 0);
    janela.tabela->setFocus();
}

void ComandosDocumentos::desfazer()
{
    if (!desfeito_.pode_desfazer())
        return;
    const GrupoDocumentos grupo = desfeito_.grupo();
    QList<LinhaDocumento> repostas;
    try {
        repostas = desfeito_.desfazer();
    } catch (const std::exception &e) {
        mostrar_falha(&janela, QStringLiteral("Não foi possível repor o que foi apagado."), e);
        return;
    }
    // Shown where they were put back.
    janela.cmb_cod->setCurrentText(grupo.codigo);
    janela.mostrar_periodo(grupo.exercicio, grupo.mes, grupo.diario);
    if (!repostas.isEmpty())
        janela.tabela->focar(repostas.first().id);
    avisar(repostas.size() == 1 ? QStringLiteral("Reposto o documento %1.").arg(repostas.first().numero)
                                : QStringLiteral("Repostos %1 documentos.").arg(repostas.size()),
           false);
}

void ComandosDocumentos::avisar(const QString &texto, bool com_desfazer)
{
    // Short-lived: the note goes after a while; Ctrl+Z still undoes the last deletion.
    janela.aviso->mostrar(texto, com_desfazer);
}

void ComandosDocumentos::ver()
{
    if (!janela.codigo_indicado())
        return;
    const int row = linha_atual();
    if (row < 0)
        return;
    const QString failure = open_document_location(janela.tabela->cell_text(row, 1));
    if (!failure.isEmpty())
        QMessageBox::warning(&janela, QStringLiteral("Erro"),
                             QStringLiteral("Não foi possível abrir o documento.\n") + failure);
}


void ComandosDocumentos::abrir_pendente(const QString &doc)
{
    TabelaDocumentos &tabela = *janela.tabela;
    int row = -1;
    for (int r = 0; r < tabela.rowCount() && row < 0; ++r) {
        if (tabela.cell_text(r, 0) == doc)
            row = r;
    }
    const auto conn = janela.connect_db();
    if (!conn)
        return;

    const auto numero = decimal_value(doc);
    if (row >= 0 && numero) {
        tabela.setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        if (!trimmed_text(tabela.cell_text(row, 1)).isEmpty()) {
            tabela.setFocus();
            return;
        }
        const qint64 id = tabela.row_id(row);
        const auto gravada = dialogo(*conn, LinhaDocumento{id, *numero, QString()});
        janela.load_docs();
        tabela.focar(gravada ? gravada->id : id);
    } else {
        // Whether stored or not, the list is read again (the pending document may have come in meanwhile).
        novos(doc);
    }
}
