// SPDX-License-Identifier: GPL-3.0-or-later
#include "folhario.h"

#include "arquivo_atual.h"
#include "arranque_folhario.h"
#include "aviso.h"
#include "comandos_documentos.h"
#include "comandos_entidade.h"
#include "dialog_entidades.h"
#include "dialog_sobre.h"
#include "fundo_programa.h"
#include "grupo_atual.h"
#include "mensagens.h"
#include "seletor_grupo.h"
#include "seletores.h"
#include "tabela_documentos.h"
#include "thread_da_janela.h"
#include "vigia_grupo.h"
#include "vigia_registo.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

// Runs the main window, joining the group selector, the document table, the note and the command
// objects. A change of group in the selector calls load_docs(), which opens the database and reads
// the rows through the worker, and mostrar_linhas() puts them in the table and records whose they
// are in grupo_mostrado_. Two watchers bring in what others write. UmaLeitura holds back reads
// while several selector fields change, so that one read follows the last. Buttons, shortcuts and
// menu entries end in the same command methods.
Folhario::Folhario(const std::optional<QStringList> &start_params, QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Cartulo - Gestão Documental"));
    resize(950, 600);
    // Every store call of the window goes through its worker.
    marcar_thread_da_janela();
    // Must come first: the command and startup objects below take a reference to the selector,
    // which setup_ui() creates.
    setup_ui();
    comandos = std::make_unique<ComandosDocumentos>(static_cast<JanelaDocumentos &>(*this));
    comandos_entidade = std::make_unique<ComandosEntidade>(static_cast<JanelaDocumentos &>(*this), *seletor);
    arranque = std::make_unique<ArranqueFolhario>(*seletor, start_params);
    // The registry is prepared before the selector loads its entities further down. A failure is
    // shown and the window still opens.
    try {
        (void)fundo().correr(registo_aguardado(), [] { arquivo_atual().preparar(); });
    } catch (const std::exception &e) {
        mostrar_falha(this, QStringLiteral("Não foi possível criar o ficheiro de entidades."), e);
    }
    // The importer and other desks change the registry while the window is open: the list and the name follow.
    connect(new VigiaRegisto(this), &VigiaRegisto::alterado, seletor, &SeletorGrupo::reload_entities);
    // And the shown group's documents: what they write there appears without a key.
    auto *vigia = new VigiaGrupo(
        [this]() -> std::optional<GrupoDocumentos> {
            // Asked again whenever the watcher calls it, so it follows the selector. An incomplete
            // code gives no group.
            const GrupoAtual atual = grupo_atual();
            return atual.codigo_completo() ? std::optional(atual.grupo()) : std::nullopt;
        },
        this);
    connect(vigia, &VigiaGrupo::linhas_lidas, this,
            [this](const GrupoDocumentos &grupo, const QList<LinhaDocumento> &linhas) {
                // The rows were read in the background and may arrive late. They are dropped if
                // another group has been chosen since, or while a change of group is under way,
                // when a read of its own may be about to follow.
                if (leituras_adiadas == 0 && grupo == grupo_atual().grupo())
                    mostrar_linhas(grupo, linhas);
            });
    // The list keeps what it shows; the note says once that it may be behind, and goes with the next good read.
    connect(vigia, &VigiaGrupo::leitura_falhou, this, [this](const GrupoDocumentos &grupo, const QString &porque) {
        // A failure about a group no longer chosen says nothing about the list on view.
        if (grupo != grupo_atual().grupo())
            return;
        // The reason may span lines; its line breaks become spaces to fit the note. The copy is
        // needed because replace() changes the text in place.
        aviso->mostrar(QStringLiteral("A lista pode não estar atualizada: não foi possível lê-la de novo. ") +
                           QString(porque).replace(u'\n', u' '),
                       false);
        // Remembered so that mostrar_linhas() can replace the warning after the next good read.
        nota_de_leitura_ = true;
    });
    // Lives to the end of the constructor. Loading the entities, filling the code box and
    // restoring the start state can each change the group, and together they cause one read at
    // most, once everything is set.
    const UmaLeitura uma_leitura(*this);
    seletor->load_entities();
    seletor->populate_combo();
    arranque->iniciar();
}

// Counts instead of setting a flag, so that guards can be nested. With two alive the counter is 2;
// the inner one ending brings it to 1 and reads nothing, and the outer one brings it to 0 and
// reads once if load_docs() was asked for in between.
Folhario::UmaLeitura::UmaLeitura(Folhario &folhario) : folhario(folhario)
{
    ++folhario.leituras_adiadas;
}

Folhario::UmaLeitura::~UmaLeitura()
{
    if (--folhario.leituras_adiadas == 0 && folhario.leitura_pendente) {
        // Cleared before the read, so a request put off while that read is running is not wiped
        // out afterwards.
        folhario.leitura_pendente = false;
        folhario.load_docs();
    }
}

Folhario::~Folhario()
{
    // The code box may lose its focus without a word, and the selector answers no more: closing the widget tree
    // may still move the focus out of the code box and change its text, when this window's parts are gone.
    seletor->deixar_sair_sem_aviso();
    // Child widgets are deleted by the QWidget destructor, after this class's own members are
    // gone. A signal sent then would call load_docs() or the commands on a window half taken down.
    seletor->disconnect(this);
}

// Creates the child widgets and makes the connections, without reading any data. The selector has
// to exist before the accessors further down are used, since they pass straight through it.
void Folhario::setup_ui()
{
    auto *layout = new QVBoxLayout(this);
    seletor = new SeletorGrupo(this);
    layout->addWidget(seletor);

    tabela_ = new TabelaDocumentos(this);
    // The label is tied to the table, so its letter moves the focus to the list.
    layout->addWidget(etiqueta(QStringLiteral("Documen&tos:"), tabela_, this));
    layout->addWidget(tabela_);

    // The note after a deletion, with its way back (also Ctrl+Z).
    aviso = new Aviso(this);
    layout->addWidget(aviso);

    btn_novo_ = new QPushButton(QStringLiteral("&Novo"), this);
    btn_alterar_ = new QPushButton(QStringLiteral("&Alterar"), this);
    btn_apagar_ = new QPushButton(QStringLiteral("A&pagar"), this);
    btn_ver_ = new QPushButton(QStringLiteral("&Ver Documento"), this);
    auto *botoes = new QHBoxLayout;
    for (QPushButton *button : {btn_novo_, btn_alterar_, btn_apagar_, btn_ver_})
        botoes->addWidget(button);
    botoes->addStretch();
    btn_resumo_ = new QPushButton(QStringLiteral("Re&sumo"), this);
    btn_procurar_ = new QPushButton(QStringLiteral("P&rocurar"), this);
    btn_exportar_ = new QPushButton(QStringLiteral("&Exportar"), this);
    btn_historico_ = new QPushButton(QStringLiteral("&Histórico"), this);
    botoes->addWidget(btn_historico_);
    botoes->addWidget(btn_resumo_);
    botoes->addWidget(btn_procurar_);
    botoes->addWidget(btn_exportar_);
    btn_sobre_ = new QToolButton(this);
    btn_sobre_->setText(QStringLiteral("?"));
    btn_sobre_->setToolTip(QStringLiteral("Sobre o Cartulo (F1)"));
    btn_sobre_->setAccessibleName(QStringLiteral("Sobre o Cartulo"));
    botoes->addWidget(btn_sobre_);
    layout->addLayout(botoes);

    // The commands are made after the widgets; every connection reaches them when it fires.
    connect(btn_novo_, &QPushButton::clicked, this, [this] { comandos->novo(); });
    connect(btn_alterar_, &QPushButton::clicked, this, [this] { comandos->alterar(); });
    connect(btn_apagar_, &QPushButton::clicked, this, [this] { comandos->apagar(); });
    connect(btn_ver_, &QPushButton::clicked, this, [this] { comandos->ver(); });
    connect(btn_historico_, &QPushButton::clicked, this, [this] { comandos->historico(); });
    connect(aviso, &Aviso::desfazer_pedido, this, [this] { comandos->desfazer(); });
    connect(new QShortcut(QKeySequence::Undo, this), &QShortcut::activated, this, [this] { comandos->desfazer(); });
    connect(tabela_, &TabelaDocumentos::ficheiros_largados, this,
            [this](const QStringList &ficheiros) { comandos->arquivar_largados(ficheiros); });
    // On a row: a double click or Enter changes it, Delete deletes it.
    connect(tabela_, &QTableView::doubleClicked, this, [this] { comandos->alterar(); });
    // Ties a key to a command only while the table itself has the focus. With the wider default
    // context, Delete or Enter pressed in the code box would act on the selected document.
    const auto na_tabela = [this](Qt::Key key, void (ComandosDocumentos::*command)()) {
        auto *shortcut = new QShortcut(QKeySequence(key), tabela_);
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, command] { (comandos.get()->*command)(); });
    };
    // Return is the main key and Enter the one on the number pad; Qt tells them apart, so both are
    // tied.
    na_tabela(Qt::Key_Return, &ComandosDocumentos::alterar);
    na_tabela(Qt::Key_Enter, &ComandosDocumentos::alterar);
    na_tabela(Qt::Key_Delete, &ComandosDocumentos::apagar);

    connect(new QShortcut(QKeySequence::Refresh, this), &QShortcut::activated, this, &Folhario::recarregar);
    connect(btn_sobre_, &QToolButton::clicked, this, &Folhario::sobre);
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this, &Folhario::sobre);
    // The list's own menu: the commands on the row under the pointer, and reading the list again.
    tabela_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tabela_, &QWidget::customContextMenuRequested, this, &Folhario::menu_da_lista);
    connect(btn_procurar_, &QPushButton::clicked, this, [this] { comandos_entidade->procurar(); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this), &QShortcut::activated, this,
            [this] { comandos_entidade->procurar(); });
    connect(btn_exportar_, &QPushButton::clicked, this, [this] { comandos_entidade->exportar(); });
    connect(btn_resumo_, &QPushButton::clicked, this, [this] { comandos_entidade->resumo(); });
    connect(seletor, &SeletorGrupo::substituir_caminhos_pedido, this, [this] { comandos_entidade->substituir(); });
    connect(seletor, &SeletorGrupo::gerir_entidades_pedido, this, &Folhario::abrir_entidades);
    // Each change of group asks for a read here. Code that changes several fields in a row should
    // hold a UmaLeitura, or the groups in between are read as well.
    connect(seletor, &SeletorGrupo::grupo_mudou, this, &Folhario::load_docs);
}

void Folhario::sobre()
{
    DialogSobre dialog(this);
    dialog.exec();
}

// A right click on a row outside the selection makes it the current one first, so that the
// commands act on the row under the pointer. On a selected row the selection stays, and so it does
// on the empty area.
void Folhario::menu_da_lista(const QPoint &onde)
{
    if (const QModelIndex index = tabela_->indexAt(onde);
        index.isValid() && !tabela_->selectionModel()->isRowSelected(index.row()))
        tabela_->setCurrentCell(index.row(), 0);
    QMenu menu(this);
    // Changing, deleting and viewing need a row; the history and reading again are offered without
    // one.
    const bool com_linha = tabela_->atual().has_value();
    menu.addAction(QStringLiteral("&Alterar"), this, [this] { comandos->alterar(); })->setEnabled(com_linha);
    QAction *apagar = menu.addAction(QStringLiteral("A&pagar"), this, [this] { comandos->apagar(); });
    // Puts the key beside the entry, where people can learn it; the table's own shortcut handles
    // Delete while the menu is closed.
    apagar->setShortcut(QKeySequence::Delete);
    apagar->setEnabled(com_linha);
    menu.addAction(QStringLiteral("&Ver Documento"), this, [this] { comandos->ver(); })->setEnabled(com_linha);
    menu.addAction(QStringLiteral("&Histórico"), this, [this] { comandos->historico(); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("A&tualizar"), this, &Folhario::recarregar)->setShortcut(QKeySequence::Refresh);
    menu.addAction(QStringLiteral("&Sobre o Cartulo"), this, &Folhario::sobre)->setShortcut(QKeySequence::HelpContents);
    // The position comes in the coordinates of the table's viewport, so it is mapped from there
    // and not from the window.
    menu.exec(tabela_->viewport()->mapToGlobal(onde));
}

CodEntidadeCombo *Folhario::cmb_cod() const
{
    return seletor->cmb_cod();
}

QLineEdit *Folhario::txt_nome() const
{
    return seletor->txt_nome();
}

QLabel *Folhario::lbl_nao_registada() const
{
    return seletor->lbl_nao_registada();
}

QComboBox *Folhario::cmb_exercicio() const
{
    return seletor->cmb_exercicio();
}

QComboBox *Folhario::cmb_mes() const
{
    return seletor->cmb_mes();
}

QComboBox *Folhario::cmb_diario() const
{
    return seletor->cmb_diario();
}

QPushButton *Folhario::btn_entidades() const
{
    return seletor->btn_entidades();
}

QPushButton *Folhario::btn_substituir() const
{
    return seletor->btn_substituir();
}

QLabel *Folhario::lbl_aviso() const
{
    return aviso->lbl_texto;
}

QPushButton *Folhario::btn_desfazer() const
{
    return aviso->btn_desfazer;
}

// A reference to the startup object's own value: it becomes empty once abrir_doc_pendente() has
// taken the document.
const std::optional<QString> &Folhario::doc_a_abrir() const
{
    return arranque->doc_a_abrir;
}

GrupoAtual Folhario::grupo_atual() const
{
    return seletor->grupo_atual();
}

bool Folhario::codigo_indicado()
{
    return seletor->codigo_indicado();
}

bool Folhario::entidade_registada()
{
    return seletor->registada_ou_registar();
}

// Gives the caller its own connection to the chosen group's database. The result is null both when
// the opening was cancelled and when it failed; only a failure has already been shown, so callers
// test for null and add no message of their own.
std::unique_ptr<ArmazemDocumentos> Folhario::connect_db()
{
    // Taken once, so that the opening and the error message speak of the same group even if the
    // selector changes during the wait.
    const GrupoAtual atual = grupo_atual();
    try {
        // Opening may wait for another program's lock (or a server coming back): the window keeps answering.
        auto conn = fundo().correr(
            atual.base_aguardada(), [&] { return atual.connect_db(); }, Repeticao::Leitura);
        return conn ? std::move(*conn) : nullptr;
    } catch (const std::exception &e) {
        mostrar_falha(this,
                      QStringLiteral("Não foi possível abrir a base de dados de %1 para %2.")
                          .arg(atual.grupo().codigo, atual.grupo().exercicio),
                      e);
        return nullptr;
    }
}

// Reads the chosen group and shows it, or only notes the request while a UmaLeitura is alive. The
// ways to fail differ: without a connection the list is emptied, after a failed read it keeps rows
// that belong to the same group, and after a cancelled read it is emptied with a note.
void Folhario::load_docs()
{
    if (leituras_adiadas > 0) {
        leitura_pendente = true;
        return;
    }
    const auto conn = connect_db();
    if (!conn) {
        // Passing no group, and not just no rows, keeps grupo_mostrado_ from claiming that this
        // group was read and found empty.
        mostrar_linhas(std::nullopt, {});
        return;
    }
    const GrupoAtual atual = grupo_atual();
    std::optional<QList<LinhaDocumento>> docs;
    try {
        docs = fundo().correr(
            atual.base_aguardada(), [&] { return conn->select_linhas(atual.grupo()); }, Repeticao::Leitura);
    } catch (const std::exception &e) {
        // A failed read is never an empty group: the list keeps the rows it shows when they are this group's.
        if (grupo_mostrado_ != atual.grupo())
            mostrar_linhas(std::nullopt, {});
        mostrar_falha(this, QStringLiteral("Não foi possível ler os documentos."), e);
        return;
    }
    // Cancelled: the list shows nothing rather than another group's rows, and says why it is empty.
    mostrar_linhas(docs ? std::optional(atual.grupo()) : std::nullopt, docs ? *docs : QList<LinhaDocumento>{});
    if (!docs)
        avisar(QStringLiteral("Leitura cancelada: os documentos não foram lidos (F5 lê-os de novo)."), false);
}

// The single place where rows enter the table, which keeps grupo_mostrado_ in step with them. No
// group means that nothing was read, whatever the number of rows.
void Folhario::mostrar_linhas(const std::optional<GrupoDocumentos> &grupo, const QList<LinhaDocumento> &linhas)
{
    tabela_->mostrar(linhas);
    grupo_mostrado_ = grupo;
    // The group is tested first, so emptying the list after a failure leaves the flag set. The
    // first good read clears it and replaces the warning; later reads find it false and leave the
    // note alone.
    if (grupo && std::exchange(nota_de_leitura_, false))
        aviso->mostrar(QStringLiteral("A lista foi lida de novo."), false);
}

// Moves the selector to a group given from elsewhere. The code and the period are set in two
// steps, and without the guard the first would read the new entity with the old month and journal.
void Folhario::mostrar_grupo(const GrupoDocumentos &grupo)
{
    const UmaLeitura uma_leitura(*this);
    seletor->mostrar_codigo(grupo.codigo);
    seletor->mostrar_periodo(grupo.exercicio, grupo.mes, grupo.diario);
}

void Folhario::avisar(const QString &texto, bool com_desfazer)
{
    // Short-lived: the note goes after a while; Ctrl+Z still undoes the last operation.
    aviso->mostrar(texto, com_desfazer);
}

void Folhario::operacao_feita(const Operacao &operacao)
{
    comandos->lembrar_operacao(operacao);
}

void Folhario::abrir_entidades()
{
    if (seletor->recusar_se_danificado(
            QStringLiteral("As entidades não podem ser geridas enquanto o ficheiro de entidades estiver danificado.")))
        return;
    // Kept from before the dialog, as the entity to return to if no other is chosen.
    const QString cod_atual = seletor->codigo();
    DialogEntidades dialog(this);
    // Connected while the dialog is open, so the selector hears of each removal as it happens and
    // not only after closing.
    connect(&dialog, &DialogEntidades::entidade_removida, seletor, &SeletorGrupo::on_entidade_removida);
    // Starts on the current entity when the dialog finds it in its list. Leaving without another
    // choice then gives the same code back.
    if (!cod_atual.isEmpty() && dialog.escolher_entidade(cod_atual))
        dialog.entidade_selecionada = cod_atual;
    dialog.exec();

    // Created after exec(), not before: a guard alive while the dialog is open would hold back the
    // reads and drop the watcher's rows for all that time.
    const UmaLeitura uma_leitura(*this);
    seletor->apos_gerir_entidades(dialog.entidade_selecionada.value_or(cod_atual));
}

void Folhario::abrir_doc_pendente()
{
    if (!arranque->doc_a_abrir)
        return;
    // The value is taken out before the command runs, so a second call finds nothing and does not
    // open the document again.
    comandos->abrir_pendente(*std::exchange(arranque->doc_a_abrir, std::nullopt));
}

void Folhario::closeEvent(QCloseEvent *event)
{
    // Closing moves the focus out of the code box, so its checks are silenced first; a half-typed
    // code then brings up no message on the way out.
    seletor->deixar_sair_sem_aviso();
    // Saved while the selector is still whole, before the window is allowed to close.
    arranque->save_last_session();
    event->accept();
}
