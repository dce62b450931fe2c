// The whole-number entry fields of the editors (token limit, time-outs, interval).
#pragma once

#include <QLineEdit>

// Accepts digits only, at most nine of them, and clamps its value into 1..999999999 when it loses the
// focus. The text may still be left empty (or be set from code to anything), so readers fall back to a
// default of their own when it is not an integer.
class NumberField final : public QLineEdit
{
    Q_OBJECT

public:
    static constexpr int MinValue = 1;
    static constexpr int MaxValue = 999999999;

    explicit NumberField(int initialValue, QWidget *parent = nullptr);

    // The integer value of the text, or fallback when the text is not an integer.
    int valueOr(int fallback) const;
    void setValue(int value);

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void clampIntoRange();
};
