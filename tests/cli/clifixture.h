// The built program started as a command, in temporary data folders, against loopback services.
#pragma once

#include "config/modelstore.h"
#include "tests/ai/loopbackserver.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>

struct CommandResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

class CliTest : public ::testing::Test
{
protected:
    // The environment of a machine without a display.
    static QProcessEnvironment headless()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.webenginecontext.info=false"));
        // Messages in English whatever the machine's language; tests of other languages set their own.
        env.remove(QStringLiteral("LC_ALL"));
        env.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("C"));
        return env;
    }

    // Standard input is empty (/dev/null, as under cron or systemd) unless the caller writes it: run
    // reads piped standard input to its end.
    void startProgram(QProcess &process, const QStringList &arguments, bool writesInput = false) const
    {
        QProcessEnvironment env = headless();
        for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it) {
            env.insert(it.key(), it.value());
        }
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_folder.path());
        if (!writesInput) {
            process.setStandardInputFile(QProcess::nullDevice());
        }
        if (m_childSetup) {
            process.setChildProcessModifier(m_childSetup);
        }
        process.start(QString::fromUtf8(PW_PROGRAM_FILE), arguments);
    }

    // Runs the program to its end with the given standard input.
    CommandResult promptwright(const QStringList &arguments, const QByteArray &input = {}) const
    {
        QProcess process;
        startProgram(process, arguments, true);
        process.write(input);
        process.closeWriteChannel();
        CommandResult result;
        if (!process.waitForFinished(90000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    // Variables set for the program on top of the headless environment.
    QMap<QString, QString> m_environment;

    QString data() const { return m_folder.path(); }
    QString file(const QString &name) const { return m_folder.file(name); }

    void writeModel(const QString &name, const QString &url, const QString &key = QStringLiteral("sk-secret-key"))
    {
        ModelStore store(m_folder.file(QStringLiteral("models.json")));
        if (QFile::exists(store.ModelsFile())) {
            store.LoadModels();
        }
        store.AddModel(TModelConfig{name, url, key, QStringLiteral("tiny"), QStringLiteral("0.5"), 100, 5, 10});
        store.SaveModels();
    }

    // The lines of runs.jsonl as JSON objects.
    // The complete lines of runs.jsonl: a line another process is still appending is not one yet.
    QList<QJsonObject> records() const
    {
        QList<QJsonObject> objects;
        QByteArray text = testsupport::readFile(m_folder.file(QStringLiteral("runs.jsonl")));
        text.truncate(text.lastIndexOf('\n') + 1);
        for (const QByteArray &line : text.split('\n')) {
            if (!line.isEmpty()) {
                objects.append(QJsonDocument::fromJson(line).object());
            }
        }
        return objects;
    }

    testsupport::TempFolder m_folder;
    testsupport::TempFolder m_runtime;
    // Runs in the started program's process before it begins (async-signal-safe calls only).
    std::function<void()> m_childSetup;
};

inline const std::string ResponsesAnswer =
    R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": "Hello there"}]}],
        "usage": {"input_tokens": 11, "output_tokens": 4, "total_tokens": 15}})";
