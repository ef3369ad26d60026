#include "dialog_documento.h"

#include "mensagens.h"
#include "texto.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

std::optional<qint64> numero_documento_valido(QWidget *parent, const QString &num_txt)
{
    if (!is_decimal_number(num_txt)) {
        QMessageBox::warning(parent, QStringLiteral("Aviso"),
                             QStringLiteral("O número do documento tem de ser numérico (apenas dígitos)."));
        return std::nullopt;
    }
    // A value too large for any integer is out of range too.
    const qint64 num = decimal_value(num_txt).value_or(numero_doc_maximo + 1);
    if (num < numero_doc_minimo || num > numero_doc_maximo) {
        QMessageBox::warning(parent, QStringLiteral("Aviso"),
                             QStringLiteral("O número do documento tem de estar entre 1 e 999999."));
        return std::nullopt;
    }
    return num;
}

DialogDocumento::DialogDocumento(BaseDocumentos &conn, const QString &codigo, const QString &exercicio,
                                 const QString &mes, const QString &diario,
                                 const std::optional<LinhaDocumento> &registo,
                                 QWidget *parent)
    : QDialog(parent), conn(conn), grupo{codigo, exercicio, mes, diario}, registo(registo)
{
    setup_ui();
    if (registo) {
        txt_num->setText(QString::number(registo->numero));
        txt_loc->setText(registo->loc_url);
    }
}

void DialogDocumento::setup_ui()
{
    setWindowTitle(QStringLiteral("Documento"));
    resize(500, 200);

    txt_num = new QLineEdit(this);
    txt_loc = new QLineEdit(this);
    txt_loc->setPlaceholderText(QStringLiteral("Caminho local ou URL"));
    btn_escolher = new QPushButton(QStringLiteral("&..."), this);
    btn_escolher->setFixedWidth(35);
    btn_gravar = new QPushButton(QStringLiteral("&Gravar"), this);
    btn_cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    // No default button: as in any dialog, Enter presses the focused button or the next one in the focus order.

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);

    auto *linha_num = new QHBoxLayout;
    auto *etiqueta_num = new QLabel(QStringLiteral("&Nº Documento:"), this);
    etiqueta_num->setBuddy(txt_num);
    linha_num->addWidget(etiqueta_num);
    linha_num->addWidget(txt_num);
    layout->addLayout(linha_num);

    auto *linha_loc = new QHBoxLayout;
    auto *etiqueta_loc = new QLabel(QStringLiteral("&Loc./URL:"), this);
    etiqueta_loc->setBuddy(txt_loc);
    linha_loc->addWidget(etiqueta_loc);
    linha_loc->addWidget(txt_loc);
    linha_loc->addWidget(btn_escolher);
    layout->addLayout(linha_loc);

    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btn_gravar);
    botoes->addWidget(btn_cancelar);
    layout->addLayout(botoes);

    connect(btn_escolher, &QPushButton::clicked, this, &DialogDocumento::escolher_ficheiro);
    connect(btn_gravar, &QPushButton::clicked, this, &DialogDocumento::gravar);
    connect(btn_cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void DialogDocumento::escolher_ficheiro()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Selecionar Documento"), QString(),
                                                      QStringLiteral("Todos (*.*)"));
    if (!path.isEmpty())
        txt_loc->setText(path);
}

void DialogDocumento::gravar()
{
    const QString num_txt = trimmed_text(txt_num->text());
    const QString loc = trimmed_text(txt_loc->text());

    if (num_txt.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Aviso"), QStringLiteral("O número do documento é obrigatório."));
        return;
    }
    const auto numero = numero_documento_valido(this, num_txt);
    if (!numero)
        return;
    const qint64 num = *numero;

    try {
        // The number is checked and the row written in one transaction: when another program files the same number
        // while the question is open, the person is asked again rather than have a third row stored unasked.
        int repetidas_aceites = 0;
        for (;;) {
            const ResultadoGravacao resultado = conn.gravar_documento(
                grupo, registo ? std::optional(registo->id) : std::nullopt, num, loc, repetidas_aceites);
            if (resultado.estado == ResultadoGravacao::Estado::Repetido) {
                const auto answer = QMessageBox::question(
                    this, QStringLiteral("Confirmação"),
                    QStringLiteral("Já existe o documento %1 neste diário. Gravar outro com o mesmo número?").arg(num),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
                if (answer != QMessageBox::Yes)
                    return;
                repetidas_aceites = resultado.repetidas;
                continue;
            }
            if (resultado.estado == ResultadoGravacao::Estado::Desaparecido) {
                // What was typed stays, and the next "Gravar" files it again as a new document.
                QMessageBox::warning(this, QStringLiteral("Aviso"),
                                     QStringLiteral("O documento %1 já não existe neste diário: outro programa "
                                                    "apagou-o entretanto.\nGrave de novo para o arquivar como novo "
                                                    "documento, ou cancele.")
                                         .arg(registo->numero));
                registo.reset();
                return;
            }
            linha_gravada = {resultado.id, num, loc};
            break;
        }
    } catch (const FalhaArmazem &e) {
        // The dialog stays open with what was typed, so nothing is lost while the cause is mended.
        mostrar_falha(this, QStringLiteral("Não foi possível gravar o documento."), e);
        return;
    }
    accept();
}
