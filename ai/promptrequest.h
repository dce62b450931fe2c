// One service call of a run, as plain values: the texts are as the user wrote them. Whatever goes into
// the request body is escaped there, once, by composeRequestBody.
#pragma once

#include "config/apichoice.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Every member has an initializer, so that a designated initializer names only the members it sets.
struct PromptRequest
{
    QString apiUrl{}; // the model's API address; the dialect's path is appended to it as it stands
    QString apiKey{}; // goes into the dialect's key header, never into the body
    QString model{};
    QString tokenLimit{};  // inserted as written, a bare number
    QString temperature{}; // likewise
    QString prompt{};
    QString input{};                      // a local file path, a web address or empty
    QStringList moreInputs{};             // further inputs of the same kinds, sent after it in order
    QString system{};                     // the run's system instructions; empty for none
    QByteArray schema{};                  // a JSON Schema the answer must follow, compact JSON; empty for none
    bool schemaStrict = false;            // the schema keeps to OpenAI's strict subset
    ApiChoice api = ApiChoice::Automatic; // the model's choice of protocol
    bool stream = false;                  // ask for the answer as server-sent events
    int connectionTimeout = 0;            // seconds to connect; zero or less: the client's default
    int responseTimeout = 0;              // seconds of silence once the request is sent; zero or less: none
    int totalTimeout = 0;                 // seconds the whole call may take, streamed or not; zero or less: none
};
