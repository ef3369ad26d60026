#pragma once

#include <QString>

#include <exception>

// What the window says when the store could not do something: a sentence for the kind of failure, then the file
// concerned and the system's or the database engine's own text, so that whoever mends it knows where to look.
QString motivo_falha(const std::exception &e);
