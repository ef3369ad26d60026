// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "grupo_atual.h"
#include "registo_entidades.h"

#include <QGroupBox>
#include <QList>
#include <QStringList>

#include <exception>

class CodEntidadeCombo;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The group the window shows, as a person chooses it: the entity's code, with its registered name beside it, and
// the year, month and journal. It keeps the registry as last read, so that the code list and the name follow it,
// and the year list, which also holds every year the entity has documents for. Whenever the group changes it says
// so; the window reads the list.
class SeletorGrupo : public QGroupBox
{
    Q_OBJECT

public:
    explicit SeletorGrupo(QWidget *parent = nullptr);
    ~SeletorGrupo() override;

    CodEntidadeCombo *cmb_cod() const { return cmb_cod_; }
    QLineEdit *txt_nome() const { return txt_nome_; }
    QLabel *lbl_nao_registada() const { return lbl_nao_registada_; }
    QComboBox *cmb_exercicio() const { return cmb_exercicio_; }
    QComboBox *cmb_mes() const { return cmb_mes_; }
    QComboBox *cmb_diario() const { return cmb_diario_; }
    QPushButton *btn_entidades() const { return btn_entidades_; }
    QPushButton *btn_substituir() const { return btn_substituir_; }

    // The code box's code and the selectors' texts.
    GrupoAtual grupo_atual() const;
    // The code box's code, without surrounding blanks and in upper case.
    QString codigo() const;
    // Whether the code box holds a code the commands can act on; when it does not, says what is missing.
    bool codigo_indicado();
    // Whether the code is registered, after asking for its name and registering it when it is not; false (with
    // nothing registered) when the person declines or the registry cannot be written, which is said.
    bool registada_ou_registar();

    const QList<Entidade> &entidades() const { return entidades_; }
    // Why the registry cannot be read, when its last reading found it damaged: until it is mended no entity can
    // be registered, renamed or removed, and nothing filed under a code that would need registering.
    std::exception_ptr registo_danificado() const { return registo_danificado_; }
    // Says, when the registry is damaged (read again first, in case it was mended), why `o_que` cannot be done;
    // true when it was said.
    bool recusar_se_danificado(const QString &o_que);
    // The registered entity with the code, or none.
    const Entidade *entidade(const QString &codigo) const;
    // Reads the registry; a failure is told and keeps the list as it was.
    void load_entities();
    // Reads the registry again; when it changed, the code list and the name shown follow it, and the code box
    // keeps what it holds (the person may be typing). True when it changed.
    bool reload_entities();
    // Adds the entity to the registry as it now stands, keeping everything else in it. Throws the store's failure.
    void registar(const Entidade &entidade);
    // Fills the code list from the registry; the first code becomes current (and the group changes with it).
    void populate_combo();

    // Shows the code, with its registered name, and the group that follows from it.
    void mostrar_codigo(const QString &codigo);
    // Selects the year, month and journal, adding one that the lists lack, and says once that the group changed.
    void mostrar_periodo(const QString &exercicio, const QString &mes, const QString &diario);
    // The registry lost an entity: the code list is filled again and shows the first one left.
    void on_entidade_removida();
    // After the entity dialog: the registry is read again and the code box shows `codigo` when it is still
    // registered, else the first entity, else nothing.
    void apos_gerir_entidades(const QString &codigo);

    // The code box may lose its focus without a word from now on (the window is closing).
    void deixar_sair_sem_aviso();

signals:
    // The code, year, month or journal changed: the list is to be read again.
    void grupo_mudou();
    void gerir_entidades_pedido();
    void substituir_caminhos_pedido();

private:
    void setup_ui();
    void on_entidade_changed();
    // The year list: the usual years and every year for which the current entity has documents.
    void atualizar_exercicios();
    void mostrar_nome();
    void limpar_nome();

    QList<Entidade> entidades_;
    std::exception_ptr registo_danificado_;
    QStringList anos_base;
    CodEntidadeCombo *cmb_cod_ = nullptr;
    QLineEdit *txt_nome_ = nullptr;
    QLabel *lbl_nao_registada_ = nullptr;
    QComboBox *cmb_exercicio_ = nullptr;
    QComboBox *cmb_mes_ = nullptr;
    QComboBox *cmb_diario_ = nullptr;
    QPushButton *btn_entidades_ = nullptr;
    QPushButton *btn_substituir_ = nullptr;
};
