// The append mode of output files ("+" before the path): each answer is added to the end of a text
// file under a heading line, or as a new dated section of an HTML page made by this program, before
// its closing tags. What the file held stays as it was, and appends from several runs or processes
// at the same moment take turns (the folder is locked while one of them writes).
#pragma once

#include "jobs/outputpath.h"

#include <QString>

// "2026-03-07 18:05 | Daily report | Local" (the task left out for a run that is not a task's).
QString appendHeading(const PathValues &values);

// Adds the answer to the file at path (without its "+"), creating the file and its folders when they are
// missing. For ".html"/".htm" the answer's Markdown becomes a section of the page. Throws AppError when
// the folder or the file cannot be written, or when an existing page was not made by this program.
void appendOutputFile(const QString &path, const QString &answer, const PathValues &values);
