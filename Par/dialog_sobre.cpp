// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_sobre.h"

#include "bibliotecas.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Fills a two-page dialog from what is built into the program: the version and the linked
// libraries on the first page, the licence text on the second. texto_da_licenca() gives the second
// page its text, and a sentence with the public address of the licence when the resource can't be
// opened, so the page is not left blank. Everything is read once, in the constructor, and nothing
// can be edited.
QString texto_da_licenca()
{
    // A path that starts with ":/" is a Qt resource, looked up inside the program and not on the
    // disk.
    QFile copying(QStringLiteral(":/licenca/COPYING"));
    if (!copying.open(QIODevice::ReadOnly))
        return QStringLiteral(
            "O texto da licença não está neste programa: veja https://www.gnu.org/licenses/gpl-3.0.html");
    return QString::fromUtf8(copying.readAll());
}

} // namespace

DialogSobre::DialogSobre(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Sobre o Cartulo"));
    resize(620, 460);

    // The text starts with a tag, so QLabel shows it as rich text and the line breaks must be
    // written as tags too.
    lbl_versao = new QLabel(QStringLiteral("<b>Cartulo %1</b><br>"
                                           "O registo de onde está cada documento arquivado.<br><br>"
                                           "Software livre: pode redistribuí-lo e alterá-lo nos termos da GNU "
                                           "General Public License, versão 3 ou (à sua escolha) qualquer versão "
                                           "posterior (%2). É distribuído sem qualquer garantia.")
                                .arg(versao_cartulo(), QLatin1String(licenca_cartulo)),
                            this);
    lbl_versao->setWordWrap(true);
    // Lets the version be selected and copied, for instance into a message.
    lbl_versao->setTextInteractionFlags(Qt::TextSelectableByMouse);

    const QList<Biblioteca> bibliotecas = bibliotecas_ligadas();
    tabela = new QTableWidget(static_cast<int>(bibliotecas.size()), 3, this);
    tabela->setHorizontalHeaderLabels(
        {QStringLiteral("Biblioteca"), QStringLiteral("Versão"), QStringLiteral("Licença")});
    tabela->verticalHeader()->hide();
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabela->setWordWrap(true);
    for (int row = 0; row < bibliotecas.size(); ++row) {
        const Biblioteca &b = bibliotecas[row];
        tabela->setItem(row, 0, new QTableWidgetItem(b.nome));
        tabela->setItem(row, 1, new QTableWidgetItem(b.versao));
        tabela->setItem(row, 2, new QTableWidgetItem(b.licenca));
    }
    // The name takes the width left over by the version and the licence, which are as wide as
    // their contents.
    tabela->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    tabela->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tabela->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // Row heights depend on the wrapped text, so this comes after the cells are filled and the
    // column modes set.
    tabela->resizeRowsToContents();

    txt_licenca = new QPlainTextEdit(texto_da_licenca(), this);
    txt_licenca->setReadOnly(true);
    // Keeps the licence's own line breaks; a line wider than the page is reached by scrolling.
    txt_licenca->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto *paginas = new QTabWidget(this);
    auto *pagina_bibliotecas = new QWidget(paginas);
    auto *layout_bibliotecas = new QVBoxLayout(pagina_bibliotecas);
    layout_bibliotecas->addWidget(lbl_versao);
    layout_bibliotecas->addWidget(new QLabel(QStringLiteral("Bibliotecas incluídas no programa:"), pagina_bibliotecas));
    layout_bibliotecas->addWidget(tabela, 1);
    paginas->addTab(pagina_bibliotecas, QStringLiteral("&Cartulo"));
    // addTab() gives the text box a new parent: from here on it belongs to the tab widget and not
    // directly to the dialog.
    paginas->addTab(txt_licenca, QStringLiteral("&Licença"));

    btn_fechar = new QPushButton(QStringLiteral("&Fechar"), this);
    // Enter closes the dialog, since there is nothing in it to confirm.
    btn_fechar->setDefault(true);
    connect(btn_fechar, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(paginas, 1);
    auto *fim = new QHBoxLayout;
    fim->addStretch();
    fim->addWidget(btn_fechar);
    layout->addLayout(fim);
}
