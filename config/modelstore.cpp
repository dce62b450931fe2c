// The model list, its presets and models.json.
#include "config/modelstore.h"

#include "config/datafile.h"
#include "config/endpoints.h"
#include "config/error.h"
#include "config/json.h"

#include <QFile>

namespace {

TModelConfig preset(const char *name, const QString &url, const char *model)
{
    return TModelConfig{QString::fromUtf8(name),
                        url,
                        QStringLiteral("API_KEY"),
                        QString::fromUtf8(model),
                        QStringLiteral("0.1"),
                        10000,
                        10,
                        120};
}

// Text members: a string gives its contents, a number its token as written.
std::optional<TModelConfig> readModel(const json::Value &element)
{
    TModelConfig m;
    if (element.isObject() && datafile::readText(element, u"name", m.Name) &&
        datafile::readText(element, u"apiUrl", m.APIURL) && datafile::readText(element, u"apiKey", m.APIKey) &&
        datafile::readText(element, u"apiModel", m.Model) &&
        datafile::readText(element, u"temperature", m.Temperature) &&
        datafile::readInteger(element, u"maxTokens", m.MaxTokens) &&
        datafile::readInteger(element, u"connectionTimeout", m.ConnectionTimeout) &&
        datafile::readInteger(element, u"responseTimeout", m.ResponseTimeout)) {
        return m;
    }
    return std::nullopt;
}

} // namespace

QString NormalizedTemperature(const QString &temperature)
{
    const QString text = temperature.trimmed();
    const auto refuse = [&] { throw AppError(QStringLiteral("'%1' is not a valid floating point value").arg(text)); };

    // [+-] digits [. digits] [(e|E) [+-] digits], with digits on at least one side of the point.
    qsizetype i = 0;
    const auto digitsFrom = [&](qsizetype from) {
        qsizetype to = from;
        while (to < text.size() && text[to].unicode() >= u'0' && text[to].unicode() <= u'9') {
            ++to;
        }
        return to;
    };
    QString sign;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-') {
            sign = QStringLiteral("-");
        }
        ++i;
    }
    const qsizetype intEnd = digitsFrom(i);
    QString integer = text.mid(i, intEnd - i);
    i = intEnd;
    QString fraction;
    bool point = false;
    if (i < text.size() && text[i] == u'.') {
        point = true;
        const qsizetype fracEnd = digitsFrom(i + 1);
        fraction = text.mid(i + 1, fracEnd - i - 1);
        i = fracEnd;
    }
    if (integer.isEmpty() && fraction.isEmpty()) {
        refuse();
    }
    QString exponent;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < text.size() && (text[j] == u'+' || text[j] == u'-')) {
            ++j;
        }
        const qsizetype expEnd = digitsFrom(j);
        if (expEnd == j) {
            refuse();
        }
        exponent = text.mid(i, expEnd - i);
        i = expEnd;
    }
    if (i != text.size()) {
        refuse();
    }
    // The JSON form of the same number: no plus sign, no leading zeros, digits on both sides of a point.
    while (integer.size() > 1 && integer.front() == u'0') {
        integer.remove(0, 1);
    }
    if (integer.isEmpty()) {
        integer = QStringLiteral("0");
    }
    QString result = sign + integer;
    if (point && !fraction.isEmpty()) {
        result += QLatin1Char('.') + fraction;
    }
    return result + exponent;
}

ModelStore::ModelStore(QString modelsFile) : m_modelsFile(std::move(modelsFile)) {}

datafile::FileState ModelStore::ModelsFileState() const
{
    if (!QFile::exists(m_modelsFile)) {
        return datafile::FileState::Missing;
    }
    const std::optional<QByteArray> bytes = datafile::read(m_modelsFile);
    const std::optional<json::Value> doc = bytes ? json::parse(QByteArrayView(*bytes)) : std::nullopt;
    if (!doc || !doc->isArray()) {
        return datafile::FileState::Unreadable;
    }
    for (const json::Value &element : doc->elements()) {
        if (!readModel(element)) {
            return datafile::FileState::Unreadable;
        }
    }
    return datafile::FileState::Loadable;
}

void ModelStore::LoadModels()
{
    try {
        if (!QFile::exists(m_modelsFile)) {
            m_fileNeedsPreserving = false;
            CreateDefaultModels();
            return;
        }
        const std::optional<QByteArray> bytes = datafile::read(m_modelsFile);
        if (!bytes) {
            m_fileNeedsPreserving = true; // unreadable now; never replaced without a copy
            return;
        }
        const std::optional<json::Value> doc = json::parse(QByteArrayView(*bytes));
        if (!doc || (doc->isArray() && doc->elements().isEmpty())) {
            // An empty list holds nothing worth keeping; any other text the user may still need.
            m_fileNeedsPreserving = !doc;
            CreateDefaultModels();
            return;
        }
        if (!doc->isArray()) {
            m_fileNeedsPreserving = true;
            return;
        }
        QList<TModelConfig> models;
        models.reserve(doc->elements().size());
        for (const json::Value &element : doc->elements()) {
            const std::optional<TModelConfig> model = readModel(element);
            if (!model) {
                m_fileNeedsPreserving = true;
                return;
            }
            models.append(*model);
        }
        m_models = std::move(models);
        m_fileNeedsPreserving = false;
    } catch (const AppError &) {
        // Loading is silent: a preset list that could not be written stays in memory, and the
        // next save reports the problem.
    }
}

void ModelStore::SaveModels()
{
    // Every value is checked before the file is touched.
    QList<QString> temperatures;
    json::Value list = json::Value::array();
    for (const TModelConfig &m : std::as_const(m_models)) {
        temperatures.append(NormalizedTemperature(m.Temperature));
        json::Value object = json::Value::object();
        object.insert(QStringLiteral("name"), json::Value::string(m.Name));
        object.insert(QStringLiteral("apiUrl"), json::Value::string(m.APIURL));
        object.insert(QStringLiteral("apiKey"), json::Value::string(m.APIKey));
        object.insert(QStringLiteral("apiModel"), json::Value::string(m.Model));
        object.insert(QStringLiteral("temperature"), json::Value::number(temperatures.last()));
        object.insert(QStringLiteral("maxTokens"), json::Value::number(QString::number(m.MaxTokens)));
        object.insert(QStringLiteral("connectionTimeout"), json::Value::number(QString::number(m.ConnectionTimeout)));
        object.insert(QStringLiteral("responseTimeout"), json::Value::number(QString::number(m.ResponseTimeout)));
        list.append(std::move(object));
    }
    if (m_fileNeedsPreserving) {
        datafile::preserve(m_modelsFile);
        m_fileNeedsPreserving = false;
    }
    datafile::write(m_modelsFile, list, true); // the file holds the API keys
    for (qsizetype i = 0; i < m_models.size(); ++i) {
        m_models[i].Temperature = temperatures[i]; // the list shows what the file now holds
    }
}

void ModelStore::CreateDefaultModels()
{
    m_models = PresetModels();
    SaveModels();
}

QList<TModelConfig> ModelStore::PresetModels()
{
    return {
        preset("Ollama", QStringLiteral("http://127.0.0.1:11434"), "gemma4:e2b"),
        preset("LM Studio", QStringLiteral("http://127.0.0.1:1234"), "qwen/qwen3.5-9b"),
        preset("OpenAI", OpenAIBaseUrl, "gpt-5-mini"),
        preset("Claude", AnthropicBaseUrl, "claude-sonnet-4-6"),
        preset("Gemini", GeminiBaseUrl, "gemini-2.0-flash"),
    };
}

void ModelStore::AddModel(const TModelConfig &model)
{
    m_models.append(model);
}

void ModelStore::UpdateModel(int index, const TModelConfig &model)
{
    datafile::replaceAt(m_models, index, model);
}

void ModelStore::DeleteModel(int index)
{
    datafile::removeAt(m_models, index);
}

void ModelStore::SwapModels(int a, int b)
{
    datafile::swapAt(m_models, a, b);
}

void ModelStore::MoveModelUp(int index)
{
    datafile::moveUp(m_models, index);
}

void ModelStore::MoveModelDown(int index)
{
    datafile::moveDown(m_models, index);
}

void ModelStore::MoveModelToTop(int index)
{
    datafile::moveToTop(m_models, index);
}

void ModelStore::MoveModelToBottom(int index)
{
    datafile::moveToBottom(m_models, index);
}

int ModelStore::FindModelIndex(const QString &name) const
{
    for (qsizetype i = 0; i < m_models.size(); ++i) {
        if (m_models[i].Name == name) {
            return int(i);
        }
    }
    return -1;
}
