// Answers in Markdown turned into HTML for the page form of an output file.
#pragma once

#include <QString>

// CommonMark to HTML with raw HTML kept, except that the opening "<" of a raw tag of applet, body,
// frame, frameset, head, html, iframe, object or script is written as "&lt;", so such a tag shows as
// text and forms no element. Throws AppError when the converter fails.
QString markdownToHtml(const QString &markdown);
