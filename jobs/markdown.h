// Answers in Markdown turned into HTML for the page form of an output file.
#pragma once

#include <QString>

// GitHub-flavoured Markdown (CommonMark with pipe tables, ~~strikethrough~~, bare addresses as links
// and "- [x]" task lists) to HTML with raw HTML kept, except that the opening "<" of a raw tag of
// applet, body, frame, frameset, head, html, iframe, object or script, and of the tags GitHub's tag
// filter defuses (title, textarea, style, xmp, noembed, noframes, plaintext), is written as "&lt;", so
// such a tag shows as text and forms no element; links and pictures that would run script lead
// nowhere. Throws AppError when the converter fails.
QString markdownToHtml(const QString &markdown);
