// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the CSV reader and the decoders: any bytes, read to the end in both encodings, must end
// in records or an ErroLeitura, never a crash, a hang or undefined behaviour. Built only with -DCARTULO_FUZZ=ON
// and clang:
//   CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCARTULO_FUZZ=ON -DBUILD_TESTING=OFF
//   cmake --build build-fuzz --target fuzz_leitor_csv
//   build-fuzz/Silent/fuzz_leitor_csv -max_total_time=600 -max_len=40000 corpus/
#include "descodificador.h"
#include "leitor_csv.h"
#include "repr_registo.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (const Codificacao codificacao : {Codificacao::Utf8, Codificacao::Cp1252}) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        TextoDescodificado texto(buffer, codificacao);
        LeitorCsv leitor(texto);
        QStringList fields;
        try {
            qsizetype characters = 0;
            while (leitor.next(fields)) {
                for (const QString &field : fields)
                    characters += field.size();
                (void)repr_registo(fields);
            }
            // Quotes and line ends only ever shrink the text: the fields cannot hold more than the input.
            if (characters > bytes.size())
                __builtin_trap();
        } catch (const ErroLeitura &) {
        }
    }
    return 0;
}
