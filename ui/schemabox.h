// The "Schema" box of the Home tab and the task editor: a JSON Schema the answer must follow, typed
// inline or chosen as a file ("@/path/to/schema.json"), checked before it is run or saved.
#pragma once

#include <QString>

class QLineEdit;
class QPushButton;
class QWidget;

namespace SchemaBox {

// The box, with its placeholder and tool tip, and its file button, which puts "@" and the chosen path
// into the box.
QLineEdit *makeEdit(QWidget *parent, const QString &objectName);
QPushButton *makeFileButton(QLineEdit *box, QWidget *parent, const QString &objectName);

// What the box holds as a task's setting (an inline schema as typed, a file as "@/absolute/path"),
// into *setting; false after a warning, the box focused, when the schema is not valid.
bool check(QLineEdit *box, QString *setting = nullptr);

} // namespace SchemaBox
