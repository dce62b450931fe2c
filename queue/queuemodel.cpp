#include "queue/queuemodel.h"

QueueModel::QueueModel(QObject *parent) : QAbstractTableModel(parent) {}

int QueueModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

int QueueModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString QueueModel::field(const QueueEntry &entry, int column)
{
    switch (column) {
    case StatusColumn:
        return entry.StatusText.isEmpty() ? entry.Status : entry.StatusText;
    case IdColumn:
        return entry.ID;
    case ElapsedColumn:
        return entry.Elapsed;
    case ModelColumn:
        return entry.Model;
    case PromptColumn:
        return entry.Prompt;
    case LengthColumn:
        return entry.Length;
    case InputColumn:
        return entry.InputImageAudio;
    case OutputColumn:
        return entry.OutputFile;
    default:
        return {};
    }
}

QString QueueModel::failureSummary(const QueueEntry &entry)
{
    QString summary =
        entry.Attempt > 1 ? QStringLiteral("Failed after %1 attempts").arg(entry.Attempt) : QStringLiteral("Failed");
    if (!entry.Reason.isEmpty()) {
        summary += QStringLiteral(": ") + entry.Reason;
    }
    const QString output = entry.OutputFile.startsWith(QLatin1Char('!')) ? entry.OutputFile.mid(1) : entry.OutputFile;
    if (entry.OutputWritten) {
        summary += QStringLiteral("\nWritten to ") + output;
    } else {
        summary += QStringLiteral("\nNo output file was written");
    }
    return summary;
}

QVariant QueueModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size()) {
        return {};
    }
    const QueueEntry &entry = m_entries.at(index.row());
    if (role == Qt::DisplayRole) {
        return field(entry, index.column());
    }
    if (role == Qt::ToolTipRole) {
        const QString text = field(entry, index.column());
        const bool failed = entry.Status == QueueStatus::Failed;
        // A failed row's status says "Failed" already: its tooltip is the summary alone.
        QString tip = failed && index.column() == StatusColumn ? QString() : text;
        const QString summary = failed ? failureSummary(entry) : QString();
        for (const QString *extra : {&summary, &entry.Tokens, &entry.Note}) {
            if (!extra->isEmpty() && (!failed || extra != &entry.Tokens)) {
                tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + *extra;
            }
        }
        return tip;
    }
    if (role == ImageNameRole && index.column() == StatusColumn) {
        return entry.ImageName;
    }
    return {};
}

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    static const char *const captions[ColumnCount] = {
        "Status", "ID", "Elapsed", "Model", "Prompt", "Length", "Input Image/Audio", "Output File",
    };
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(captions[section]) : QVariant();
}

int QueueModel::appendEntry(const QueueEntry &entry)
{
    const int row = int(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.append(entry);
    endInsertRows();
    return row;
}

void QueueModel::setEntry(int row, const QueueEntry &entry)
{
    m_entries[row] = entry;
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void QueueModel::removeEntry(int row)
{
    beginRemoveRows({}, row, row);
    m_entries.removeAt(row);
    endRemoveRows();
}
