#include "ui/modelnames.h"

#include "config/modelstore.h"

#include <memory>
#include <QComboBox>

ModelNames::ModelNames(const ModelStore &store, QObject *parent) : QAbstractListModel(parent), m_store(store) {}

int ModelNames::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_store.ModelList().size());
}

QVariant ModelNames::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_store.ModelList().size()) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        return m_store.ModelList().at(index.row()).Name;
    }
    return {};
}

void ModelNames::feed(QComboBox *box)
{
    box->setModel(this);
    box->setCurrentIndex(-1);
    // The row the box showed before a reload: a box selects its first row by itself when its list is
    // reset, so the choice is remembered before and given back after.
    // (The box is the connections' context: they end with it.)
    auto shown = std::make_shared<int>(-1);
    connect(this, &QAbstractItemModel::modelAboutToBeReset, box, [box, shown] { *shown = box->currentIndex(); });
    connect(this, &ModelNames::choicesMoved, box, [box, shown](const QList<int> &newRowOfOld) {
        box->setCurrentIndex(*shown >= 0 ? newRowOfOld.value(*shown, -1) : -1);
    });
}

void ModelNames::reload()
{
    reloadKeepingChoices({});
}

void ModelNames::reloadKeepingChoices(const QList<int> &newRowOfOld)
{
    beginResetModel();
    endResetModel();
    Q_EMIT choicesMoved(newRowOfOld);
}
