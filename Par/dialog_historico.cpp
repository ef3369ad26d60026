// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_historico.h"

#include "texto.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString acao_mostrada(const QString &acao)
{
    if (acao == acao_novo)
        return QStringLiteral("Novo");
    if (acao == acao_alterado)
        return QStringLiteral("Alterado");
    if (acao == acao_apagado)
        return QStringLiteral("Apagado");
    return acao;
}

// A side of a change: "5: C:\Arquivo\f.pdf", nothing where the row was not.
QString lado(const std::optional<qint64> &numero, const QString &loc)
{
    return numero ? QStringLiteral("%1: %2").arg(*numero).arg(loc) : QString();
}

// The time in the person's own zone, as the desk shows times.
QString quando_local(const QString &quando)
{
    const QDateTime utc = QDateTime::fromString(quando, Qt::ISODateWithMs);
    return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : quando;
}

} // namespace

DialogHistorico::DialogHistorico(const GrupoDocumentos &grupo, const QList<MudancaHistorico> &mudancas,
                                 const std::optional<LinhaDocumento> &atual, QWidget *parent)
    : QDialog(parent), atual_(atual)
{
    setWindowTitle(QStringLiteral("Histórico"));
    resize(900, 480);
    for (const MudancaHistorico &m : mudancas) {
        if (!m.do_registo() && upper_text(m.base_codigo) == upper_text(grupo.codigo) &&
            m.base_exercicio == grupo.exercicio && m.mes == grupo.mes && m.diario == grupo.diario)
            do_grupo_.prepend(m); // newest first
    }

    lbl_grupo = new QLabel(QStringLiteral("%1  ·  Exercício %2  ·  Mês %3  ·  Diário %4")
                               .arg(grupo.codigo, grupo.exercicio, grupo.mes, grupo.diario),
                           this);
    chk_documento = new QCheckBox(atual ? QStringLiteral("Só o &documento atual (%1)").arg(atual->numero)
                                        : QStringLiteral("Só o &documento atual"),
                                  this);
    chk_documento->setEnabled(atual.has_value());
    chk_documento->setChecked(atual.has_value());

    tabela = new QTableWidget(0, 7, this);
    tabela->setHorizontalHeaderLabels({QStringLiteral("Quando"), QStringLiteral("Utilizador"),
                                       QStringLiteral("Computador"), QStringLiteral("Programa"),
                                       QStringLiteral("Ação"), QStringLiteral("Antes"), QStringLiteral("Depois")});
    tabela->verticalHeader()->hide();
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabela->setTabKeyNavigation(false);
    tabela->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tabela->horizontalHeader()->setStretchLastSection(true);

    lbl_total = new QLabel(this);
    btn_fechar = new QPushButton(QStringLiteral("&Fechar"), this);
    btn_fechar->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbl_grupo);
    layout->addWidget(chk_documento);
    layout->addWidget(tabela, 1);
    auto *fim = new QHBoxLayout;
    fim->addWidget(lbl_total, 1);
    fim->addWidget(btn_fechar);
    layout->addLayout(fim);

    connect(chk_documento, &QCheckBox::toggled, this, &DialogHistorico::mostrar);
    connect(btn_fechar, &QPushButton::clicked, this, &QDialog::accept);
    mostrar();
}

void DialogHistorico::mostrar()
{
    QList<MudancaHistorico> mostradas;
    for (const MudancaHistorico &m : std::as_const(do_grupo_)) {
        if (!chk_documento->isChecked() || (atual_ && m.id == atual_->id))
            mostradas << m;
    }
    tabela->setRowCount(static_cast<int>(mostradas.size()));
    for (int row = 0; row < mostradas.size(); ++row) {
        const MudancaHistorico &m = mostradas[row];
        const QStringList cells{quando_local(m.quando), m.utilizador, m.computador, m.programa, acao_mostrada(m.acao),
                                lado(m.numero_antes, m.local_antes), lado(m.numero_depois, m.local_depois)};
        for (int column = 0; column < cells.size(); ++column)
            tabela->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    lbl_total->setText(mostradas.isEmpty() ? QStringLiteral("Nenhuma alteração registada.")
                       : mostradas.size() == 1
                           ? QStringLiteral("1 alteração.")
                           : QStringLiteral("%1 alterações.").arg(mostradas.size()));
}
