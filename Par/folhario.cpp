#include "folhario.h"

#include "arquivo.h"
#include "aviso.h"
#include "caminhos.h"
#include "cod_entidade_combo.h"
#include "dialog_entidades.h"
#include "dialog_procura.h"
#include "dialog_resumo.h"
#include "dialog_substituir.h"
#include "exportacao.h"
#include "mensagens.h"
#include "parametros.h"
#include "procura.h"
#include "texto.h"
#include "ultima_sessao.h"
#include "vigia_registo.h"

#include <QCloseEvent>
#include <QDate>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

Folhario::Folhario(const std::optional<QStringList> &start_params, QWidget *parent)
    : QWidget(parent), start_params(start_params), comandos(std::make_unique<ComandosDocumentos>(*this))
{
    setWindowTitle(QStringLiteral("Cartulo - Gestão Documental"));
    resize(950, 600);
    setup_ui();
    try {
        arquivo_atual().preparar();
    } catch (const std::exception &e) {
        mostrar_falha(this, QStringLiteral("Não foi possível criar o ficheiro de entidades."), e);
    }
    // The importer and other desks change the registry while the window is open: the list and the name follow.
    connect(new VigiaRegisto(this), &VigiaRegisto::alterado, this, &Folhario::reload_entities);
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
    // Relinking moved documents is rare and concerns an entity's locations: it sits beside the entities, which
    // also keeps the row of document commands narrow enough for the window's first size with any system font.
    btn_substituir = new QPushButton(QStringLiteral("Substit&uir caminhos"), grupo_box);
    auto *linha1 = new QHBoxLayout;
    linha1->addWidget(etiqueta(QStringLiteral("&Código:"), cmb_cod, grupo_box));
    linha1->addWidget(cmb_cod);
    linha1->addSpacing(10);
    linha1->addWidget(new QLabel(QStringLiteral("Designação:"), grupo_box));
    linha1->addWidget(txt_nome, 1);
    linha1->addWidget(btn_entidades);
    linha1->addWidget(btn_substituir);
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

    tabela = new TabelaDocumentos(this);
    layout->addWidget(etiqueta(QStringLiteral("Documen&tos:"), tabela, this));
    layout->addWidget(tabela);
    connect(tabela, &TabelaDocumentos::ficheiros_largados, this, &Folhario::arquivar_ficheiros_largados);

    // The note after a deletion, with its way back (also Ctrl+Z).
    aviso = new Aviso(this);
    lbl_aviso = aviso->lbl_texto;
    btn_desfazer = aviso->btn_desfazer;
    layout->addWidget(aviso);
    connect(aviso, &Aviso::desfazer_pedido, this, &Folhario::desfazer);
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
    btn_procurar = new QPushButton(QStringLiteral("P&rocurar"), this);
    btn_exportar = new QPushButton(QStringLiteral("&Exportar"), this);
    botoes->addWidget(btn_resumo);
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
    // Every document filed can be reached: the years the entity has databases for are listed too.
    const QStringList anos = grupo_atual().codigo_completo()
                                 ? anos_da_entidade(grupo_atual().grupo().codigo, anos_base)
                                 : anos_base;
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

std::unique_ptr<ArmazemDocumentos> Folhario::connect_db()
{
    const GrupoAtual atual = grupo_atual();
    try {
        return atual.connect_db();
    } catch (const std::exception &e) {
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
    } catch (const std::exception &e) {
        clear_docs();
        mostrar_falha(this, QStringLiteral("Não foi possível ler os documentos."), e);
        return;
    }

    tabela->mostrar(docs);
}

void Folhario::populate_combo()
{
    cmb_cod->clear();
    for (const Entidade &entidade : std::as_const(entidades))
        cmb_cod->addItem(entidade.codigo);
}

void Folhario::load_entities()
{
    try {
        entidades = arquivo_atual().entidades();
    } catch (const std::exception &e) {
        mostrar_falha(this, QStringLiteral("Não foi possível ler as entidades."), e);
    }
}

bool Folhario::reload_entities()
{
    QList<Entidade> lidas;
    try {
        lidas = arquivo_atual().entidades();
    } catch (const std::exception &) {
        // The registry is read again in passing (on the server, every few seconds): a failure keeps the list
        // shown, and the next command that needs the server says what is wrong.
        return false;
    }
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
    const QList<Entidade> minhas = entidades;
    entidades = arquivo_atual().alterar_entidades(
        [&](QList<Entidade> &lista) { return alteracao_registo::adicionar(lista, minhas); });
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

void Folhario::novo_doc()
{
    comandos->novo();
}

void Folhario::alterar_doc()
{
    comandos->alterar();
}

void Folhario::apagar_doc()
{
    comandos->apagar();
}

void Folhario::ver_doc()
{
    comandos->ver();
}

void Folhario::desfazer()
{
    comandos->desfazer();
}

void Folhario::arquivar_ficheiros_largados(const QStringList &ficheiros)
{
    comandos->arquivar_largados(ficheiros);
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
        linhas = arquivo_atual().resumo_do_ano(code, ano);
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
        if (tabela->cell_text(r, 0) != number)
            continue;
        if (row < 0)
            row = r;
        if (tabela->cell_text(r, 1) == loc_url) {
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
                arquivo_atual().documentos_do_ano(code_text(cmb_cod->currentText()),
                                                  trimmed_text(cmb_exercicio->currentText()));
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
    comandos->abrir_pendente(*std::exchange(doc_a_abrir, std::nullopt));
}
