// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class SeletorGrupo;

// What the window does when it starts and when it closes: the group of the last session, or this year and month
// the very first time; the start parameters (their entity registered when new, their group shown) and the
// document they name, brought up once the window is shown; and the group the window closes on, kept for the next
// start.
class ArranqueFolhario
{
public:
    ArranqueFolhario(SeletorGrupo &seletor, std::optional<QStringList> start_params);

    // The selection the window opens on: the first time's, the last session's, then the start parameters'.
    void iniciar();
    void load_last_session();
    void save_last_session();
    void processar_parametros_gui();

    std::optional<QStringList> start_params;
    // The document the start parameters name, until it is brought up.
    std::optional<QString> doc_a_abrir;

private:
    SeletorGrupo &seletor;
};
