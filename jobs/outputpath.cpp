/*
 * Splits the write-mode mark off an output path and puts it back, fills in the path's placeholders
 * and resolves a leading "~". The functions share no state and each returns a new string, so the
 * caller decides the order. The mark has to come off before expandHome, which looks for "~" only
 * at the very start: "!~/a.txt" would pass through it unchanged.
 */
#include "jobs/outputpath.h"

#include <QDir>
#include <QLocale>

OutputPath splitOutputMode(const QString &queued)
{
    // Only one mark is taken, so "!+a" means overwrite a file named "+a".
    if (queued.startsWith(QLatin1Char('!'))) {
        return {OutputMode::Overwrite, queued.mid(1)};
    }
    if (queued.startsWith(QLatin1Char('+'))) {
        return {OutputMode::Append, queued.mid(1)};
    }
    return {OutputMode::NewFile, queued};
}

QString withOutputMode(OutputMode mode, const QString &path)
{
    switch (mode) {
    case OutputMode::Overwrite:
        return QLatin1Char('!') + path;
    case OutputMode::Append:
        return QLatin1Char('+') + path;
    case OutputMode::NewFile:
        break;
    }
    return path;
}

QString englishWeekday(const QDate &date)
{
    static const char *const Weekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                           "Friday", "Saturday", "Sunday"};
    // dayOfWeek() gives 1 for Monday to 7 for Sunday, and 0 for an invalid date; the clamp turns
    // that 0 into "Monday" instead of an index of -1.
    return QString::fromLatin1(Weekdays[qBound(1, date.dayOfWeek(), 7) - 1]);
}

namespace {


QString safeName(QString name)
{
    name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('\\'), QLatin1Char('-'));
    // A name made of dots alone would name a folder.
    if (!name.isEmpty() && name.count(QLatin1Char('.')) == name.size()) {
        // The length is kept, so ".." becomes "__"; an empty name stays empty.
        name.fill(QLatin1Char('_'));
    }
    return name;
}

} // namespace

QString expandPlaceholders(const QString &path, const PathValues &values)
{
    if (!path.contains(QLatin1Char('{'))) {
        return path;
    }
    const QLocale c = QLocale::c();
    const QString date = c.toString(values.when.date(), QStringLiteral("yyyy-MM-dd"));
    const QString time = c.toString(values.when.time(), QStringLiteral("HH-mm"));
    const std::pair<QLatin1StringView, QString> names[] = {
        {QLatin1StringView("{date}"), date},
        {QLatin1StringView("{time}"), time},
        {QLatin1StringView("{datetime}"), date + QLatin1Char('_') + time},
        {QLatin1StringView("{weekday}"),
         englishWeekday(values.when.date())},
        {QLatin1StringView("{task}"), safeName(values.task)},
        {QLatin1StringView("{model}"), safeName(values.model)},
    };
    // One pass from left to right, so a value that itself holds braces is never read again.
    QString result;
    result.reserve(path.size() + 16);
    for (qsizetype i = 0; i < path.size();) {
        bool replaced = false;
        if (path.at(i) == QLatin1Char('{')) {
            for (const auto &[name, value] : names) {
                // The closing brace is part of each name, so "{date}" cannot match the start of
                // "{datetime}" and the table's order does not matter.
                if (QStringView(path).mid(i).startsWith(name)) {
                    result += value;
                    i += name.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            result += path.at(i++);
        }
    }
    return result;
}

QString expandHome(const QString &path)
{
    if (path == QLatin1StringView("~")) {
        return QDir::homePath();
    }
    if (path.startsWith(QLatin1StringView("~/"))) {
        // mid(1) drops only the "~" and keeps the slash; "~name/x" matches neither test and stays
        // as typed.
        return QDir::homePath() + path.mid(1);
    }
    return path;
}
