// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_entidades.h"

#include "arquivo_atual.h"
#include "caminhos.h"
#include "cod_entidade_combo.h"
#include "fundo_programa.h"
#include "grupo_atual.h"
#include "mensagens.h"
#include "texto.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// Lists the registered entities and lets the person add, rename or remove them, leaving the code
// of the one chosen in entidade_selecionada for whoever opened the dialog. The list widget is a
// view of the entidades member: it is refilled from that by refresh, and each item carries its
// code as data. Every change goes through change_registry, which has the store apply it to the
// registry, takes back the list that results and refills the view. Selecting a row, by hand or
// from code, updates the chosen code through the list's signals.
const QString separador = QStringLiteral(" - ");

// A text-input box over the dialog, as wide as the dialog: entities' names are often long. Nothing when cancelled.
std::optional<QString> pedir_texto(QWidget *parent, const QString &titulo, const QString &rotulo,
                                   const QString &inicial = QString())
{
    QInputDialog input(parent);
    input.setInputMode(QInputDialog::TextInput);
    input.setWindowTitle(titulo);
    input.setLabelText(rotulo);
    input.setTextValue(inicial);
    // The wider of the two widths wins: over a dialog 420 wide, a box that would like 250 opens at
    // 420, and one that needs 500 keeps its 500.
    input.resize(std::max(parent->width(), input.sizeHint().width()), input.sizeHint().height());
    // Cancelling gives nothing, while accepting an empty field gives an empty string; callers can
    // tell the two apart.
    if (input.exec() != QDialog::Accepted)
        return std::nullopt;
    return input.textValue();
}

} // namespace

// The code is read from the item's data, never cut out of its text: code "A - B" with name "C" is
// shown as "A - B - C", which could be split in two ways.
QString codigo_do_item(const QListWidgetItem *item)
{
    return item->data(Qt::UserRole).toString();
}

DialogEntidades::DialogEntidades(QWidget *parent) : QDialog(parent), path(ENTIDADES_FILE)
{
    setup_ui();
    load_entities();
}

void DialogEntidades::setup_ui()
{
    setWindowTitle(QStringLiteral("Gerir Entidades"));
    resize(420, 420);

    lista = new QListWidget(this);
    btn_add = new QPushButton(QStringLiteral("&Adicionar"), this);
    btn_edit = new QPushButton(QStringLiteral("A&lterar"), this);
    btn_del = new QPushButton(QStringLiteral("&Eliminar"), this);
    btn_ok = new QPushButton(QStringLiteral("&Fechar"), this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lista);
    auto *botoes = new QHBoxLayout;
    botoes->addWidget(btn_add);
    botoes->addWidget(btn_edit);
    botoes->addWidget(btn_del);
    botoes->addStretch();
    botoes->addWidget(btn_ok);
    layout->addLayout(botoes);

    connect(btn_add, &QPushButton::clicked, this, &DialogEntidades::adicionar);
    connect(btn_edit, &QPushButton::clicked, this, &DialogEntidades::alterar);
    connect(btn_del, &QPushButton::clicked, this, &DialogEntidades::eliminar);
    // Enter on an entity closes the dialog on it, as "Fechar" does; it never starts an addition.
    for (QPushButton *button : {btn_add, btn_edit, btn_del})
        button->setAutoDefault(false);
    btn_ok->setDefault(true);

    connect(btn_ok, &QPushButton::clicked, this, &QDialog::accept);
    // A click on the row already selected changes no selection, so the click is connected as well
    // as the selection change below.
    connect(lista, &QListWidget::itemClicked, this, &DialogEntidades::on_item_clicked);
    // Chosen with the keyboard as with a click: the window follows the entity chosen when the dialog closes.
    connect(lista, &QListWidget::itemSelectionChanged, this, [this] {
        if (QListWidgetItem *item = item_escolhido())
            on_item_clicked(item);
    });
}

// When the read fails or the wait is given up, entidades keeps what it had, which is nothing on
// the first load, and the view is still filled from it.
void DialogEntidades::load_entities()
{
    try {
        if (auto lidas = fundo().correr(
                registo_aguardado(), [] { return arquivo_atual().entidades(); }, Repeticao::Leitura))
            entidades = std::move(*lidas);
    } catch (const std::exception &e) {
        mostrar_falha(this, QStringLiteral("Não foi possível ler as entidades."), e);
    }
    refresh();
}

void DialogEntidades::refresh(const std::optional<QString> &escolher)
{
    {
        // Refilling is no choice of the person's.
        const QSignalBlocker blocker(lista);
        // Clearing drops the selection too; with the signals blocked, entidade_selecionada is not
        // touched while the items are replaced.
        lista->clear();
        for (const Entidade &entidade : std::as_const(entidades)) {
            // The code travels with the item: a code or a name may hold the separator itself.
            auto *item = new QListWidgetItem(entidade.codigo + separador + entidade.nome, lista);
            item->setData(Qt::UserRole, entidade.codigo);
        }
    }
    // Done after the blocker's scope has ended, so that selecting the row does emit its signal and
    // entidade_selecionada follows.
    if (escolher)
        escolher_entidade(*escolher);
}

// Both codes are compared in upper case, so "ab1" finds the item of "AB1". Without a match the
// selection stays as it was and the result is false.
bool DialogEntidades::escolher_entidade(const QString &codigo)
{
    for (int row = 0; row < lista->count(); ++row) {
        if (upper_text(codigo_do_item(lista->item(row))) == upper_text(codigo)) {
            lista->setCurrentRow(row);
            return true;
        }
    }
    return false;
}

QListWidgetItem *DialogEntidades::item_escolhido() const
{
    // The selected item, not merely the current one: a list that takes the focus makes its first item current
    // without anyone choosing it.
    const QList<QListWidgetItem *> escolhidos = lista->selectedItems();
    return escolhidos.isEmpty() ? nullptr : escolhidos.first();
}

void DialogEntidades::on_item_clicked(QListWidgetItem *item)
{
    entidade_selecionada = codigo_do_item(item);
}

// Has the store run the change on the registry's own list, not on the copy held here, and adopts
// the list it returns. On a failure or an abandoned wait the old copy stays. Either way the view
// is refilled, `escolher` is selected if given and listed, and the list gets the focus back for
// the keyboard.
void DialogEntidades::change_registry(const std::function<bool(QList<Entidade> &)> &change,
                                      const std::optional<QString> &escolher)
{
    try {
        if (auto escritas = fundo().correr(registo_aguardado(),
                                           [&] { return arquivo_atual().alterar_entidades(change, Operacao::nova()); }))
            entidades = std::move(*escritas);
    } catch (const std::exception &e) {
        mostrar_falha(this, QStringLiteral("Não foi possível gravar as entidades."), e);
    }
    refresh(escolher);
    lista->setFocus();
}

bool DialogEntidades::ha_escolhida()
{
    if (item_escolhido())
        return true;
    QMessageBox::warning(this, QStringLiteral("Aviso"), QStringLiteral("Selecione uma entidade."));
    return false;
}

void DialogEntidades::adicionar()
{
    bool ok = false;
    const QString codigo_txt = QInputDialog::getText(
        this, QStringLiteral("Código"), QStringLiteral("Código da entidade:"), QLineEdit::Normal, QString(), &ok);
    if (!ok || trimmed_text(codigo_txt).isEmpty())
        return;
    // The same rule as the window's code box: a code it would refuse could never be filed under.
    if (const QString porque = codigo_recusado_porque(codigo_txt); !porque.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Código inválido"), porque);
        return;
    }
    const std::optional<QString> nome_txt =
        pedir_texto(this, QStringLiteral("Nome"), QStringLiteral("Nome da entidade:"));
    if (!nome_txt)
        return;
    const Entidade nova{code_text(codigo_txt), trimmed_text(*nome_txt)};

    // Two checks of the same rule: this one on the copy read earlier, which spares a write when
    // the code is already listed, and the one inside the change, on the registry as it is then.
    // The second result is written back through the captured reference. If the store fails before
    // the change runs, `added` stays true, so the failure message is not followed by one about a
    // duplicate.
    bool added = !find_entidade(entidades, nova.codigo);
    if (added)
        change_registry([&](QList<Entidade> &lista) { return added = alteracao_registo::adicionar(lista, nova); },
                        nova.codigo);
    // The code may also have been registered by the other program since this list was read.
    if (!added)
        QMessageBox::warning(this, QStringLiteral("Erro"), QStringLiteral("Já existe uma entidade com esse código."));
}

void DialogEntidades::alterar()
{
    if (!ha_escolhida())
        return;
    const QListWidgetItem *item = item_escolhido();
    const QString codigo = codigo_do_item(item);
    // An exact comparison is enough here, since the item's code was copied from this same list.
    const auto entidade =
        std::find_if(entidades.cbegin(), entidades.cend(), [&codigo](const Entidade &e) { return e.codigo == codigo; });
    if (entidade == entidades.cend())
        return;
    const std::optional<QString> nome =
        pedir_texto(this, QStringLiteral("Alterar nome"), QStringLiteral("Novo nome da entidade:"), entidade->nome);
    if (!nome)
        return;
    // The change works from the code and the new name, not from the iterator found above: the
    // store passes its own list, and entidades is replaced when the call returns.
    change_registry(
        [&](QList<Entidade> &lista) { return alteracao_registo::renomear(lista, codigo, trimmed_text(*nome)); },
        codigo);
}

void DialogEntidades::eliminar()
{
    if (!ha_escolhida())
        return;
    const QListWidgetItem *item = item_escolhido();
    const QString codigo = code_text(codigo_do_item(item));
    // The question names the entity it removes.
    const QString pergunta =
        QStringLiteral("Eliminar a entidade %1?\n"
                       "\n"
                       "Ao eliminar esta entidade, apenas estará a anular o seu registo no Cartulo.\n"
                       "Os documentos associados continuam guardados nas respetivas bases de dados.\n"
                       "\n"
                       "Se pretender eliminá-los, deverá fazê-lo manualmente no gestor de ficheiros.")
            .arg(item->text());
    // "Não" is the default button, so pressing Enter by reflex removes nothing.
    if (QMessageBox::question(this, QStringLiteral("Confirmar eliminação"), pergunta,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // No code to select is passed, since the row is meant to be gone: the refilled list starts
    // with nothing selected.
    change_registry([&](QList<Entidade> &lista) { return alteracao_registo::remover(lista, codigo); });

    // The window that opened the dialog follows at once.
    emit entidade_removida();
}
