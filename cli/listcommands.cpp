// "promptwright tasks" and "promptwright models": the two lists, tab-separated with a header line.
// Listing never writes: a missing or empty models.json lists the presets without creating the file.
#include "cli/commandline.h"
#include "config/keyreference.h"
#include "config/modelstore.h"
#include "config/taskstore.h"

#include <QStringList>

namespace cli {

namespace {

QString line(const QStringList &fields)
{
    QStringList cleaned;
    for (QString field : fields) {
        // A tab or a line break inside a name would break the columns.
        field.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        field.replace(QLatin1Char('\n'), QLatin1Char(' '));
        cleaned.append(field);
    }
    return cleaned.join(QLatin1Char('\t')) + QLatin1Char('\n');
}

// The next due time of a task in LastRunFormat: "-" when it was never started, "now" when overdue.
QString nextDue(const TTaskConfig &task, const QDateTime &now)
{
    const std::optional<qint64> lastRun = LastRunWallSeconds(task.LastRun);
    if (!lastRun) {
        return QStringLiteral("-");
    }
    const qint64 due = *lastRun + qint64(task.Minutes) * 60;
    if (due <= WallSeconds(now)) {
        return QStringLiteral("now");
    }
    const qint64 day = due / 86400;
    const QDateTime when(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(due - day * 86400) * 1000));
    return FormatLastRun(when);
}

} // namespace

int tasksCommand(const Arguments &arguments)
{
    TaskStore tasks(dataFolder(arguments) + QStringLiteral("tasks.json"));
    if (tasks.TasksFileState() == datafile::FileState::Unreadable) {
        throw UsageError{QStringLiteral("%1 cannot be read as a list of tasks").arg(tasks.TasksFile())};
    }
    tasks.LoadTasks();
    const QDateTime now = QDateTime::currentDateTime();
    QString text = line({QStringLiteral("NAME"), QStringLiteral("MODEL"), QStringLiteral("MINUTES"),
                         QStringLiteral("LAST RUN"), QStringLiteral("NEXT DUE")});
    for (const TTaskConfig &task : tasks.TaskList()) {
        text += line({task.Name, task.Model, QString::number(task.Minutes),
                      task.LastRun.isEmpty() ? QStringLiteral("-") : task.LastRun, nextDue(task, now)});
    }
    printOut(text);
    return ExitOk;
}

QList<TModelConfig> modelsWithoutWriting(const QString &modelsFile)
{
    ModelStore models(modelsFile);
    switch (models.ModelsFileState()) {
    case datafile::FileState::Unreadable:
        throw UsageError{QStringLiteral("%1 cannot be read as a list of models").arg(modelsFile)};
    case datafile::FileState::Missing:
        return ModelStore::PresetModels();
    case datafile::FileState::Loadable:
        break;
    }
    // Loading an empty list would write the presets in its place.
    const std::optional<QByteArray> bytes = datafile::read(modelsFile);
    const std::optional<json::Value> doc = bytes ? json::parse(QByteArrayView(*bytes)) : std::nullopt;
    if (doc && doc->isArray() && doc->elements().isEmpty()) {
        return ModelStore::PresetModels();
    }
    models.LoadModels();
    return models.ModelList();
}

int modelsCommand(const Arguments &arguments)
{
    const QList<TModelConfig> models = modelsWithoutWriting(dataFolder(arguments) + QStringLiteral("models.json"));
    QString text =
        line({QStringLiteral("NAME"), QStringLiteral("MODEL"), QStringLiteral("ADDRESS"), QStringLiteral("TEMPERATURE"),
              QStringLiteral("MAX TOKENS"), QStringLiteral("CONNECT S"), QStringLiteral("RESPONSE S"),
              QStringLiteral("API"), QStringLiteral("KEY")});
    for (const TModelConfig &model : models) {
        text += line({model.Name, model.Model, model.APIURL, model.Temperature, QString::number(model.MaxTokens),
                      QString::number(model.ConnectionTimeout), QString::number(model.ResponseTimeout),
                      apiChoiceKey(model.Api) + (model.Stream ? QStringLiteral(" stream") : QString()),
                      keyFieldForListing(model.APIKey)});
    }
    printOut(text);
    return ExitOk;
}

} // namespace cli
