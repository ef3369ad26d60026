// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>

// Acts on the next modal widget of type Dialog as soon as it is up: the dialog runs for real, in its own
// event loop, and the action answers it. Set flags inside the action and assert after the blocking call
// returns (a failed QVERIFY inside a lambda only leaves the lambda). `ja_aberto`, a dialog still up while the
// next one is awaited (one that opens another as it closes), is passed over while it lives.
template <class Dialog = QWidget, class Act> void on_next_modal(Act act, QWidget *ja_aberto = nullptr)
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, act, antigo = QPointer<QWidget>(ja_aberto)] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (dialog && (antigo.isNull() || dialog != antigo.data())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start(10);
}

// What a message box showed.
struct BoxSeen
{
    bool shown = false;
    QString title;
    QString text;
    QString details; // the box's detailed text: the engine's own words, when a failure has them
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
};

// Records the next message box and answers it with `button` (Ok, Yes, No...).
inline void answer_next_box(BoxSeen *seen, QMessageBox::StandardButton button = QMessageBox::Ok)
{
    on_next_modal<QMessageBox>([seen, button](QMessageBox *box) {
        seen->shown = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->details = box->detailedText();
        if (auto *def = box->defaultButton())
            seen->default_button = box->standardButton(def);
        if (QAbstractButton *b = box->button(button))
            b->click();
        else
            box->reject();
    });
}

// Answers every message box that comes up while it lives, with Ok, and keeps what each one said as
// "title|text": for counting the boxes one action shows.
class AllBoxes
{
public:
    AllBoxes()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                seen.append(box->windowTitle() + '|' + box->text());
                box->done(QMessageBox::Ok);
            }
        });
        timer.start(10);
    }

    QStringList seen;

private:
    QTimer timer;
};

// Stops any helper still waiting for a modal widget that never came, so it cannot answer a later test's box.
inline void drop_pending_modal_helpers()
{
    for (QTimer *timer : qApp->findChildren<QTimer *>(Qt::FindDirectChildrenOnly)) {
        timer->stop();
        timer->deleteLater();
    }
}

// Answers the next text-input dialogs in turn: each answer is typed and accepted, a null QString cancels.
// The titles and labels seen are appended to `seen` as "title|label|pre-filled text".
inline void answer_inputs(QStringList answers, QStringList *seen)
{
    if (answers.isEmpty())
        return;
    on_next_modal<QInputDialog>([answers, seen](QInputDialog *input) {
        seen->append(input->windowTitle() + '|' + input->labelText() + '|' + input->textValue());
        const QString answer = answers.first();
        answer_inputs(answers.mid(1), seen);
        if (answer.isNull()) {
            input->reject();
        } else {
            input->setTextValue(answer);
            input->accept();
        }
    });
}
