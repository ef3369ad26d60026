#include "dialog_entidades.h"

#include "caminhos.h"
#include "cod_entidade_combo.h"
#include "mensagens.h"
#include "texto.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString separador = QStringLiteral(" - ");

} // namespace

QString codigo_do_item(const QString &text)
{
    const qsizetype end = text.indexOf(separador);
    return end < 0 ? text : text.left(end);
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
    connect(btn_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(lista, &QListWidget::itemClicked, this, &DialogEntidades::on_item_clicked);
}

void DialogEntidades::load_entities()
{
    entidades = load_entidades();
    refresh();
}

void DialogEntidades::refresh()
{
    lista->clear();
    for (const Entidade &entidade : std::as_const(entidades))
        lista->addItem(entidade.codigo + separador + entidade.nome);
}

void DialogEntidades::on_item_clicked(QListWidgetItem *item)
{
    entidade_selecionada = codigo_do_item(item->text());
}

void DialogEntidades::change_registry(const std::function<QList<Entidade>()> &change)
{
    try {
        entidades = change();
    } catch (const std::exception &e) {
        mostrar_falha(this, QStringLiteral("Não foi possível gravar as entidades."), e);
    }
    refresh();
    lista->setFocus();
}

void DialogEntidades::adicionar()
{
    bool ok = false;
    const QString codigo_txt = QInputDialog::getText(
        this, QStringLiteral("Código"), QStringLiteral("Código da entidade:"), QLineEdit::Normal, QString(), &ok);
    if (!ok || trimmed_text(codigo_txt).isEmpty())
        return;
    const QString nome_txt = QInputDialog::getText(this, QStringLiteral("Nome"), QStringLiteral("Nome da entidade:"),
                                                   QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return;
    const Entidade nova{code_text(codigo_txt), trimmed_text(nome_txt)};

    bool added = !find_entidade(entidades, nova.codigo);
    if (added)
        change_registry([&] { return add_entidade(nova, &added); });
    // The code may also have been registered by the other program since this list was read.
    if (!added)
        QMessageBox::warning(this, QStringLiteral("Erro"), QStringLiteral("Já existe uma entidade com esse código."));
}

void DialogEntidades::alterar()
{
    const QListWidgetItem *item = lista->currentItem();
    if (!item)
        return;
    const QString codigo = codigo_do_item(item->text());
    const auto entidade =
        std::find_if(entidades.cbegin(), entidades.cend(), [&codigo](const Entidade &e) { return e.codigo == codigo; });
    if (entidade == entidades.cend())
        return;
    bool ok = false;
    const QString nome =
        QInputDialog::getText(this, QStringLiteral("Alterar nome"), QStringLiteral("Novo nome da entidade:"),
                              QLineEdit::Normal, entidade->nome, &ok);
    if (!ok)
        return;
    change_registry([&] { return rename_entidade(codigo, trimmed_text(nome)); });
}

void DialogEntidades::eliminar()
{
    const QListWidgetItem *item = lista->currentItem();
    if (!item)
        return;
    const QString codigo = code_text(codigo_do_item(item->text()));
    const QString pergunta =
        QStringLiteral("Ao eliminar esta entidade, apenas estará a anular o seu registo no Cartulo.\n"
                       "Os documentos associados continuam guardados nas respetivas bases de dados.\n"
                       "\n"
                       "Se pretender eliminá-los, deverá fazê-lo manualmente no gestor de ficheiros.\n"
                       "\n"
                       "Tem a certeza que pretende prosseguir?");
    if (QMessageBox::question(this, QStringLiteral("Confirmar eliminação"), pergunta,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    change_registry([&] { return remove_entidade(codigo); });

    // The window that opened the dialog follows at once.
    emit entidade_removida();
}
