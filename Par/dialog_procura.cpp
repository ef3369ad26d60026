// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_procura.h"

#include "arquivo_atual.h"
#include "dialog_documento.h"
#include "exportacao.h"
#include "fundo_programa.h"
#include "mensagens.h"
#include "texto.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

// The documents found, as the table shows them. A search may find every document of the entity (hundreds of
// thousands), so the table reads them from the list instead of holding an item per cell.
class ResultadosModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Replaces the whole list. The reset makes the view drop its current row and selection, so
    // show_results chooses a row only after this call.
    void set_documentos(QList<DocumentoEncontrado> docs)
    {
        beginResetModel();
        docs_ = std::move(docs);
        endResetModel();
    }
    // `row` must be from 0 to rowCount() - 1. The reference holds until the next set_documentos;
    // whoever needs the document for longer copies it.
    const DocumentoEncontrado &documento(int row) const { return docs_.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A table has no rows below a cell, so a valid parent gets 0.
        return parent.isValid() ? 0 : static_cast<int>(docs_.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 5; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // The tooltip gives the same text as the cell, so a location cut short by its column can
        // still be read in full.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        const DocumentoEncontrado &doc = docs_.at(index.row());
        switch (index.column()) {
        case 0:
            return doc.exercicio;
        case 1:
            return doc.mes;
        case 2:
            return doc.diario;
        case 3:
            // Given as text so that the view shows plain digits; a number would be written by the
            // locale's rules, possibly with separators.
            return QString::number(doc.numero);
        default:
            return doc.loc_url;
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        // In the order of the columns in data(); the count in columnCount must match this table,
        // since `section` indexes it directly.
        static const char16_t *const titles[] = {u"Exercício", u"Mês", u"Diário", u"Nº Documento", u"Loc./URL"};
        return QString::fromUtf16(titles[section]);
    }

private:
    QList<DocumentoEncontrado> docs_;
};

namespace {

// "12 502 documentos encontrados.", with the thousands as people write them here.
QString contagem(qsizetype total)
{
    if (total == 0)
        return QStringLiteral("Nenhum documento encontrado.");
    if (total == 1)
        return QStringLiteral("1 documento encontrado.");
    // The cast settles which toString overload is used, whatever type qsizetype is on the
    // platform.
    return QStringLiteral("%1 documentos encontrados.")
        .arg(QLocale(QLocale::Portuguese, QLocale::Portugal).toString(static_cast<qlonglong>(total)));
}

} // namespace

// Brings an earlier search back only when it was for this same entity. Its results are shown as
// they were found, without searching again, so they may be older than the databases.
DialogProcura::DialogProcura(const QString &codigo, const std::optional<QString> &nome,
                             const std::optional<EstadoProcura> &anterior, QWidget *parent)
    : QDialog(parent), codigo_(codigo), nome_(nome)
{
    setup_ui();
    if (anterior && anterior->codigo == codigo) {
        txt_num->setText(anterior->numero);
        txt_loc->setText(anterior->parte_loc);
        chk_falta->setChecked(anterior->so_em_falta);
        chk_sem_loc->setChecked(anterior->so_sem_localizacao);
        // An earlier search that found nothing is restored too, with its message; if none had been
        // run, the total stays blank.
        if (anterior->procurado)
            show_results(anterior->documentos, anterior->linha);
    }
}

// The fields are taken as they stand now and the documents from the last results shown, so the two
// can differ when the person typed after searching. The values follow the order of the members of
// EstadoProcura, and the row is -1 when none is current.
EstadoProcura DialogProcura::estado() const
{
    QList<DocumentoEncontrado> docs;
    for (int row = 0; row < resultados_->rowCount(); ++row)
        docs.append(resultados_->documento(row));
    return {codigo_,
            txt_num->text(),
            txt_loc->text(),
            chk_falta->isChecked(),
            chk_sem_loc->isChecked(),
            docs,
            procurado_,
            tabela->currentIndex().isValid() ? tabela->currentIndex().row() : -1};
}

void DialogProcura::show_results(QList<DocumentoEncontrado> docs, int linha)
{
    procurado_ = true;
    // Counted before the move below, which leaves `docs` without a size to rely on.
    const qsizetype total = docs.size();
    resultados_->set_documentos(std::move(docs));
    lbl_total->setText(contagem(total));
    btn_exportar->setEnabled(total > 0);
    if (total > 0) {
        // Brings the row into the list: with 5 documents, a saved row of -1 becomes 0 and one of 9
        // becomes 4. The clamp needs at least one document, hence the test above.
        tabela->setCurrentIndex(resultados_->index(std::clamp(linha, 0, static_cast<int>(total) - 1), 0));
        tabela->scrollTo(tabela->currentIndex());
        // With the focus in the table, Enter chooses the document instead of running the search
        // again.
        tabela->setFocus();
    }
}

void DialogProcura::setup_ui()
{
    setWindowTitle(QStringLiteral("Procurar documentos"));
    resize(800, 500);

    lbl_entidade = new QLabel(nome_ ? QStringLiteral("Entidade %1 - %2").arg(codigo_, *nome_)
                                    : QStringLiteral("Entidade %1").arg(codigo_),
                              this);
    QFont negrito = lbl_entidade->font();
    negrito.setBold(true);
    lbl_entidade->setFont(negrito);
    txt_num = new QLineEdit(this);
    txt_loc = new QLineEdit(this);
    txt_loc->setPlaceholderText(QStringLiteral("Parte do caminho ou do URL"));
    chk_falta = new QCheckBox(QStringLiteral("&Só ficheiros em falta"), this);
    chk_sem_loc = new QCheckBox(QStringLiteral("Só sem locali&zação"), this);
    btn_procurar = new QPushButton(QStringLiteral("&Procurar"), this);
    // Enter in the fields runs the search; in the table it chooses the document (see eventFilter).
    btn_procurar->setDefault(true);
    btn_fechar = new QPushButton(QStringLiteral("&Fechar"), this);
    // Buttons in a dialog are auto-default: with the focus on one, it would take the place of
    // btn_procurar as the default button.
    btn_fechar->setAutoDefault(false);
    btn_exportar = new QPushButton(QStringLiteral("E&xportar resultados"), this);
    btn_exportar->setAutoDefault(false);
    btn_exportar->setEnabled(false);
    lbl_total = new QLabel(this);

    // Made here, before the constructor restores an earlier search through show_results.
    resultados_ = new ResultadosModel(this);
    tabela = new QTableView(this);
    tabela->setModel(resultados_);
    tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabela->setSelectionMode(QAbstractItemView::SingleSelection);
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->verticalHeader()->hide();
    for (int column = 0; column < 4; ++column)
        tabela->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    // The location takes whatever width the four short columns leave.
    tabela->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
    // Lets eventFilter see the table's keys before the table does.
    tabela->installEventFilter(this);
    // Tab moves on to the buttons, as in the window's list.
    tabela->setTabKeyNavigation(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbl_entidade);
    auto *linha = new QHBoxLayout;
    auto *etiqueta_num = new QLabel(QStringLiteral("&Nº Documento:"), this);
    // The buddy is what makes Alt+N on the label move to the field.
    etiqueta_num->setBuddy(txt_num);
    linha->addWidget(etiqueta_num);
    linha->addWidget(txt_num);
    linha->addSpacing(10);
    auto *etiqueta_loc = new QLabel(QStringLiteral("&Loc./URL contém:"), this);
    etiqueta_loc->setBuddy(txt_loc);
    linha->addWidget(etiqueta_loc);
    linha->addWidget(txt_loc, 1);
    layout->addLayout(linha);

    auto *opcoes = new QHBoxLayout;
    opcoes->addWidget(chk_falta);
    opcoes->addWidget(chk_sem_loc);
    opcoes->addStretch();
    opcoes->addWidget(btn_procurar);
    layout->addLayout(opcoes);

    layout->addWidget(tabela, 1);

    auto *fim = new QHBoxLayout;
    fim->addWidget(lbl_total, 1);
    fim->addWidget(btn_exportar);
    fim->addWidget(btn_fechar);
    layout->addLayout(fim);

    connect(btn_procurar, &QPushButton::clicked, this, &DialogProcura::procurar);
    // Closing this way leaves `escolhido` empty.
    connect(btn_fechar, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_exportar, &QPushButton::clicked, this, &DialogProcura::exportar_resultados);
    connect(tabela, &QTableView::doubleClicked, this, [this](const QModelIndex &index) { escolher(index.row()); });
}

// Checks the fields, searches off them, and shows what was found before warning about the years
// that could not be read. Any early return for a field that will not do leaves the earlier results
// in the table.
void DialogProcura::procurar()
{
    CriterioProcura criterio;
    const QString num_txt = trimmed_text(txt_num->text());
    if (!num_txt.isEmpty()) {
        const auto num = numero_documento_valido(this, num_txt);
        if (!num)
            return;
        criterio.numero = *num;
    }
    // The part is looked for as typed, blanks included; a field of blanks only asks for nothing.
    if (!trimmed_text(txt_loc->text()).isEmpty())
        criterio.parte_loc = txt_loc->text();
    criterio.so_em_falta = chk_falta->isChecked();
    criterio.so_sem_localizacao = chk_sem_loc->isChecked();
    // At least one condition is needed. Blanks in both fields count as nothing, but either
    // checkbox is enough by itself and then covers the whole entity.
    if (!criterio.numero && criterio.parte_loc.isEmpty() && !criterio.so_em_falta && !criterio.so_sem_localizacao) {
        QMessageBox::warning(this, QStringLiteral("Aviso"),
                             QStringLiteral("Indique o número do documento ou uma parte da localização."));
        return;
    }

    ResultadoProcura resultado;
    // Override cursors stack, so each way out below restores this one exactly once, and does so
    // before a message box opens.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        auto encontrado = fundo().correr(QStringLiteral("de %1").arg(codigo_),
                                         [&](Progresso &progresso) {
                                             return arquivo_atual().procurar(codigo_, criterio,
                                                                             andamento_no_dialogo(progresso, true));
                                         });
        // No result and no exception: the search ends quietly and the table keeps what it showed.
        if (!encontrado) {
            QGuiApplication::restoreOverrideCursor();
            return;
        }
        resultado = std::move(*encontrado);
    } catch (const std::exception &e) {
        QGuiApplication::restoreOverrideCursor();
        resultados_->set_documentos({});
        lbl_total->clear();
        mostrar_falha(this, QStringLiteral("Não foi possível procurar os documentos."), e);
        return;
    }
    QGuiApplication::restoreOverrideCursor();

    show_results(std::move(resultado.documentos), 0);

    // Some years may fail while others answer. The documents found are already in the table, and
    // one message gathers the reason for each failure.
    if (!resultado.falhas.isEmpty()) {
        QStringList motivos;
        for (const FalhaArmazem &falha : std::as_const(resultado.falhas))
            motivos << motivo_falha(falha);
        QMessageBox::warning(this, QStringLiteral("Erro"),
                             QStringLiteral("Não foi possível ler todos os exercícios; os documentos mostrados vêm "
                                            "dos restantes.\n") +
                                 motivos.join(QStringLiteral("\n\n")));
    }
}

void DialogProcura::exportar_resultados()
{
    // The export needs the entity's name, so this comes before `*nome_` is read below.
    if (!nome_) {
        QMessageBox::warning(this, QStringLiteral("Aviso"),
                             QStringLiteral("A entidade %1 não está registada: registe-a em \"Gerir Entidades\" "
                                            "antes de exportar os seus documentos.")
                                 .arg(codigo_));
        return;
    }
    QList<DocumentoEncontrado> docs;
    // Exports the documents the table holds, in its order, whatever the fields say by now.
    for (int row = 0; row < resultados_->rowCount(); ++row)
        docs.append(resultados_->documento(row));
    gravar_documentos_csv(this, codigo_, *nome_, docs, QStringLiteral("%1_procura.csv").arg(codigo_));
}

void DialogProcura::escolher(int row)
{
    // Keeps documento() within its range.
    if (row < 0 || row >= resultados_->rowCount())
        return;
    // Copied before accept(), so whoever sees the dialog accepted finds the document already set.
    escolhido = resultados_->documento(row);
    accept();
}

bool DialogProcura::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tabela && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (tabela->currentIndex().isValid())
                escolher(tabela->currentIndex().row());
            // Enter stops here even with no current row; passed on, it would reach the dialog and
            // press its default button, starting a new search.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
