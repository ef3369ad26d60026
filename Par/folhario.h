#pragma once

#include "base_documentos.h"
#include "comandos_documentos.h"
#include "dialog_procura.h"
#include "seletores.h"
#include "tabela_documentos.h"
#include "grupo_atual.h"
#include "registo_entidades.h"

#include <QDate>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class CodEntidadeCombo;
class QComboBox;
class Aviso;
class QLabel;
class QLineEdit;
class QPushButton;

// The document manager's main window: choose an entity, year, month and journal, see the documents filed
// there and work on them.
class Folhario : public QWidget
{
    Q_OBJECT

public:
    explicit Folhario(const std::optional<QStringList> &start_params = std::nullopt, QWidget *parent = nullptr);
    ~Folhario() override;

    QList<Entidade> entidades;
    std::optional<QStringList> start_params;
    std::optional<QString> doc_a_abrir;

    CodEntidadeCombo *cmb_cod = nullptr;
    QLineEdit *txt_nome = nullptr;
    QComboBox *cmb_exercicio = nullptr;
    QComboBox *cmb_mes = nullptr;
    QComboBox *cmb_diario = nullptr;
    TabelaDocumentos *tabela = nullptr;
    QPushButton *btn_entidades = nullptr;
    QPushButton *btn_novo = nullptr;
    QPushButton *btn_alterar = nullptr;
    QPushButton *btn_apagar = nullptr;
    QPushButton *btn_ver = nullptr;
    QLabel *lbl_aviso = nullptr;
    QPushButton *btn_desfazer = nullptr;
    QPushButton *btn_resumo = nullptr;
    QPushButton *btn_substituir = nullptr;
    QPushButton *btn_procurar = nullptr;
    QPushButton *btn_exportar = nullptr;

    void on_entidade_changed();
    // The year list: 2020 to 2100 and every year for which the current entity has a database.
    void atualizar_exercicios();
    // A fresh connection to the current code's database for the selected year, owned by the caller; none while
    // the code is shorter than 3 characters or cannot name a file, or when the database cannot be opened (then
    // the user has been told why).
    std::unique_ptr<ArmazemDocumentos> connect_db();
    void load_docs();
    void populate_combo();
    void load_entities();
    // Reads the registry again; when it changed, the code list and the name shown follow it. True when it changed.
    bool reload_entities();
    void save_entities();

    void novo_doc();
    void alterar_doc();
    void apagar_doc();
    void ver_doc();
    // Puts back what the last deletion removed, as it was (Ctrl+Z, or "Desfazer" beside the note).
    void desfazer();

    void abrir_entidades();
    // The entity dialog took an entity off the registry: the code box is refilled and shows the first one left.
    void on_entidade_removida();

    // Finds documents of the current entity in any year; the one chosen is shown by mostrar_documento.
    void procurar_docs();
    // The year at a glance: every month and journal of the current entity and year that holds documents; the one
    // chosen is shown.
    void resumo_docs();
    // When the documents move: the start of the locations replaced, for the entity or every entity.
    void substituir_caminhos();
    // Selects the year, month and journal (adding one outside the lists) and reads the list once.
    void mostrar_periodo(const QString &exercicio, const QString &mes, const QString &diario);
    // Writes the current entity's documents of the selected year to a CSV file the importer reads.
    void exportar_docs();
    // Selects the year, month and journal and, in the list, the row of the document (the first with its number
    // when none has its location too); true when the window could show that group.
    bool mostrar_documento(const QString &exercicio, const QString &mes, const QString &diario, qint64 numero,
                           const QString &loc_url);

    void load_last_session();
    void save_last_session();
    void processar_parametros_gui();
    void abrir_doc_pendente();

    // Files dropped on the list: one opens the new-document dialog with its location, several are filed together.
    void arquivar_ficheiros_largados(const QStringList &ficheiros);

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
    QStringList anos_base;
    // The document commands act on this window's group and list.
    friend class ComandosDocumentos;
    std::unique_ptr<ComandosDocumentos> comandos;
    Aviso *aviso = nullptr;
    // The last search, which the search dialog opens with again.
    std::optional<EstadoProcura> ultima_procura;
    int leituras_adiadas = 0;
    bool leitura_pendente = false;

    void setup_ui();
    // Whether the code box holds a code the commands can act on; when it does not, says what is missing.
    bool codigo_indicado();
    // The code box's code and the selectors' texts.
    GrupoAtual grupo_atual() const;
    void clear_docs();

};
