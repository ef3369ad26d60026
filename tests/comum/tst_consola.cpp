// SPDX-License-Identifier: GPL-3.0-or-later
// What the programs write for people to read: UTF-8 bytes into files and pipes, the console's own characters into
// a Windows console, whatever its code page.
#include "plataforma.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

// The text mixes letters that code page 850 has, such as ã and Ç, with the euro sign, which it
// lacks: a conversion through the code page would lose that one character.
const QString frase = QStringLiteral("A importação não terminou: ação, Ç, €\n");

} // namespace

// The console is read back from its screen cells, since what went through a handle says nothing of
// what was shown.
class TstConsola : public QObject
{
    Q_OBJECT

private slots:
    void a_file_gets_utf8_bytes_unchanged()
    {
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath("saida.txt"));
        // Binary mode keeps the final \n as one byte; text mode on Windows would write \r\n and
        // the comparison would fail.
        std::FILE *file = std::fopen(path.constData(), "wb");
        QVERIFY(file);
        escrever_texto(file, frase);
        // Closing flushes the stdio buffer; before that the file could still read as empty.
        std::fclose(file);
        QFile written(QString::fromLocal8Bit(path));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), frase.toUtf8());
    }

    // Code page 850, the one a Portuguese console uses: the characters on screen are the ones written.
    void a_console_shows_the_characters_whatever_its_code_page()
    {
#ifndef Q_OS_WIN
        QSKIP("Consoles with code pages are a Windows matter");
#else
        // A process can have one console only, so an inherited one must go before AllocConsole can
        // succeed.
        FreeConsole();
        if (!AllocConsole())
            QSKIP("no console can be made here");
        SetConsoleOutputCP(850);
        // CONOUT$ names the console's screen buffer even when standard output is redirected. Read
        // access is needed to read the cells back.
        const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
        QVERIFY(out != INVALID_HANDLE_VALUE);
        // The descriptor takes over the handle and the stream takes over the descriptor, so the
        // fclose at the end closes all three.
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(out), _O_WRONLY | _O_BINARY);
        std::FILE *console = _fdopen(fd, "wb");
        QVERIFY(console);
        // Taken before the write, the cursor position is where the text will begin.
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!GetConsoleScreenBufferInfo(out, &info)) {
            CloseHandle(out);
            FreeConsole();
            QSKIP("this console has no screen to read back (Wine without a terminal)");
        }
        escrever_texto(console, frase);
        std::fflush(console);
        // The newline moves the cursor and fills no cell, so it is left out of the comparison.
        const QString shown = frase.trimmed();
        std::wstring read(shown.size(), L' ');
        DWORD count = 0;
        QVERIFY(ReadConsoleOutputCharacterW(out, read.data(), static_cast<DWORD>(read.size()),
                                            info.dwCursorPosition, &count));
        QCOMPARE(QString::fromStdWString(read.substr(0, count)), shown);
        std::fclose(console);
        FreeConsole();
#endif
    }
};

QTEST_GUILESS_MAIN(TstConsola)
#include "tst_consola.moc"
