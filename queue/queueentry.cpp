/*
 * Copies a queue row and its model into the request a run works from, so later edits of the row do
 * not reach it; of the fallback list it passes on only whether a model is left.
 */
#include "queue/queueentry.h"

RunRequest runRequestFor(const QueueEntry &row, const TModelConfig &model)
{
    RunRequest request;
    request.queueId = row.ID;
    request.prompt = row.Prompt;
    request.system = row.System;
    request.schema = row.Schema;
    request.moreInputs = row.MoreInputs;
    request.inputImageAudio = row.InputImageAudio;
    request.origin = row.Origin;
    request.taskName = row.TaskName;
    request.modelName = row.Model;
    request.outputFile = row.OutputFile;
    request.note = row.Note;
    request.onlyWhenChanged = row.OnlyWhenChanged;
    request.hasFallback = !row.Fallback.isEmpty();
    request.rules = row.Rules;
    request.model = model;
    return request;
}
