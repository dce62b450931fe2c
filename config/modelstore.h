// The user's list of model endpoints and its file models.json.
//
// models.json holds the API keys, so it is written readable by its owner only. A models.json that
// could not be loaded (not JSON, or not a list of complete model entries) is never lost: before the
// presets or the next save replace it, its content is copied beside it as "models.json.unreadable"
// (then "models.json (2).unreadable", ... so that no earlier copy is overwritten), where the user
// can find it and take the keys back by hand.
//
// Two optional members follow the eight: "api" (the protocol chosen by hand; absent means the
// address decides, and a value this version does not know reads as that too) and "stream" (true:
// answers are asked for as a stream of events). Each is written only when it differs from what its
// absence means, so a list that uses neither stays byte for byte what older versions write.
//
// The temperature is written as a JSON number, so every save checks and normalises it: surrounding
// blanks are trimmed; an empty text, or anything that is not a decimal number in dot notation
// (optionally with an exponent), is refused with "'<text>' is not a valid floating point value";
// a number that JSON would not accept as written is saved in its plain JSON form with the same value
// ("+0.5" and ".5" become "0.5", "5." becomes "5", "007" becomes "7"), and the list takes that form.
#pragma once

#include "config/apichoice.h"
#include "config/datafile.h"
#include "config/sharedlist.h"

#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>

struct TModelConfig
{
    QString Name;
    QString APIURL;
    QString APIKey;
    QString Model;
    QString Temperature; // decimal text in dot notation, kept as typed ("0.10")
    qint32 MaxTokens = 0;
    qint32 ConnectionTimeout = 0; // seconds
    qint32 ResponseTimeout = 0;   // seconds (while streaming: the longest silence between events)
    // Optional in models.json ("api", "stream"); a file without them means Automatic and unstreamed.
    ApiChoice Api = ApiChoice::Automatic;
    bool Stream = false;
    // Optional prices per million tokens ("pricePerMillionInput", "pricePerMillionOutput"), as the
    // number's text; empty for none. See config/modelprice.h.
    QString PricePerMillionInput = {};
    QString PricePerMillionOutput = {};

    bool operator==(const TModelConfig &) const = default;
};

// The temperature's text as a JSON number token; throws AppError for a text that is no number.
QString NormalizedTemperature(const QString &temperature);

class ModelStore
{
public:
    explicit ModelStore(QString modelsFile);

    const QString &ModelsFile() const { return m_modelsFile; }
    const QList<TModelConfig> &ModelList() const { return m_models.items(); }

    // Silent on every failure; a file that is not JSON is preserved and replaced by the presets.
    void LoadModels();
    // Looks at models.json without loading or writing anything, for callers that must report a file
    // that LoadModels would silently pass over.
    datafile::FileState ModelsFileState() const;
    // Loads the file again when it no longer holds what this store last read or wrote; true when it did.
    bool ReloadIfChanged();
    // A read-modify-write under the data folder's lock: the file as it is on disk, with this store's
    // changes since its last load or save applied by identity (a model's name and its place among the
    // models of that name), replaced atomically. Throws AppError: "'%s' is not a valid floating point
    // value", a write failure, or a lock not had in time; the changes stay waiting then.
    void SaveModels();
    // Where the model of the last change made before the last save stands now; -1 when it is gone.
    int lastChangedModel() const { return m_lastChanged; }
    void CreateDefaultModels();
    // The five presets that CreateDefaultModels puts in the list, without touching any store.
    static QList<TModelConfig> PresetModels();

    void AddModel(const TModelConfig &model);
    void UpdateModel(int index, const TModelConfig &model);
    void DeleteModel(int index);
    void SwapModels(int a, int b);
    void MoveModelUp(int index);
    void MoveModelDown(int index);
    void MoveModelToTop(int index);
    void MoveModelToBottom(int index);
    int FindModelIndex(const QString &name) const;

private:
    QString m_modelsFile;
    datafile::SharedList<TModelConfig> m_models;
    std::optional<QByteArray> m_knownBytes; // the file as last read or written here
    int m_lastChanged = -1;
};
