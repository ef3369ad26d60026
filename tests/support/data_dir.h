// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "caminhos.h"

#include <QTemporaryDir>
#include <QTest>

// A fresh data layout for one test: ROOT/Par stands for the program's folder, so the store uses ROOT/base.
class DataDir
{
public:
    DataDir()
    {
        QVERIFY2(root.isValid(), "no temporary folder");
        set_data_paths(root.filePath(QStringLiteral("Par")));
        create_data_dirs();
    }

    QString path(const QString &relative) const { return root.filePath(relative); }

    QTemporaryDir root;
};

inline QByteArray read_bytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}
