// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "registo_entidades.h"

#include <QDialog>

#include <optional>

class QListWidget;
class QListWidgetItem;
class QPushButton;

// Where entities are added, renamed and removed. Every change is written to the registry at once; removing an
// entity only takes it off the list, its databases stay where they are.
class DialogEntidades : public QDialog
{
    Q_OBJECT

public:
    explicit DialogEntidades(QWidget *parent = nullptr);

    QString path;
    QList<Entidade> entidades;
    std::optional<QString> entidade_selecionada;

    QListWidget *lista = nullptr;
    QPushButton *btn_add = nullptr;
    QPushButton *btn_edit = nullptr;
    QPushButton *btn_del = nullptr;
    QPushButton *btn_ok = nullptr;

    void load_entities();
    // Fills the list again; the entity with the code `escolher`, when given, is the one chosen in it.
    void refresh(const std::optional<QString> &escolher = std::nullopt);
    // The entity chosen in the list (with a click or the keyboard), or none.
    QListWidgetItem *item_escolhido() const;
    void on_item_clicked(QListWidgetItem *item);
    void adicionar();
    void alterar();
    void eliminar();
    // Makes the entity of that code (compared ignoring case) the list's current one; false when none has it.
    bool escolher_entidade(const QString &codigo);

signals:
    // An entity was taken off the registry: whoever shows entities reads the registry again now, not when the
    // dialog closes.
    void entidade_removida();

private:
    void setup_ui();
    // Runs one registry change (an edit of the registry as it stands, saying whether it changed anything); on
    // failure tells the user and keeps the list as it was. The entity `escolher` is chosen in the list afterwards.
    void change_registry(const std::function<bool(QList<Entidade> &)> &change,
                         const std::optional<QString> &escolher = std::nullopt);
    // Whether an entity is chosen in the list; when none is, says so.
    bool ha_escolhida();
};

// The code an item of the list stands for, kept with the item (never read back from its text).
QString codigo_do_item(const QListWidgetItem *item);
