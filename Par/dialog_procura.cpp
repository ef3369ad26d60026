#include "dialog_procura.h"

#include "base_documentos.h"
#include "dialog_documento.h"
#include "mensagens.h"
#include "texto.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// The documents found, as the table shows them. A search may find every document of the entity (hundreds of
// thousands), so the table reads them from the list instead of holding an item per cell.
class ResultadosModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void set_documentos(QList<DocumentoEncontrado> docs)
    {
        beginResetModel();
        docs_ = std::move(docs);
        endResetModel();
    }
    const DocumentoEncontrado &documento(int row) const { return docs_.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(docs_.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 5; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        const DocumentoEncontrado &doc = docs_.at(index.row());
        switch (index.column()) {
        case 0:
            return doc.exercicio;
        case 1:
            return doc.mes;
        case 2:
            return doc.diario;
        case 3:
            return QString::number(doc.numero);
        default:
            return doc.loc_url;
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        static const char16_t *const titles[] = {u"Exercício", u"Mês", u"Diário", u"Nº Documento", u"Loc./URL"};
        return QString::fromUtf16(titles[section]);
    }

private:
    QList<DocumentoEncontrado> docs_;
};

DialogProcura::DialogProcura(const QString &codigo, QWidget *parent) : QDialog(parent), codigo_(codigo)
{
    setup_ui();
}

void DialogProcura::setup_ui()
{
    setWindowTitle(QStringLiteral("Procurar documentos"));
    resize(800, 500);

    txt_num = new QLineEdit(this);
    txt_loc = new QLineEdit(this);
    txt_loc->setPlaceholderText(QStringLiteral("Parte do caminho ou do URL"));
    chk_falta = new QCheckBox(QStringLiteral("&Só ficheiros em falta"), this);
    btn_procurar = new QPushButton(QStringLiteral("&Procurar"), this);
    // Enter in the fields runs the search; in the table it chooses the document (see eventFilter).
    btn_procurar->setDefault(true);
    btn_fechar = new QPushButton(QStringLiteral("&Fechar"), this);
    btn_fechar->setAutoDefault(false);
    lbl_total = new QLabel(this);

    resultados_ = new ResultadosModel(this);
    tabela = new QTableView(this);
    tabela->setModel(resultados_);
    tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabela->setSelectionMode(QAbstractItemView::SingleSelection);
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->verticalHeader()->hide();
    for (int column = 0; column < 4; ++column)
        tabela->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    tabela->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
    tabela->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    auto *linha = new QHBoxLayout;
    auto *etiqueta_num = new QLabel(QStringLiteral("&Nº Documento:"), this);
    etiqueta_num->setBuddy(txt_num);
    linha->addWidget(etiqueta_num);
    linha->addWidget(txt_num);
    linha->addSpacing(10);
    auto *etiqueta_loc = new QLabel(QStringLiteral("&Loc./URL contém:"), this);
    etiqueta_loc->setBuddy(txt_loc);
    linha->addWidget(etiqueta_loc);
    linha->addWidget(txt_loc, 1);
    layout->addLayout(linha);

    auto *opcoes = new QHBoxLayout;
    opcoes->addWidget(chk_falta);
    opcoes->addStretch();
    opcoes->addWidget(btn_procurar);
    layout->addLayout(opcoes);

    layout->addWidget(tabela, 1);

    auto *fim = new QHBoxLayout;
    fim->addWidget(lbl_total, 1);
    fim->addWidget(btn_fechar);
    layout->addLayout(fim);

    connect(btn_procurar, &QPushButton::clicked, this, &DialogProcura::procurar);
    connect(btn_fechar, &QPushButton::clicked, this, &QDialog::reject);
    connect(tabela, &QTableView::doubleClicked, this, [this](const QModelIndex &index) { escolher(index.row()); });
}

void DialogProcura::procurar()
{
    CriterioProcura criterio;
    const QString num_txt = trimmed_text(txt_num->text());
    if (!num_txt.isEmpty()) {
        const auto num = numero_documento_valido(this, num_txt);
        if (!num)
            return;
        criterio.numero = *num;
    }
    // The part is looked for as typed, blanks included; a field of blanks only asks for nothing.
    if (!trimmed_text(txt_loc->text()).isEmpty())
        criterio.parte_loc = txt_loc->text();
    criterio.so_em_falta = chk_falta->isChecked();
    if (!criterio.numero && criterio.parte_loc.isEmpty() && !criterio.so_em_falta) {
        QMessageBox::warning(this, QStringLiteral("Aviso"),
                             QStringLiteral("Indique o número do documento ou uma parte da localização."));
        return;
    }

    ResultadoProcura resultado;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        resultado = procurar_documentos(codigo_, criterio);
    } catch (const std::exception &e) {
        QGuiApplication::restoreOverrideCursor();
        resultados_->set_documentos({});
        lbl_total->clear();
        mostrar_falha(this, QStringLiteral("Não foi possível procurar os documentos."), e);
        return;
    }
    QGuiApplication::restoreOverrideCursor();

    const qsizetype total = resultado.documentos.size();
    resultados_->set_documentos(std::move(resultado.documentos));
    lbl_total->setText(total == 0   ? QStringLiteral("Nenhum documento encontrado.")
                       : total == 1 ? QStringLiteral("1 documento encontrado.")
                                    : QStringLiteral("%1 documentos encontrados.").arg(total));
    if (total > 0) {
        tabela->setCurrentIndex(resultados_->index(0, 0));
        tabela->setFocus();
    }

    if (!resultado.falhas.isEmpty()) {
        QStringList motivos;
        for (const FalhaArmazem &falha : std::as_const(resultado.falhas))
            motivos << motivo_falha(falha);
        QMessageBox::warning(this, QStringLiteral("Erro"),
                             QStringLiteral("Não foi possível ler todos os exercícios; os documentos mostrados vêm "
                                            "dos restantes.\n") +
                                 motivos.join(QStringLiteral("\n\n")));
    }
}

void DialogProcura::escolher(int row)
{
    if (row < 0 || row >= resultados_->rowCount())
        return;
    escolhido = resultados_->documento(row);
    accept();
}

bool DialogProcura::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tabela && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (tabela->currentIndex().isValid())
                escolher(tabela->currentIndex().row());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
