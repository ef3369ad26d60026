// SPDX-License-Identifier: GPL-3.0-or-later
#include "arranque_folhario.h"

#include "arquivo_atual.h"
#include "caminhos.h"
#include "cod_entidade_combo.h"
#include "fundo_programa.h"
#include "grupo_atual.h"
#include "mensagens.h"
#include "parametros.h"
#include "seletor_grupo.h"
#include "seletores.h"
#include "texto.h"
#include "ultima_sessao.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalBlocker>

#include <algorithm>

ArranqueFolhario::ArranqueFolhario(SeletorGrupo &seletor, std::optional<QStringList> start_params)
    : start_params(std::move(start_params)), seletor(seletor)
{
}

void ArranqueFolhario::iniciar()
{
    const bool com_parametros = start_params && !start_params->isEmpty();
    // The very first time (no last session, no start parameters) the selectors start on this year and month.
    if (const QDate dia = hoje_do_folhario();
        !QFileInfo::exists(ULTIMA_SESSAO_FILE) && !com_parametros && dia.isValid()) {
        select_text(seletor.cmb_exercicio(), QString::number(dia.year()));
        select_text(seletor.cmb_mes(), two_digits(dia.month()));
    }
    load_last_session();
    if (com_parametros)
        processar_parametros_gui();
}

void ArranqueFolhario::load_last_session()
{
    std::optional<UltimaSessao> carregada;
    try {
        carregada = UltimaSessao::carregar();
    } catch (const std::exception &e) {
        mostrar_falha(seletor.window(), QStringLiteral("Erro ao carregar última sessão:"), e);
        return;
    }
    if (!carregada)
        return;
    const UltimaSessao &sessao = *carregada;
    if (!sessao.codigo_entidade.isEmpty()) {
        {
            const QSignalBlocker blocker(seletor.cmb_cod());
            seletor.cmb_cod()->setCurrentText(sessao.codigo_entidade);
        }
        seletor.txt_nome()->setText(sessao.nome_entidade(seletor.entidades()));
    }
    if (!sessao.exercicio.isEmpty())
        select_text(seletor.cmb_exercicio(), sessao.exercicio);
    if (!sessao.mes.isEmpty())
        select_text(seletor.cmb_mes(), sessao.mes);
    if (!sessao.diario.isEmpty())
        select_text(seletor.cmb_diario(), sessao.diario);
    if (!sessao.codigo_entidade.isEmpty())
        emit seletor.grupo_mudou();
}

void ArranqueFolhario::save_last_session()
{
    try {
        const UltimaSessao sessao{trimmed_text(seletor.cmb_cod()->currentText()),
                                  seletor.cmb_exercicio()->currentText(), seletor.cmb_mes()->currentText(),
                                  seletor.cmb_diario()->currentText()};
        sessao.gravar();
    } catch (const std::exception &e) {
        mostrar_falha(seletor.window(), QStringLiteral("Não foi possível gravar a última sessão."), e);
    }
}

void ArranqueFolhario::processar_parametros_gui()
{
    try {
        const ParametrosInicio parametros(*start_params);
        // A code the window cannot open on is said, not passed over: the clerk of the program that opened the
        // window would otherwise file into whatever entity it shows.
        if (const auto recusa = parametros.recusa(seletor.entidades())) {
            QMessageBox::warning(seletor.window(), QStringLiteral("Aviso"), *recusa);
            return;
        }
        // A damaged registry was said at the start: its code is shown, unregistered, and nothing is written.
        if (const auto nova = parametros.entidade_nova(seletor.entidades()); nova && !seletor.registo_danificado()) {
            seletor.registar(*nova);
            seletor.populate_combo();
        }
        seletor.cmb_cod()->setCurrentText(parametros.codigo());
        seletor.txt_nome()->setText(parametros.nome_mostrado(seletor.entidades()));

        if (const auto ano = parametros.exercicio())
            select_text(seletor.cmb_exercicio(), *ano);
        // A month or journal outside the lists is shown when the year holds documents filed under it.
        QComboBox *cmb_mes = seletor.cmb_mes();
        QComboBox *cmb_diario = seletor.cmb_diario();
        const auto mes = parametros.mes();
        const auto diario = parametros.diario();
        if ((mes && cmb_mes->findText(*mes) < 0) || (diario && cmb_diario->findText(*diario) < 0)) {
            const GrupoDocumentos grupo = seletor.grupo_atual().grupo();
            // Read off the window's thread: the year may be held by another program, and the wait is shown.
            const QList<DocumentoEncontrado> docs =
                fundo()
                    .correr(
                        base_aguardada(grupo.codigo, grupo.exercicio),
                        [&] { return arquivo_atual().documentos_do_ano(grupo.codigo, grupo.exercicio); },
                        Repeticao::Leitura)
                    .value_or(QList<DocumentoEncontrado>{});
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
        emit seletor.grupo_mudou();
        doc_a_abrir = parametros.documento();
    } catch (const std::exception &e) {
        mostrar_falha(seletor.window(), QStringLiteral("Erro ao processar parâmetros GUI:"), e);
    }
}
