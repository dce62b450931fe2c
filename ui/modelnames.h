// The names of the model list, as one list model that the Models tab's list and every model drop-down
// box of the window show, so that a change of models.json reaches them all at once. They are the names
// as the store held them at the last reload: a change of the store that was not saved (a save that
// failed) shows nowhere.
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

class ModelStore;
class QComboBox;

class ModelNames final : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit ModelNames(const ModelStore &store, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Shows the names in box. After a plain reload the box shows no model; after a reload that keeps
    // the choices, it shows the model it showed before, at its new place, or none when it is gone.
    void feed(QComboBox *box);

    // The store's list changed: every box fed by this shows no model, and a list showing it no selection.
    void reload();
    // The same, keeping each box's model: newRowOfOld[i] is where the model at row i went (-1: gone).
    void reloadKeepingChoices(const QList<int> &newRowOfOld);

Q_SIGNALS:
    // After a reload, for the boxes: their new rows by their old ones; empty for none kept.
    void choicesMoved(const QList<int> &newRowOfOld);

private:
    const ModelStore &m_store;
    QStringList m_names;
};
