// The "Models" tab's controls, the filling of the model list and boxes, and the editor's two states.
#include "ui/modelstab.h"

#include "config/modelstore.h"
#include "ui/numberfield.h"
#include "ui/reportlist.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using ReportList::named;
using ReportList::textButton;

ModelsTab::ModelsTab(ModelStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    auto *layout = new QHBoxLayout(this);
    auto *listSide = new QWidget(this);
    auto *editorSide = new QWidget(this);
    layout->addWidget(listSide, 2);
    layout->addWidget(editorSide, 3);
    buildListSide(listSide);
    buildEditorSide(editorSide);
    connectHandlers();
}

void ModelsTab::buildListSide(QWidget *side)
{
    auto *column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);

    ListView1 = named(new QTreeWidget(side), QStringLiteral("ListView1"));
    ReportList::setUp(ListView1, {QStringLiteral("Name")});
    DeleteModel1 = named(new QAction(QStringLiteral("Delete Model"), ListView1), QStringLiteral("DeleteModel1"));
    ListView1->addAction(DeleteModel1);
    ListView1->setContextMenuPolicy(Qt::ActionsContextMenu);
    column->addWidget(ListView1, 1);

    ButtonEditModelsJson = textButton(QStringLiteral("Edit models.json"), QStringLiteral("ButtonEditModelsJson"), side);
    ButtonRefreshModels = textButton(QStringLiteral("Refresh Models"), QStringLiteral("ButtonRefreshModels"), side);
    ButtonNewModel = textButton(QStringLiteral("New Model"), QStringLiteral("ButtonNewModel"), side);
    ButtonDeleteModel = textButton(QStringLiteral("Delete Model"), QStringLiteral("ButtonDeleteModel"), side);
    for (QPushButton *button : {ButtonEditModelsJson, ButtonRefreshModels, ButtonNewModel, ButtonDeleteModel}) {
        column->addWidget(button);
    }

    auto *moves = new QHBoxLayout;
    ButtonUp = ReportList::iconButton(QStringLiteral("up"), QStringLiteral("ButtonUp"), QStringLiteral("Up"), side);
    ButtonDown =
        ReportList::iconButton(QStringLiteral("down"), QStringLiteral("ButtonDown"), QStringLiteral("Down"), side);
    ButtonTop = ReportList::iconButton(QStringLiteral("top"), QStringLiteral("ButtonTop"), QStringLiteral("Top"), side);
    ButtonBottom = ReportList::iconButton(QStringLiteral("bottom"), QStringLiteral("ButtonBottom"),
                                          QStringLiteral("Bottom"), side);
    for (QToolButton *button : {ButtonUp, ButtonDown, ButtonTop, ButtonBottom}) {
        moves->addWidget(button);
    }
    moves->addStretch();
    column->addLayout(moves);
}

void ModelsTab::buildEditorSide(QWidget *side)
{
    auto *grid = new QGridLayout(side);
    grid->setContentsMargins(0, 0, 0, 0);
    int row = 0;
    const auto addRow = [&](const QString &label, QWidget *field, QWidget *after = nullptr) {
        grid->addWidget(new QLabel(label, side), row, 0);
        grid->addWidget(field, row, 1);
        if (after) {
            grid->addWidget(after, row, 2);
        }
        ++row;
    };
    const auto seconds = [side] { return new QLabel(QStringLiteral("seconds"), side); };

    edtName = named(new QLineEdit(side), QStringLiteral("edtName"));
    edtAPIURL = named(new QLineEdit(side), QStringLiteral("edtAPIURL"));
    edtAPIKey = named(new QLineEdit(side), QStringLiteral("edtAPIKey"));
    edtAPIKey->setEchoMode(QLineEdit::Password);
    cmbModel = named(new QComboBox(side), QStringLiteral("cmbModel"));
    cmbModel->setEditable(true);
    cmbModel->setInsertPolicy(QComboBox::NoInsert);
    cmbModel->setMaxVisibleItems(30);
    ButtonListModels = ReportList::iconButton(QStringLiteral("refresh"), QStringLiteral("ButtonListModels"),
                                              QStringLiteral("Refresh"), side);
    edtTemperature = named(new QLineEdit(QStringLiteral("0.1"), side), QStringLiteral("edtTemperature"));
    edtTemperature->setToolTip(QStringLiteral("Randomness value must be between 0 and 1"));
    edtMaxTokens = named(new NumberField(10000, side), QStringLiteral("edtMaxTokens"));
    edtConnTimeout = named(new NumberField(10, side), QStringLiteral("edtConnTimeout"));
    edtRespTimeout = named(new NumberField(600, side), QStringLiteral("edtRespTimeout"));
    ButtonSaveModel = textButton(QStringLiteral("Save Model"), QStringLiteral("ButtonSaveModel"), side);

    addRow(QStringLiteral("Name:"), edtName);
    addRow(QStringLiteral("API URL:"), edtAPIURL);
    addRow(QStringLiteral("API Key:"), edtAPIKey);
    addRow(QStringLiteral("API Model:"), cmbModel, ButtonListModels);
    addRow(QStringLiteral("Temperature:"), edtTemperature);
    addRow(QStringLiteral("Max Tokens:"), edtMaxTokens);
    addRow(QStringLiteral("Connection Timeout:"), edtConnTimeout, seconds());
    addRow(QStringLiteral("Response Timeout:"), edtRespTimeout, seconds());
    grid->addWidget(ButtonSaveModel, row++, 1, Qt::AlignLeft);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
}

void ModelsTab::connectHandlers()
{
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ModelsTab::ListView1SelectItem);
    connect(DeleteModel1, &QAction::triggered, this, &ModelsTab::DeleteModel1Click);
    connect(ButtonEditModelsJson, &QPushButton::clicked, this, &ModelsTab::ButtonEditModelsJsonClick);
    connect(ButtonRefreshModels, &QPushButton::clicked, this, &ModelsTab::ButtonRefreshModelsClick);
    connect(ButtonNewModel, &QPushButton::clicked, this, &ModelsTab::ButtonNewModelClick);
    connect(ButtonDeleteModel, &QPushButton::clicked, this, &ModelsTab::ButtonDeleteModelClick);
    connect(ButtonUp, &QToolButton::clicked, this, &ModelsTab::ButtonUpClick);
    connect(ButtonDown, &QToolButton::clicked, this, &ModelsTab::ButtonDownClick);
    connect(ButtonTop, &QToolButton::clicked, this, &ModelsTab::ButtonTopClick);
    connect(ButtonBottom, &QToolButton::clicked, this, &ModelsTab::ButtonBottomClick);
    connect(ButtonSaveModel, &QPushButton::clicked, this, &ModelsTab::ButtonSaveModelClick);
    connect(ButtonListModels, &QToolButton::clicked, this, &ModelsTab::ButtonListModelsClick);
}

void ModelsTab::linkModelBoxes(QComboBox *homeModelBox, QComboBox *taskModelBox)
{
    m_homeModelBox = homeModelBox;
    m_taskModelBox = taskModelBox;
}

void ModelsTab::RefreshModelList()
{
    // Emptying the list is not a change of the user's selection: the editor keeps what it shows.
    m_refreshing = true;
    for (QComboBox *box : {m_homeModelBox, m_taskModelBox}) {
        if (box) {
            box->clear();
        }
    }
    ListView1->clear();
    for (const TModelConfig &model : m_store.ModelList()) {
        for (QComboBox *box : {m_homeModelBox, m_taskModelBox}) {
            if (box) {
                box->addItem(model.Name);
            }
        }
        ListView1->addTopLevelItem(new QTreeWidgetItem(QStringList{model.Name}));
    }
    // A selection-only box selects its first item by itself when filled; the callers choose instead.
    for (QComboBox *box : {m_homeModelBox, m_taskModelBox}) {
        if (box) {
            box->setCurrentIndex(-1);
        }
    }
    ListView1->setCurrentItem(nullptr);
    ListView1->clearSelection();
    m_refreshing = false;
}

void ModelsTab::editModel(int index)
{
    ListView1->clearSelection();
    ReportList::selectRow(ListView1, index);
}

void ModelsTab::selectFirstModel()
{
    if (ListView1->topLevelItemCount() > 0) {
        ReportList::selectRow(ListView1, 0);
    }
}

void ModelsTab::ListView1SelectItem(const QItemSelection &selected, const QItemSelection &deselected)
{
    if (m_refreshing) {
        return;
    }
    if (!deselected.isEmpty()) {
        resetEditor();
    }
    if (!selected.isEmpty()) {
        loadEditor(selected.indexes().constFirst().row());
    }
}

void ModelsTab::resetEditor()
{
    edtName->clear();
    edtAPIURL->setText(QStringLiteral("http://"));
    edtAPIKey->setText(QStringLiteral("API_KEY"));
    cmbModel->setEditText(QString());
    edtTemperature->setText(QStringLiteral("0.1"));
    edtMaxTokens->setText(QStringLiteral("10000"));
    edtConnTimeout->setText(QStringLiteral("10"));
    edtRespTimeout->setText(QStringLiteral("120"));
    edtName->setFocus();
}

void ModelsTab::loadEditor(int index)
{
    if (index < 0 || index >= m_store.ModelList().size()) {
        return;
    }
    const TModelConfig &model = m_store.ModelList().at(index);
    edtName->setText(model.Name);
    edtAPIURL->setText(model.APIURL);
    edtAPIKey->setText(model.APIKey);
    cmbModel->clear();
    cmbModel->setEditText(model.Model);
    edtTemperature->setText(model.Temperature);
    edtMaxTokens->setText(QString::number(model.MaxTokens));
    edtConnTimeout->setText(QString::number(model.ConnectionTimeout));
    edtRespTimeout->setText(QString::number(model.ResponseTimeout));
    if (m_homeModelBox) {
        m_homeModelBox->setCurrentIndex(index);
    }
}

void ModelsTab::clearEditor()
{
    for (QLineEdit *field : {edtName, edtAPIURL, edtAPIKey, edtTemperature, static_cast<QLineEdit *>(edtMaxTokens),
                             static_cast<QLineEdit *>(edtConnTimeout), static_cast<QLineEdit *>(edtRespTimeout)}) {
        field->clear();
    }
    cmbModel->setEditText(QString());
}

void ModelsTab::selectInModelBoxes(int index)
{
    for (QComboBox *box : {m_homeModelBox, m_taskModelBox}) {
        if (box) {
            box->setCurrentIndex(index);
        }
    }
}
