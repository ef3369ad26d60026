// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_resumo.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Builds a modal summary table whose rows stand in the same order as the private copy linhas_, so
// that a row number is enough to find its data again. A double click reaches escolher() through a
// signal, and Enter reaches it through the event filter set on the table. escolher() stores the
// line in escolhida and accepts the dialog; closing it with the button rejects it and leaves
// escolhida empty. The totals are summed while the cells are filled, so the label below needs no
// second pass.
DialogResumo::DialogResumo(const QString &titulo_entidade, const QString &exercicio, const QList<LinhaResumo> &linhas,
                           QWidget *parent)
    : QDialog(parent), linhas_(linhas)
{
    setWindowTitle(QStringLiteral("Resumo do exercício"));
    resize(460, 480);
    const QLocale pt(QLocale::Portuguese, QLocale::Portugal);

    // Both values go in with one arg() call, so a percent sign followed by a digit in the entity's
    // title is not taken for a place to fill.
    lbl_entidade = new QLabel(QStringLiteral("%1  ·  Exercício %2").arg(titulo_entidade, exercicio), this);
    QFont negrito = lbl_entidade->font();
    negrito.setBold(true);
    lbl_entidade->setFont(negrito);

    tabela = new QTableWidget(static_cast<int>(linhas.size()), 4, this);
    tabela->setHorizontalHeaderLabels({QStringLiteral("Mês"), QStringLiteral("Diário"), QStringLiteral("Documentos"),
                                       QStringLiteral("Sem localização")});
    tabela->verticalHeader()->hide();
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabela->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the table for the next widget instead of walking through its cells.
    tabela->setTabKeyNavigation(false);
    // Each column as wide as its heading and its numbers, so that "Sem localização" is read whole in any font; the
    // room left goes to the last one.
    tabela->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tabela->horizontalHeader()->setStretchLastSection(true);
    qint64 documentos = 0, sem_localizacao = 0;
    for (int row = 0; row < linhas.size(); ++row) {
        const LinhaResumo &linha = linhas[row];
        const QStringList cells{linha.mes, linha.diario, pt.toString(linha.documentos),
                                pt.toString(linha.sem_localizacao)};
        for (int column = 0; column < 4; ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            item->setTextAlignment(column < 2 ? Qt::Alignment(Qt::AlignCenter) : (Qt::AlignRight | Qt::AlignVCenter));
            tabela->setItem(row, column, item);
        }
        documentos += linha.documentos;
        sem_localizacao += linha.sem_localizacao;
    }
    // The filter sees a key before the table does; eventFilter() relies on this to catch Enter.
    tabela->installEventFilter(this);

    // An empty list gets a fixed sentence. Otherwise the sum picks the form: 1 document with 0
    // missing gives "1 documento, 0 sem localização.", and 2 with 1 missing gives "2 documentos, 1
    // sem localização.".
    lbl_total = new QLabel(linhas.isEmpty() ? QStringLiteral("O exercício não tem documentos.")
                                            : (documentos == 1 ? QStringLiteral("%1 documento, %2 sem localização.")
                                                               : QStringLiteral("%1 documentos, %2 sem localização."))
                                                  .arg(pt.toString(documentos), pt.toString(sem_localizacao)),
                           this);
    btn_fechar = new QPushButton(QStringLiteral("&Fechar"), this);
    // Kept from becoming the dialog's default button, so that Enter is left to choosing a line.
    btn_fechar->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbl_entidade);
    layout->addWidget(tabela, 1);
    auto *fim = new QHBoxLayout;
    fim->addWidget(lbl_total, 1);
    fim->addWidget(btn_fechar);
    layout->addLayout(fim);

    connect(btn_fechar, &QPushButton::clicked, this, &QDialog::reject);
    connect(tabela, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { escolher(row); });
    if (!linhas.isEmpty()) {
        // With a current row from the start, Enter works at once, without a click first.
        tabela->setCurrentCell(0, 0);
        tabela->setFocus();
    }
}

void DialogResumo::escolher(int row)
{
    // currentRow() is -1 when no row is current, as in an empty table, and that value arrives here
    // from eventFilter().
    if (row < 0 || row >= linhas_.size())
        return;
    // Set before accept(), which ends the dialog: whoever opened it reads escolhida afterwards.
    escolhida = linhas_[row];
    accept();
}

bool DialogResumo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tabela && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            escolher(tabela->currentRow());
            // The key stops here, so neither the table nor the dialog handles it a second time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
