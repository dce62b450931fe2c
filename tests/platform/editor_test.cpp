// Which program opens a data file for hand-editing.
#include "platform/editor.h"

#include <gtest/gtest.h>

namespace {

TEST(TextEditorCommand, PrefersVisualThenEditorThenDesktopDefault)
{
    const QString path = QStringLiteral("/data/my models.json");
    const struct
    {
        const char *visual;
        const char *editor;
        const char *program; // and its own arguments, "|" between them
    } cases[] = {
        {"code --wait", "vi", "code|--wait"},
        {nullptr, "\"/opt/My Editor/edit\" -n", "/opt/My Editor/edit|-n"},
        {"", "nano", "nano"},
        {nullptr, nullptr, "xdg-open"},
        {"  ", nullptr, "xdg-open"},
    };
    for (const auto &c : cases) {
        QProcessEnvironment environment;
        if (c.visual) {
            environment.insert(QStringLiteral("VISUAL"), QString::fromLatin1(c.visual));
        }
        if (c.editor) {
            environment.insert(QStringLiteral("EDITOR"), QString::fromLatin1(c.editor));
        }
        EXPECT_EQ(textEditorCommand(path, environment), QString::fromLatin1(c.program).split(QLatin1Char('|')) << path)
            << (c.visual ? c.visual : "-");
    }
}

TEST(OpenInTextEditor, WithHook_HandsThePathOverInsteadOfStartingAProgram)
{
    QStringList opened;
    setTextEditorHook([&](const QString &path) { opened.append(path); });

    EXPECT_TRUE(openInTextEditor(QStringLiteral("/data/tasks.json")));
    setTextEditorHook({});

    EXPECT_EQ(opened, QStringList{QStringLiteral("/data/tasks.json")});
}

} // namespace
