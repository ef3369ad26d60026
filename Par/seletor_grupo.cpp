// SPDX-License-Identifier: GPL-3.0-or-later
#include "seletor_grupo.h"

#include "arquivo_atual.h"
#include "cod_entidade_combo.h"
#include "frases_falhas.h"
#include "fundo_programa.h"
#include "grupo_atual.h"
#include "mensagens.h"
#include "seletores.h"
#include "texto.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

SeletorGrupo::SeletorGrupo(QWidget *parent) : QGroupBox(QStringLiteral("Entidade / Exercício / Mês / Diário"), parent)
{
    setup_ui();
}

SeletorGrupo::~SeletorGrupo()
{
    cmb_cod_->deixar_sair_sem_aviso();
    // Closing the widget tree moves the focus out of the code box, which may still change its text; by then
    // this box's own members are gone, so nothing here may answer.
    for (QComboBox *combo : {static_cast<QComboBox *>(cmb_cod_), cmb_exercicio_, cmb_mes_, cmb_diario_})
        combo->disconnect(this);
}

void SeletorGrupo::setup_ui()
{
    auto *grupo_layout = new QVBoxLayout(this);

    cmb_cod_ = new CodEntidadeCombo(this);
    cmb_cod_->setEditable(true);
    cmb_cod_->setFixedWidth(120);
    // The registry's name, shown only: names are given and changed in "Gerir Entidades".
    txt_nome_ = new QLineEdit(this);
    txt_nome_->setReadOnly(true);
    txt_nome_->setFocusPolicy(Qt::NoFocus);
    lbl_nao_registada_ = new QLabel(QStringLiteral("Entidade não registada"), this);
    lbl_nao_registada_->setObjectName(QStringLiteral("lbl_nao_registada"));
    QFont negrito = lbl_nao_registada_->font();
    negrito.setBold(true);
    lbl_nao_registada_->setFont(negrito);
    lbl_nao_registada_->hide();
    btn_entidades_ = new QPushButton(QStringLiteral("&Gerir Entidades"), this);
    // Relinking moved documents is rare and concerns an entity's locations: it sits beside the entities, which
    // also keeps the row of document commands narrow enough for the window's first size with any system font.
    btn_substituir_ = new QPushButton(QStringLiteral("Substit&uir caminhos"), this);
    auto *linha1 = new QHBoxLayout;
    linha1->addWidget(etiqueta(QStringLiteral("&Código:"), cmb_cod_, this));
    linha1->addWidget(cmb_cod_);
    linha1->addSpacing(10);
    linha1->addWidget(new QLabel(QStringLiteral("Designação:"), this));
    linha1->addWidget(txt_nome_, 1);
    linha1->addWidget(lbl_nao_registada_);
    linha1->addWidget(btn_entidades_);
    linha1->addWidget(btn_substituir_);
    grupo_layout->addLayout(linha1);

    for (int ano = 2020; ano <= 2100; ++ano)
        anos_base << QString::number(ano);
    cmb_exercicio_ = selector(this, 90, anos_base);
    cmb_mes_ = selector(this, 70, two_digit_items(15));
    cmb_diario_ = selector(this, 70, two_digit_items(99));
    auto *linha2 = new QHBoxLayout;
    linha2->setSpacing(2);
    linha2->setContentsMargins(0, 0, 0, 0);
    linha2->addWidget(etiqueta(QStringLiteral("E&xercício:"), cmb_exercicio_, this));
    linha2->addWidget(cmb_exercicio_);
    linha2->addSpacing(8);
    linha2->addWidget(etiqueta(QStringLiteral("&Mês:"), cmb_mes_, this));
    linha2->addWidget(cmb_mes_);
    linha2->addSpacing(8);
    linha2->addWidget(etiqueta(QStringLiteral("&Diário:"), cmb_diario_, this));
    linha2->addWidget(cmb_diario_);
    linha2->addStretch();
    grupo_layout->addLayout(linha2);

    connect(btn_entidades_, &QPushButton::clicked, this, &SeletorGrupo::gerir_entidades_pedido);
    connect(btn_substituir_, &QPushButton::clicked, this, &SeletorGrupo::substituir_caminhos_pedido);
    // Connected last, once the selectors are filled, so that filling them reads nothing.
    connect(cmb_cod_, &QComboBox::currentTextChanged, this, &SeletorGrupo::on_entidade_changed);
    for (QComboBox *combo : {cmb_exercicio_, cmb_mes_, cmb_diario_})
        connect(combo, &QComboBox::currentIndexChanged, this, &SeletorGrupo::grupo_mudou);
}

GrupoAtual SeletorGrupo::grupo_atual() const
{
    return {cmb_cod_->currentText(), cmb_exercicio_->currentText(), cmb_mes_->currentText(),
            cmb_diario_->currentText()};
}

QString SeletorGrupo::codigo() const
{
    return code_text(cmb_cod_->currentText());
}

bool SeletorGrupo::codigo_indicado()
{
    const QString code = codigo();
    const QString porque = codigo_recusado_porque(code);
    if (porque.isEmpty())
        return true;
    cmb_cod_->suspender_aviso(true);
    QMessageBox::warning(window(), QStringLiteral("Aviso"),
                         character_count(code) < 3 ? QStringLiteral("Indique o código da entidade.") : porque);
    cmb_cod_->suspender_aviso(false);
    return false;
}

bool SeletorGrupo::recusar_se_danificado(const QString &o_que)
{
    if (!registo_danificado_)
        return false;
    reload_entities();
    if (!registo_danificado_)
        return false;
    try {
        std::rethrow_exception(registo_danificado_);
    } catch (const std::exception &e) {
        mostrar_falha(window(), o_que, e);
    }
    return true;
}

bool SeletorGrupo::registada_ou_registar()
{
    const QString code = codigo();
    if (entidade(code))
        return true;
    if (recusar_se_danificado(QStringLiteral("A entidade %1 não está registada, e não pode ser registada enquanto o "
                                             "ficheiro de entidades estiver danificado; nada foi arquivado.")
                                  .arg(code)))
        return false;
    // Filing under a code the registry lacks (a typing slip, an entity never added) would leave documents no
    // list or export shows by name: the entity is registered first, or nothing is filed.
    bool ok = false;
    cmb_cod_->suspender_aviso(true);
    const QString nome = trimmed_text(QInputDialog::getText(
        window(), QStringLiteral("Registar entidade"),
        QStringLiteral("A entidade %1 não está registada: registe-a para arquivar os seus documentos.\n"
                       "Nome da entidade:")
            .arg(code),
        QLineEdit::Normal, QString(), &ok));
    cmb_cod_->suspender_aviso(false);
    if (!ok)
        return false;
    if (nome.isEmpty()) {
        QMessageBox::warning(window(), QStringLiteral("Aviso"),
                             QStringLiteral("Indique o nome da entidade; nada foi arquivado."));
        return false;
    }
    try {
        registar(Entidade{code, nome});
    } catch (const std::exception &e) {
        mostrar_falha(window(), QStringLiteral("Não foi possível gravar as entidades; nada foi arquivado."), e);
        return false;
    }
    const QString atual = cmb_cod_->currentText();
    {
        const QSignalBlocker blocker(cmb_cod_);
        populate_combo();
        cmb_cod_->setCurrentText(atual);
    }
    mostrar_nome();
    return entidade(code) != nullptr;
}

const Entidade *SeletorGrupo::entidade(const QString &codigo) const
{
    return find_entidade(entidades_, codigo);
}

void SeletorGrupo::mostrar_nome()
{
    const Entidade *registada = entidade(codigo());
    txt_nome_->setText(registada ? registada->nome : QString());
    // A whole code the registry lacks is said so, not left as an empty name.
    lbl_nao_registada_->setVisible(!registada && codigo_recusado_porque(codigo()).isEmpty());
}

void SeletorGrupo::limpar_nome()
{
    txt_nome_->clear();
    lbl_nao_registada_->hide();
}

void SeletorGrupo::on_entidade_changed()
{
    if (codigo().isEmpty()) {
        limpar_nome();
    } else {
        mostrar_nome();
        atualizar_exercicios();
    }
    emit grupo_mudou();
}

void SeletorGrupo::atualizar_exercicios()
{
    // Every document filed can be reached: the years the entity has documents for are listed too.
    const GrupoAtual atual = grupo_atual();
    QStringList anos = anos_base;
    if (atual.codigo_completo()) {
        if (auto lidos = fundo().correr(
                atual.base_aguardada(), [&] { return anos_da_entidade(atual.grupo().codigo, anos_base); },
                Repeticao::Leitura))
            anos = std::move(*lidos);
    }
    QStringList atuais;
    for (int i = 0; i < cmb_exercicio_->count(); ++i)
        atuais << cmb_exercicio_->itemText(i);
    if (anos == atuais)
        return;
    const QString ano_atual = cmb_exercicio_->currentText();
    const QSignalBlocker blocker(cmb_exercicio_);
    cmb_exercicio_->clear();
    cmb_exercicio_->addItems(anos);
    // The year shown stays; one the new list lacks (another entity's own) gives way to the first usual year.
    const qsizetype index = anos.contains(ano_atual) ? anos.indexOf(ano_atual) : anos.indexOf(anos_base.first());
    cmb_exercicio_->setCurrentIndex(static_cast<int>(index));
}

void SeletorGrupo::load_entities()
{
    try {
        if (auto lidas = fundo().correr(
                registo_aguardado(), [] { return arquivo_atual().entidades(); }, Repeticao::Leitura)) {
            entidades_ = std::move(*lidas);
            registo_danificado_ = nullptr;
        }
    } catch (const std::exception &e) {
        if (!defeito_da_falha(e)) {
            mostrar_falha(window(), QStringLiteral("Não foi possível ler as entidades."), e);
            return;
        }
        registo_danificado_ = std::current_exception();
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Aviso"),
                        QStringLiteral("Não foi possível ler as entidades.\n") + motivo_falha(e), QMessageBox::Ok,
                        window());
        box.setInformativeText(
            QStringLiteral("Os documentos arquivados podem ser consultados, mas, até o ficheiro ser reparado ou "
                           "reposto de uma cópia, nenhuma entidade pode ser registada, alterada ou removida, nem "
                           "arquivado nenhum documento numa entidade por registar."));
        box.setDetailedText(detalhe_falha(e));
        box.exec();
    }
}

bool SeletorGrupo::reload_entities()
{
    // Read in passing: not while another call is on its way (its wait is already shown).
    if (fundo().ocupado())
        return false;
    QList<Entidade> lidas;
    try {
        auto lida = fundo().correr(
            registo_aguardado(), [] { return arquivo_atual().entidades(); }, Repeticao::Nunca);
        if (!lida)
            return false;
        lidas = std::move(*lida);
    } catch (const std::exception &e) {
        // The registry is read again in passing (on the server, every few seconds): a failure keeps the list
        // shown, and the next command that needs the store says what is wrong.
        if (defeito_da_falha(e))
            registo_danificado_ = std::current_exception();
        return false;
    }
    registo_danificado_ = nullptr;
    if (lidas == entidades_)
        return false;
    entidades_ = lidas;
    const QString atual = cmb_cod_->currentText();
    {
        const QSignalBlocker blocker(cmb_cod_);
        populate_combo();
        cmb_cod_->setCurrentText(atual);
    }
    if (!codigo().isEmpty())
        mostrar_nome();
    return true;
}

void SeletorGrupo::registar(const Entidade &nova)
{
    // The registry may have changed since it was read (the importer adds entities): the entity goes into the
    // file as it now stands.
    const auto escritas = fundo().correr(registo_aguardado(), [&] {
        return arquivo_atual().alterar_entidades(
            [&](QList<Entidade> &lista) { return alteracao_registo::adicionar(lista, {nova}); }, Operacao::nova());
    });
    if (escritas)
        entidades_ = *escritas;
}

void SeletorGrupo::populate_combo()
{
    cmb_cod_->clear();
    for (const Entidade &registada : std::as_const(entidades_))
        cmb_cod_->addItem(registada.codigo);
}

void SeletorGrupo::mostrar_codigo(const QString &codigo)
{
    cmb_cod_->setCurrentText(codigo);
}

void SeletorGrupo::mostrar_periodo(const QString &exercicio, const QString &mes, const QString &diario)
{
    // A year, month or journal outside the usual lists (the importer stores whatever its digits give) is added to
    // its list, so that the documents can be shown and worked on.
    const int ano_index = ensure_item(cmb_exercicio_, exercicio);
    const int mes_index = ensure_item(cmb_mes_, mes);
    const int diario_index = ensure_item(cmb_diario_, diario);
    {
        // One reading of the list for the three changes.
        const QSignalBlocker ano(cmb_exercicio_), mes_blocker(cmb_mes_), diario_blocker(cmb_diario_);
        cmb_exercicio_->setCurrentIndex(ano_index);
        cmb_mes_->setCurrentIndex(mes_index);
        cmb_diario_->setCurrentIndex(diario_index);
    }
    emit grupo_mudou();
}

void SeletorGrupo::on_entidade_removida()
{
    load_entities();
    populate_combo();
    if (cmb_cod_->count() > 0) {
        cmb_cod_->setCurrentIndex(0);
    } else {
        cmb_cod_->setCurrentIndex(-1);
        limpar_nome();
        emit grupo_mudou();
    }
}

void SeletorGrupo::apos_gerir_entidades(const QString &codigo)
{
    load_entities();
    populate_combo();
    if (const Entidade *registada = entidade(codigo)) {
        cmb_cod_->setCurrentText(registada->codigo);
    } else if (!entidades_.isEmpty()) {
        cmb_cod_->setCurrentText(entidades_.first().codigo);
    } else {
        cmb_cod_->setCurrentText(QString());
        limpar_nome();
        emit grupo_mudou();
    }
}

void SeletorGrupo::deixar_sair_sem_aviso()
{
    cmb_cod_->deixar_sair_sem_aviso();
}
