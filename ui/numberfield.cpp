// Digits-only entry with range clamping on focus loss.
#include "ui/numberfield.h"

#include <algorithm>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

NumberField::NumberField(int initialValue, QWidget *parent) : QLineEdit(parent)
{
    // The validator limits typing only; setText from code passes it by.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), this));
    setValue(initialValue);
}

// The range is not applied here: "0" gives 0, and only an empty or non-numeric text gives the
// fallback.
int NumberField::valueOr(int fallback) const
{
    bool ok = false;
    const int value = text().toInt(&ok);
    return ok ? value : fallback;
}

void NumberField::setValue(int value)
{
    setText(QString::number(value));
}

void NumberField::focusOutEvent(QFocusEvent *event)
{
    // Clamping comes first, so that editingFinished, sent by the base class, finds the corrected
    // text.
    clampIntoRange();
    QLineEdit::focusOutEvent(event);
}

void NumberField::clampIntoRange()
{
    bool ok = false;
    // Read as 64 bits, so 5000000000 set from code still clamps to 999999999.
    const qlonglong value = text().trimmed().toLongLong(&ok);
    if (!ok) {
        return;
    }
    const qlonglong clamped = std::clamp<qlonglong>(value, MinValue, MaxValue);
    if (clamped != value) {
        setValue(static_cast<int>(clamped));
    }
}
