// The "Models" tab: the model list with its buttons and the model editor, kept in step with the
// window's two model drop-down boxes.
#pragma once

#include <optional>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class ModelNames;
class ModelStore;
class NumberField;
class QAction;
class QCheckBox;
class QComboBox;
class QItemSelection;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeView;
class ReorderableList;

class ModelsTab final : public QWidget
{
    Q_OBJECT

public:
    // names: the list model of the window's model boxes, which this tab reloads with the list.
    ModelsTab(ModelStore &store, ModelNames &names, QWidget *parent = nullptr);

    // Empties m_modelList and the window's model boxes and refills them; nothing is selected afterwards.
    void RefreshModelList();
    // The "Edit" icons: clears the list's selection, then selects row index, loading it into the editor.
    void editModel(int index);
    // Selects the first row when there is one.
    void selectFirstModel();

    // Reads models.json again when another program changed it: the list and both model boxes show the
    // file, the same model stays selected in each when it is still there, and the editor keeps whatever
    // it holds. True when the file had changed.
    bool reloadIfChanged();

    // ModelListesiAlmayiDene: "try to get the model list". One attempt at listing a service's models;
    // true when m_serviceModelBox was filled.
    bool ModelListesiAlmayiDene(const QString &MyEndPointURL, bool HataGoster);

    // Before the window closes: asks "Save changes to ...?" about edits not saved yet. False on Cancel
    // (or a save that failed): the window stays open.
    bool confirmClosing() { return confirmReplacingEdits(); }

Q_SIGNALS:
    // The editor shows the model at index: the Home tab's model box follows.
    void modelOpened(int index);
    // A model was saved or the list refreshed on request: every model box shows the model at index.
    void modelChosen(int index);

private:
    // The controls; the comment gives each one's object name, which tests find it by.
    QTreeView *m_modelList;           // ListView1: over the model names
    QPushButton *m_editFileButton;    // ButtonEditModelsJson
    QPushButton *m_refreshButton;     // ButtonRefreshModels
    QPushButton *m_newModelButton;    // ButtonNewModel
    // The delete action and the delete and move buttons belong to the list side.

    QLineEdit *m_nameEdit;              // edtName
    QLineEdit *m_addressEdit;           // edtAPIURL
    QLineEdit *m_keyEdit;               // edtAPIKey
    QComboBox *m_serviceModelBox;       // cmbModel
    QToolButton *m_listModelsButton;    // ButtonListModels
    QLineEdit *m_temperatureEdit;       // edtTemperature
    QLabel *m_temperatureNote;          // LabelTemperatureNote: shown when the protocol sends no temperature
    NumberField *m_maxTokensField;      // edtMaxTokens
    NumberField *m_connectTimeoutField; // edtConnTimeout
    NumberField *m_answerTimeoutField;  // edtRespTimeout
    QLineEdit *m_inputPriceEdit;        // edtPriceInput: price per million input tokens, empty for none
    QLineEdit *m_outputPriceEdit;       // edtPriceOutput: price per million output tokens, empty for none
    QComboBox *m_protocolBox;           // cmbAPI: the protocol: Automatic or one chosen by hand
    QCheckBox *m_streamBox;             // chkStreamAnswers: "Stream answers"
    QCheckBox *m_keyringBox;            // chkKeyringKey: "Keep key in the system keyring"
    QPushButton *m_saveModelButton;     // ButtonSaveModel

    // RefreshModelList, with the model boxes keeping their models at newRowOfOld (empty: none).
    void refillList(const QList<int> &newRowOfOld);
    void buildListSide();
    void buildEditorSide(QWidget *side);
    void connectHandlers();

    void ListView1SelectItem(const QItemSelection &selected, const QItemSelection &deselected);
    // A key box holding "env:NAME" shows it (a variable's name is no secret); a key itself is masked.
    void showKeyOrMask();
    // The note beside the temperature, for a protocol that never sends one.
    void showTemperatureNote();
    // What the editor shows, field by field, to tell edits not saved yet from what was loaded or saved.
    QStringList editorState() const;
    void markEditorClean();
    bool hasUnsavedEdits() const;
    // The model's name as the question about its unsaved edits names it.
    QString editedName() const;
    // Before the editor's contents are replaced: asks "Save changes to ...?" when they hold unsaved
    // edits. True to go on (saved, discarded, or nothing to save); false on Cancel or a save that failed.
    bool confirmReplacingEdits();
    // Saves the editor as the model at row (-1: a new one), refreshes the list and selects the saved
    // model; false, after a warning, when the editor cannot be saved.
    bool saveModel(int row);
    void resetEditor();
    void loadEditor(int index);
    void clearEditor();
    void selectInModelBoxes(int index);

    void ButtonEditModelsJsonClick();
    void ButtonRefreshModelsClick();
    void ButtonNewModelClick();
    void ButtonSaveModelClick();
    void ButtonListModelsClick();

    // The key box's text as the model's key field; a key to keep in the keyring is stored there first
    // and the field becomes "keyring:". nullopt when the keyring refused (the user was told).
    std::optional<QString> keyFieldToSave(const QString &name);
    // The key to list the models with, read from where the editor says it is kept.
    QString keyForDiscovery();

    // The list side's delete: notes the model's keyring entry, which goes once the list is saved.
    void deleteModel(int index);
    // After the list side deleted or moved an entry and saved the list.
    void modelDeleted();
    void modelMoved(int newRow);

    ModelStore &m_store;
    ModelNames &m_names;
    ReorderableList *m_listSide = nullptr;
    bool m_refreshing = false;
    // The user has been asked about the editor's unsaved edits and chose to go on.
    bool m_editsSettled = false;
    QStringList m_cleanState; // editorState() as last loaded, reset or saved
    QString m_loadedName; // the name of the model in the editor as it was loaded (its keyring entry's name)
    bool m_loadedFromKeyring = false;
    // The deleted model's name and key field, until the list is saved and its keyring entry can go.
    QString m_deletedName;
    QString m_deletedKeyField;
};
