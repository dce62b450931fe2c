// The "Models" tab's buttons: new, save, delete, reorder, reload and hand-editing of models.json.
#include "ai/response.h"
#include "base/error.h"
#include "base/translation.h"
#include "config/keyreference.h"
#include "config/modelprice.h"
#include "config/modelstore.h"
#include "jobs/apikey.h"
#include "platform/editor.h"
#include "platform/keyring.h"
#include "ui/dialogs.h"
#include "ui/modelnames.h"
#include "ui/modelstab.h"
#include "ui/numberfield.h"
#include "ui/reportlist.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QTreeView>
#include <utility>

// The selection is cleared along with the editor because ButtonSaveModelClick saves over the
// selected row: a row left selected would be overwritten by the new model.
void ModelsTab::ButtonNewModelClick()
{
    if (!confirmReplacingEdits()) {
        return;
    }
    // Stays true until the method returns, so that clearing the selection does not raise the
    // question about unsaved edits a second time.
    const QScopedValueRollback settled(m_editsSettled, true);
    m_modelList->clearSelection();
    resetEditor();
    m_nameEdit->setFocus();
}

void ModelsTab::ButtonSaveModelClick()
{
    saveModel(ReportList::selectedRow(m_modelList));
}

// Works in a fixed order: required fields, the key, the store, then the list and the boxes. A
// failing step returns false before the later ones run, so a refusing keyring leaves the store's
// list untouched.
bool ModelsTab::saveModel(int row)
{
    const struct
    {
        QWidget *field;
        QString text;
        QString warning;
    } required[] = {
        {m_nameEdit, m_nameEdit->text(), Tr("Please enter name!")},
        {m_addressEdit, m_addressEdit->text(), Tr("Please enter API URL!")},
        {m_serviceModelBox, m_serviceModelBox->currentText(), Tr("Please enter API Model!")},
    };
    // Trimming takes blanks and control characters off both ends, as the Home tab's checks count them;
    // other spaces (no-break, ideographic) belong to the text.
    for (const auto &check : required) {
        // Only the first empty field is reported, in the order name, address, model, and it gets
        // the focus; a name of three blanks counts as empty.
        if (trimControls(check.text).isEmpty()) {
            Dialogs::warning(check.warning);
            check.field->setFocus();
            return false;
        }
    }

    TModelConfig model;
    model.Name = trimControls(m_nameEdit->text());
    model.APIURL = trimControls(m_addressEdit->text());
    const std::optional<QString> keyField = keyFieldToSave(model.Name);
    if (!keyField) {
        return false;
    }
    model.APIKey = *keyField;
    model.Model = trimControls(m_serviceModelBox->currentText());
    model.Temperature = trimControls(m_temperatureEdit->text());
    // A number box may be left empty, so each has its own fallback: an empty token limit is saved
    // as 10000, empty time-outs as 10 and 120.
    model.MaxTokens = m_maxTokensField->valueOr(10000);
    model.ConnectionTimeout = m_connectTimeoutField->valueOr(10);
    model.ResponseTimeout = m_answerTimeoutField->valueOr(120);
    model.PricePerMillionInput = withDecimalPoint(trimControls(m_inputPriceEdit->text()));
    model.PricePerMillionOutput = withDecimalPoint(trimControls(m_outputPriceEdit->text()));
    model.Api = ApiChoice(m_protocolBox->currentData().toInt());
    model.Stream = m_streamBox->isChecked();

    try {
        if (row < 0) {
            m_store.AddModel(model);
        } else {
            m_store.UpdateModel(row, model);
        }
        m_store.SaveModels();
    } catch (const AppError &error) {
        ReportList::showError(error);
        return false;
    }
    // From here on the editor stands for the saved model. At the next save keyFieldToSave compares
    // the name with m_loadedName to see whether a keyring entry has to move.
    m_loadedName = model.Name;
    m_loadedFromKeyring = keyReference(model.APIKey).kind == KeyReference::Kind::Keyring;
    RefreshModelList();
    // The list may hold other programs' changes too.
    const int savedRow = m_store.lastChangedModel();
    {
        // The editor still counts as edited until markEditorClean below, so without this flag
        // selecting the row could ask about edits that were just saved.
        const QScopedValueRollback settled(m_editsSettled, true);
        ReportList::selectRow(m_modelList, savedRow);
    }
    selectInModelBoxes(savedRow);
    markEditorClean();
    return true;
}

void ModelsTab::deleteModel(int index)
{
    // This is a reference into the store's list, so the name and key field are copied out before
    // DeleteModel takes the entry away.
    const TModelConfig &model = m_store.ModelList().at(index);
    m_deletedName = model.Name;
    m_deletedKeyField = model.APIKey;
    m_store.DeleteModel(index);
}

void ModelsTab::modelDeleted()
{
    const QString name = std::exchange(m_deletedName, QString());
    const QString keyField = std::exchange(m_deletedKeyField, QString());
    RefreshModelList();
    clearEditor();
    // A deleted model's key leaves the keyring with it.
    if (const std::optional<QString> why = removeDeletedModelsKey(keyField, name, m_store)) {
        Dialogs::error(Tr("The model was deleted, but its key could not be removed from the system keyring: %1")
                           .arg(TranslateMessage(*why)),
                       Qt::PlainText);
    }
}

// The row comes from the store, not from the argument. Without unsaved edits a plain selection
// does everything; with them the row is selected quietly and modelOpened is emitted by hand.
void ModelsTab::modelMoved(int)
{
    RefreshModelList();
    const int row = m_store.lastChangedModel();
    if (!hasUnsavedEdits()) {
        ReportList::selectRow(m_modelList, row); // reloads the editor and the Home model box
        return;
    }
    // The editor keeps what is typed in it: the moved model, with its edits.
    {
        const QScopedValueRollback quiet(m_refreshing, true);
        ReportList::selectRow(m_modelList, row);
    }
    Q_EMIT modelOpened(row);
}

bool ModelsTab::reloadIfChanged()
{
    // A copy, since the reload replaces the store's list: the keys of the old rows, the selected
    // one included, must be taken from the list as it was.
    const QList<TModelConfig> before = m_store.ModelList();
    const auto keyOf = [&before](int row) {
        return row >= 0 && row < before.size() ? std::optional(datafile::keyAt(before, row)) : std::nullopt;
    };
    const std::optional<datafile::EntryKey> listed = keyOf(ReportList::selectedRow(m_modelList));
    if (!m_store.ReloadIfChanged()) {
        return false;
    }
    const auto rowOf = [this](const std::optional<datafile::EntryKey> &key) {
        return key ? datafile::findEntry(m_store.ModelList(), *key) : -1;
    };
    // Every model box keeps its model where it is now, or shows none when it is gone.
    QList<int> newRowOfOld;
    // Maps each old row to its new one: with models A, B, C before and C, A in the file now, the
    // result is 1, -1, 0.
    for (int row = 0; row < before.size(); ++row) {
        newRowOfOld.append(rowOf(keyOf(row)));
    }
    refillList(newRowOfOld);
    const QScopedValueRollback quiet(m_refreshing, true); // the editor keeps what it shows
    ReportList::selectRow(m_modelList, rowOf(listed));
    return true;
}

void ModelsTab::ButtonRefreshModelsClick()
{
    if (!confirmReplacingEdits()) {
        return;
    }
    const QScopedValueRollback settled(m_editsSettled, true);
    m_store.LoadModels();
    RefreshModelList();
    if (!m_store.ModelList().isEmpty()) {
        selectInModelBoxes(0);
        ReportList::selectRow(m_modelList, 0);
    }
}

void ModelsTab::ButtonEditModelsJsonClick()
{
    const QString file = m_store.ModelsFile();
    if (!openInTextEditor(file)) {
        throw AppError(QStringLiteral("Cannot open %1: no text editor could be started.").arg(file));
    }
}

// With the keyring box unticked, or for a reference such as env:NAME, the trimmed text itself is
// the result. Otherwise the key belongs in the keyring and only the prefix reaches models.json.
std::optional<QString> ModelsTab::keyFieldToSave(const QString &name)
{
    const QString typed = trimControls(m_keyEdit->text());
    const KeyReference::Kind typedKind = keyReference(typed).kind;
    if (!m_keyringBox->isChecked() || typedKind != KeyReference::Kind::InFile) {
        return typed; // a key kept in models.json, or a reference the user wrote
    }
    const QString service = QString::fromLatin1(KeyringService);
    const auto refused = [](const KeyringOutcome &outcome) {
        // Shown through the message translation, line by line.
        Dialogs::error(QString::fromUtf8(TrNoop("The key could not be kept in the system keyring: %1"))
                               .arg(keyringFailureReason(outcome)) +
                           QStringLiteral("\n\n") +
                           QString::fromUtf8(TrNoop("Where no keyring runs, write env:NAME in the key box and set the "
                                                    "environment variable NAME instead.")),
                       Qt::PlainText);
        return std::optional<QString>();
    };
    // An empty key box with the keyring ticked means that no new key was typed, not that the
    // stored one should be erased.
    if (typed.isEmpty()) {
        if (!m_loadedFromKeyring || m_loadedName == name) {
            return QString::fromLatin1(KeyringKeyPrefix); // the entry stays as it is
        }
        // Renamed: the entry follows the model's new name.
        SecretBytes key;
        // Copy first, delete last: renaming A to B reads A, writes B and only then deletes A, so a
        // failed read or write leaves the key under A.
        KeyringOutcome outcome = readKeyringEntry(service, m_loadedName, &key);
        if (outcome.ok) {
            outcome = writeKeyringEntry(service, name, key);
        }
        if (!outcome.ok) {
            return refused(outcome);
        }
        deleteKeyringEntry(service, m_loadedName);
        return QString::fromLatin1(KeyringKeyPrefix);
    }
    const SecretBytes key(typed);
    const KeyringOutcome outcome = writeKeyringEntry(service, name, key);
    if (!outcome.ok) {
        return refused(outcome);
    }
    // Once stored, the key leaves the box; the empty box then makes the next save keep the entry.
    m_keyEdit->clear();
    m_keyEdit->setPlaceholderText(Tr("Kept in the system keyring"));
    return QString::fromLatin1(KeyringKeyPrefix);
}
