// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_documento.h"

#include "frases_falhas.h"
#include "fundo_programa.h"
#include "grupo_atual.h"

#include "mensagens.h"
#include "texto.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString chave_pasta = QStringLiteral("documentos/ultima_pasta");

} // namespace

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

QString pasta_de_documentos()
{
    const QString lembrada = QSettings().value(chave_pasta).toString();
    if (!lembrada.isEmpty() && QFileInfo(lembrada).isDir())
        return lembrada;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void lembrar_pasta_de_documentos(const QString &ficheiro)
{
    QSettings().setValue(chave_pasta, QFileInfo(ficheiro).absolutePath());
}

std::optional<qint64> proximo_numero(const QList<LinhaDocumento> &linhas)
{
    qint64 maior = 0;
    for (const LinhaDocumento &linha : linhas)
        maior = std::max(maior, linha.numero);
    if (maior >= numero_doc_maximo)
        return std::nullopt;
    return maior + 1;
}

DialogDocumento::DialogDocumento(ArmazemDocumentos &conn, const QString &codigo, const QString &exercicio,
                                 const QString &mes, const QString &diario,
                                 const std::optional<LinhaDocumento> &registo, QWidget *parent)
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

    // Where the document goes, so that a dialog left open never files into a group nobody is looking at.
    lbl_grupo = new QLabel(QStringLiteral("Entidade %1  ·  Exercício %2  ·  Mês %3  ·  Diário %4")
                               .arg(grupo.codigo, grupo.exercicio, grupo.mes, grupo.diario),
                           this);
    QFont negrito = lbl_grupo->font();
    negrito.setBold(true);
    lbl_grupo->setFont(negrito);
    txt_num = new QLineEdit(this);
    txt_loc = new QLineEdit(this);
    txt_loc->setPlaceholderText(QStringLiteral("Caminho local ou URL"));
    btn_escolher = new QPushButton(QStringLiteral("&..."), this);
    btn_escolher->setFixedWidth(35);
    btn_gravar = new QPushButton(QStringLiteral("&Gravar"), this);
    btn_gravar_novo = new QPushButton(QStringLiteral("Gravar e n&ovo"), this);
    btn_gravar_novo->setToolTip(QStringLiteral("Grava e abre logo outro documento novo (Ctrl+Enter)"));
    btn_cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    // Enter stores, from either field; the file button is only ever pressed on purpose.
    btn_escolher->setAutoDefault(false);
    btn_gravar_novo->setAutoDefault(false);
    btn_cancelar->setAutoDefault(false);
    btn_gravar->setDefault(true);
    // Filing one document after another is only for new ones.
    btn_gravar_novo->setVisible(!registo);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addWidget(lbl_grupo);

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
    botoes->addWidget(btn_gravar_novo);
    botoes->addWidget(btn_cancelar);
    layout->addLayout(botoes);

    connect(btn_escolher, &QPushButton::clicked, this, &DialogDocumento::escolher_ficheiro);
    connect(btn_gravar, &QPushButton::clicked, this, &DialogDocumento::gravar);
    connect(btn_gravar_novo, &QPushButton::clicked, this, &DialogDocumento::gravar_e_novo);
    connect(btn_cancelar, &QPushButton::clicked, this, &QDialog::reject);
    if (!registo) {
        for (const QKeySequence &keys :
             {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
            connect(new QShortcut(keys, this), &QShortcut::activated, this, &DialogDocumento::gravar_e_novo);
    }
}

void DialogDocumento::propor_numero(const QString &numero)
{
    txt_num->setText(numero);
    txt_num->selectAll();
    txt_num->setFocus();
}

void DialogDocumento::escolher_ficheiro()
{
    const QString titulo = QStringLiteral("Selecionar Documento");
    const QString filtro = QStringLiteral("Todos (*.*)");
    QStringList ficheiros;
    if (registo) {
        const QString path = QFileDialog::getOpenFileName(this, titulo, pasta_de_documentos(), filtro);
        if (!path.isEmpty())
            ficheiros << path;
    } else {
        // A new document may be many: the files just scanned, filed together.
        ficheiros = QFileDialog::getOpenFileNames(this, titulo, pasta_de_documentos(), filtro);
    }
    if (ficheiros.isEmpty())
        return;
    lembrar_pasta_de_documentos(ficheiros.first());
    if (ficheiros.size() == 1) {
        // Stored and shown as the system writes paths (C:\Arquivo\f1.pdf on Windows), as imported locations are.
        txt_loc->setText(QDir::toNativeSeparators(ficheiros.first()));
        return;
    }
    arquivar_varios(ficheiros);
}

void DialogDocumento::arquivar_varios(const QStringList &ficheiros)
{
    const QString num_txt = trimmed_text(txt_num->text());
    qint64 primeiro = numero_doc_minimo;
    if (!num_txt.isEmpty()) {
        const auto numero = numero_documento_valido(this, num_txt);
        if (!numero)
            return;
        primeiro = *numero;
    }
    const QList<LinhaDocumento> gravadas = arquivar_ficheiros(this, conn, grupo, ficheiros, primeiro);
    if (gravadas.isEmpty())
        return;
    linhas_gravadas = gravadas;
    linha_gravada = gravadas.last();
    accept();
}

void DialogDocumento::gravar_e_novo()
{
    pedido_novo = true;
    gravar();
    if (result() != QDialog::Accepted)
        pedido_novo = false;
}

void DialogDocumento::gravar()
{
    const QString num_txt = trimmed_text(txt_num->text());
    const QString loc = trimmed_text(txt_loc->text());

    if (num_txt.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Aviso"), QStringLiteral("O número do documento é obrigatório."));
        return;
    }
    // No path or address holds one, and the server cannot store it: refused on either store.
    if (loc.contains(QChar(u'\0'))) {
        QMessageBox::warning(this, QStringLiteral("Aviso"),
                             QStringLiteral("A localização contém um carácter nulo, que nenhum caminho nem endereço "
                                            "pode ter."));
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
            // The row as the person saw it: stored only if it still holds that.
            const auto gravacao = fundo().correr(base_aguardada(grupo.codigo, grupo.exercicio), [&] {
                return conn.gravar_documento(grupo, registo, num, loc, repetidas_aceites);
            });
            // The person stopped waiting before anything was stored: the dialog stays, with what was typed.
            if (!gravacao) {
                QMessageBox::information(this, QStringLiteral("Aviso"), frase_espera_cancelada());
                return;
            }
            const ResultadoGravacao &resultado = *gravacao;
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
            if (resultado.estado == ResultadoGravacao::Estado::Alterado) {
                // What was typed stays; the next "Gravar", made knowing what the row holds now, stores it over that.
                QMessageBox::warning(this, QStringLiteral("Aviso"),
                                     alterado_entretanto(*resultado.agora) +
                                         QStringLiteral("\nGrave de novo para o substituir pelo que escreveu, ou "
                                                        "cancele."));
                registo = LinhaDocumento{registo->id, resultado.agora->numero, resultado.agora->loc_url};
                return;
            }
            linha_gravada = {resultado.id, num, loc};
            linhas_gravadas = {linha_gravada};
            break;
        }
    } catch (const std::exception &e) {
        // The dialog stays open with what was typed, so nothing is lost while the cause is mended.
        mostrar_falha(this, QStringLiteral("Não foi possível gravar o documento."), e);
        return;
    }
    accept();
}
