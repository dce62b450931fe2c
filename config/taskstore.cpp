// The scheduled-task list, tasks.json and the text form of the last start.
#include "config/taskstore.h"

#include "config/datafile.h"
#include "config/json.h"
#include "config/taskpolicy.h"
#include "platform/datafolderlock.h"

#include <cstring>
#include <optional>
#include <QFile>
#include <QLocale>

QString FormatLastRun(const QDateTime &when)
{
    // The C locale keeps "-" and ":" whatever the user's regional settings are.
    return QLocale::c().toString(when, QString::fromLatin1(LastRunFormat));
}

namespace {

// The digits of text from position `from`, or -1 when one of them is not an ASCII digit.
int digitsAt(const QString &text, qsizetype from, qsizetype count)
{
    // The caller must have checked the length, as nothing here guards the range. With at most four
    // digits asked for, value cannot overflow; "09" goes 0, then 9.
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9') {
            return -1;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The exact form the program writes, read without the locale's general parser, which is slow enough
// to matter when the scheduler looks at thousands of tasks every second.
std::optional<std::pair<QDate, QTime>> parseWrittenForm(const QString &text)
{
    // "2024-03-05 09:07" has 16 characters with its separators at 4, 7, 10 and 13. The size is
    // tested first, so at() and digitsAt stay inside the text.
    if (text.size() != 16 || text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u' ' || text.at(13) != u':') {
        return std::nullopt;
    }
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0) {
        return std::nullopt;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute);
    // Digits alone are not enough: "2023-02-30 10:00" and an hour of 24 come this far and are
    // turned away here.
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return std::pair{date, time};
}

// Each day counts as 86400 seconds and no time zone enters, so 23:59 and 00:01 on the next day are
// 120 apart. The date must be valid; parts of a second are dropped.
qint64 wallSeconds(const QDate &date, const QTime &time)
{
    return date.toJulianDay() * 86400 + time.msecsSinceStartOfDay() / 1000;
}

} // namespace

QDateTime ParseLastRun(const QString &text)
{
    if (text.isEmpty()) {
        return {};
    }
    if (const auto written = parseWrittenForm(text)) {
        // A date and time can each be valid and still not form a valid QDateTime; such a text goes
        // on to the general parser below.
        if (QDateTime when(written->first, written->second); when.isValid()) {
            return when;
        }
    }
    QDateTime when = QLocale::c().toDateTime(text, QString::fromLatin1(LastRunFormat));
    if (!when.isValid()) {
        return QDateTime(QDate(1, 1, 1), QTime(0, 0));
    }
    return when;
}

std::optional<qint64> LastRunWallSeconds(const QString &text)
{
    // The written form is counted without building a QDateTime, which is quicker and keeps the
    // clock reading exactly as the text has it.
    if (const auto written = parseWrittenForm(text)) {
        return wallSeconds(written->first, written->second);
    }
    const QDateTime when = ParseLastRun(text);
    // Only an empty text comes back null, because ParseLastRun turns an unparseable one into a
    // real date in year 1.
    if (when.isNull()) {
        return std::nullopt;
    }
    return wallSeconds(when.date(), when.time());
}

qint64 WallSeconds(const QDateTime &when)
{
    return wallSeconds(when.date(), when.time());
}

namespace {

// The optional keys of a task's outcome: absent ones, and ones of another kind, keep their defaults;
// they never make a task unreadable.
bool readOutcome(const json::Value &element, TTaskConfig &t)
{
    if (const json::Value *result = element.member(u"lastResult"); result != nullptr && result->isString()) {
        t.LastResult = result->text();
    }
    // A negative count is treated like an absent one, so the rest of the program starts from 0.
    if (!datafile::readInteger(element, u"failuresInRow", t.FailuresInRow) || t.FailuresInRow < 0) {
        t.FailuresInRow = 0;
    }
    if (const json::Value *paused = element.member(u"paused")) {
        t.Paused = paused->type() == json::Value::Type::True;
    }
    // The constant result lets the call stand in the && chain of readTask.
    return true;
}

// Leaves out what readOutcome would restore by itself, so writing and reading again gives the same
// outcome. A default changed in TTaskConfig has to be changed in both functions.
void writeOutcome(json::Value &object, const TTaskConfig &t)
{
    if (!t.LastResult.isEmpty()) {
        object.insert(QStringLiteral("lastResult"), json::Value::string(t.LastResult));
    }
    if (t.FailuresInRow != 0) {
        object.insert(QStringLiteral("failuresInRow"), json::Value::number(QString::number(t.FailuresInRow)));
    }
    if (t.Paused) {
        object.insert(QStringLiteral("paused"), json::Value::boolean(true));
    }
}

// An optional switch: absent leaves it unset; present it must be true or false.
bool readOptionalSwitch(const json::Value &object, QStringView name, std::optional<bool> &field)
{
    const json::Value *v = object.member(name);
    if (!v) {
        return true;
    }
    if (v->type() != json::Value::Type::True && v->type() != json::Value::Type::False) {
        return false;
    }
    field = v->type() == json::Value::Type::True;
    return true;
}

// "deliver" (an array of addresses), "skipIf" and "skipUnchangedAnswer", each optional.
bool readAnswerRules(const json::Value &element, AnswerRules &rules)
{
    if (const json::Value *deliver = element.member(u"deliver")) {
        if (!deliver->isArray()) {
            return false;
        }
        for (const json::Value &target : deliver->elements()) {
            if (!target.isString()) {
                return false;
            }
            rules.deliver.append(target.text());
        }
    }
    if (element.member(u"skipIf") && !datafile::readText(element, u"skipIf", rules.skipIf)) {
        return false;
    }
    std::optional<bool> unchanged;
    if (!readOptionalSwitch(element, u"skipUnchangedAnswer", unchanged)) {
        return false;
    }
    rules.skipUnchangedAnswer = unchanged.value_or(false);
    return true;
}

void writeAnswerRules(json::Value &object, const AnswerRules &rules)
{
    if (!rules.deliver.isEmpty()) {
        json::Value deliver = json::Value::array();
        for (const QString &target : rules.deliver) {
            deliver.append(json::Value::string(target));
        }
        object.insert(QStringLiteral("deliver"), std::move(deliver));
    }
    if (!rules.skipIf.isEmpty()) {
        object.insert(QStringLiteral("skipIf"), json::Value::string(rules.skipIf));
    }
    if (rules.skipUnchangedAnswer) {
        object.insert(QStringLiteral("skipUnchangedAnswer"), json::Value::boolean(true));
    }
}

// The keys that later versions added; each may be missing, but one of the wrong kind makes the element
// unusable like any other member would.
bool readOptionalKeys(const json::Value &element, TTaskConfig &t)
{
    if (element.member(u"schedule") && !datafile::readText(element, u"schedule", t.Schedule)) {
        return false;
    }
    if (element.member(u"system") && !datafile::readText(element, u"system", t.System)) {
        return false;
    }
    if (element.member(u"schema") && !datafile::readText(element, u"schema", t.Schema)) {
        return false;
    }
    if (const json::Value *more = element.member(u"moreInputs")) {
        if (!more->isArray()) {
            return false;
        }
        for (const json::Value &input : more->elements()) {
            if (!input.isString()) {
                return false;
            }
            t.MoreInputs.append(input.text());
        }
    }
    std::optional<bool> onlyWhenChanged;
    if (!readOptionalSwitch(element, u"enabled", t.Enabled) ||
        !readOptionalSwitch(element, u"onlyWhenChanged", onlyWhenChanged)) {
        return false;
    }
    t.OnlyWhenChanged = onlyWhenChanged.value_or(false);
    return readAnswerRules(element, t.Rules);
}

std::optional<TTaskConfig> readTask(const json::Value &element)
{
    TTaskConfig t;
    if (element.isObject() && datafile::readText(element, u"name", t.Name) &&
        datafile::readText(element, u"model", t.Model) && datafile::readText(element, u"prompt", t.Prompt) &&
        datafile::readText(element, u"inputImageAudio", t.Vision) &&
        datafile::readText(element, u"outputFile", t.Destination) &&
        datafile::readInteger(element, u"minutes", t.Minutes) && datafile::readText(element, u"lastRun", t.LastRun) &&
        readOptionalKeys(element, t) && readTaskPolicy(element, t) && readOutcome(element, t)) {
        return t;
    }
    return std::nullopt;
}

} // namespace

namespace {

std::optional<QList<TTaskConfig>> parseTasks(const std::optional<QByteArray> &bytes)
{
    const std::optional<json::Value> doc = bytes ? json::parse(QByteArrayView(*bytes)) : std::nullopt;
    if (!doc || !doc->isArray()) {
        return std::nullopt;
    }
    QList<TTaskConfig> tasks;
    tasks.reserve(doc->elements().size());
    for (const json::Value &element : doc->elements()) {
        std::optional<TTaskConfig> task = readTask(element);
        if (!task) {
            return std::nullopt;
        }
        tasks.append(std::move(*task));
    }
    return tasks;
}

json::Value taskObject(const TTaskConfig &t)
{
    json::Value object = json::Value::object();
    object.insert(QStringLiteral("name"), json::Value::string(t.Name));
    object.insert(QStringLiteral("model"), json::Value::string(t.Model));
    object.insert(QStringLiteral("prompt"), json::Value::string(t.Prompt));
    object.insert(QStringLiteral("inputImageAudio"), json::Value::string(t.Vision));
    object.insert(QStringLiteral("outputFile"), json::Value::string(t.Destination));
    object.insert(QStringLiteral("minutes"), json::Value::number(QString::number(t.Minutes)));
    object.insert(QStringLiteral("lastRun"), json::Value::string(t.LastRun));
    // Written only when they say something, so a list that uses none of them reads as before.
    if (!t.Schedule.isEmpty()) {
        object.insert(QStringLiteral("schedule"), json::Value::string(t.Schedule));
    }
    if (t.Enabled) {
        object.insert(QStringLiteral("enabled"), json::Value::boolean(*t.Enabled));
    }
    if (t.OnlyWhenChanged) {
        object.insert(QStringLiteral("onlyWhenChanged"), json::Value::boolean(true));
    }
    writeTaskPolicy(object, t);
    if (!t.System.isEmpty()) {
        object.insert(QStringLiteral("system"), json::Value::string(t.System));
    }
    if (!t.Schema.isEmpty()) {
        object.insert(QStringLiteral("schema"), json::Value::string(t.Schema));
    }
    if (!t.MoreInputs.isEmpty()) {
        json::Value inputs = json::Value::array();
        for (const QString &input : t.MoreInputs) {
            inputs.append(json::Value::string(input));
        }
        object.insert(QStringLiteral("moreInputs"), std::move(inputs));
    }
    writeAnswerRules(object, t.Rules);
    writeOutcome(object, t);
    return object;
}

constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";

// Equal tasks. A task that shares every text with the other (as one unchanged since the last save
// does) is found so without comparing the texts themselves: the same bytes of the task's own
// representation (pointers to shared texts, numbers) mean the same values, so only a task that
// differs there is compared field by field.
bool sameTask(const TTaskConfig &a, const TTaskConfig &b)
{
    return std::memcmp(static_cast<const void *>(&a), static_cast<const void *>(&b), sizeof(TTaskConfig)) == 0 ||
           a == b;
}

} // namespace

QString LaterLastRun(const QString &a, const QString &b)
{
    const std::optional<qint64> first = LastRunWallSeconds(a), second = LastRunWallSeconds(b);
    // Testing b first makes two empty texts return a. An empty a against an unparseable b gives b,
    // since the earliest time still beats none.
    if (!second) {
        return a;
    }
    if (!first) {
        return b;
    }
    return *second > *first ? b : a;
}

// The function given to m_tasks combines two forms of one task: all fields come from mine except
// LastRun. With 08:00 in mine and 09:30 on disk, the same day, the result keeps 09:30.
TaskStore::TaskStore(QString tasksFile)
    : m_tasksFile(std::move(tasksFile)), m_tasks([](const TTaskConfig &onDisk, const TTaskConfig &mine) {
          TTaskConfig task = mine;
          task.LastRun = LaterLastRun(mine.LastRun, onDisk.LastRun);
          return task;
      })
{
}

datafile::FileState TaskStore::TasksFileState() const
{
    // Tested first, because parseTasks answers nullopt both when there are no bytes and when the
    // content is unusable.
    if (!QFile::exists(m_tasksFile)) {
        return datafile::FileState::Missing;
    }
    return parseTasks(datafile::read(m_tasksFile)) ? datafile::FileState::Loadable : datafile::FileState::Unreadable;
}

void TaskStore::know(std::optional<QByteArray> bytes, std::optional<QList<TTaskConfig>> tasks, ElementSpans elements)
{
    m_knownBytes = std::move(bytes);
    m_knownTasks = std::move(tasks);
    m_knownElements = std::move(elements);
}

void TaskStore::LoadTasks()
{
    std::optional<QByteArray> bytes = datafile::read(m_tasksFile);
    std::optional<QList<TTaskConfig>> tasks = parseTasks(bytes);
    // A file that cannot be used leaves the list empty; the next save keeps a copy of it first.
    m_tasks.adopt(tasks.value_or(QList<TTaskConfig>()));
    m_editedInMemory = false;
    know(std::move(bytes), std::move(tasks), {});
}

bool TaskStore::ReloadIfChanged()
{
    // The content is compared, not the file's time, so a rewrite with identical bytes is no
    // change. LoadTasks then reads afresh, which keeps m_knownBytes equal to what was parsed.
    if (datafile::read(m_tasksFile) == m_knownBytes) {
        return false;
    }
    LoadTasks();
    return true;
}

QByteArray TaskStore::fileText(const QList<TTaskConfig> &tasks, QList<TTaskConfig> &known, ElementSpans &elements,
                               bool &exact) const
{
    exact = true;
    // known holds what the file last known holds; an element of it with its bytes still at hand and
    // equal to the task at its place keeps those bytes.
    const qsizetype reusable = m_knownBytes && m_knownElements.size() == known.size() ? known.size() : 0;
    // Of the same length, known is brought up to date in place, which copies no more than the tasks
    // that changed.
    const bool inPlace = known.size() == tasks.size();
    QList<TTaskConfig> previous;
    if (!inPlace) {
        previous = std::move(known);
        known = tasks;
    }
    const QList<TTaskConfig> &before = inPlace ? known : previous;
    // The layout json::format gives the whole list, put together element by element.
    QByteArray text;
    text.reserve(reusable > 0 ? m_knownBytes->size() + 1024 : 64 + tasks.size() * 512);
    text.append(ByteOrderMark);
    text.append('[');
    elements.clear();
    elements.reserve(tasks.size());
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        text.append(i == 0 ? "\r\n  " : ",\r\n  ");
        const qsizetype start = text.size();
        if (i < reusable && sameTask(before.at(i), tasks.at(i))) {
            const auto [from, to] = m_knownElements.at(i);
            text.append(m_knownBytes->constData() + from, to - from);
            elements.append({start, text.size()});
            continue;
        }
        json::appendFormatted(text, taskObject(tasks.at(i)), 1);
        elements.append({start, text.size()});
        // What the next load would read from these bytes is what the next save compares with.
        const QByteArrayView written(text.constData() + start, text.size() - start);
        const std::optional<json::Value> element = json::parse(written);
        const std::optional<TTaskConfig> reread = element ? readTask(*element) : std::nullopt;
        if (!reread) {
            exact = false; // then the next save reads the file again
        }
        // Equal to the task, the task itself is kept: its texts are shared, not held twice.
        const TTaskConfig &loaded = reread && !(*reread == tasks.at(i)) ? *reread : tasks.at(i);
        if (!sameTask(known.at(i), loaded)) {
            known[i] = loaded;
        }
    }
    text.append("\r\n]");
    return text;
}

void TaskStore::SaveTasks()
{
    const std::unique_ptr<DataFolderLock> lock = datafile::lockFolderOf(m_tasksFile);
    std::optional<QByteArray> bytes = datafile::read(m_tasksFile);
    // When the file is as this store left it, what it holds is known already.
    const bool asKnown = bytes && m_knownBytes && m_knownTasks && *bytes == *m_knownBytes;
    bytes = asKnown ? std::nullopt : std::move(bytes);
    QList<TTaskConfig> tasks;
    int lastChanged = -1;
    if (asKnown && !m_editedInMemory) {
        // The changes were made on the very list the file holds, so the list in memory is what
        // replaying them on the file gives.
        tasks = m_tasks.items();
        lastChanged = m_tasks.lastChange();
    } else {
        const std::optional<QList<TTaskConfig>> onDisk = asKnown ? m_knownTasks : parseTasks(bytes);
        if (!onDisk && QFile::exists(m_tasksFile)) {
            // Until a load succeeds, the file on disk is one the user may still need.
            datafile::preserve(m_tasksFile);
        }
        if (!asKnown) {
            know(std::move(bytes), onDisk, {});
        }
        tasks = m_tasks.merged(onDisk, &lastChanged);
    }
    QList<TTaskConfig> known = m_knownTasks ? std::move(*m_knownTasks) : QList<TTaskConfig>();
    m_knownTasks.reset();
    ElementSpans elements;
    bool exact = true;
    QByteArray text = fileText(tasks, known, elements, exact);
    datafile::writeBytes(m_tasksFile, text, true);
    if (exact) {
        know(std::move(text), std::move(known), std::move(elements));
    } else {
        know(std::move(text), std::nullopt, {});
    }
    m_tasks.adopt(std::move(tasks));
    m_editedInMemory = false;
    m_lastChanged = lastChanged;
}

void TaskStore::AddTask(const TTaskConfig &task)
{
    m_tasks.add(task);
}

// Carries every field of task, so an empty LastRun does not clear the one on disk. ModifyTask
// suits a change of a few fields.
void TaskStore::UpdateTask(int index, const TTaskConfig &task)
{
    m_tasks.update(index, task);
}

void TaskStore::StampTask(int index, const QString &when)
{
    // when is captured by value because the change is made again at the save, after this call has
    // returned. Comparing inside it lets a disk stamp of 10:05 survive a stamp of 10:00.
    m_tasks.modify(index, [when](TTaskConfig &task) { task.LastRun = LaterLastRun(when, task.LastRun); });
}

// change may run more than once, and on a different TTaskConfig than the one in memory. It should
// capture by value and work from the task it is given.
void TaskStore::ModifyTask(int index, const std::function<void(TTaskConfig &)> &change)
{
    m_tasks.modify(index, change);
}

void TaskStore::DeleteTask(int index)
{
    m_tasks.remove(index);
}

// Indexes mean places in TaskList at the time of the call. SaveTasks and ReloadIfChanged replace
// the list, so look an index up again after them.
void TaskStore::SwapTasks(int a, int b)
{
    m_tasks.swap(a, b);
}

void TaskStore::MoveTaskUp(int index)
{
    m_tasks.move(index, datafile::SharedList<TTaskConfig>::Move::Up);
}

void TaskStore::MoveTaskDown(int index)
{
    m_tasks.move(index, datafile::SharedList<TTaskConfig>::Move::Down);
}

void TaskStore::MoveTaskToTop(int index)
{
    m_tasks.move(index, datafile::SharedList<TTaskConfig>::Move::ToTop);
}

void TaskStore::MoveTaskToBottom(int index)
{
    m_tasks.move(index, datafile::SharedList<TTaskConfig>::Move::ToBottom);
}
