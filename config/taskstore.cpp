// The scheduled-task list, tasks.json and the text form of the last start.
#include "config/taskstore.h"

#include "config/datafile.h"
#include "config/json.h"

#include <QFile>
#include <QLocale>

QString FormatLastRun(const QDateTime &when)
{
    // The C locale keeps "-" and ":" whatever the user's regional settings are.
    return QLocale::c().toString(when, QString::fromLatin1(LastRunFormat));
}

QDateTime ParseLastRun(const QString &text)
{
    if (text.isEmpty()) {
        return {};
    }
    const QDateTime when = QLocale::c().toDateTime(text, QString::fromLatin1(LastRunFormat));
    if (!when.isValid()) {
        return QDateTime(QDate(1, 1, 1), QTime(0, 0));
    }
    return when;
}

namespace {

std::optional<TTaskConfig> readTask(const json::Value &element)
{
    TTaskConfig t;
    if (element.isObject() && datafile::readText(element, u"name", t.Name) &&
        datafile::readText(element, u"model", t.Model) && datafile::readText(element, u"prompt", t.Prompt) &&
        datafile::readText(element, u"inputImageAudio", t.Vision) &&
        datafile::readText(element, u"outputFile", t.Destination) &&
        datafile::readInteger(element, u"minutes", t.Minutes) && datafile::readText(element, u"lastRun", t.LastRun)) {
        return t;
    }
    return std::nullopt;
}

} // namespace

TaskStore::TaskStore(QString tasksFile) : m_tasksFile(std::move(tasksFile)) {}

void TaskStore::LoadTasks()
{
    m_tasks.clear();
    m_fileNeedsPreserving = false;
    if (!QFile::exists(m_tasksFile)) {
        return;
    }
    // Until a load succeeds, the file on disk is one the user may still need.
    m_fileNeedsPreserving = true;
    const std::optional<QByteArray> bytes = datafile::read(m_tasksFile);
    if (!bytes) {
        return;
    }
    const std::optional<json::Value> doc = json::parse(QByteArrayView(*bytes));
    if (!doc || !doc->isArray()) {
        return;
    }
    QList<TTaskConfig> tasks;
    tasks.reserve(doc->elements().size());
    for (const json::Value &element : doc->elements()) {
        const std::optional<TTaskConfig> task = readTask(element);
        if (!task) {
            return;
        }
        tasks.append(*task);
    }
    m_tasks = std::move(tasks);
    m_fileNeedsPreserving = false;
}

void TaskStore::SaveTasks()
{
    json::Value list = json::Value::array();
    for (const TTaskConfig &t : std::as_const(m_tasks)) {
        json::Value object = json::Value::object();
        object.insert(QStringLiteral("name"), json::Value::string(t.Name));
        object.insert(QStringLiteral("model"), json::Value::string(t.Model));
        object.insert(QStringLiteral("prompt"), json::Value::string(t.Prompt));
        object.insert(QStringLiteral("inputImageAudio"), json::Value::string(t.Vision));
        object.insert(QStringLiteral("outputFile"), json::Value::string(t.Destination));
        object.insert(QStringLiteral("minutes"), json::Value::number(QString::number(t.Minutes)));
        object.insert(QStringLiteral("lastRun"), json::Value::string(t.LastRun));
        list.append(std::move(object));
    }
    if (m_fileNeedsPreserving) {
        datafile::preserve(m_tasksFile);
        m_fileNeedsPreserving = false;
    }
    datafile::write(m_tasksFile, list, false);
}

void TaskStore::AddTask(const TTaskConfig &task)
{
    m_tasks.append(task);
}

void TaskStore::UpdateTask(int index, const TTaskConfig &task)
{
    datafile::replaceAt(m_tasks, index, task);
}

void TaskStore::DeleteTask(int index)
{
    datafile::removeAt(m_tasks, index);
}

void TaskStore::SwapTasks(int a, int b)
{
    datafile::swapAt(m_tasks, a, b);
}

void TaskStore::MoveTaskUp(int index)
{
    datafile::moveUp(m_tasks, index);
}

void TaskStore::MoveTaskDown(int index)
{
    datafile::moveDown(m_tasks, index);
}

void TaskStore::MoveTaskToTop(int index)
{
    datafile::moveToTop(m_tasks, index);
}

void TaskStore::MoveTaskToBottom(int index)
{
    datafile::moveToBottom(m_tasks, index);
}
