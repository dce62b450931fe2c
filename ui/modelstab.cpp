// The "Models" tab's controls, the filling of the model list and boxes, and the editor's two states.
#include "ui/modelstab.h"

#include "base/translation.h"
#include "config/keyreference.h"
#include "config/modelstore.h"
#include "ui/modelnames.h"
#include "ui/numberfield.h"
#include "ui/reorderablelist.h"
#include "ui/reportlist.h"
#include "ui/slotguard.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

using ReportList::named;
using ReportList::textButton;

ModelsTab::ModelsTab(ModelStore &store, ModelNames &names, QWidget *parent)
    : QWidget(parent), m_store(store), m_names(names)
{
    auto *layout = new QHBoxLayout(this);
    auto *editorSide = new QWidget(this);
    buildListSide();
    layout->addWidget(m_listSide, 2);
    layout->addWidget(editorSide, 3);
    buildEditorSide(editorSide);
    connectHandlers();
}

void ModelsTab::buildListSide()
{
    const ReorderableList::Names names{"ListView1",  "DeleteModel1", "ButtonUp",
                                       "ButtonDown", "ButtonTop",    "ButtonBottom"};
    ReorderableList::DeleteRule deleteRule{Tr("Delete Model"), Tr("Please select a model to delete."),
                                           Tr("Delete model \"%1\"?"), true};
    ReorderableList::StoreOperations operations{
        [this](int i) { m_store.DeleteModel(i); },       [this](int i) { m_store.MoveModelUp(i); },
        [this](int i) { m_store.MoveModelDown(i); },     [this](int i) { m_store.MoveModelToTop(i); },
        [this](int i) { m_store.MoveModelToBottom(i); }, [this] { m_store.SaveModels(); },
    };
    m_listSide = new ReorderableList({Tr("Name")}, names, std::move(deleteRule), std::move(operations), this);
    ListView1 = m_listSide->list;
    DeleteModel1 = m_listSide->deleteItem;
    ButtonEditModelsJson = m_listSide->addButton(Tr("Edit models.json"), "ButtonEditModelsJson");
    ButtonRefreshModels = m_listSide->addButton(Tr("Refresh Models"), "ButtonRefreshModels");
    ButtonNewModel = m_listSide->addButton(Tr("New Model"), "ButtonNewModel");
    ButtonDeleteModel = m_listSide->addDeleteButton(Tr("Delete Model"), "ButtonDeleteModel");
    ButtonUp = m_listSide->up;
    ButtonDown = m_listSide->down;
    ButtonTop = m_listSide->top;
    ButtonBottom = m_listSide->bottom;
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
    const auto seconds = [side] { return new QLabel(Tr("seconds"), side); };

    edtName = named(new QLineEdit(side), QStringLiteral("edtName"));
    edtAPIURL = named(new QLineEdit(side), QStringLiteral("edtAPIURL"));
    edtAPIKey = named(new QLineEdit(side), QStringLiteral("edtAPIKey"));
    edtAPIKey->setEchoMode(QLineEdit::Password);
    cmbModel = named(new QComboBox(side), QStringLiteral("cmbModel"));
    cmbModel->setEditable(true);
    cmbModel->setInsertPolicy(QComboBox::NoInsert);
    ReportList::capList(cmbModel, 20);
    ReportList::fitToLayout(cmbModel);
    ButtonListModels =
        ReportList::iconButton(QStringLiteral("refresh"), QStringLiteral("ButtonListModels"), Tr("Refresh"), side);
    edtTemperature = named(new QLineEdit(QStringLiteral("0.1"), side), QStringLiteral("edtTemperature"));
    edtTemperature->setToolTip(Tr("Randomness value must be between 0 and 1"));
    edtMaxTokens = named(new NumberField(10000, side), QStringLiteral("edtMaxTokens"));
    edtConnTimeout = named(new NumberField(10, side), QStringLiteral("edtConnTimeout"));
    edtRespTimeout = named(new NumberField(600, side), QStringLiteral("edtRespTimeout"));
    ButtonSaveModel = textButton(Tr("Save Model"), QStringLiteral("ButtonSaveModel"), side);
    cmbAPI = named(new QComboBox(side), QStringLiteral("cmbAPI"));
    for (const ApiChoice choice : apiChoices()) {
        cmbAPI->addItem(apiChoiceCaption(choice), int(choice));
    }
    cmbAPI->setToolTip(Tr("Automatic: Anthropic and Google by their address, every other server in "
                                      "OpenAI Responses"));
    chkStreamAnswers = named(new QCheckBox(Tr("Stream answers"), side), QStringLiteral("chkStreamAnswers"));
    chkKeyringKey = named(new QCheckBox(Tr("Keep key in the system keyring"), side),
                          QStringLiteral("chkKeyringKey"));
    edtAPIKey->setToolTip(Tr("The key, or env:NAME to read it from the environment variable NAME"));

    addRow(Tr("Name:"), edtName);
    addRow(Tr("API URL:"), edtAPIURL);
    addRow(Tr("API Key:"), edtAPIKey);
    grid->addWidget(chkKeyringKey, row++, 1);
    addRow(Tr("API:"), cmbAPI);
    addRow(Tr("API Model:"), cmbModel, ButtonListModels);
    addRow(Tr("Temperature:"), edtTemperature);
    addRow(Tr("Max Tokens:"), edtMaxTokens);
    addRow(Tr("Connection Timeout:"), edtConnTimeout, seconds());
    addRow(Tr("Response Timeout:"), edtRespTimeout, seconds());
    grid->addWidget(chkStreamAnswers, row++, 1);
    grid->addWidget(ButtonSaveModel, row++, 1, Qt::AlignLeft);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
}

void ModelsTab::connectHandlers()
{
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            SlotGuard::slot(this, &ModelsTab::ListView1SelectItem));
    connect(m_listSide, &ReorderableList::deleted, this, SlotGuard::slot(this, &ModelsTab::modelDeleted));
    connect(m_listSide, &ReorderableList::moved, this, SlotGuard::slot(this, &ModelsTab::modelMoved));
    const struct
    {
        QAbstractButton *button;
        void (ModelsTab::*handler)();
    } buttons[] = {
        {ButtonEditModelsJson, &ModelsTab::ButtonEditModelsJsonClick},
        {ButtonRefreshModels, &ModelsTab::ButtonRefreshModelsClick},
        {ButtonNewModel, &ModelsTab::ButtonNewModelClick},
        {ButtonSaveModel, &ModelsTab::ButtonSaveModelClick},
        {ButtonListModels, &ModelsTab::ButtonListModelsClick},
    };
    for (const auto &b : buttons) {
        connect(b.button, &QAbstractButton::clicked, this, SlotGuard::slot(this, b.handler));
    }
}

void ModelsTab::RefreshModelList()
{
    refillList({});
}

void ModelsTab::refillList(const QList<int> &newRowOfOld)
{
    // Emptying the list is not a change of the user's selection: the editor keeps what it shows.
    m_refreshing = true;
    // The model boxes show no model afterwards, or the one they showed when it is kept; the callers choose.
    m_names.reloadKeepingChoices(newRowOfOld);
    ListView1->clear();
    for (const TModelConfig &model : m_store.ModelList()) {
        ListView1->addTopLevelItem(new QTreeWidgetItem(QStringList{model.Name}));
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
    cmbAPI->setCurrentIndex(0);
    chkStreamAnswers->setChecked(false);
    chkKeyringKey->setChecked(false);
    edtAPIKey->setPlaceholderText(QString());
    m_loadedName.clear();
    m_loadedFromKeyring = false;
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
    // A key in the keyring stays there: the box stays empty, and saving with it empty keeps the entry.
    m_loadedName = model.Name;
    m_loadedFromKeyring = keyReference(model.APIKey).kind == KeyReference::Kind::Keyring;
    edtAPIKey->setText(m_loadedFromKeyring ? QString() : model.APIKey);
    edtAPIKey->setPlaceholderText(m_loadedFromKeyring ? QStringLiteral("Kept in the system keyring") : QString());
    chkKeyringKey->setChecked(m_loadedFromKeyring);
    cmbAPI->setCurrentIndex(std::max(0, int(apiChoices().indexOf(model.Api))));
    chkStreamAnswers->setChecked(model.Stream);
    cmbModel->clear();
    cmbModel->setEditText(model.Model);
    edtTemperature->setText(model.Temperature);
    edtMaxTokens->setText(QString::number(model.MaxTokens));
    edtConnTimeout->setText(QString::number(model.ConnectionTimeout));
    edtRespTimeout->setText(QString::number(model.ResponseTimeout));
    for (QLineEdit *field : {edtName, edtAPIURL, cmbModel->lineEdit()}) {
        ReportList::showStart(field);
    }
    Q_EMIT modelOpened(index);
}

void ModelsTab::clearEditor()
{
    for (QLineEdit *field : {edtName, edtAPIURL, edtAPIKey, edtTemperature, static_cast<QLineEdit *>(edtMaxTokens),
                             static_cast<QLineEdit *>(edtConnTimeout), static_cast<QLineEdit *>(edtRespTimeout)}) {
        field->clear();
    }
    cmbModel->setEditText(QString());
    cmbAPI->setCurrentIndex(0);
    chkStreamAnswers->setChecked(false);
    chkKeyringKey->setChecked(false);
    edtAPIKey->setPlaceholderText(QString());
    m_loadedName.clear();
    m_loadedFromKeyring = false;
}

void ModelsTab::selectInModelBoxes(int index)
{
    Q_EMIT modelChosen(index);
}
