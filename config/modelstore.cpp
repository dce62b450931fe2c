// The model list, its presets and models.json.
#include "config/modelstore.h"

#include "base/error.h"
#include "config/datafile.h"
#include "config/endpoints.h"
#include "config/json.h"
#include "config/modelprice.h"
#include "platform/datafolderlock.h"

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
        if (const json::Value *api = element.member(u"api"); api != nullptr && api->isString()) {
            m.Api = apiChoiceFromKey(api->text()).value_or(ApiChoice::Automatic);
        }
        if (const json::Value *stream = element.member(u"stream")) {
            m.Stream = stream->type() == json::Value::Type::True;
        }
        readModelPrices(element, m);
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

namespace {

// The list a models.json holds; nullopt when it is not JSON or not a list of complete entries.
std::optional<QList<TModelConfig>> parseModels(const std::optional<QByteArray> &bytes)
{
    const std::optional<json::Value> doc = bytes ? json::parse(QByteArrayView(*bytes)) : std::nullopt;
    if (!doc || !doc->isArray()) {
        return std::nullopt;
    }
    QList<TModelConfig> models;
    models.reserve(doc->elements().size());
    for (const json::Value &element : doc->elements()) {
        const std::optional<TModelConfig> model = readModel(element);
        if (!model) {
            return std::nullopt;
        }
        models.append(*model);
    }
    return models;
}

QList<TModelConfig> presets()
{
    return {
        preset("Ollama", QStringLiteral("http://127.0.0.1:11434"), "gemma4:e2b"),
        preset("LM Studio", QStringLiteral("http://127.0.0.1:1234"), "qwen/qwen3.5-9b"),
        preset("OpenAI", OpenAIBaseUrl, "gpt-5-mini"),
        preset("Claude", AnthropicBaseUrl, "claude-sonnet-4-6"),
        preset("Gemini", GeminiBaseUrl, "gemini-2.0-flash"),
    };
}

} // namespace

ModelStore::ModelStore(QString modelsFile) : m_modelsFile(std::move(modelsFile)) {}

datafile::FileState ModelStore::ModelsFileState() const
{
    if (!QFile::exists(m_modelsFile)) {
        return datafile::FileState::Missing;
    }
    return parseModels(datafile::read(m_modelsFile)) ? datafile::FileState::Loadable : datafile::FileState::Unreadable;
}

void ModelStore::LoadModels()
{
    try {
        m_knownBytes = datafile::read(m_modelsFile);
        if (!QFile::exists(m_modelsFile)) {
            CreateDefaultModels();
            return;
        }
        if (!m_knownBytes) {
            return; // unreadable now; never replaced without a copy
        }
        const std::optional<json::Value> doc = json::parse(QByteArrayView(*m_knownBytes));
        if (!doc || (doc->isArray() && doc->elements().isEmpty())) {
            // An empty list holds nothing worth keeping; any other text is copied aside by the save.
            CreateDefaultModels();
            return;
        }
        // A list that cannot be used leaves the models read before in use; the next save keeps a copy.
        if (std::optional<QList<TModelConfig>> models = parseModels(m_knownBytes)) {
            m_models.adopt(std::move(*models));
        }
    } catch (const AppError &) {
        // Loading is silent: a preset list that could not be written stays in memory, and the
        // next save reports the problem.
    }
}

bool ModelStore::ReloadIfChanged()
{
    if (datafile::read(m_modelsFile) == m_knownBytes) {
        return false;
    }
    LoadModels();
    return true;
}

void ModelStore::SaveModels()
{
    const std::unique_ptr<DataFolderLock> lock = datafile::lockFolderOf(m_modelsFile);
    const std::optional<QByteArray> bytes = datafile::read(m_modelsFile);
    std::optional<QList<TModelConfig>> onDisk = parseModels(bytes);
    int lastChanged = -1;
    QList<TModelConfig> models = m_models.merged(onDisk, &lastChanged);

    // Every value is checked before the file is touched.
    json::Value list = json::Value::array();
    for (TModelConfig &m : models) {
        m.Temperature = NormalizedTemperature(m.Temperature); // the list shows what the file now holds
        m.PricePerMillionInput = NormalizedPrice(m.PricePerMillionInput);
        m.PricePerMillionOutput = NormalizedPrice(m.PricePerMillionOutput);
        json::Value object = json::Value::object();
        object.insert(QStringLiteral("name"), json::Value::string(m.Name));
        object.insert(QStringLiteral("apiUrl"), json::Value::string(m.APIURL));
        object.insert(QStringLiteral("apiKey"), json::Value::string(m.APIKey));
        object.insert(QStringLiteral("apiModel"), json::Value::string(m.Model));
        object.insert(QStringLiteral("temperature"), json::Value::number(m.Temperature));
        object.insert(QStringLiteral("maxTokens"), json::Value::number(QString::number(m.MaxTokens)));
        object.insert(QStringLiteral("connectionTimeout"), json::Value::number(QString::number(m.ConnectionTimeout)));
        object.insert(QStringLiteral("responseTimeout"), json::Value::number(QString::number(m.ResponseTimeout)));
        if (m.Api != ApiChoice::Automatic) {
            object.insert(QStringLiteral("api"), json::Value::string(apiChoiceKey(m.Api)));
        }
        if (m.Stream) {
            object.insert(QStringLiteral("stream"), json::Value::boolean(true));
        }
        writeModelPrices(object, m);
        list.append(std::move(object));
    }
    if (!onDisk && QFile::exists(m_modelsFile)) {
        // A file that failed to load is one the user may still need, with the keys it holds.
        datafile::preserve(m_modelsFile);
    }
    m_knownBytes = datafile::write(m_modelsFile, list, true); // the file holds the API keys
    m_models.adopt(std::move(models));
    m_lastChanged = lastChanged;
}

void ModelStore::CreateDefaultModels()
{
    // In memory at once; in the file only where it still holds no model when the save comes.
    m_models.adopt({});
    m_models.change([](QList<TModelConfig> &list) {
        if (list.isEmpty()) {
            list = presets();
        }
        return -1;
    });
    SaveModels();
}

QList<TModelConfig> ModelStore::PresetModels()
{
    return presets();
}

void ModelStore::AddModel(const TModelConfig &model)
{
    m_models.add(model);
}

void ModelStore::UpdateModel(int index, const TModelConfig &model)
{
    m_models.update(index, model);
}

void ModelStore::DeleteModel(int index)
{
    m_models.remove(index);
}

void ModelStore::SwapModels(int a, int b)
{
    m_models.swap(a, b);
}

void ModelStore::MoveModelUp(int index)
{
    m_models.move(index, datafile::SharedList<TModelConfig>::Move::Up);
}

void ModelStore::MoveModelDown(int index)
{
    m_models.move(index, datafile::SharedList<TModelConfig>::Move::Down);
}

void ModelStore::MoveModelToTop(int index)
{
    m_models.move(index, datafile::SharedList<TModelConfig>::Move::ToTop);
}

void ModelStore::MoveModelToBottom(int index)
{
    m_models.move(index, datafile::SharedList<TModelConfig>::Move::ToBottom);
}

int ModelStore::FindModelIndex(const QString &name) const
{
    for (qsizetype i = 0; i < m_models.items().size(); ++i) {
        if (m_models.items()[i].Name == name) {
            return int(i);
        }
    }
    return -1;
}
