// SPDX-License-Identifier: GPL-3.0-or-later
// A second window, as another desk's: the real window in a process of its own, driven through its widgets by the
// lines of its standard input, for the tests that run two windows side by side.
//
//   janela_helper PROGRAM_FOLDER CODE YEAR MONTH JOURNAL
//     shows the window on that group (its data folder beside PROGRAM_FOLDER, as the program's), says "pronta",
//     then for each line "novo LOCATION" files a new document as a person does (Novo, the proposed number, the
//     location, Gravar) and says "gravado NUMBER"; every message box that comes up, at any moment, is answered
//     and said as "caixa TITLE|TEXT" on a line of its own. It ends when its standard input does.
#include "caminhos.h"
#include "cod_entidade_combo.h"
#include "dialog_documento.h"
#include "folhario.h"
#include "modal.h"
#include "seletores.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <utility>

namespace {

void dizer(const QString &linha)
{
    std::printf("%s\n", linha.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 6)
        return 2;
    set_data_paths(QString::fromLocal8Bit(argv[1]));
    create_data_dirs();
    QApplication app(argc, argv);
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    Folhario w;
    w.show();
    w.cmb_cod()->setCurrentText(QString::fromUtf8(argv[2]));
    select_text(w.cmb_exercicio(), QString::fromUtf8(argv[3]));
    select_text(w.cmb_mes(), QString::fromUtf8(argv[4]));
    select_text(w.cmb_diario(), QString::fromUtf8(argv[5]));

    // Every box, whenever it comes: a desk that meets one is what the tests look for.
    AllBoxes caixas;
    qsizetype ditas = 0;
    QTimer relatar;
    QObject::connect(&relatar, &QTimer::timeout, [&] {
        for (; ditas < caixas.seen.size(); ++ditas)
            dizer(QStringLiteral("caixa ") + QString(caixas.seen[ditas]).replace(u'\n', u' '));
    });
    relatar.start(50);

    // The document dialog is answered by a watch of its own that stays for the whole run, not by a one-off
    // helper: a dialog that comes up only after a wait is answered all the same.
    // It types for a while, as a person does: the list's looks go on behind the dialog.
    std::optional<QString> a_arquivar;
    QString numero;
    QPointer<DialogDocumento> visto;
    QElapsedTimer desde;
    QTimer responder;
    QObject::connect(&responder, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<DialogDocumento *>(QApplication::activeModalWidget());
        if (!dialog || !a_arquivar)
            return;
        if (dialog != visto) {
            visto = dialog;
            desde.start();
            return;
        }
        if (desde.elapsed() < 1300)
            return;
        numero = dialog->txt_num->text();
        dialog->txt_loc->setText(*std::exchange(a_arquivar, std::nullopt));
        dialog->btn_gravar->click();
    });
    responder.start(20);

    std::thread leitor([&] {
        std::string linha;
        while (std::getline(std::cin, linha)) {
            const QString pedido = QString::fromStdString(linha);
            QMetaObject::invokeMethod(
                &app,
                [&, pedido] {
                    if (!pedido.startsWith(QLatin1String("novo ")))
                        return;
                    a_arquivar = pedido.mid(5);
                    numero.clear();
                    w.btn_novo()->click();
                    dizer(QStringLiteral("gravado ") + numero);
                },
                Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection);
    });
    dizer(QStringLiteral("pronta"));
    const int estado = app.exec();
    leitor.join();
    return estado;
}
