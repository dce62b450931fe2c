#include "ui/modelnames.h"

#include "base/translation.h"
#include "config/modelstore.h"

#include <memory>
#include <QComboBox>

namespace {

QStringList namesOf(const ModelStore &store)
{
    QStringList names;
    for (const TModelConfig &model : store.ModelList()) {
        names.append(model.Name);
    }
    return names;
}

} // namespace

ModelNames::ModelNames(const ModelStore &store, QObject *parent)
    : QAbstractListModel(parent), m_store(store), m_names(namesOf(store))
{
}

int ModelNames::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_names.size());
}

QVariant ModelNames::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_names.size()) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        return m_names.at(index.row());
    }
    return {};
}

QVariant ModelNames::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        return Tr("Name");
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
    m_names = namesOf(m_store);
    endResetModel();
    Q_EMIT choicesMoved(newRowOfOld);
}
