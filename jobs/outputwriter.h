// Answers written to their output files: the text form (UTF-8 without BOM, CR LF after every line),
// the HTML page form for ".html" and ".htm", the overwrite marker "!" and the missing folders.
#pragma once

#include <QByteArray>
#include <QString>

// The text as file bytes: UTF-8 without BOM, every line break (CR LF, lone CR, lone LF) as CR LF and
// every line, the last included, ended by CR LF. An empty text gives no bytes.
QByteArray crlfFileBytes(const QString &text);

// The same bytes, handed out in pieces of about a megabyte, for writing a long text without holding
// all of it once more. The text must outlive the encoder.
class CrlfEncoder
{
public:
    explicit CrlfEncoder(const QString &text);
    // The next piece in out; false (and out empty) when everything has been handed out.
    bool next(QByteArray &out);

private:
    static constexpr qsizetype ChunkChars = qsizetype(512) * 1024;
    const QString &m_text;
    qsizetype m_position = 0;
    bool m_pendingCr = false;          // the last piece ended with a CR whose LF may follow
    bool m_endedWithLineBreak = false; // the text so far ends with CR or LF
    bool m_done = false;
};

// The lower-cased extension of a path's file name, dot included; empty when the name has none.
QString lowerExtension(const QString &path);

// What the output file holds for an answer: for a path ending in ".html"/".htm" (any letter case) the
// page made from the answer's Markdown, titled with the file's name without folder and extension;
// otherwise the answer itself. A failed conversion leaves the answer as it is.
QString outputFileText(const QString &answer, const QString &outputPath);

// The page around converted HTML; the title is escaped for HTML, so a file name cannot add markup.
QString htmlPage(const QString &title, const QString &bodyHtml);

// Creates the file's folder and every missing folder above it, then writes the text in the file form
// beside the target and renames it into place, so no half-written file is ever left. Throws AppError
// ("Unable to create directory" for a path without a folder part) when the folder or file fails.
void writeOutputFile(const QString &path, const QString &text);

// Creates the first free name among path, "name (2).ext", "name (3).ext", ... as an empty file, in
// one step that fails when the name is taken, and returns it: no other run, in this process or
// another, can choose the same name. Missing folders are made first. Throws AppError as
// writeOutputFile does.
QString reserveOutputFile(const QString &path);

// Where a service's error answer goes when it is not to replace the output: "NAME.error.txt" beside
// the output file, NAME being the output file's name without its extension.
QString errorFileName(const QString &outputPath);
