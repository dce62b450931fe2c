/*
 * Builds the schema field and its file button, and validates what the field holds. A leading "@"
 * marks the rest of the text as a file path; the button writes that form, and check hands the text
 * to schemaSetting, whose AppError means rejection.
 */
#include "ui/schemabox.h"

#include "ai/answerschema.h"
#include "base/error.h"
#include "base/translation.h"
#include "ui/dialogs.h"
#include "ui/slotguard.h"

#include <QLineEdit>
#include <QPushButton>

namespace SchemaBox {

QLineEdit *makeEdit(QWidget *parent, const QString &objectName)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(objectName);
    box->setPlaceholderText(Tr("Optional: a JSON Schema, or @ and the path of a schema file"));
    box->setToolTip(Tr("The answer must be JSON that follows this schema; one that does not fails the run and is "
                       "kept beside the output as NAME.invalid.json"));
    box->setAccessibleName(Tr("JSON Schema of the answer"));
    return box;
}

QPushButton *makeFileButton(QLineEdit *box, QWidget *parent, const QString &objectName)
{
    auto *button = new QPushButton(Tr("Browse..."), parent);
    button->setObjectName(objectName);
    button->setAccessibleName(Tr("Choose a schema file"));
    // With the box as context, Qt drops the connection when the box is destroyed, so the captured
    // pointer is not used afterwards.
    QObject::connect(button, &QPushButton::clicked, box, [box] {
        SlotGuard::guarded([box] {
            const QString current = box->text().trimmed();
            // The dialog starts from the file already named: "@/a/b.json" passes "/a/b.json",
            // while an inline schema passes no path.
            const QString path =
                Dialogs::getOpenFileName(box, QStringLiteral("JSON Schema (*.json);;Any File (*)"), QStringLiteral("json"),
                                         current.startsWith(QLatin1Char('@')) ? current.mid(1) : QString());
            // An empty path leaves the box's text as it was.
            if (!path.isEmpty()) {
                box->setText(QLatin1Char('@') + path);
            }
        });
    });
    return button;
}

bool check(QLineEdit *box, QString *setting)
{
    try {
        // Runs before the assignment, so a rejected schema leaves the caller's setting unchanged.
        const QString checked = schemaSetting(box->text());
        if (setting != nullptr) {
            *setting = checked;
        }
        return true;
    } catch (const AppError &error) {
        Dialogs::warning(TranslateMessage(error.message()));
        box->setFocus();
        return false;
    }
}

} // namespace SchemaBox
