/*
 * Keeps the queue's rows in a list and presents them to Qt's views, one column per shown field.
 * Text is stored and returned by field in its untranslated form, and data translates it only when
 * a view asks, so code that compares texts does not depend on the interface's language. Changes go
 * through appendEntry, setEntry and removeEntry, which tell the views; the row passed to the last
 * two must exist.
 */
#include "queue/queuemodel.h"

#include "base/translation.h"

QueueModel::QueueModel(QObject *parent) : QAbstractTableModel(parent) {}

int QueueModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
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
        return entry.StatusText.isEmpty() ? runStatusWord(entry.Status) : entry.StatusText;
    case IdColumn:
        return entry.ID;
    case ElapsedColumn:
        return entry.Elapsed;
    case ModelColumn:
        return entry.Model;
    case PromptColumn:
        return entry.Prompt;
    case LengthColumn:
        // A streamed answer shows how much of it has arrived beside the prompt's length.
        return entry.Received.isEmpty() ? entry.Length
                                        : QStringLiteral("%1 \u2192 %2").arg(entry.Length, entry.Received);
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
    // Attempt is the number of the last attempt made, so a row that failed on its third reads
    // "Failed after 3 attempts", and one that failed on its first just "Failed".
    QString summary = entry.Attempt > 1 ? Tr("Failed after %1 attempts").arg(entry.Attempt) : Tr("Failed");
    if (!entry.Reason.isEmpty()) {
        summary += QStringLiteral(": ") + TranslateMessage(entry.Reason);
    }
    // The leading "!" is a mark on the queued name and not part of the path shown.
    const QString output = entry.OutputFile.startsWith(QLatin1Char('!')) ? entry.OutputFile.mid(1) : entry.OutputFile;
    if (entry.OutputWritten) {
        summary += QLatin1Char('\n') + Tr("Written to %1").arg(output);
    } else {
        summary += QLatin1Char('\n') + Tr("No output file was written");
    }
    return summary;
}

QVariant QueueModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size()) {
        return {};
    }
    const QueueEntry &entry = m_entries.at(index.row());
    // The stored status word is shown in the interface's language.
    const auto shown = [&entry](int column) {
        if (column != StatusColumn) {
            return field(entry, column);
        }
        return entry.StatusText.isEmpty() ? Translate(runStatusWord(entry.Status)) : TranslateMessage(entry.StatusText);
    };
    if (role == Qt::DisplayRole) {
        return shown(index.column());
    }
    if (role == Qt::ToolTipRole) {
        const QString text = shown(index.column());
        const bool failed = entry.Status == RunStatus::Failed;
        // A failed row's status says "Failed" already: its tooltip is the summary alone.
        QString tip = failed && index.column() == StatusColumn ? QString() : text;
        const QString summary = failed ? failureSummary(entry) : QString();
        // Joins the parts that are not empty, one to a line. A finished row's Model tooltip is the
        // model's name, then the tokens, then the note; a failed row gives the summary in place of
        // the tokens. The comparison is of addresses, to tell which part is at hand.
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

const char *QueueModel::columnCaption(int column)
{
    // The captions stand in the order of the Column enum and must be changed together with it.
    // They are only marked for translation here; headerData translates them.
    static const char *const captions[ColumnCount] = {
        TrNoop("Status"), TrNoop("ID"),     TrNoop("Elapsed"),           TrNoop("Model"),
        TrNoop("Prompt"), TrNoop("Length"), TrNoop("Input Image/Audio"), TrNoop("Output File"),
    };
    return column >= 0 && column < ColumnCount ? captions[column] : "";
}

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    return section >= 0 && section < ColumnCount ? Tr(columnCaption(section)) : QVariant();
}

int QueueModel::appendEntry(const QueueEntry &entry)
{
    const int row = int(m_entries.size());
    // Views must hear of an insertion before and after the list changes. The new row's position is
    // the size before the append.
    beginInsertRows({}, row, row);
    m_entries.append(entry);
    endInsertRows();
    return row;
}

void QueueModel::setEntry(int row, const QueueEntry &entry)
{
    m_entries[row] = entry;
    // The whole row is announced, since a new status can also change the tooltips of the other
    // columns.
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void QueueModel::removeEntry(int row)
{
    // The rows below move up by one, so row numbers kept from before no longer fit; an entry's ID
    // still finds it.
    beginRemoveRows({}, row, row);
    m_entries.removeAt(row);
    endRemoveRows();
}
