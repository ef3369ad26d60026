// SPDX-License-Identifier: GPL-3.0-or-later
#include "vigia_grupo.h"

#include "arquivo_atual.h"
#include "fundo_programa.h"
#include "mensagens.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// What one look found: the year's mark, and the rows when they were read.
struct Olhar
{
    QByteArray marca;
    std::optional<QList<LinhaDocumento>> linhas;
};

} // namespace

VigiaGrupo::VigiaGrupo(std::function<std::optional<GrupoDocumentos>()> grupo, QWidget *janela)
    : QObject(janela), grupo_(std::move(grupo)), janela_(janela), relogio_(new QTimer(this))
{
    relogio_->setInterval(intervalo_ms);
    connect(relogio_, &QTimer::timeout, this, &VigiaGrupo::olhar);
    relogio_->start();
}

void VigiaGrupo::olhar()
{
    if (a_olhar_ || fundo().ocupado() || !janela_->isVisible())
        return;
    const std::optional<GrupoDocumentos> grupo = grupo_();
    if (!grupo)
        return;
    const bool novo = !visto_ || *visto_ != *grupo;
    const QByteArray antes = novo ? QByteArray() : marca_;
    a_olhar_ = true;
    fundo().pedir(
        [grupo = *grupo, novo, antes] {
            Olhar olhar{arquivo_atual().marca_do_ano(grupo.codigo, grupo.exercicio), std::nullopt};
            if (novo || olhar.marca != antes)
                olhar.linhas = arquivo_atual().abrir_base(grupo.codigo, grupo.exercicio)->select_linhas(grupo);
            return olhar;
        },
        // The answer may come after the window is gone.
        [self = QPointer<VigiaGrupo>(this), grupo = *grupo](Desfecho<Olhar> desfecho) {
            if (!self)
                return;
            self->a_olhar_ = false;
            try {
                Olhar &olhar = desfecho.valor();
                self->visto_ = grupo;
                self->marca_ = olhar.marca;
                self->falhou_em_.reset();
                if (olhar.linhas)
                    emit self->linhas_lidas(grupo, *olhar.linhas);
            } catch (const std::exception &e) {
                // The mark is kept as it was, so the next look reads the rows again.
                const bool ja_dito = self->falhou_em_ == grupo;
                self->falhou_em_ = grupo;
                if (!ja_dito)
                    emit self->leitura_falhou(grupo, motivo_falha(e));
            }
        });
}
