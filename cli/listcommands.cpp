// "promptwright tasks" and "promptwright models": the two lists, tab-separated with a header line.
// Listing never writes: a missing or empty models.json lists the presets without creating the file.
#include "ai/modeldiscovery.h"
#include "cli/commandline.h"
#include "config/blanktext.h"
#include "jobs/apikey.h"
#include "config/keyreference.h"
#include "config/modelstore.h"
#include "config/taskpolicy.h"
#include "config/taskstore.h"
#include "jobs/runrecord.h"
#include "queue/deliverytarget.h"
#include "queue/taskschedule.h"

#include <algorithm>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QStringList>

namespace cli {

namespace {

// Builds one row of a list: the cells joined by tabs and closed by a line feed. Each field is
// taken by value because the cleaning changes it. A replaced character becomes one blank, so a
// "\r\n" in a name turns into two and the cell count stays the same.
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

} // namespace

namespace {

// Looks at the file's state before loading, so an unreadable tasks.json ends in a usage error
// instead of an empty-looking list. Only Unreadable is refused here; a missing file goes on to
// LoadTasks. Returns the store it was given so that a caller can chain on it.
TaskStore &loadedTasks(TaskStore &tasks)
{
    if (tasks.TasksFileState() == datafile::FileState::Unreadable) {
        throw UsageError{QStringLiteral("%1 cannot be read as a list of tasks").arg(tasks.TasksFile())};
    }
    tasks.LoadTasks();
    return tasks;
}

// A default-constructed QJsonValue is JSON null, so a script reading the output sees null for an
// unset text, not "".
QJsonValue orNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// The fields of the list's --json; whole, also what the list leaves to "tasks show".
QJsonObject taskObject(const TTaskConfig &task, const QDateTime &now, SchedulerMemory &memory, bool whole)
{
    // Empty when the task has no next run; "nextRun" is then null and "due" is false.
    const std::optional<qint64> next = nextRunWall(task, now, memory);
    // "schedule" is the readable text and "rule" the stored one, null when the task has none.
    // "due" compares wall-clock seconds and includes equality: a next run at second 1000 is due
    // when now is 1000, not when it is 999.
    QJsonObject object{
        {QStringLiteral("name"), task.Name},
        {QStringLiteral("model"), task.Model},
        {QStringLiteral("schedule"), scheduleText(task, memory)},
        {QStringLiteral("rule"), orNull(task.Schedule)},
        {QStringLiteral("minutes"), task.Minutes},
        {QStringLiteral("enabled"), scheduledByItself(task)},
        {QStringLiteral("onlyWhenChanged"), task.OnlyWhenChanged},
        {QStringLiteral("system"), orNull(task.System)},
        {QStringLiteral("schema"), orNull(task.Schema)},
        {QStringLiteral("nextRun"), next ? QJsonValue(isoWithOffset(fromWallSeconds(*next, now))) : QJsonValue()},
        {QStringLiteral("due"), next && *next <= WallSeconds(now)},
        {QStringLiteral("lastExecuted"), orNull(task.LastRun)},
    };
    // Only showTask passes true. A key added here therefore stays out of the list's JSON, while
    // one added above appears in both.
    if (whole) {
        object.insert(QStringLiteral("prompt"), task.Prompt);
        object.insert(QStringLiteral("inputImageAudio"), orNull(task.Vision));
        // Unlike the other optional fields, this key is left out altogether when there are no
        // further inputs.
        if (!task.MoreInputs.isEmpty()) {
            object.insert(QStringLiteral("moreInputs"), QJsonArray::fromStringList(task.MoreInputs));
        }
        object.insert(QStringLiteral("outputFile"), task.Destination);
        object.insert(QStringLiteral("lastResult"), orNull(task.LastResult));
        object.insert(QStringLiteral("failuresInRow"), task.FailuresInRow);
        object.insert(QStringLiteral("paused"), task.Paused);
        // The targets by scheme and host only: an address's path or name is the user's secret.
        QJsonArray targets;
        for (const QString &target : task.Rules.deliver) {
            targets.append(shownTarget(target));
        }
        object.insert(QStringLiteral("deliver"), targets);
        object.insert(QStringLiteral("skipIf"), orNull(task.Rules.skipIf));
        object.insert(QStringLiteral("skipUnchangedAnswer"), task.Rules.skipUnchangedAnswer);
        object.insert(QStringLiteral("fallback"), QJsonArray::fromStringList(task.Fallback));
        // An empty setting is reported as the rule it stands for, here and in showTask's text, so
        // the two must keep the same default.
        object.insert(QStringLiteral("missed"), task.Missed.isEmpty() ? MissedRuns::Once : task.Missed);
        object.insert(QStringLiteral("staleAfter"), task.StaleAfter);
    }
    return object;
}

// "Label: value", the later lines of a value of several lines indented under its first.
QString field(const char *label, const QString &value)
{
    // An empty value still gets its line, with "-", so that each label given to this function
    // shows up in the output.
    QString lines = value.isEmpty() ? QStringLiteral("-") : value;
    // "\r\n" has to go first: replacing the lone "\r" before it would turn one Windows line end
    // into two line feeds and show a blank line between the lines.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QString head = QString::fromLatin1(label) + QStringLiteral(": ");
    // The indent is as wide as the label with its colon and blank: "Prompt: " has 8 characters, so
    // the second line of a prompt starts after 8 blanks, right below the first.
    return head + lines.replace(QLatin1Char('\n'), QLatin1Char('\n') + QString(head.size(), QLatin1Char(' '))) +
           QLatin1Char('\n');
}

} // namespace

int tasksCommand(const Arguments &arguments)
{
    TaskStore tasks(dataFolder(arguments) + QStringLiteral("tasks.json"));
    loadedTasks(tasks);
    // Taken once, so that all rows are measured against the same moment; the one SchedulerMemory
    // is likewise passed along from row to row.
    const QDateTime now = QDateTime::currentDateTime();
    SchedulerMemory memory;
    if (arguments.json) {
        QJsonArray list;
        for (const TTaskConfig &task : tasks.TaskList()) {
            list.append(taskObject(task, now, memory, false));
        }
        printOut(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Indented)));
        return ExitOk;
    }
    // The header is printed even when there are no tasks, so a script can skip the first line
    // without checking.
    QString text = line({QStringLiteral("NAME"), QStringLiteral("SCHEDULE"), QStringLiteral("NEXT RUN"),
                         QStringLiteral("LAST EXECUTED")});
    for (const TTaskConfig &task : tasks.TaskList()) {
        text += line({task.Name, scheduleText(task, memory), nextRunText(task, now, memory),
                      task.LastRun.isEmpty() ? QStringLiteral("-") : task.LastRun});
    }
    printOut(text);
    return ExitOk;
}

// Prints one task, as the whole JSON object or as labelled lines. Both forms are built from the
// same task but list their fields separately, so a new field has to be added to taskObject and to
// the text below.
int showTask(const Arguments &arguments)
{
    TaskStore tasks(dataFolder(arguments) + QStringLiteral("tasks.json"));
    // The tasks are loaded inside the index expression: loadedTasks refuses an unreadable file
    // before onlyTaskNamed looks for the name, and the index it returns belongs to that loaded
    // list.
    const TTaskConfig &task = tasks.TaskList().at(onlyTaskNamed(loadedTasks(tasks).TaskList(), arguments.name));
    const QDateTime now = QDateTime::currentDateTime();
    SchedulerMemory memory;
    if (arguments.json) {
        printOut(QString::fromUtf8(QJsonDocument(taskObject(task, now, memory, true)).toJson(QJsonDocument::Indented)));
        return ExitOk;
    }
    const auto yesNo = [](bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); };
    QString moreInputs;
    for (const QString &input : task.MoreInputs) {
        moreInputs += field("Input", input);
    }
    QStringList targets; // by scheme and host only, as the JSON names them
    for (const QString &target : task.Rules.deliver) {
        targets.append(shownTarget(target));
    }
    // Several targets are joined by line feeds, which field() then indents under the first. A
    // "Stale after" of 0 or less is passed as an empty text and so shows as "-", whereas the JSON
    // gives the number itself.
    printOut(field("Name", task.Name) + field("Model", task.Model) + field("Schedule", scheduleText(task, memory)) +
             field("Enabled", yesNo(scheduledByItself(task))) +
             field("Only when changed", yesNo(task.OnlyWhenChanged)) +
             field("Next run", nextRunText(task, now, memory)) + field("Last executed", task.LastRun) +
             field("Last result", task.LastResult) + field("Paused", yesNo(task.Paused)) +
             field("Fallback", task.Fallback.join(QStringLiteral(", "))) +
             field("Missed times", task.Missed.isEmpty() ? MissedRuns::Once : task.Missed) +
             field("Stale after", task.StaleAfter > 0 ? QString::number(task.StaleAfter) : QString()) +
             field("Deliver to", targets.join(QLatin1Char('\n'))) + field("Skip if", task.Rules.skipIf) +
             field("Skip an unchanged answer", yesNo(task.Rules.skipUnchangedAnswer)) +
             field("Input", task.Vision) + moreInputs + field("Output", task.Destination) +
             field("System", task.System) + field("Schema", task.Schema) +
             field("Prompt", task.Prompt));
    return ExitOk;
}

// Reads the models while keeping LoadModels away from the two cases in which it has nothing to
// load: a missing file and an empty list both return the presets directly. Both models commands go
// through here.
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
    // A failed read or parse leaves this empty; the code then falls through to LoadModels, as it
    // does for a document that is not an array. Only a real "[]" takes the shortcut.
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
              QStringLiteral("API"), QStringLiteral("KEY"), QStringLiteral("PRICE INPUT"), QStringLiteral("PRICE OUTPUT")});
    // An unset price shows as "-", which keeps it apart from a price of "0".
    const auto price = [](const QString &text) { return text.isEmpty() ? QStringLiteral("-") : text; };
    for (const TModelConfig &model : models) {
        // The cells follow the order of the header above; a new column needs both. The API cell
        // holds two facts, for example the protocol's word followed by " stream" for a model that
        // streams its answers.
        text += line({model.Name, model.Model, model.APIURL, model.Temperature, QString::number(model.MaxTokens),
                      QString::number(model.ConnectionTimeout), QString::number(model.ResponseTimeout),
                      apiChoiceKey(model.Api) + (model.Stream ? QStringLiteral(" stream") : QString()),
                      keyFieldForListing(model.APIKey), price(model.PricePerMillionInput),
                      price(model.PricePerMillionOutput)});
    }
    printOut(text);
    return ExitOk;
}

// Looks up the named model and asks its service for the identifiers it offers. Name and model are
// checked first, so a typing error ends in a usage error before any key is resolved or request
// made.
int availableModelsCommand(const Arguments &arguments)
{
    const QString name = trimControls(arguments.name);
    if (name.isEmpty()) {
        throw UsageError{QStringLiteral("models available needs the NAME of a model (promptwright models lists them)")};
    }
    const QList<TModelConfig> models = modelsWithoutWriting(dataFolder(arguments) + QStringLiteral("models.json"));
    // The comparison is exact, upper and lower case included, and the first of several models with
    // the same name wins.
    const auto found =
        std::find_if(models.cbegin(), models.cend(), [&](const TModelConfig &model) { return model.Name == name; });
    if (found == models.cend()) {
        throw UsageError{QStringLiteral("unknown model \"%1\" (promptwright models lists them)").arg(name)};
    }
    // Asked as the Models tab's Refresh button asks: the same addresses, headers and time-outs.
    const SecretBytes key = resolveApiKey(found->APIKey, found->Name);
    const QStringList available =
        AvailableModels(found->APIURL, key.toString(), found->ConnectionTimeout, found->ResponseTimeout, found->Api);
    if (arguments.json) {
        // Compact JSON from Qt has no line end of its own, unlike the indented form the task
        // commands print, so it is added here.
        printOut(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(available)).toJson(QJsonDocument::Compact)) +
                 QLatin1Char('\n'));
        return ExitOk;
    }
    QString text;
    for (const QString &identifier : available) {
        text += line({identifier});
    }
    printOut(text);
    return ExitOk;
}

} // namespace cli
