/*
 * Turns a prompt box's raw text into CR LF text, so that "a", Enter, "b" becomes four characters,
 * and sizes such a box by its line count.
 */
#include "ui/memotext.h"

#include <QPlainTextEdit>
#include <QTextDocument>

QString memoText(const QPlainTextEdit *memo)
{
    // Paragraph breaks (Enter) and line separators (Shift+Enter) are both line breaks of the prompt.
    const QString raw = memo->document()->toRawText();
    QString text;
    text.reserve(raw.size() + raw.size() / 16);
    for (const QChar c : raw) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            text += QLatin1StringView("\r\n");
        } else {
            text += c;
        }
    }
    return text;
}

// The height is worked out once: with 17-pixel lines, 3 lines, a document margin of 4, a frame of
// 1 and no contents margins it is 51 + 8 + 2 = 61. A later font change needs another call.
void fitLines(QPlainTextEdit *memo, int lines)
{
    const QMargins margins = memo->contentsMargins();
    const int documentMargin = int(memo->document()->documentMargin());
    memo->setFixedHeight(memo->fontMetrics().lineSpacing() * lines + 2 * documentMargin + margins.top() +
                         margins.bottom() + 2 * memo->frameWidth());
}
