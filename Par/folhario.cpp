#include "folhario.h"

#include "abrir_documento.h"
#include "caminhos.h"
#include "cod_entidade_combo.h"
#include "dialog_documento.h"
#include "dialog_entidades.h"
#include "dialog_procura.h"
#include "dialog_resumo.h"
#include "dialog_substituir.h"
#include "desfazer.h"
#include "exportacao.h"
#include "lote_documentos.h"
#include "mensagens.h"
#include "parametros.h"
#include "procura.h"
#include "texto.h"
#include "ultima_sessao.h"

#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFileSystemWatcher>
#include <QTimer>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QComboBox *selector(QWidget *parent, int width, const QStringList &items)
{
    auto *combo = new QComboBox(parent);
    combo->setFixedWidth(width);
    combo->setMaxVisibleItems(10);
    combo->addItems(items);
    return combo;
}

QStringList two_digit_items(int last)
{
    QStringList items;
    for (int i = 0; i <= last; ++i)
        items << two_digits(i);
    return items;
}

// A label whose mnemonic (Alt and the underlined letter) moves the focus to `buddy`.
QLabel *etiqueta(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// Makes the item with exactly this text current, when there is one.
void select_text(QComboBox *combo, const QString &text)
{
    if (const int index = combo->findText(text); index >= 0)
        combo->setCurrentIndex(index);
}

// Decimal texts in the order of their values (no sign, and leading zeros only to a fixed width).
bool value_before(const QString &a, const QString &b)
{
    const QString x = a.size() < b.size() ? QString(b.size() - a.size(), u'0') + a : a;
    const QString y = b.size() < a.size() ? QString(a.size() - b.size(), u'0') + b : b;
    return x != y ? x < y : a.size() < b.size();
}

// Puts an item with the text into the list where its value falls, unless one is there; its index.
int ensure_item(QComboBox *combo, const QString &text)
{
    if (const int index = combo->findText(text); index >= 0)
        return index;
    int at = 0;
    while (at < combo->count() && value_before(combo->itemText(at), text))
        ++at;
    const QSignalBlocker blocker(combo);
    combo->insertItem(at, text);
    return at;
}

} // namespace

namespace {

std::optional<QDate> &hoje_fixado()
{
    static std::optional<QDate> dia;
    return dia;
}

} // namespace

QDate hoje_do_folhario()
{
    return hoje_fixado() ? *hoje_fixado() : QDate::currentDate();
}

void set_hoje_para_testes(std::optional<QDate> dia)
{
    hoje_fixado() = dia;
}

Folhario::Folhario(const std::optional<QStringList> &start_params, QWidget *parent)
    : QWidget(parent), start_params(start_params)
{
    setWindowTitle(QStringLiteral("Cartulo - Gestão Documental"));
    resize(950, 600);
    setup_ui();
    try {
        ensure_structure();
    } catch (const std::exception &e) {
        mostrar_falha(this, QStringLiteral("Não foi possível criar o ficheiro de entidades."), e);
    }
    seguir_registo_no_disco();
    const UmaLeitura uma_leitura(*this);
    load_entities();
    populate_combo();
    // The very first time (no last session, no start parameters) the selectors start on this year and month.
    const bool primeira_vez =
        !QFileInfo::exists(ULTIMA_SESSAO_FILE) && !(this->start_params && !this->start_params->isEmpty());
    if (const QDate dia = hoje_do_folhario(); primeira_vez && dia.isValid()) {
        select_text(cmb_exercicio, QString::number(dia.year()));
        select_text(cmb_mes, two_digits(dia.month()));
    }
    load_last_session();
    if (this->start_params && !this->start_params->isEmpty())
        processar_parametros_gui();
}

Folhario::UmaLeitura::UmaLeitura(Folhario &folhario) : folhario(folhario)
{
    ++folhario.leituras_adiadas;
}

Folhario::UmaLeitura::~UmaLeitura()
{
    if (--folhario.leituras_adiadas == 0 && folhario.leitura_pendente) {
        folhario.leitura_pendente = false;
        folhario.load_docs();
    }
}

Folhario::~Folhario()
{
    cmb_cod->deixar_sair_sem_aviso();
    // Closing the widget tree moves the focus out of the code box, which may still change its text; by then
    // this window's own members are gone, so nothing here may answer.
    for (QComboBox *combo : {static_cast<QComboBox *>(cmb_cod), cmb_exercicio, cmb_mes, cmb_diario})
        combo->disconnect(this);
}

void Folhario::setup_ui()
{
    auto *layout = new QVBoxLayout(this);

    auto *grupo_box = new QGroupBox(QStringLiteral("Entidade / Exercício / Mês / Diário"), this);
    auto *grupo_layout = new QVBoxLayout(grupo_box);

    cmb_cod = new CodEntidadeCombo(grupo_box);
    cmb_cod->setEditable(true);
    cmb_cod->setFixedWidth(120);
    txt_nome = new QLineEdit(grupo_box);
    btn_entidades = new QPushButton(QStringLiteral("&Gerir Entidades"), grupo_box);
    auto *linha1 = new QHBoxLayout;
    linha1->addWidget(etiqueta(QStringLiteral("&Código:"), cmb_cod, grupo_box));
    linha1->addWidget(cmb_cod);
    linha1->addSpacing(10);
    linha1->addWidget(new QLabel(QStringLiteral("Designação:"), grupo_box));
    linha1->addWidget(txt_nome, 1);
    linha1->addWidget(btn_entidades);
    grupo_layout->addLayout(linha1);

    for (int ano = 2020; ano <= 2100; ++ano)
        anos_base << QString::number(ano);
    cmb_exercicio = selector(grupo_box, 90, anos_base);
    cmb_mes = selector(grupo_box, 70, two_digit_items(15));
    cmb_diario = selector(grupo_box, 70, two_digit_items(99));
    auto *linha2 = new QHBoxLayout;
    linha2->setSpacing(2);
    linha2->setContentsMargins(0, 0, 0, 0);
    linha2->addWidget(etiqueta(QStringLiteral("E&xercício:"), cmb_exercicio, grupo_box));
    linha2->addWidget(cmb_exercicio);
    linha2->addSpacing(8);
    linha2->addWidget(etiqueta(QStringLiteral("&Mês:"), cmb_mes, grupo_box));
    linha2->addWidget(cmb_mes);
    linha2->addSpacing(8);
    linha2->addWidget(etiqueta(QStringLiteral("&Diário:"), cmb_diario, grupo_box));
    linha2->addWidget(cmb_diario);
    linha2->addStretch();
    grupo_layout->addLayout(linha2);
    layout->addWidget(grupo_box);

    tabela = new QTableWidget(0, 2, this);
    layout->addWidget(etiqueta(QStringLiteral("Documen&tos:"), tabela, this));
    tabela->setHorizontalHeaderLabels({QStringLiteral("Nº Documento"), QStringLiteral("Loc./URL")});
    tabela->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tabela->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // The list only shows what is stored: a cell typed over would be acted on but never saved. A row is
    // chosen whole, and Tab moves on to the buttons instead of from cell to cell.
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be chosen (Shift, Ctrl): "Apagar" then deletes them all, after one question.
    tabela->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tabela->setTabKeyNavigation(false);
    // Files dropped on the list from the desktop's file manager are filed as new documents of the group.
    tabela->setAcceptDrops(true);
    tabela->viewport()->installEventFilter(this);
    layout->addWidget(tabela);

    // The note after a deletion, with its way back.
    lbl_aviso = new QLabel(this);
    btn_desfazer = new QPushButton(QStringLiteral("Desfa&zer"), this);
    btn_desfazer->setToolTip(QStringLiteral("Repõe o que foi apagado (Ctrl+Z)"));
    auto *aviso = new QHBoxLayout;
    aviso->addWidget(lbl_aviso);
    aviso->addWidget(btn_desfazer);
    aviso->addStretch();
    layout->addLayout(aviso);
    lbl_aviso->hide();
    btn_desfazer->hide();
    fim_do_aviso = new QTimer(this);
    fim_do_aviso->setSingleShot(true);
    fim_do_aviso->setInterval(15000);
    connect(fim_do_aviso, &QTimer::timeout, this, [this] {
        lbl_aviso->hide();
        btn_desfazer->hide();
    });
    connect(btn_desfazer, &QPushButton::clicked, this, &Folhario::desfazer);
    connect(new QShortcut(QKeySequence::Undo, this), &QShortcut::activated, this, &Folhario::desfazer);

    btn_novo = new QPushButton(QStringLiteral("&Novo"), this);
    btn_alterar = new QPushButton(QStringLiteral("&Alterar"), this);
    btn_apagar = new QPushButton(QStringLiteral("A&pagar"), this);
    btn_ver = new QPushButton(QStringLiteral("&Ver Documento"), this);
    auto *botoes = new QHBoxLayout;
    for (QPushButton *button : {btn_novo, btn_alterar, btn_apagar, btn_ver})
        botoes->addWidget(button);
    botoes->addStretch();
    btn_resumo = new QPushButton(QStringLiteral("Re&sumo"), this);
    btn_substituir = new QPushButton(QStringLiteral("Substit&uir caminhos"), this);
    btn_procurar = new QPushButton(QStringLiteral("P&rocurar"), this);
    btn_exportar = new QPushButton(QStringLiteral("&Exportar"), this);
    botoes->addWidget(btn_resumo);
    botoes->addWidget(btn_substituir);
    botoes->addWidget(btn_procurar);
    botoes->addWidget(btn_exportar);
    layout->addLayout(botoes);
    auto *atalho_procurar = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);

    connect(btn_entidades, &QPushButton::clicked, this, &Folhario::abrir_entidades);
    connect(btn_novo, &QPushButton::clicked, this, &Folhario::novo_doc);
    connect(btn_alterar, &QPushButton::clicked, this, &Folhario::alterar_doc);
    connect(btn_apagar, &QPushButton::clicked, this, &Folhario::apagar_doc);
    connect(btn_ver, &QPushButton::clicked, this, &Folhario::ver_doc);
    // On a row: a double click or Enter changes it, Delete deletes it.
    connect(tabela, &QTableWidget::cellDoubleClicked, this, &Folhario::alterar_doc);
    const auto na_tabela = [this](Qt::Key key, void (Folhario::*command)()) {
        auto *shortcut = new QShortcut(QKeySequence(key), tabela);
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, command);
    };
    na_tabela(Qt::Key_Return, &Folhario::alterar_doc);
    na_tabela(Qt::Key_Enter, &Folhario::alterar_doc);
    na_tabela(Qt::Key_Delete, &Folhario::apagar_doc);
    connect(btn_procurar, &QPushButton::clicked, this, &Folhario::procurar_docs);
    connect(atalho_procurar, &QShortcut::activated, this, &Folhario::procurar_docs);
    connect(btn_exportar, &QPushButton::clicked, this, &Folhario::exportar_docs);
    connect(btn_resumo, &QPushButton::clicked, this, &Folhario::resumo_docs);
    connect(btn_substituir, &QPushButton::clicked, this, &Folhario::substituir_caminhos);
    // Connected last, once the selectors are filled, so that filling them loads nothing.
    connect(cmb_cod, &QComboBox::currentTextChanged, this, &Folhario::on_entidade_changed);
    for (QComboBox *combo : {cmb_exercicio, cmb_mes, cmb_diario})
        connect(combo, &QComboBox::currentIndexChanged, this, &Folhario::load_docs);
}

GrupoAtual Folhario::grupo_atual() const
{
    return {cmb_cod->currentText(), cmb_exercicio->currentText(), cmb_mes->currentText(), cmb_diario->currentText()};
}


void Folhario::clear_docs()
{
    tabela->setRowCount(0);
}

void Folhario::on_entidade_changed()
{
    const QString code = code_text(cmb_cod->currentText());
    if (code.isEmpty()) {
        txt_nome->clear();
        clear_docs();
        return;
    }
    const Entidade *entidade = find_entidade(entidades, code);
    txt_nome->setText(entidade ? entidade->nome : QString());
    atualizar_exercicios();
    load_docs();
}

void Folhario::atualizar_exercicios()
{
    // The years 2020 to 2100, and every year for which the entity has a database, whatever the importer read:
    // every document filed can be reached.
    QStringList anos = anos_base;
    if (grupo_atual().codigo_completo()) {
        try {
            for (const BaseDoAno &base : bases_da_entidade(grupo_atual().grupo().codigo)) {
                if (!anos.contains(base.exercicio))
                    anos << base.exercicio;
            }
        } catch (const std::exception &) {
            // A code that names no file, or a folder that cannot be listed: the usual years; opening the group says
            // what is wrong.
        }
    }
    std::sort(anos.begin(), anos.end(), value_before);
    QStringList atuais;
    for (int i = 0; i < cmb_exercicio->count(); ++i)
        atuais << cmb_exercicio->itemText(i);
    if (anos == atuais)
        return;
    const QString atual = cmb_exercicio->currentText();
    const QSignalBlocker blocker(cmb_exercicio);
    cmb_exercicio->clear();
    cmb_exercicio->addItems(anos);
    // The year shown stays; one the new list lacks (another entity's own) gives way to the first usual year.
    const qsizetype index = anos.contains(atual) ? anos.indexOf(atual) : anos.indexOf(anos_base.first());
    cmb_exercicio->setCurrentIndex(static_cast<int>(index));
}

std::unique_ptr<BaseDocumentos> Folhario::connect_db()
{
    const GrupoAtual atual = grupo_atual();
    try {
        return atual.connect_db();
    } catch (const FalhaArmazem &e) {
        mostrar_falha(this,
                      QStringLiteral("Não foi possível abrir a base de dados de %1 para %2.")
                          .arg(atual.grupo().codigo, atual.grupo().exercicio),
                      e);
        return nullptr;
    }
}

void Folhario::load_docs()
{
    if (leituras_adiadas > 0) {
        leitura_pendente = true;
        return;
    }
    const auto conn = connect_db();
    if (!conn) {
        clear_docs();
        return;
    }
    QList<LinhaDocumento> docs;
    try {
        docs = conn->select_linhas(grupo_atual().grupo());
    } catch (const FalhaArmazem &e) {
        clear_docs();
        mostrar_falha(this, QStringLiteral("Não foi possível ler os documentos."), e);
        return;
    }

    // One pass over a table that neither sorts nor repaints until it is full.
    const bool sorting = tabela->isSortingEnabled();
    tabela->setSortingEnabled(false);
    tabela->setUpdatesEnabled(false);
    tabela->setRowCount(0);
    tabela->setRowCount(docs.size());
    for (qsizetype row = 0; row < docs.size(); ++row) {
        auto *numero = new QTableWidgetItem(QString::number(docs[row].numero));
        // The commands act on this row alone, whatever other row carries its number.
        numero->setData(Qt::UserRole, docs[row].id);
        tabela->setItem(row, 0, numero);
        tabela->setItem(row, 1, new QTableWidgetItem(docs[row].loc_url));
    }
    tabela->setSortingEnabled(sorting);
    tabela->setUpdatesEnabled(true);
}

void Folhario::populate_combo()
{
    cmb_cod->clear();
    for (const Entidade &entidade : std::as_const(entidades))
        cmb_cod->addItem(entidade.codigo);
}

void Folhario::load_entities()
{
    entidades = load_entidades();
}

void Folhario::seguir_registo_no_disco()
{
    // The importer and other desks change the registry while the window is open. The registry is replaced whole
    // (a new file put in its place), so its folder is watched too, and a burst of changes is read once.
    auto *vigia = new QFileSystemWatcher(this);
    auto *espera = new QTimer(this);
    espera->setSingleShot(true);
    espera->setInterval(150);
    const auto vigiar = [vigia] {
        if (!vigia->directories().contains(BASE_DIR))
            vigia->addPath(BASE_DIR);
        if (QFileInfo::exists(ENTIDADES_FILE) && !vigia->files().contains(ENTIDADES_FILE))
            vigia->addPath(ENTIDADES_FILE);
    };
    vigiar();
    connect(vigia, &QFileSystemWatcher::directoryChanged, espera, qOverload<>(&QTimer::start));
    connect(vigia, &QFileSystemWatcher::fileChanged, espera, qOverload<>(&QTimer::start));
    connect(espera, &QTimer::timeout, this, [this, vigiar] {
        vigiar();
        reload_entities();
    });
}

bool Folhario::reload_entities()
{
    const QList<Entidade> lidas = load_entidades();
    if (lidas == entidades)
        return false;
    entidades = lidas;
    // The code box keeps what it shows (the person may be typing in it); only its list and the name follow.
    const QString atual = cmb_cod->currentText();
    {
        const QSignalBlocker blocker(cmb_cod);
        populate_combo();
        cmb_cod->setCurrentText(atual);
    }
    const QString code = code_text(atual);
    if (!code.isEmpty()) {
        const Entidade *entidade = find_entidade(entidades, code);
        txt_nome->setText(entidade ? entidade->nome : QString());
    }
    return true;
}

void Folhario::save_entities()
{
    // The registry may have changed since it was read (the importer adds entities): write this window's
    // entities into the file as it now stands, keeping everything else in it.
    entidades = add_entidades(entidades);
}

QString Folhario::cell_text(int row, int column) const
{
    const QTableWidgetItem *item = tabela->item(row, column);
    return item ? item->text() : QString();
}

int Folhario::linha_atual()
{
    const int row = tabela->currentRow();
    if (row < 0)
        QMessageBox::warning(this, QStringLiteral("Aviso"), QStringLiteral("Selecione um documento."));
    return row;
}

qint64 Folhario::row_id(int row) const
{
    const QTableWidgetItem *item = tabela->item(row, 0);
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

std::optional<LinhaDocumento> Folhario::documento_atual()
{
    const int row = linha_atual();
    if (row < 0)
        return std::nullopt;
    const auto numero = decimal_value(trimmed_text(cell_text(row, 0)));
    if (!numero) {
        QMessageBox::warning(this, QStringLiteral("Erro"), QStringLiteral("Número de documento inválido na grelha."));
        return std::nullopt;
    }
    return LinhaDocumento{row_id(row), *numero, cell_text(row, 1)};
}

std::optional<LinhaDocumento> Folhario::run_document_dialog(BaseDocumentos &conn,
                                                            const std::optional<LinhaDocumento> &registo)
{
    const GrupoDocumentos g = grupo_atual().grupo();
    DialogDocumento dialog(conn, g.codigo, g.exercicio, g.mes, g.diario, registo, this);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.linha_gravada;
}

void Folhario::novos_documentos(QString num, QString loc)
{
    // One new document after another while the person asks for the next ("Gravar e novo"), each shown in the list
    // behind the next dialog as soon as it is stored.
    for (;;) {
        const auto conn = connect_db();
        if (!conn)
            return;
        const GrupoDocumentos g = grupo_atual().grupo();
        DialogDocumento dialog(*conn, g.codigo, g.exercicio, g.mes, g.diario, std::nullopt, this);
        if (!num.isEmpty())
            dialog.propor_numero(num);
        if (!loc.isEmpty())
            dialog.txt_loc->setText(loc);
        const bool accepted = dialog.exec() == QDialog::Accepted;
        if (accepted || !num.isEmpty()) {
            load_docs();
            if (accepted)
                focar_documento(dialog.linha_gravada.id);
        }
        if (!accepted || !dialog.pedido_novo)
            return;
        num.clear();
        loc.clear();
    }
}

void Folhario::focar_documento(qint64 id)
{
    for (int row = 0; row < tabela->rowCount(); ++row) {
        if (row_id(row) == id) {
            // That row alone is chosen, whatever was chosen before.
            tabela->setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            break;
        }
    }
    tabela->setFocus();
}

bool Folhario::codigo_indicado()
{
    const QString code = code_text(cmb_cod->currentText());
    const QString porque = codigo_recusado_porque(code);
    if (porque.isEmpty())
        return true;
    cmb_cod->suspender_aviso(true);
    QMessageBox::warning(this, QStringLiteral("Aviso"),
                         character_count(code) < 3 ? QStringLiteral("Indique o código da entidade.") : porque);
    cmb_cod->suspender_aviso(false);
    return false;
}

// The local files a drag brings; none when it brings anything else.
static QStringList dropped_files(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile())
            return {};
        files << url.toLocalFile();
    }
    return files;
}

bool Folhario::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != tabela->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        if (!dropped_files(drag->mimeData()).isEmpty()) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList files = dropped_files(drop->mimeData());
        if (files.isEmpty())
            return false;
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // Handled once the drag is over, so that the file manager is not kept waiting by the dialogs.
        QMetaObject::invokeMethod(this, [this, files] { arquivar_ficheiros_largados(files); }, Qt::QueuedConnection);
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void Folhario::arquivar_ficheiros_largados(const QStringList &ficheiros)
{
    if (!codigo_indicado())
        return;
    lembrar_pasta_de_documentos(ficheiros.first());
    if (ficheiros.size() == 1) {
        novos_documentos({}, QDir::toNativeSeparators(ficheiros.first()));
        return;
    }
    const auto conn = connect_db();
    if (!conn)
        return;
    QList<LinhaDocumento> listadas;
    try {
        listadas = conn->select_linhas(grupo_atual().grupo());
    } catch (const FalhaArmazem &e) {
        mostrar_falha(this, QStringLiteral("Não foi possível ler os documentos."), e);
        return;
    }
    const qint64 primeiro = proximo_numero(listadas).value_or(numero_doc_maximo + 1);
    const QList<LinhaDocumento> gravadas = arquivar_ficheiros(this, *conn, grupo_atual().grupo(), ficheiros, primeiro);
    if (gravadas.isEmpty())
        return;
    load_docs();
    focar_documento(gravadas.last().id);
}

void Folhario::novo_doc()
{
    if (!codigo_indicado())
        return;
    novos_documentos();
}

void Folhario::alterar_doc()
{
    if (!codigo_indicado())
        return;
    const auto conn = connect_db();
    if (!conn)
        return;
    const auto documento = documento_atual();
    if (!documento)
        return;
    if (const auto gravada = run_document_dialog(*conn, documento)) {
        load_docs();
        focar_documento(gravada->id);
    }
}

QList<LinhaDocumento> Folhario::documentos_escolhidos()
{
    QList<int> rows;
    for (const QModelIndex &index : tabela->selectionModel()->selectedRows())
        rows << index.row();
    if (rows.isEmpty() && tabela->currentRow() >= 0)
        rows << tabela->currentRow();
    std::sort(rows.begin(), rows.end());
    QList<LinhaDocumento> linhas;
    for (const int row : std::as_const(rows)) {
        const auto numero = decimal_value(trimmed_text(cell_text(row, 0)));
        if (!numero) {
            QMessageBox::warning(this, QStringLiteral("Erro"),
                                 QStringLiteral("Número de documento inválido na grelha."));
            return {};
        }
        linhas.append({row_id(row), *numero, cell_text(row, 1)});
    }
    if (linhas.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Aviso"), QStringLiteral("Selecione um documento."));
    return linhas;
}

void Folhario::apagar_doc()
{
    if (!codigo_indicado())
        return;
    const auto conn = connect_db();
    if (!conn)
        return;
    const QList<LinhaDocumento> escolhidos = documentos_escolhidos();
    if (escolhidos.isEmpty())
        return;
    const QString pergunta = escolhidos.size() == 1
                                 ? QStringLiteral("Apagar documento %1?").arg(escolhidos.first().numero)
                                 : QStringLiteral("Apagar %1 documentos?").arg(escolhidos.size());
    const auto answer = QMessageBox::question(this, QStringLiteral("Confirmação"), pergunta,
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    const int row = tabela->currentRow();
    QList<LinhaDocumento> apagadas;
    QList<qint64> ja_nao_existiam;
    const GrupoAtual atual = grupo_atual();
    try {
        for (const LinhaDocumento &linha : escolhidos) {
            if (atual.apagar(*conn, linha))
                apagadas << linha;
            else
                ja_nao_existiam << linha.numero;
        }
    } catch (const FalhaArmazem &e) {
        mostrar_falha(this, QStringLiteral("Não foi possível apagar o documento."), e);
    }
    load_docs();
    if (!apagadas.isEmpty()) {
        desfazer_.apagadas(atual.grupo(), apagadas);
        avisar(apagadas.size() == 1 ? QStringLiteral("Apagado o documento %1.").arg(apagadas.first().numero)
                                    : QStringLiteral("Apagados %1 documentos.").arg(apagadas.size()),
               true);
    }
    if (!ja_nao_existiam.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Aviso"),
                             QStringLiteral("O documento %1 já não existia: outro programa apagou-o entretanto.")
                                 .arg(ja_nao_existiam.first()));
    // The list stays where it was: the row that took the deleted one's place is current.
    if (tabela->rowCount() > 0)
        tabela->setCurrentCell(std::min(row, tabela->rowCount() - 1), 0);
    tabela->setFocus();
}

void Folhario::desfazer()
{
    if (!desfazer_.pode_desfazer())
        return;
    const GrupoDocumentos grupo = desfazer_.grupo();
    QList<LinhaDocumento> repostas;
    try {
        repostas = desfazer_.desfazer();
    } catch (const FalhaArmazem &e) {
        mostrar_falha(this, QStringLiteral("Não foi possível repor o que foi apagado."), e);
        return;
    }
    // Shown where they were put back.
    cmb_cod->setCurrentText(grupo.codigo);
    mostrar_periodo(grupo.exercicio, grupo.mes, grupo.diario);
    if (!repostas.isEmpty())
        focar_documento(repostas.first().id);
    avisar(repostas.size() == 1 ? QStringLiteral("Reposto o documento %1.").arg(repostas.first().numero)
                                : QStringLiteral("Repostos %1 documentos.").arg(repostas.size()),
           false);
}

void Folhario::avisar(const QString &texto, bool com_desfazer)
{
    lbl_aviso->setText(texto);
    lbl_aviso->show();
    btn_desfazer->setVisible(com_desfazer);
    // Short-lived: the note goes after a while; Ctrl+Z still undoes the last deletion.
    fim_do_aviso->start();
}

void Folhario::ver_doc()
{
    if (!codigo_indicado())
        return;
    const int row = linha_atual();
    if (row < 0)
        return;
    const QString failure = open_document_location(cell_text(row, 1));
    if (!failure.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Erro"),
                             QStringLiteral("Não foi possível abrir o documento.\n") + failure);
}

void Folhario::abrir_entidades()
{
    const QString cod_atual = code_text(cmb_cod->currentText());
    DialogEntidades dialog(this);
    connect(&dialog, &DialogEntidades::entidade_removida, this, &Folhario::on_entidade_removida);
    if (!cod_atual.isEmpty()) {
        for (int i = 0; i < dialog.lista->count(); ++i) {
            if (dialog.lista->item(i)->text().startsWith(cod_atual + QLatin1Char(' '))) {
                dialog.lista->setCurrentRow(i);
                dialog.entidade_selecionada = cod_atual;
                break;
            }
        }
    }
    dialog.exec();

    const UmaLeitura uma_leitura(*this);
    load_entities();
    populate_combo();
    const QString cod_final = dialog.entidade_selecionada.value_or(cod_atual);
    if (const Entidade *entidade = find_entidade(entidades, cod_final)) {
        cmb_cod->setCurrentText(entidade->codigo);
    } else if (!entidades.isEmpty()) {
        cmb_cod->setCurrentText(entidades.first().codigo);
    } else {
        cmb_cod->setCurrentText(QString());
        txt_nome->clear();
        clear_docs();
    }
}

void Folhario::procurar_docs()
{
    if (!codigo_indicado())
        return;
    const QString code = code_text(cmb_cod->currentText());
    reload_entities();
    const Entidade *entidade = find_entidade(entidades, code);
    const std::optional<QString> nome = entidade ? std::optional(entidade->nome) : std::nullopt;
    // The dialog comes back with the last search of the entity, its results and the row chosen.
    DialogProcura dialog(code, nome, ultima_procura, this);
    const bool chosen = dialog.exec() == QDialog::Accepted && dialog.escolhido;
    ultima_procura = dialog.estado();
    if (chosen) {
        const DocumentoEncontrado &doc = *dialog.escolhido;
        mostrar_documento(doc.exercicio, doc.mes, doc.diario, doc.numero, doc.loc_url);
    }
}

void Folhario::exportar_docs()
{
    if (!codigo_indicado())
        return;
    const QString code = code_text(cmb_cod->currentText());
    // The file carries the entity's name, which an import elsewhere registers: only the name the registry holds
    // now will do.
    reload_entities();
    const Entidade *entidade = find_entidade(entidades, code);
    if (!entidade) {
        QMessageBox::warning(this, QStringLiteral("Aviso"),
                             QStringLiteral("A entidade %1 não está registada: registe-a em \"Gerir Entidades\" "
                                            "antes de exportar os seus documentos.")
                                 .arg(code));
        return;
    }
    exportar_documentos(this, code, entidade->nome, trimmed_text(cmb_exercicio->currentText()));
}

void Folhario::mostrar_periodo(const QString &exercicio, const QString &mes, const QString &diario)
{
    // A year, month or journal outside the usual lists (the importer stores whatever its digits give) is added to
    // its list, so that the documents can be shown and worked on.
    const int ano_index = ensure_item(cmb_exercicio, exercicio);
    const int mes_index = ensure_item(cmb_mes, mes);
    const int diario_index = ensure_item(cmb_diario, diario);
    {
        // One reading of the list for the three changes.
        const QSignalBlocker ano(cmb_exercicio), mes_blocker(cmb_mes), diario_blocker(cmb_diario);
        cmb_exercicio->setCurrentIndex(ano_index);
        cmb_mes->setCurrentIndex(mes_index);
        cmb_diario->setCurrentIndex(diario_index);
    }
    load_docs();
}

void Folhario::substituir_caminhos()
{
    if (!codigo_indicado())
        return;
    DialogSubstituir dialog(code_text(cmb_cod->currentText()), this);
    if (dialog.exec() == QDialog::Accepted && dialog.alterados > 0)
        load_docs();
}

void Folhario::resumo_docs()
{
    if (!codigo_indicado())
        return;
    const QString code = code_text(cmb_cod->currentText());
    const QString ano = trimmed_text(cmb_exercicio->currentText());
    QList<LinhaResumo> linhas;
    try {
        linhas = resumo_do_ano(code, ano);
    } catch (const std::exception &e) {
        mostrar_falha(this, QStringLiteral("Não foi possível ler os documentos de %1 para %2.").arg(code, ano), e);
        return;
    }
    reload_entities();
    const Entidade *entidade = find_entidade(entidades, code);
    const QString titulo = entidade ? QStringLiteral("Entidade %1 - %2").arg(code, entidade->nome)
                                    : QStringLiteral("Entidade %1").arg(code);
    DialogResumo dialog(titulo, ano, linhas, this);
    if (dialog.exec() == QDialog::Accepted && dialog.escolhida) {
        mostrar_periodo(ano, dialog.escolhida->mes, dialog.escolhida->diario);
        if (tabela->rowCount() > 0)
            tabela->setCurrentCell(0, 0);
        tabela->setFocus();
    }
}

bool Folhario::mostrar_documento(const QString &exercicio, const QString &mes, const QString &diario, qint64 numero,
                                 const QString &loc_url)
{
    mostrar_periodo(exercicio, mes, diario);
    const QString number = QString::number(numero);
    int row = -1;
    for (int r = 0; r < tabela->rowCount(); ++r) {
        if (cell_text(r, 0) != number)
            continue;
        if (row < 0)
            row = r;
        if (cell_text(r, 1) == loc_url) {
            row = r;
            break;
        }
    }
    if (row >= 0) {
        tabela->setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        tabela->scrollToItem(tabela->item(row, 0));
        tabela->setFocus();
    }
    return true;
}

void Folhario::on_entidade_removida()
{
    load_entities();
    populate_combo();
    if (cmb_cod->count() > 0) {
        cmb_cod->setCurrentIndex(0);
    } else {
        cmb_cod->setCurrentIndex(-1);
        txt_nome->clear();
        clear_docs();
    }
}

void Folhario::load_last_session()
{
    std::optional<UltimaSessao> carregada;
    try {
        carregada = UltimaSessao::carregar();
    } catch (const std::exception &e) {
        mostrar_falha(this, QStringLiteral("Erro ao carregar última sessão:"), e);
        return;
    }
    if (!carregada)
        return;
    const UltimaSessao &sessao = *carregada;
    if (!sessao.codigo_entidade.isEmpty()) {
        {
            const QSignalBlocker blocker(cmb_cod);
            cmb_cod->setCurrentText(sessao.codigo_entidade);
        }
        txt_nome->setText(sessao.nome_entidade(entidades));
    }
    if (!sessao.exercicio.isEmpty())
        select_text(cmb_exercicio, sessao.exercicio);
    if (!sessao.mes.isEmpty())
        select_text(cmb_mes, sessao.mes);
    if (!sessao.diario.isEmpty())
        select_text(cmb_diario, sessao.diario);
    if (!sessao.codigo_entidade.isEmpty())
        load_docs();
}

void Folhario::save_last_session()
{
    try {
        const UltimaSessao sessao{trimmed_text(cmb_cod->currentText()), cmb_exercicio->currentText(),
                                  cmb_mes->currentText(), cmb_diario->currentText()};
        sessao.gravar();
    } catch (const std::exception &e) {
        mostrar_falha(this, QStringLiteral("Não foi possível gravar a última sessão."), e);
    }
}

void Folhario::closeEvent(QCloseEvent *event)
{
    cmb_cod->deixar_sair_sem_aviso();
    save_last_session();
    event->accept();
}

void Folhario::processar_parametros_gui()
{
    try {
        const ParametrosInicio parametros(*start_params);
        if (const auto nova = parametros.entidade_nova(entidades)) {
            entidades.append(*nova);
            save_entities();
            load_entities();
            populate_combo();
        }
        cmb_cod->setCurrentText(parametros.codigo());
        txt_nome->setText(parametros.nome_mostrado(entidades));

        if (const auto ano = parametros.exercicio())
            select_text(cmb_exercicio, *ano);
        // A month or journal outside the lists is shown when the year holds documents filed under it.
        const auto mes = parametros.mes();
        const auto diario = parametros.diario();
        if ((mes && cmb_mes->findText(*mes) < 0) || (diario && cmb_diario->findText(*diario) < 0)) {
            const QList<DocumentoEncontrado> docs =
                documentos_do_ano(code_text(cmb_cod->currentText()), trimmed_text(cmb_exercicio->currentText()));
            const auto holds = [&](auto member, const QString &value) {
                return std::any_of(docs.cbegin(), docs.cend(),
                                   [&](const DocumentoEncontrado &doc) { return doc.*member == value; });
            };
            if (mes && cmb_mes->findText(*mes) < 0 && holds(&DocumentoEncontrado::mes, *mes))
                ensure_item(cmb_mes, *mes);
            if (diario && cmb_diario->findText(*diario) < 0 && holds(&DocumentoEncontrado::diario, *diario))
                ensure_item(cmb_diario, *diario);
        }
        if (mes)
            select_text(cmb_mes, *mes);
        if (diario)
            select_text(cmb_diario, *diario);
        load_docs();
        doc_a_abrir = parametros.documento();
    } catch (const std::exception &e) {
        mostrar_falha(this, QStringLiteral("Erro ao processar parâmetros GUI:"), e);
    }
}

void Folhario::abrir_doc_pendente()
{
    if (!doc_a_abrir)
        return;
    const QString doc = *doc_a_abrir;
    doc_a_abrir.reset();

    int row = -1;
    for (int r = 0; r < tabela->rowCount() && row < 0; ++r) {
        if (cell_text(r, 0) == doc)
            row = r;
    }
    const auto conn = connect_db();
    if (!conn)
        return;

    const auto numero = decimal_value(doc);
    if (row >= 0 && numero) {
        tabela->setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        if (!trimmed_text(cell_text(row, 1)).isEmpty()) {
            tabela->setFocus();
            return;
        }
        const qint64 id = row_id(row);
        const auto gravada = run_document_dialog(*conn, LinhaDocumento{id, *numero, QString()});
        load_docs();
        focar_documento(gravada ? gravada->id : id);
    } else {
        // Whether stored or not, the list is read again (the pending document may have come in meanwhile).
        novos_documentos(doc);
    }
}
