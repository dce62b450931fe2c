// What the window keeps of itself across restarts: its size and place and the chosen tab (settings.ini),
// the Home tab's draft (draft.json, written a moment after each change and at close), and the queue's
// rows still waiting when it closed (waiting.json), which the next start offers to queue again; and the
// question about the editors' unsaved edits when it is closed.
#include "app/appform.h"
#include "base/error.h"
#include "base/translation.h"
#include "config/datafile.h"
#include "config/json.h"
#include "config/settings.h"
#include "queue/runcore.h"
#include "queue/runqueue.h"
#include "queue/waitingrows.h"
#include "ui/dialogs.h"
#include "ui/hometab.h"
#include "ui/modelstab.h"
#include "ui/screenfit.h"
#include "ui/slotguard.h"
#include "ui/taskstab.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

namespace {

constexpr char DraftFile[] = "draft.json";

} // namespace

void TAppForm::restoreSession()
{
    Settings &settings = m_core.settings();
    const QByteArray geometry = QByteArray::fromBase64(settings.read(SettingsKey::WindowGeometry, {}).toLatin1());
    if (!geometry.isEmpty() && restoreGeometry(geometry)) {
        // The screen may be smaller now, or gone.
        ScreenFit::keepOnScreen(this);
    }
    if (QWidget *tab = PageControl1->findChild<QWidget *>(settings.read(SettingsKey::ActiveTab, {}))) {
        PageControl1->setCurrentWidget(tab);
    }

    const std::optional<QByteArray> bytes = datafile::read(m_core.dataFolder() + QLatin1StringView(DraftFile));
    if (const std::optional<json::Value> draft = bytes ? json::parse(QByteArrayView(*bytes)) : std::nullopt;
        draft && draft->isObject()) {
        QString prompt, system, input;
        datafile::readText(*draft, u"prompt", prompt);
        datafile::readText(*draft, u"system", system);
        datafile::readText(*draft, u"inputImageAudio", input);
        homeTab->restoreDraft(prompt, system, input);
        QString schema;
        QStringList moreInputs;
        datafile::readText(*draft, u"schema", schema);
        if (const json::Value *more = draft->member(u"moreInputs"); more != nullptr && more->isArray()) {
            for (const json::Value &path : more->elements()) {
                if (path.isString()) {
                    moreInputs.append(path.text());
                }
            }
        }
        homeTab->restoreDraftExtras(schema, moreInputs);
    }
    m_draftTimer = new QTimer(this);
    m_draftTimer->setSingleShot(true);
    m_draftTimer->setInterval(2000);
    connect(m_draftTimer, &QTimer::timeout, this, SlotGuard::slot(this, &TAppForm::saveDraft));
    connect(homeTab, &HomeTab::draftChanged, m_draftTimer, qOverload<>(&QTimer::start));

    // Asked once the window is up, not in the middle of its making.
    QTimer::singleShot(0, this, SlotGuard::slot(this, &TAppForm::offerWaitingRows));
}

void TAppForm::closeEvent(QCloseEvent *event)
{
    bool close = true;
    SlotGuard::guarded([&] { close = modelsTab->confirmClosing() && tasksTab->confirmClosing(); });
    if (close) {
        QMainWindow::closeEvent(event);
    } else {
        event->ignore();
    }
}

void TAppForm::saveDraft()
{
    if (!m_keepSession) {
        return;
    }
    const PromptDraft draft = homeTab->draft();
    json::Value object = json::Value::object();
    object.insert(QStringLiteral("prompt"), json::Value::string(draft.prompt));
    object.insert(QStringLiteral("system"), json::Value::string(draft.system));
    object.insert(QStringLiteral("inputImageAudio"), json::Value::string(draft.input));
    if (!draft.schema.isEmpty()) {
        object.insert(QStringLiteral("schema"), json::Value::string(draft.schema));
    }
    if (!draft.moreInputs.isEmpty()) {
        json::Value inputs = json::Value::array();
        for (const QString &path : draft.moreInputs) {
            inputs.append(json::Value::string(path));
        }
        object.insert(QStringLiteral("moreInputs"), std::move(inputs));
    }
    datafile::write(m_core.dataFolder() + QLatin1StringView(DraftFile), object, true); // the prompt is private
}

void TAppForm::saveSession()
{
    if (!m_keepSession) {
        return;
    }
    // Each part on its own: a file that cannot be written does not keep the others from being kept.
    SlotGuard::guarded([this] {
        Settings &settings = m_core.settings();
        settings.write(SettingsKey::WindowGeometry, QString::fromLatin1(saveGeometry().toBase64()));
        settings.write(SettingsKey::ActiveTab, PageControl1->currentWidget()->objectName());
    });
    SlotGuard::guarded([this] {
        if (m_draftTimer) {
            m_draftTimer->stop();
        }
        saveDraft();
    });
    SlotGuard::guarded([this] { keepWaitingRows(m_core.dataFolder(), m_core.queue().rows().entries()); });
}

void TAppForm::offerWaitingRows()
{
    const QList<QueueEntry> rows = takeWaitingRows(m_core.dataFolder());
    if (rows.isEmpty()) {
        return;
    }
    const QString question =
        rows.size() == 1 ? Tr("1 prompt was waiting when Promptwright closed: queue it again?")
                         : Tr("%1 prompts were waiting when Promptwright closed: queue them again?").arg(rows.size());
    if (Dialogs::askYesNo(question) != Dialogs::mrYes) {
        return;
    }
    RunQueue &queue = m_core.queue();
    for (const QueueEntry &waiting : rows) {
        const int row = queue.AddQueueEntry(waiting.Model, waiting.Prompt, waiting.InputImageAudio, waiting.OutputFile,
                                            waiting.Origin, waiting.TaskName);
        QueueEntry entry = queue.rows().entry(row);
        entry.System = waiting.System;
        entry.OnlyWhenChanged = waiting.OnlyWhenChanged;
        entry.Fallback = waiting.Fallback;
        queue.rows().setEntry(row, entry);
    }
}
