// The "Models" tab's controls, the filling of the model list and boxes, and the editor's two states.
#include "ui/modelstab.h"

#include "ai/dialect.h"
#include "base/translation.h"
#include "config/blanktext.h"
#include "ui/dialogs.h"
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
#include <QScopedValueRollback>
#include <QToolButton>
#include <QTreeView>

using ReportList::named;
using ReportList::textButton;

// The order matters: the list side must exist before it is laid out, connectHandlers needs the
// widgets of both sides, and the clean state is taken last, so that the starting values do not
// count as edits.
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
    markEditorClean();
}

// The row numbers handed to these operations are used directly as store indexes. That holds
// because the names model lists the store's models in the store's order, so it must be reloaded
// after a change of the store before rows are used again.
void ModelsTab::buildListSide()
{
    const ReorderableList::Names names{"ListView1",  "DeleteModel1", "ButtonUp",
                                       "ButtonDown", "ButtonTop",    "ButtonBottom"};
    ReorderableList::DeleteRule deleteRule{Tr("Delete Model"), Tr("Please select a model to delete."),
                                           Tr("Delete model \"%1\"?"), true};
    ReorderableList::StoreOperations operations{
        [this](int i) { deleteModel(i); },
        [this](int i) { m_store.MoveModelUp(i); },
        [this](int i) { m_store.MoveModelDown(i); },
        [this](int i) { m_store.MoveModelToTop(i); },
        [this](int i) { m_store.MoveModelToBottom(i); },
        [this] { m_store.SaveModels(); },
    };
    m_listSide = new ReorderableList(&m_names, names, std::move(deleteRule), std::move(operations), this);
    m_modelList = m_listSide->view();
    m_editFileButton = m_listSide->addButton(Tr("Edit models.json"), "ButtonEditModelsJson");
    m_refreshButton = m_listSide->addButton(Tr("Refresh Models"), "ButtonRefreshModels");
    m_newModelButton = m_listSide->addButton(Tr("New Model"), "ButtonNewModel");
    m_listSide->addDeleteButton(Tr("Delete Model"), "ButtonDeleteModel");
}

void ModelsTab::buildEditorSide(QWidget *side)
{
    auto *grid = new QGridLayout(side);
    grid->setContentsMargins(0, 0, 0, 0);
    int row = 0;
    // Places a label, a field and an optional widget after it on the current grid row, then moves
    // on. Fields without a label are added directly and must advance row themselves, or the next
    // field would land on top of them.
    const auto addRow = [&](const QString &label, QWidget *field, QWidget *after = nullptr) {
        grid->addWidget(new QLabel(label, side), row, 0);
        grid->addWidget(field, row, 1);
        if (after) {
            grid->addWidget(after, row, 2);
        }
        ++row;
    };
    // Makes a new label at each call, since one widget cannot stand in two grid cells.
    const auto seconds = [side] { return new QLabel(Tr("seconds"), side); };

    m_nameEdit = named(new QLineEdit(side), QStringLiteral("edtName"));
    m_addressEdit = named(new QLineEdit(side), QStringLiteral("edtAPIURL"));
    m_keyEdit = named(new QLineEdit(side), QStringLiteral("edtAPIKey"));
    m_keyEdit->setEchoMode(QLineEdit::Password);
    m_serviceModelBox = named(new QComboBox(side), QStringLiteral("cmbModel"));
    m_serviceModelBox->setEditable(true);
    // A typed model name stays in the edit line and is not added to the drop-down list.
    m_serviceModelBox->setInsertPolicy(QComboBox::NoInsert);
    ReportList::capList(m_serviceModelBox, 20);
    ReportList::fitToLayout(m_serviceModelBox);
    m_listModelsButton =
        ReportList::iconButton(QStringLiteral("refresh"), QStringLiteral("ButtonListModels"), Tr("Refresh"), side);
    m_temperatureEdit = named(new QLineEdit(QStringLiteral("0.1"), side), QStringLiteral("edtTemperature"));
    m_temperatureEdit->setToolTip(Tr("Randomness value must be between 0 and 1"));
    m_temperatureNote =
        named(new QLabel(Tr("Not sent with the OpenAI Responses protocol"), side), QStringLiteral("LabelTemperatureNote"));
    m_temperatureNote->setWordWrap(true);
    m_temperatureNote->setToolTip(Tr("Requests in OpenAI Responses carry no temperature: the service uses its own"));
    m_temperatureNote->hide();
    m_maxTokensField = named(new NumberField(10000, side), QStringLiteral("edtMaxTokens"));
    m_connectTimeoutField = named(new NumberField(10, side), QStringLiteral("edtConnTimeout"));
    m_answerTimeoutField = named(new NumberField(600, side), QStringLiteral("edtRespTimeout"));
    m_inputPriceEdit = named(new QLineEdit(side), QStringLiteral("edtPriceInput"));
    m_outputPriceEdit = named(new QLineEdit(side), QStringLiteral("edtPriceOutput"));
    for (QLineEdit *price : {m_inputPriceEdit, m_outputPriceEdit}) {
        price->setToolTip(Tr("Per million tokens, in your own currency; empty for none"));
    }
    m_saveModelButton = textButton(Tr("Save Model"), QStringLiteral("ButtonSaveModel"), side);
    m_protocolBox = named(new QComboBox(side), QStringLiteral("cmbAPI"));
    // Each entry carries its choice as data, which showTemperatureNote reads back. The entries
    // also stand in the order of apiChoices(), which lets loadEditor use a position in that list
    // as the box's index.
    for (const ApiChoice choice : apiChoices()) {
        m_protocolBox->addItem(Translate(apiChoiceCaption(choice)), int(choice));
    }
    m_protocolBox->setToolTip(Tr("Automatic: Anthropic and Google by their address, every other server in "
                                 "OpenAI Responses"));
    m_streamBox = named(new QCheckBox(Tr("Stream answers"), side), QStringLiteral("chkStreamAnswers"));
    m_keyringBox = named(new QCheckBox(Tr("Keep key in the system keyring"), side), QStringLiteral("chkKeyringKey"));
    m_keyEdit->setToolTip(Tr("The key, or env:NAME to read it from the environment variable NAME"));

    addRow(Tr("Name:"), m_nameEdit);
    addRow(Tr("API URL:"), m_addressEdit);
    addRow(Tr("API Key:"), m_keyEdit);
    grid->addWidget(m_keyringBox, row++, 1);
    addRow(Tr("API:"), m_protocolBox);
    addRow(Tr("API Model:"), m_serviceModelBox, m_listModelsButton);
    addRow(Tr("Temperature:"), m_temperatureEdit);
    grid->addWidget(m_temperatureNote, row++, 1);
    addRow(Tr("Max Tokens:"), m_maxTokensField);
    addRow(Tr("Connection Timeout:"), m_connectTimeoutField, seconds());
    addRow(Tr("Response Timeout:"), m_answerTimeoutField, seconds());
    addRow(Tr("Input price:"), m_inputPriceEdit);
    addRow(Tr("Output price:"), m_outputPriceEdit);
    grid->addWidget(m_streamBox, row++, 1);
    grid->addWidget(m_saveModelButton, row++, 1, Qt::AlignLeft);
    // By now row is one past the last used row, so this empty row takes the spare height and the
    // fields stay together at the top.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);

    // Tab follows the editor as it reads.
    ReportList::chainTabOrder({m_nameEdit, m_addressEdit, m_keyEdit, m_keyringBox, m_protocolBox, m_serviceModelBox,
                               m_listModelsButton, m_temperatureEdit, m_maxTokensField, m_connectTimeoutField,
                               m_answerTimeoutField, m_inputPriceEdit, m_outputPriceEdit, m_streamBox,
                               m_saveModelButton});
}

void ModelsTab::connectHandlers()
{
    // textChanged also fires when the program sets the text, so loading or resetting the editor
    // updates the key's masking and the temperature note without further calls.
    connect(m_keyEdit, &QLineEdit::textChanged, this, SlotGuard::slot(this, &ModelsTab::showKeyOrMask));
    connect(m_addressEdit, &QLineEdit::textChanged, this, SlotGuard::slot(this, &ModelsTab::showTemperatureNote));
    connect(m_protocolBox, &QComboBox::currentIndexChanged, this,
            SlotGuard::slot(this, &ModelsTab::showTemperatureNote));
    // The selection model belongs to the model the view has now. Giving the view another model
    // would replace it, and this connection would no longer hear the user's selection.
    connect(m_modelList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            SlotGuard::slot(this, &ModelsTab::ListView1SelectItem));
    connect(m_listSide, &ReorderableList::deleted, this, SlotGuard::slot(this, &ModelsTab::modelDeleted));
    connect(m_listSide, &ReorderableList::moved, this, SlotGuard::slot(this, &ModelsTab::modelMoved));
    const struct
    {
        QAbstractButton *button;
        void (ModelsTab::*handler)();
    } buttons[] = {
        {m_editFileButton, &ModelsTab::ButtonEditModelsJsonClick},
        {m_refreshButton, &ModelsTab::ButtonRefreshModelsClick},
        {m_newModelButton, &ModelsTab::ButtonNewModelClick},
        {m_saveModelButton, &ModelsTab::ButtonSaveModelClick},
        {m_listModelsButton, &ModelsTab::ButtonListModelsClick},
    };
    for (const auto &b : buttons) {
        connect(b.button, &QAbstractButton::clicked, this, SlotGuard::slot(this, b.handler));
    }
}

void ModelsTab::RefreshModelList()
{
    // An empty map keeps no choice, so the boxes fed by the names model show no model afterwards.
    refillList({});
}

// newRowOfOld gives each old row's new row, or -1 when it is gone. With three models, moving the
// last to the top gives {1, 2, 0}, so a box that showed row 2 shows row 0; deleting the middle one
// gives {0, -1, 1}, so a box that showed row 1 shows none.
void ModelsTab::refillList(const QList<int> &newRowOfOld)
{
    // Emptying the list is not a change of the user's selection: the editor keeps what it shows.
    m_refreshing = true;
    // The list shows the store's list with nothing selected. The model boxes show no model afterwards, or
    // the one they showed when it is kept; the callers choose.
    m_names.reloadKeepingChoices(newRowOfOld);
    m_modelList->setCurrentIndex({});
    m_modelList->clearSelection();
    m_refreshing = false;
}

void ModelsTab::editModel(int index)
{
    if (!confirmReplacingEdits()) {
        return;
    }
    // The question about unsaved edits is already answered, so the two selection changes below
    // must not ask it again. The flag returns to its old value on leaving.
    const QScopedValueRollback settled(m_editsSettled, true);
    // Selecting a row that is already selected would change nothing and so load nothing. Clearing
    // first makes the handler reset the editor and then load the row afresh.
    m_modelList->clearSelection();
    ReportList::selectRow(m_modelList, index);
}

void ModelsTab::selectFirstModel()
{
    // This goes through the normal selection handler, so unsaved edits are still asked about. An
    // empty list leaves the editor as it is.
    if (m_names.rowCount() > 0) {
        ReportList::selectRow(m_modelList, 0);
    }
}

// Moves the editor from the deselected model to the selected one, asking first when there are
// unsaved edits. Say row 1 is edited and the user clicks row 3: target is 3 and previous is 1.
// Cancel selects row 1 again and leaves the fields alone, No drops the edits and loads row 3, and
// Yes saves row 1 and then selects row 3, which enters this handler a second time to load it.
void ModelsTab::ListView1SelectItem(const QItemSelection &selected, const QItemSelection &deselected)
{
    if (m_refreshing) {
        return;
    }
    const int target = selected.isEmpty() ? -1 : selected.indexes().constFirst().row();
    if (!m_editsSettled && hasUnsavedEdits()) {
        const int previous = deselected.isEmpty() ? -1 : deselected.indexes().constFirst().row();
        const int answer = Dialogs::askSaveChanges(editedName());
        // A save that fails counts as Cancel, so the typed values are not lost. The save runs only
        // after a Yes.
        if (answer == Dialogs::mrCancel || (answer == Dialogs::mrYes && !saveModel(previous))) {
            // The editor stays on its model, and so does the list.
            const QScopedValueRollback quiet(m_refreshing, true);
            m_modelList->clearSelection();
            m_modelList->setCurrentIndex({});
            ReportList::selectRow(m_modelList, previous);
            return;
        }
        if (answer == Dialogs::mrYes) {
            // The save selected the saved model; the one the user chose takes its place.
            const QScopedValueRollback settled(m_editsSettled, true);
            if (target < 0) {
                m_modelList->clearSelection();
            } else {
                ReportList::selectRow(m_modelList, target);
            }
            return;
        }
    }
    // Reached when there was nothing to save, the question was already settled or the user chose
    // No. The reset comes before the load, so when no row is newly selected the editor ends on its
    // defaults.
    if (!deselected.isEmpty()) {
        resetEditor();
    }
    if (target >= 0) {
        loadEditor(target);
    }
}

void ModelsTab::showKeyOrMask()
{
    // A reference such as env:MY_KEY names a variable and is not the key itself, so it is shown
    // readable. Other text, including an empty box, keeps the password masking.
    const bool reference = keyReference(trimControls(m_keyEdit->text())).kind == KeyReference::Kind::Environment;
    m_keyEdit->setEchoMode(reference ? QLineEdit::Normal : QLineEdit::Password);
}

void ModelsTab::showTemperatureNote()
{
    // The address counts as well as the chosen protocol, because the automatic choice goes by the
    // address. That is why both fields are connected to this method.
    const ApiDialect dialect =
        dialectFor(ApiChoice(m_protocolBox->currentData().toInt()), trimControls(m_addressEdit->text()));
    m_temperatureNote->setVisible(dialect == ApiDialect::OpenAIResponses);
}

// A snapshot that is compared as text: changing 0.1 to 0.10 counts as an edit, while typing
// something and taking it back does not. For the service model only the current text counts, not
// the entries of its drop-down list.
QStringList ModelsTab::editorState() const
{
    const auto on = [](bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); };
    return {m_nameEdit->text(),
            m_addressEdit->text(),
            m_keyEdit->text(),
            m_serviceModelBox->currentText(),
            m_temperatureEdit->text(),
            m_maxTokensField->text(),
            m_connectTimeoutField->text(),
            m_answerTimeoutField->text(),
            QString::number(m_protocolBox->currentIndex()),
            on(m_streamBox->isChecked()),
            on(m_keyringBox->isChecked())};
}

// To be called after the last field is set. A field filled later would look like an edit by the
// user and bring up the save question.
void ModelsTab::markEditorClean()
{
    m_cleanState = editorState();
}

bool ModelsTab::hasUnsavedEdits() const
{
    return editorState() != m_cleanState;
}

QString ModelsTab::editedName() const
{
    const QString typed = trimControls(m_nameEdit->text());
    // The name for the save question: what is typed now, else the name the model was loaded with,
    // else "New Model". If "Alpha" was loaded and the name box then emptied, the question still
    // speaks of "Alpha".
    return !typed.isEmpty() ? typed : !m_loadedName.isEmpty() ? m_loadedName : Tr("New Model");
}

// True means the caller may overwrite the editor. A No changes nothing here, so the edits stay in
// the fields until the caller replaces them; Yes returns the result of the save, so a failed save
// also stops the caller.
bool ModelsTab::confirmReplacingEdits()
{
    if (m_editsSettled || !hasUnsavedEdits()) {
        return true;
    }
    switch (Dialogs::askSaveChanges(editedName())) {
    case Dialogs::mrYes:
        return saveModel(ReportList::selectedRow(m_modelList));
    case Dialogs::mrNo:
        return true;
    default:
        return false;
    }
}

// Fills in the starting values for a model not yet stored, unlike clearEditor, which empties the
// text fields. Forgetting the loaded name and the keyring flag cuts the tie to the model shown
// before, and taking the clean state last keeps these values from counting as edits.
void ModelsTab::resetEditor()
{
    m_nameEdit->clear();
    m_addressEdit->setText(QStringLiteral("http://"));
    m_keyEdit->setText(QStringLiteral("API_KEY"));
    m_serviceModelBox->setEditText(QString());
    m_temperatureEdit->setText(QStringLiteral("0.1"));
    m_maxTokensField->setText(QStringLiteral("10000"));
    m_connectTimeoutField->setText(QStringLiteral("10"));
    m_answerTimeoutField->setText(QStringLiteral("120"));
    m_inputPriceEdit->clear();
    m_outputPriceEdit->clear();
    m_protocolBox->setCurrentIndex(0);
    m_streamBox->setChecked(false);
    m_keyringBox->setChecked(false);
    m_keyEdit->setPlaceholderText(QString());
    m_loadedName.clear();
    m_loadedFromKeyring = false;
    markEditorClean();
}

void ModelsTab::loadEditor(int index)
{
    if (index < 0 || index >= m_store.ModelList().size()) {
        return;
    }
    const TModelConfig &model = m_store.ModelList().at(index);
    m_nameEdit->setText(model.Name);
    m_addressEdit->setText(model.APIURL);
    // A key in the keyring stays there: the box stays empty, and saving with it empty keeps the entry.
    m_loadedName = model.Name;
    m_loadedFromKeyring = keyReference(model.APIKey).kind == KeyReference::Kind::Keyring;
    m_keyEdit->setText(m_loadedFromKeyring ? QString() : model.APIKey);
    m_keyEdit->setPlaceholderText(m_loadedFromKeyring ? Tr("Kept in the system keyring") : QString());
    m_keyringBox->setChecked(m_loadedFromKeyring);
    // A protocol that is not among the choices gives -1 from indexOf, which becomes 0, the first
    // entry, so the box does not end up blank.
    m_protocolBox->setCurrentIndex(std::max(0, int(apiChoices().indexOf(model.Api))));
    m_streamBox->setChecked(model.Stream);
    // Drops the entries left from the model shown before. Removing them can also empty the edit
    // line, so the text is set afterwards.
    m_serviceModelBox->clear();
    m_serviceModelBox->setEditText(model.Model);
    m_temperatureEdit->setText(model.Temperature);
    m_maxTokensField->setText(QString::number(model.MaxTokens));
    m_connectTimeoutField->setText(QString::number(model.ConnectionTimeout));
    m_answerTimeoutField->setText(QString::number(model.ResponseTimeout));
    m_inputPriceEdit->setText(model.PricePerMillionInput);
    m_outputPriceEdit->setText(model.PricePerMillionOutput);
    for (QLineEdit *field : {m_nameEdit, m_addressEdit, m_serviceModelBox->lineEdit()}) {
        ReportList::showStart(field);
    }
    markEditorClean();
    // Sent last, so that a receiver finds the fields filled and the editor clean.
    Q_EMIT modelOpened(index);
}

void ModelsTab::clearEditor()
{
    // The number fields are cast because a braced list in a for loop needs one common pointer
    // type. They end up empty, not at zero or at their defaults.
    for (QLineEdit *field :
         {m_nameEdit, m_addressEdit, m_keyEdit, m_temperatureEdit, m_inputPriceEdit, m_outputPriceEdit, static_cast<QLineEdit *>(m_maxTokensField),
          static_cast<QLineEdit *>(m_connectTimeoutField), static_cast<QLineEdit *>(m_answerTimeoutField)}) {
        field->clear();
    }
    m_serviceModelBox->setEditText(QString());
    m_protocolBox->setCurrentIndex(0);
    m_streamBox->setChecked(false);
    m_keyringBox->setChecked(false);
    m_keyEdit->setPlaceholderText(QString());
    m_loadedName.clear();
    m_loadedFromKeyring = false;
    markEditorClean();
}

void ModelsTab::selectInModelBoxes(int index)
{
    // The boxes are not touched here: whoever listens to modelChosen has to set them.
    Q_EMIT modelChosen(index);
}
