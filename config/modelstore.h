// The user's list of model endpoints and its file models.json.
#pragma once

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
    qint32 ResponseTimeout = 0;   // seconds

    bool operator==(const TModelConfig &) const = default;
};

class ModelStore
{
public:
    explicit ModelStore(QString modelsFile);

    const QString &ModelsFile() const { return m_modelsFile; }
    const QList<TModelConfig> &ModelList() const { return m_models; }

    // Silent on every failure; a file that is not JSON is preserved and replaced by the presets.
    void LoadModels();
    // Throws AppError: "'%s' is not a valid floating point value", or a write failure.
    void SaveModels();
    void CreateDefaultModels();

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
    QList<TModelConfig> m_models;
    bool m_fileNeedsPreserving = false; // the file on disk failed to load: keep a copy before replacing it
};
