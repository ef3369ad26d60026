// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_historico.h"

#include "nomes_programas.h"
#include "texto.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Fills a dialog with a group's change history as a tree. The constructor copies the group's own
// lines into do_grupo_, then setup_ui creates the widgets with one radio button already checked,
// and mostrar builds the tree. Each later choice of a radio button runs mostrar again over the
// same do_grupo_, which filters the lines, gathers them by operation and turns them into items
// through the helpers here. atual_ has to be set before setup_ui, which reads it for the labels
// and the first choice, and the widgets have to exist before mostrar.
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
    // The location goes in with the last arg, so a "%1" inside a path or URL is left as it is.
    return numero ? QStringLiteral("%1: %2").arg(*numero).arg(loc) : QString();
}

// The time in the person's own zone, as the desk shows times.
QString quando_local(const QString &quando)
{
    const QDateTime utc = QDateTime::fromString(quando, Qt::ISODateWithMs);
    // A text that does not parse as an ISO date is shown as it was recorded, so the line is not
    // left without a time.
    return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : quando;
}

// Column numbers of the tree, in the order of the header labels in setup_ui. Colunas comes last
// and so equals the number of columns, 7; a new column goes before it and needs its label at the
// same place.
enum Coluna { Quando, Utilizador, Computador, Programa, Acao, Antes, Depois, Colunas };

// One line of the history, whole, or under its operation (whose line already says who made it and where).
QTreeWidgetItem *item_da_linha(const MudancaHistorico &m, bool com_autoria)
{
    // Created without a parent: the caller owns it until it is added to the tree or to an
    // operation's item.
    auto *item = new QTreeWidgetItem;
    item->setText(Quando, quando_local(m.quando));
    if (com_autoria) {
        item->setText(Utilizador, m.utilizador);
        item->setText(Computador, m.computador);
        item->setText(Programa, nome_do_programa(m.programa));
    }
    item->setText(Acao, acao_mostrada(m.acao));
    item->setText(Antes, lado(m.numero_antes, m.local_antes));
    item->setText(Depois, lado(m.numero_depois, m.local_depois));
    return item;
}

// What an operation of several lines did in all: "500 documentos: 480 novos, 20 alterados".
QString resumo(const QList<const MudancaHistorico *> &linhas)
{
    qsizetype novos = 0, alterados = 0, apagados = 0;
    for (const MudancaHistorico *m : linhas) {
        // Each comparison adds 0 or 1. A line with some other action counts in the total only, so
        // the parts may add up to less than it.
        novos += m->acao == acao_novo;
        alterados += m->acao == acao_alterado;
        apagados += m->acao == acao_apagado;
    }
    QStringList partes;
    const auto parte = [&partes](qsizetype n, const QString &um, const QString &varios) {
        // Kinds that did not occur are left out: 3 lines with 1 new and 2 deleted give "3
        // documentos: 1 novo, 2 apagados".
        if (n > 0)
            partes << (n == 1 ? um : varios.arg(n));
    };
    parte(novos, QStringLiteral("1 novo"), QStringLiteral("%1 novos"));
    parte(alterados, QStringLiteral("1 alterado"), QStringLiteral("%1 alterados"));
    parte(apagados, QStringLiteral("1 apagado"), QStringLiteral("%1 apagados"));
    const QString total =
        linhas.size() == 1 ? QStringLiteral("1 documento") : QStringLiteral("%1 documentos").arg(linhas.size());
    return partes.isEmpty() ? total : total + QStringLiteral(": ") + partes.join(QStringLiteral(", "));
}

} // namespace

DialogHistorico::DialogHistorico(const GrupoDocumentos &grupo, const QList<MudancaHistorico> &mudancas,
                                 const std::optional<LinhaDocumento> &atual, QWidget *parent)
    : QDialog(parent), atual_(atual)
{
    for (const MudancaHistorico &m : mudancas) {
        // The code is compared ignoring case, while year, month and journal must match exactly.
        // Lines for which do_registo() holds are left out whatever their group.
        if (!m.do_registo() && upper_text(m.base_codigo) == upper_text(grupo.codigo) &&
            m.base_exercicio == grupo.exercicio && m.mes == grupo.mes && m.diario == grupo.diario)
            do_grupo_ << m;
    }
    setup_ui(grupo);
    mostrar();
}

void DialogHistorico::setup_ui(const GrupoDocumentos &grupo)
{
    setWindowTitle(QStringLiteral("Histórico"));
    resize(900, 480);
    lbl_grupo = new QLabel(QStringLiteral("%1  ·  Exercício %2  ·  Mês %3  ·  Diário %4")
                               .arg(grupo.codigo, grupo.exercicio, grupo.mes, grupo.diario),
                           this);
    rad_diario = new QRadioButton(QStringLiteral("Todo o &diário"), this);
    rad_registo = new QRadioButton(atual_ ? QStringLiteral("Só este &registo (documento %1)").arg(atual_->numero)
                                          : QStringLiteral("Só este &registo"),
                                   this);
    rad_numero = new QRadioButton(atual_ ? QStringLiteral("Toda a história do &número %1").arg(atual_->numero)
                                         : QStringLiteral("Toda a história do &número"),
                                  this);
    rad_registo->setToolTip(QStringLiteral("As alterações deste registo da lista, desde que foi gravado"));
    rad_numero->setToolTip(QStringLiteral("Todas as alterações deste número no diário, também de registos já "
                                          "apagados e de outros registos com o mesmo número"));
    auto *escolha = new QButtonGroup(this);
    for (QRadioButton *botao : {rad_diario, rad_registo, rad_numero})
        escolha->addButton(botao);
    // Both choices compare with atual_, so without a current row they stay disabled and the whole
    // journal is what is shown.
    rad_registo->setEnabled(atual_.has_value());
    rad_numero->setEnabled(atual_.has_value());
    (atual_ ? rad_registo : rad_diario)->setChecked(true);

    arvore = new QTreeWidget(this);
    arvore->setColumnCount(Colunas);
    arvore->setHeaderLabels({QStringLiteral("Quando"), QStringLiteral("Utilizador"), QStringLiteral("Computador"),
                             QStringLiteral("Programa"), QStringLiteral("Ação"), QStringLiteral("Antes"),
                             QStringLiteral("Depois")});
    arvore->setEditTriggers(QAbstractItemView::NoEditTriggers);
    arvore->setSelectionBehavior(QAbstractItemView::SelectRows);
    arvore->setAllColumnsShowFocus(true);
    // Lets the tree measure one row for all of them, which helps with operations of many rows; it
    // holds only while every row has the same height.
    arvore->setUniformRowHeights(true);
    arvore->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    arvore->header()->setStretchLastSection(true);

    lbl_total = new QLabel(this);
    btn_fechar = new QPushButton(QStringLiteral("&Fechar"), this);
    btn_fechar->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbl_grupo);
    auto *filtros = new QHBoxLayout;
    for (QRadioButton *botao : {rad_diario, rad_registo, rad_numero})
        filtros->addWidget(botao);
    filtros->addStretch(1);
    layout->addLayout(filtros);
    layout->addWidget(arvore, 1);
    auto *fim = new QHBoxLayout;
    fim->addWidget(lbl_total, 1);
    fim->addWidget(btn_fechar);
    layout->addLayout(fim);

    // Connected after the first setChecked, so mostrar does not run before the tree and lbl_total
    // exist. A switch toggles two buttons, the one left and the one chosen; only the second
    // rebuilds the tree.
    connect(escolha, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *, bool marcado) {
        if (marcado)
            mostrar();
    });
    connect(btn_fechar, &QPushButton::clicked, this, &QDialog::accept);
}

void DialogHistorico::mostrar()
{
    const auto mostrada = [this](const MudancaHistorico &m) {
        if (rad_registo->isChecked())
            return atual_ && m.id == atual_->id;
        // A side where the row did not exist has no number and so matches none. A row renumbered
        // from 5 to 7 is found under both numbers.
        if (rad_numero->isChecked())
            return atual_ && (m.numero_antes == atual_->numero || m.numero_depois == atual_->numero);
        return true;
    };
    // The lines of each operation, in the order they were made; the operations in the order they began.
    QList<QList<const MudancaHistorico *>> operacoes;
    // Maps an operation to its index in operacoes. Lines of operations A, B, A give A the index 0
    // and B the index 1, with the third line joining A, so an operation's lines need not be
    // consecutive.
    QHash<QString, qsizetype> lugar;
    qsizetype n_linhas = 0;
    for (const MudancaHistorico &m : std::as_const(do_grupo_)) {
        if (!mostrada(m))
            continue;
        ++n_linhas;
        qsizetype onde = lugar.value(m.operacao, -1);
        if (onde < 0) {
            onde = operacoes.size();
            lugar.insert(m.operacao, onde);
            operacoes.append(QList<const MudancaHistorico *>());
        }
        // Points into do_grupo_, which is not changed after the constructor; the pointers are used
        // only within this call.
        operacoes[onde] << &m;
    }

    // Deletes the old items too, so no pointer to an item may be kept from one call to the next.
    arvore->clear();
    QList<QTreeWidgetItem *> itens;
    itens.reserve(operacoes.size());
    // Newest first.
    for (auto operacao = operacoes.crbegin(); operacao != operacoes.crend(); ++operacao) {
        const MudancaHistorico &primeira = *operacao->first();
        // The size counts the lines left by the filter: an operation of 500 rows appears as one
        // plain line when only one of them concerns the chosen row.
        if (operacao->size() == 1) {
            itens << item_da_linha(primeira, true);
            itens.last()->setData(Quando, Qt::UserRole, primeira.operacao);
            continue;
        }
        auto *item = new QTreeWidgetItem;
        // The first line shown speaks for the whole operation: its time, user, computer and
        // program go on the parent, and the children leave out all but the time.
        item->setText(Quando, quando_local(primeira.quando));
        item->setText(Utilizador, primeira.utilizador);
        item->setText(Computador, primeira.computador);
        item->setText(Programa, nome_do_programa(primeira.programa));
        item->setText(Acao, resumo(*operacao));
        item->setData(Quando, Qt::UserRole, primeira.operacao);
        for (const MudancaHistorico *m : *operacao)
            item->addChild(item_da_linha(*m, false));
        itens << item;
    }
    // The tree takes ownership of the items here, all in one insertion instead of one per
    // operation.
    arvore->addTopLevelItems(itens);
    // Counts lines, not operations: a single import of 500 documents reads "500 alterações."
    lbl_total->setText(n_linhas == 0   ? QStringLiteral("Nenhuma alteração registada.")
                       : n_linhas == 1 ? QStringLiteral("1 alteração.")
                                       : QStringLiteral("%1 alterações.").arg(n_linhas));
}
