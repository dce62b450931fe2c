// "promptwright tasks add|edit|remove", "models add|edit|remove" and "models --default": scripted set-up
// through the stores' own operations, the ones the window's Save and Delete buttons use.
#include "ai/answerschema.h"
#include "base/error.h"
#include "base/translation.h"
#include "cli/commandline.h"
#include "config/apichoice.h"
#include "config/blanktext.h"
#include "config/modelprice.h"
#include "config/modelstore.h"
#include "config/settings.h"
#include "config/taskpolicy.h"
#include "config/taskstore.h"
#include "jobs/apikey.h"
#include "queue/calendarrule.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace cli {

namespace {

// Reads text as a 32-bit whole number, ignoring blanks around it. Letters, an empty text and a
// number too large for qint32 all leave ok false, so they end in the same error as a value below
// least. With least 1, " 12 " gives 12, while "0" and "12x" are refused.
qint32 wholeNumber(const QString &text, const char *option, qint32 least)
{
    bool ok = false;
    const qint32 value = text.trimmed().toInt(&ok);
    if (!ok || value < least) {
        // The user's text is filled in last, so a percent sign in it cannot be taken for one of
        // the markers.
        throw UsageError{QStringLiteral("--%1 needs a whole number of at least %2, not \"%3\"")
                             .arg(QLatin1StringView(option))
                             .arg(least)
                             .arg(text)};
    }
    return value;
}

// A text option whose value "-" means standard input (without the final line break).
QString textOrStandardInput(const QString &value)
{
    if (value != QLatin1StringView("-")) {
        return value;
    }
    QByteArray bytes = readStandardInputBytes();
    if (bytes.endsWith('\n')) {
        // Takes off one line break only: "text\r\n" loses two bytes and "text\n" one, while
        // "text\n\n" keeps its first break.
        bytes.chop(bytes.endsWith("\r\n") ? 2 : 1);
    }
    return QString::fromUtf8(bytes);
}

// The positions of the entries called name.
template <typename T> QList<int> named(const QList<T> &list, const QString &name)
{
    // Names are compared exactly, with upper and lower case apart. No match gives an empty list,
    // which changeTasks uses to see that a new name is free.
    QList<int> found;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).Name == name) {
            found.append(int(i));
        }
    }
    return found;
}

// The one entry called name; several of that name are left to the window, where the user can tell them apart.
template <typename T> int onlyOne(const QList<T> &list, const QString &name, const char *kind, const char *lister)
{
    // Gives a valid position or throws, so callers need no test for -1. The position holds only
    // until the list changes.
    const QList<int> found = named(list, name);
    if (found.isEmpty()) {
        throw UsageError{QStringLiteral("unknown %1 \"%2\" (promptwright %3 lists them)")
                             .arg(QLatin1StringView(kind), name, QLatin1StringView(lister))};
    }
    if (found.size() > 1) {
        // The count goes in first, then kind and name together: two tasks named Daily give "2
        // tasks are called "Daily"".
        throw UsageError{QStringLiteral("%1 %2s are called \"%3\"; change them in the window")
                             .arg(found.size())
                             .arg(QLatin1StringView(kind), name)};
    }
    return found.first();
}

void loadTasksOrFail(TaskStore &tasks)
{
    // The state is looked at before loading, so with an unreadable file changeTasks stops here and
    // never comes to SaveTasks. Any other state goes on to LoadTasks.
    if (tasks.TasksFileState() == datafile::FileState::Unreadable) {
        throw UsageError{QStringLiteral("%1 cannot be read as a list of tasks").arg(tasks.TasksFile())};
    }
    tasks.LoadTasks();
}

void requireModel(const QString &folder, const QString &name)
{
    // Reads models.json anew at each call, once for --model and once for each fallback name. The
    // file name is appended directly, so folder has to end with its separator. The caller passes
    // the name already trimmed.
    ModelStore models(folder + QStringLiteral("models.json"));
    loadModelsOrFail(models);
    if (models.FindModelIndex(name) < 0) {
        throw UsageError{QStringLiteral("unknown model \"%1\" (promptwright models lists them)").arg(name)};
    }
}

void requireText(const QString &text, const char *what)
{
    // Only tests the text and leaves it as it is; the caller trims what it stores.
    if (text.trimmed().isEmpty()) {
        throw UsageError{QStringLiteral("%1 is required (see --help)").arg(QLatin1StringView(what))};
    }
}

// --api WORD: the words the models list writes in its API column.
ApiChoice apiChoiceOf(const QString &word)
{
    if (const std::optional<ApiChoice> choice = apiChoiceFromKey(trimControls(word))) {
        return *choice;
    }
    // The words in the message come from apiChoices(), so a choice added there shows up here
    // without a change to this function.
    QStringList words;
    for (const ApiChoice choice : apiChoices()) {
        words.append(apiChoiceKey(choice));
    }
    throw UsageError{QStringLiteral("--api takes one of %1, not \"%2\"")
                         .arg(words.join(QStringLiteral(", ")), trimControls(word))};
}

// A field the task editor requires: missing, it is refused with the editor's own warning.
void requireField(const QString &text, const char *editorWarning)
{
    // The test uses trimControls because the stored values go through it too: what would be stored
    // as an empty text is refused here.
    if (trimControls(text).isEmpty()) {
        throw UsageError{QString::fromUtf8(editorWarning)};
    }
}

void requireInterval(qint32 minutes)
{
    // Below a minute the task would run at every tick, calling a paid service non-stop.
    if (minutes < 1) {
        throw UsageError{QString::fromUtf8(TrNoop("The execution interval must be at least 1 minute!"))};
    }
}

// --schedule as the task list shows a schedule: "every 45 min", "09:00 Mon–Fri" or "09:00 daily", or as
// tasks.json keeps it: "at 09:00 mon-fri", five cron fields. Sets the task's rule, or its interval.
void applyScheduleText(const QString &given, TTaskConfig &task)
{
    // After simplified() there are only single spaces and none at the ends, which the patterns
    // below rely on: "  every   45  min" becomes "every 45 min".
    const QString text = given.simplified();
    // The number is matched as any run of non-blanks, so "every soon" is caught here and gets the
    // interval warning instead of an error about a calendar rule. The unit may be left out: "every
    // 45" is 45 minutes.
    static const QRegularExpression every(QStringLiteral("^every (\\S+) ?(min|mins|minute|minutes)?$"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch match = every.match(text); match.hasMatch()) {
        bool ok = false;
        const qint32 minutes = match.captured(1).toInt(&ok);
        // A text that is no number is passed on as 0, which requireInterval refuses with the same
        // warning as a real 0.
        requireInterval(ok ? minutes : 0);
        task.Minutes = minutes;
        // An edited task arrives with its old rule, which would otherwise stay beside the new
        // interval.
        task.Schedule.clear();
        return;
    }
    QString rule = text;
    // Matches only texts that start with a time. Cron fields and rules starting with "at" fall
    // through unchanged, and a time such as 25:00 matches here and is left to CalendarRule::parse
    // to judge.
    static const QRegularExpression shown(QStringLiteral("^(\\d{1,2}:\\d{2})(?: (.+))?$"));
    if (const QRegularExpressionMatch match = shown.match(text); match.hasMatch()) {
        // Turns the displayed form into the stored one. "09:00 Mon–Fri" gives the days "mon–fri",
        // the en dash (0x2013) becomes a hyphen, and the rule is "at 09:00 mon-fri". "Mon, Wed"
        // closes up to "mon,wed", and "09:00 daily" becomes just "at 09:00".
        QString days = match.captured(2).toLower();
        days.replace(QChar(0x2013), QLatin1Char('-')).remove(QLatin1Char(' '));
        rule = QStringLiteral("at ") + match.captured(1) +
               (days.isEmpty() || days == QLatin1StringView("daily") ? QString() : QLatin1Char(' ') + days);
    }
    QString error;
    // The parsed rule is used only as a check; the task stores the text. As the check comes first,
    // a refused schedule leaves the task untouched. Minutes keeps its value when a rule is set.
    if (!CalendarRule::parse(rule, &error)) {
        throw UsageError{QString::fromUtf8(TrNoop("The schedule cannot be used: %1")).arg(error)};
    }
    task.Schedule = rule;
}

// A pair of switches that say opposite things.
std::optional<bool> eitherSwitch(const Arguments &arguments, const char *on, const char *off)
{
    // Three outcomes: true for the first switch, false for the second, and nothing when neither is
    // given, which tells the caller to leave the stored value alone.
    if (arguments.has(on) && arguments.has(off)) {
        throw UsageError{QStringLiteral("--%1 and --%2 cannot be given together")
                             .arg(QLatin1StringView(on), QLatin1StringView(off))};
    }
    if (arguments.has(on) || arguments.has(off)) {
        return arguments.has(on);
    }
    return std::nullopt;
}

} // namespace

int onlyTaskNamed(const QList<TTaskConfig> &tasks, const QString &name)
{
    // Trims the name as changeTasks does, so both look up the same text. An unknown or repeated
    // name throws.
    return onlyOne(tasks, trimControls(name), "task", "tasks");
}

int changeTasks(const Arguments &arguments)
{
    // Add and edit work on a copy of the task, apply the given options to it and hand it to the
    // store only at the end. An option refused on the way throws before SaveTasks, so tasks.json
    // stays as it was.
    const QString folder = dataFolder(arguments);
    TaskStore tasks(folder + QStringLiteral("tasks.json"));
    loadTasksOrFail(tasks);
    const QString name = trimControls(arguments.name);

    if (arguments.action == QLatin1StringView("remove")) {
        tasks.DeleteTask(onlyOne(tasks.TaskList(), name, "task", "tasks"));
        tasks.SaveTasks();
        return ExitOk;
    }

    TTaskConfig task;
    // Stays -1 for a new task; at the end this decides between AddTask and UpdateTask.
    int index = -1;
    if (arguments.action == QLatin1StringView("add")) {
        if (!named(tasks.TaskList(), name).isEmpty()) {
            throw UsageError{QStringLiteral("a task called \"%1\" is already there (tasks edit changes it)").arg(name)};
        }
        // These four are only checked here. The option blocks below, shared with edit, store the
        // model, prompt and output.
        requireField(name, TrNoop("Please enter name!"));
        requireField(arguments.model, TrNoop("No model selected!"));
        requireField(arguments.promptText, TrNoop("No prompt entered!"));
        requireField(arguments.output, TrNoop("No output file entered!"));
        task.Name = name;
        // As the tab saves a new task: switched on, and counted from when a scheduler first sees it.
        task.Minutes = 30;
        // The 30 minutes hold unless --minutes or a --schedule of the "every" form replaces them,
        // and --disabled can still switch the task off.
        task.Enabled = true;
    } else {
        index = onlyOne(tasks.TaskList(), name, "task", "tasks");
        // Starting from a copy of the stored task keeps each setting for which no option is given.
        task = tasks.TaskList().at(index);
    }
    // Comes after the lookup, which needs the old name.
    if (arguments.has("rename")) {
        requireField(arguments.rename, TrNoop("Please enter name!"));
        task.Name = trimControls(arguments.rename);
    }
    if (arguments.has("model")) {
        requireModel(folder, trimControls(arguments.model));
        task.Model = trimControls(arguments.model);
    }
    if (arguments.has("prompt")) {
        task.Prompt = trimControls(textOrStandardInput(arguments.promptText));
        // Checked again because "-" passes the earlier test for a new task, yet standard input may
        // turn out to be empty.
        requireField(task.Prompt, TrNoop("No prompt entered!"));
    }
    if (arguments.has("system")) {
        task.System = trimControls(arguments.system);
    }
    if (arguments.has("schema")) {
        task.Schema = schemaSetting(arguments.schema);
    }
    // Paths are taken from the current folder, as a shell user means them; addresses stay as they are.
    if (arguments.has("input")) {
        const auto absolute = [](const QString &given) {
            const QString input = trimControls(given);
            return input.isEmpty() || input.contains(QLatin1StringView("://")) ? input
                                                                                : QFileInfo(input).absoluteFilePath();
        };
        // The first input goes to Vision and the others, from position 1 on, to MoreInputs. The
        // old list is cleared first, so editing with a single --input drops the further inputs the
        // task had. Blank ones are skipped.
        task.Vision = absolute(arguments.input);
        task.MoreInputs.clear();
        for (const QString &more : arguments.inputs.mid(1)) {
            if (!absolute(more).isEmpty()) {
                task.MoreInputs.append(absolute(more));
            }
        }
    }
    if (arguments.has("output")) {
        requireField(arguments.output, TrNoop("No output file entered!"));
        const QString output = trimControls(arguments.output);
        // A leading "!" is taken off before the path is made absolute and then put back in front.
        // Left on, "!out.md" in /work would become "/work/!out.md", with the mark no longer at the
        // start.
        const bool overwrite = output.startsWith(QLatin1Char('!'));
        task.Destination = (overwrite ? QStringLiteral("!") : QString()) +
                           QFileInfo(overwrite ? output.mid(1) : output).absoluteFilePath();
    }
    if (arguments.has("minutes")) {
        bool ok = false;
        const qint32 minutes = arguments.minutes.trimmed().toInt(&ok);
        if (!ok) {
            // Always throws here, as the same text has just failed the same conversion. So "30x"
            // gets the message about whole numbers, while "0" goes on to requireInterval and gets
            // the editor's warning.
            wholeNumber(arguments.minutes, "minutes", 1); // says what a number is
        }
        requireInterval(minutes);
        task.Minutes = minutes;
    }
    // Comes after --minutes, so with both given "every 45 min" wins over --minutes 10.
    if (arguments.has("schedule")) {
        applyScheduleText(arguments.schedule, task);
    }
    if (const std::optional<bool> enabled = eitherSwitch(arguments, "enabled", "disabled")) {
        task.Enabled = *enabled;
    }
    if (const std::optional<bool> onlyWhenChanged = eitherSwitch(arguments, "only-when-changed", "always")) {
        task.OnlyWhenChanged = *onlyWhenChanged;
    }
    if (arguments.has("fallback")) {
        // The new list replaces the old one as a whole, and one unknown name refuses the command.
        task.Fallback = modelNameList(arguments.fallback);
        for (const QString &fallback : std::as_const(task.Fallback)) {
            requireModel(folder, fallback);
        }
    }
    // Changes the Rules of the copy, so this too has to come before the task is handed to the
    // store.
    applyAnswerOptions(arguments, task.Rules);
    if (index < 0) {
        tasks.AddTask(task);
    } else {
        tasks.UpdateTask(index, task);
    }
    tasks.SaveTasks();
    return ExitOk;
}

int changeModels(const Arguments &arguments)
{
    const QString folder = dataFolder(arguments);
    ModelStore models(folder + QStringLiteral("models.json"));

    // An empty action means --default; otherwise the action is remove, edit or add, and anything
    // but the first two is handled as add.
    if (arguments.action.isEmpty()) {
        // models --default NAME
        const QString name = trimControls(arguments.defaultModel);
        requireText(name, "--default NAME");
        loadModelsOrFail(models);
        if (models.FindModelIndex(name) < 0) {
            throw UsageError{QStringLiteral("unknown model \"%1\" (promptwright models lists them)").arg(name)};
        }
        // The default is kept by name in the settings, so models.json is only read here and not
        // saved.
        Settings(settingsPath(folder)).write(SettingsKey::DefaultModel, name);
        return ExitOk;
    }

    loadModelsOrFail(models);
    const QString name = trimControls(arguments.name);
    if (arguments.action == QLatin1StringView("remove")) {
        const int index = onlyOne(models.ModelList(), name, "model", "models");
        // Copied before DeleteModel, since the entry is gone afterwards and removing the key still
        // needs this field.
        const QString keyField = models.ModelList().at(index).APIKey;
        models.DeleteModel(index);
        // Saving comes before the key is touched: if it threw, the key would still be there. The
        // key's removal is then given the list without the deleted model.
        models.SaveModels();
        // Its key goes with it. The model is gone either way, so a keyring that does not answer is
        // reported without failing the command.
        if (const std::optional<QString> why = removeDeletedModelsKey(keyField, name, models)) {
            reportError(QStringLiteral("models"),
                        QString::fromUtf8(TrNoop("The model was removed, but its key could not be removed from "
                                                 "the system keyring: %1"))
                            .arg(*why));
        }
        return ExitOk;
    }

    const bool editing = arguments.action == QLatin1StringView("edit");
    int index = -1;
    TModelConfig model;
    if (editing) {
        index = onlyOne(models.ModelList(), name, "model", "models");
        model = models.ModelList().at(index);
        // For an edit the address and model ID may be left out, but a blank one is refused rather
        // than stored. A new model needs both.
        if (arguments.has("url")) {
            requireText(arguments.url, "--url ADDRESS");
            model.APIURL = trimControls(arguments.url);
        }
        if (arguments.has("model-id")) {
            requireText(arguments.modelId, "--model-id ID");
            model.Model = trimControls(arguments.modelId);
        }
    } else {
        if (models.FindModelIndex(name) >= 0) {
            throw UsageError{QStringLiteral("a model called \"%1\" is already there").arg(name)};
        }
        requireText(arguments.url, "--url ADDRESS");
        requireText(arguments.modelId, "--model-id ID");
        // The values are matched to the fields by position, so a change in the field order of
        // TModelConfig has to be followed here. The option blocks below replace these starting
        // values where an option is given.
        model = TModelConfig{name, trimControls(arguments.url), QString(), trimControls(arguments.modelId),
                             QStringLiteral("0.1"), 10000, 10, 120};
        if (arguments.has("key")) {
            if (arguments.key != QLatin1StringView("-")) {
                throw UsageError{QStringLiteral("--key takes \"-\" and reads the key from standard input: a key "
                                                "written on the command line is visible to other users")};
            }
            // Only the first line of standard input counts: "abc\ndef" gives "abc".
            model.APIKey = trimControls(QString::fromUtf8(readStandardInputBytes()).section(QLatin1Char('\n'), 0, 0));
        }
    }
    if (arguments.has("temperature")) {
        try {
            // The AppError is turned into a UsageError with the option's name in front, so the
            // user sees which value was refused. The two prices below do the same.
            model.Temperature = NormalizedTemperature(arguments.temperature);
        } catch (const AppError &error) {
            throw UsageError{QStringLiteral("--temperature: ") + error.message()};
        }
    }
    if (arguments.has("max-tokens")) {
        model.MaxTokens = wholeNumber(arguments.maxTokens, "max-tokens", 1);
    }
    if (arguments.has("connect-timeout")) {
        model.ConnectionTimeout = wholeNumber(arguments.connectTimeout, "connect-timeout", 1);
    }
    if (arguments.has("timeout")) {
        model.ResponseTimeout = wholeNumber(arguments.timeout, "timeout", 1);
    }
    if (arguments.has("api")) {
        model.Api = apiChoiceOf(arguments.api);
    }
    if (arguments.has("price-input")) {
        try {
            model.PricePerMillionInput = NormalizedPrice(trimControls(arguments.priceInput));
        } catch (const AppError &error) {
            throw UsageError{QStringLiteral("--price-input: ") + error.message()}; // the Models tab's message
        }
    }
    if (arguments.has("price-output")) {
        try {
            model.PricePerMillionOutput = NormalizedPrice(trimControls(arguments.priceOutput));
        } catch (const AppError &error) {
            throw UsageError{QStringLiteral("--price-output: ") + error.message()};
        }
    }
    if (editing) {
        // The index from onlyOne still fits, because the list has not been changed since; all
        // edits went to the copy.
        models.UpdateModel(index, model);
    } else {
        models.AddModel(model);
    }
    models.SaveModels();
    return ExitOk;
}

} // namespace cli
