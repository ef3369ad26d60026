// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "janela_documentos.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class Aviso;
class ArranqueFolhario;
class CodEntidadeCombo;
class ComandosDocumentos;
class ComandosEntidade;
class QComboBox;
class QLabel;
class QLineEdit;
class QPoint;
class QPushButton;
class QToolButton;
class SeletorGrupo;
class TabelaDocumentos;

// The document manager's main window: choose an entity, year, month and journal, see the documents filed there
// and work on them. It puts together the group's selector, the list of its documents, the note under it, the
// commands on documents and on the entity, and what happens at the start and the close; each is its own part.
class Folhario : public QWidget, private JanelaDocumentos
{
    Q_OBJECT

public:
    explicit Folhario(const std::optional<QStringList> &start_params = std::nullopt, QWidget *parent = nullptr);
    ~Folhario() override;

    // The widgets a person works with, for whoever drives the window (its tests).
    CodEntidadeCombo *cmb_cod() const;
    QLineEdit *txt_nome() const;
    QLabel *lbl_nao_registada() const;
    QComboBox *cmb_exercicio() const;
    QComboBox *cmb_mes() const;
    QComboBox *cmb_diario() const;
    TabelaDocumentos *tabela() const { return tabela_; }
    QPushButton *btn_entidades() const;
    QPushButton *btn_substituir() const;
    QPushButton *btn_novo() const { return btn_novo_; }
    QPushButton *btn_alterar() const { return btn_alterar_; }
    QPushButton *btn_apagar() const { return btn_apagar_; }
    QPushButton *btn_ver() const { return btn_ver_; }
    QPushButton *btn_resumo() const { return btn_resumo_; }
    QPushButton *btn_procurar() const { return btn_procurar_; }
    QPushButton *btn_exportar() const { return btn_exportar_; }
    QPushButton *btn_historico() const { return btn_historico_; }
    QToolButton *btn_sobre() const { return btn_sobre_; }
    QLabel *lbl_aviso() const;
    QPushButton *btn_desfazer() const;

    // Reads the shown group's list again from the store (F5).
    void recarregar() { load_docs(); }

    // The document the start parameters name, until it is brought up.
    const std::optional<QString> &doc_a_abrir() const;
    // Brings it up: its row, its change dialog, or the new-document dialog with its number.
    void abrir_doc_pendente();

    // "Sobre o Cartulo" (F1): the version, the licence and the libraries built in.
    void sobre();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // While one lives, load_docs only notes that the list is to be read; the last one to go reads it once. A
    // step that moves several selectors at once (the start, the entity dialog's close) reads one database once
    // and, when it fails, says so once.
    class UmaLeitura
    {
    public:
        explicit UmaLeitura(Folhario &folhario);
        ~UmaLeitura();
        UmaLeitura(const UmaLeitura &) = delete;
        UmaLeitura &operator=(const UmaLeitura &) = delete;

    private:
        Folhario &folhario;
    };

    void setup_ui();
    // Shows `linhas` as the rows of `grupo` (nothing: of no group, such as an empty code).
    void mostrar_linhas(const std::optional<GrupoDocumentos> &grupo, const QList<LinhaDocumento> &linhas);
    void abrir_entidades();
    void menu_da_lista(const QPoint &onde);

    // What the document commands see of the window.
    QWidget *janela() override { return this; }
    GrupoAtual grupo_atual() const override;
    bool codigo_indicado() override;
    bool entidade_registada() override;
    std::unique_ptr<ArmazemDocumentos> connect_db() override;
    void load_docs() override;
    TabelaDocumentos &lista() override { return *tabela_; }
    void mostrar_grupo(const GrupoDocumentos &grupo) override;
    void avisar(const QString &texto, bool com_desfazer) override;
    void operacao_feita(const Operacao &operacao) override;

    SeletorGrupo *seletor = nullptr;
    TabelaDocumentos *tabela_ = nullptr;
    Aviso *aviso = nullptr;
    QPushButton *btn_novo_ = nullptr;
    QPushButton *btn_alterar_ = nullptr;
    QPushButton *btn_apagar_ = nullptr;
    QPushButton *btn_ver_ = nullptr;
    QPushButton *btn_resumo_ = nullptr;
    QPushButton *btn_procurar_ = nullptr;
    QPushButton *btn_exportar_ = nullptr;
    QPushButton *btn_historico_ = nullptr;
    QToolButton *btn_sobre_ = nullptr;
    std::unique_ptr<ComandosDocumentos> comandos;
    std::unique_ptr<ComandosEntidade> comandos_entidade;
    std::unique_ptr<ArranqueFolhario> arranque;
    int leituras_adiadas = 0;
    bool leitura_pendente = false;
    // The group whose rows the list shows, and whether the note says the list may be behind.
    std::optional<GrupoDocumentos> grupo_mostrado_;
    bool nota_de_leitura_ = false;
};
