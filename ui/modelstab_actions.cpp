// The "Models" tab's buttons: new, save, delete, reorder, reload and hand-editing of models.json.
#include "ai/response.h"
#include "config/error.h"
#include "config/modelstore.h"
#include "platform/editor.h"
#include "ui/dialogs.h"
#include "ui/modelstab.h"
#include "ui/numberfield.h"
#include "ui/reportlist.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

void ModelsTab::ButtonNewModelClick()
{
    ListView1->clearSelection();
    resetEditor();
}

void ModelsTab::ButtonSaveModelClick()
{
    const struct
    {
        QWidget *field;
        QString text;
        QString warning;
    } required[] = {
        {edtName, edtName->text(), QStringLiteral("Please enter name!")},
        {edtAPIURL, edtAPIURL->text(), QStringLiteral("Please enter API URL!")},
        {cmbModel, cmbModel->currentText(), QStringLiteral("Please enter API Model!")},
    };
    // Trimming takes blanks and control characters off both ends, as the Home tab's checks count them;
    // other spaces (no-break, ideographic) belong to the text.
    for (const auto &check : required) {
        if (trimControls(check.text).isEmpty()) {
            Dialogs::warning(check.warning);
            check.field->setFocus();
            return;
        }
    }

    TModelConfig model;
    model.Name = trimControls(edtName->text());
    model.APIURL = trimControls(edtAPIURL->text());
    model.APIKey = trimControls(edtAPIKey->text());
    model.Model = trimControls(cmbModel->currentText());
    model.Temperature = trimControls(edtTemperature->text());
    model.MaxTokens = edtMaxTokens->valueOr(10000);
    model.ConnectionTimeout = edtConnTimeout->valueOr(10);
    model.ResponseTimeout = edtRespTimeout->valueOr(120);

    const int row = ReportList::selectedRow(ListView1);
    try {
        if (row < 0) {
            m_store.AddModel(model);
        } else {
            m_store.UpdateModel(row, model);
        }
        m_store.SaveModels();
    } catch (const AppError &error) {
        ReportList::showError(error);
        return;
    }
    RefreshModelList();
    const int savedRow = row < 0 ? static_cast<int>(m_store.ModelList().size()) - 1 : row;
    ReportList::selectRow(ListView1, savedRow);
    selectInModelBoxes(savedRow);
}

void ModelsTab::ButtonDeleteModelClick()
{
    deleteSelectedModel();
}

void ModelsTab::DeleteModel1Click()
{
    deleteSelectedModel();
}

void ModelsTab::deleteSelectedModel()
{
    const int row = ReportList::selectedRow(ListView1);
    if (row < 0) {
        Dialogs::ShowMessage(QStringLiteral("Please select a model to delete."));
        return;
    }
    const QString name = ListView1->topLevelItem(row)->text(0);
    if (Dialogs::askYesNo(QStringLiteral("Delete model \"%1\"?").arg(name)) != Dialogs::mrYes) {
        return;
    }
    try {
        m_store.DeleteModel(row);
        m_store.SaveModels();
    } catch (const AppError &error) {
        ReportList::showError(error);
        return;
    }
    RefreshModelList();
    clearEditor();
}

void ModelsTab::ButtonUpClick()
{
    const int row = ReportList::selectedRow(ListView1);
    if (row > 0) {
        moveSelectedModel(row - 1, &ModelStore::MoveModelUp);
    }
}

void ModelsTab::ButtonDownClick()
{
    const int row = ReportList::selectedRow(ListView1);
    if (row >= 0 && row < ListView1->topLevelItemCount() - 1) {
        moveSelectedModel(row + 1, &ModelStore::MoveModelDown);
    }
}

void ModelsTab::ButtonTopClick()
{
    if (ReportList::selectedRow(ListView1) >= 0) {
        moveSelectedModel(0, &ModelStore::MoveModelToTop);
    }
}

void ModelsTab::ButtonBottomClick()
{
    if (ReportList::selectedRow(ListView1) >= 0) {
        moveSelectedModel(ListView1->topLevelItemCount() - 1, &ModelStore::MoveModelToBottom);
    }
}

void ModelsTab::moveSelectedModel(int newRow, void (ModelStore::*move)(int))
{
    try {
        (m_store.*move)(ReportList::selectedRow(ListView1));
        m_store.SaveModels();
    } catch (const AppError &error) {
        ReportList::showError(error);
        return;
    }
    RefreshModelList();
    ReportList::selectRow(ListView1, newRow);
}

void ModelsTab::ButtonRefreshModelsClick()
{
    m_store.LoadModels();
    RefreshModelList();
    if (!m_store.ModelList().isEmpty()) {
        selectInModelBoxes(0);
        ReportList::selectRow(ListView1, 0);
    }
}

void ModelsTab::ButtonEditModelsJsonClick()
{
    openInTextEditor(m_store.ModelsFile());
}
