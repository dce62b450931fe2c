// Collects the program's interface texts from its sources: the string literals passed to Tr, TrNoop
// and TrLines, and the messages of AppError and UsageError (shown translated through
// TranslateMessage). Writes them sorted, one a line, and as a C++ table compiled into the program,
// which checks language files against it (promptwright --check-language).
//
//   collecttexts SOURCE_FOLDER TEXTS_TXT TEXTS_CPP
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folders of the program itself; tests, benchmarks and this tool are not part of it.
const char *const ProgramFolders[] = {"base", "platform", "config",  "ai",  "jobs", "queue",
                                      "ui",   "i18n",     "windows", "cli", "app"};

struct Marker
{
    std::string text; // what stands before the literal
    bool splitLines;  // each line of the literal is a text of its own
};

// A marker is followed by the literals, or by QStringLiteral( and the literals; blanks and line
// breaks may stand between them.
const Marker Markers[] = {
    {"Tr(", false},        {"TrNoop(", false},  {"TrLines(", true},
    {"Translate(", false}, {"AppError(", true}, {"UsageError{", true},
};

size_t skipSpace(const std::string &source, size_t at)
{
    while (at < source.size() && std::isspace(static_cast<unsigned char>(source[at]))) {
        ++at;
    }
    return at;
}

bool isIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Reads adjacent string literals from position at; false when none starts there.
bool readLiterals(const std::string &source, size_t at, std::string &value)
{
    bool any = false;
    for (;;) {
        while (at < source.size() && std::isspace(static_cast<unsigned char>(source[at]))) {
            ++at;
        }
        if (source.compare(at, 2, "u8") == 0 && at + 2 < source.size() && source[at + 2] == '"') {
            at += 2;
        }
        if (at >= source.size() || source[at] != '"') {
            return any;
        }
        ++at;
        while (at < source.size() && source[at] != '"') {
            char c = source[at++];
            if (c == '\\' && at < source.size()) {
                const char e = source[at++];
                switch (e) {
                case 'n':
                    c = '\n';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case 't':
                    c = '\t';
                    break;
                default:
                    c = e;
                    break;
                }
            }
            value += c;
        }
        ++at;
        any = true;
    }
}

// A text with words in it; a line of values only ("%1: %2") has nothing to translate.
bool hasWords(const std::string &text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            ++i;
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(text[i])) || static_cast<unsigned char>(text[i]) >= 0x80) {
            return true;
        }
    }
    return false;
}

void addText(std::set<std::string> &texts, const std::string &text, bool splitLines)
{
    std::vector<std::string> lines{std::string()};
    for (const char c : text) {
        if (splitLines && (c == '\r' || c == '\n')) {
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    for (const std::string &line : lines) {
        if (hasWords(line)) {
            texts.insert(line);
        }
    }
}

void scan(const std::string &source, std::set<std::string> &texts)
{
    for (const Marker &marker : Markers) {
        for (size_t at = source.find(marker.text); at != std::string::npos; at = source.find(marker.text, at + 1)) {
            if (at > 0 && (isIdentifierChar(source[at - 1]) || source[at - 1] == '"')) {
                continue;
            }
            size_t start = skipSpace(source, at + marker.text.size());
            const std::string wrapper = "QStringLiteral(";
            if (source.compare(start, wrapper.size(), wrapper) == 0) {
                start += wrapper.size();
            } else if (marker.text != "Tr(" && marker.text != "TrNoop(" && marker.text != "TrLines(") {
                continue; // Translate and the errors take a QString
            }
            std::string value;
            if (readLiterals(source, start, value) && !value.empty()) {
                addText(texts, value, marker.splitLines);
            }
        }
    }
}

std::string cppLiteral(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '?':
            out += "\\?";
            break; // no trigraphs
        default:
            out += c;
            break;
        }
    }
    return out + "\"";
}

// Writes the file only when its content changes, so that an unchanged list compiles nothing.
void writeIfChanged(const fs::path &path, const std::string &content)
{
    std::ifstream old(path, std::ios::binary);
    std::stringstream existing;
    existing << old.rdbuf();
    if (old && existing.str() == content) {
        return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::cerr << "usage: collecttexts SOURCE_FOLDER TEXTS_TXT TEXTS_CPP\n";
        return 2;
    }
    const fs::path root = argv[1];
    std::vector<fs::path> files;
    for (const char *folder : ProgramFolders) {
        for (const auto &entry : fs::recursive_directory_iterator(root / folder)) {
            const fs::path &path = entry.path();
            const std::string relative = fs::relative(path, root).generic_string();
            if (relative.rfind("i18n/tools/", 0) == 0 || !entry.is_regular_file()) {
                continue;
            }
            if (path.extension() == ".cpp" || path.extension() == ".h") {
                files.push_back(path);
            }
        }
    }
    std::sort(files.begin(), files.end());
    std::set<std::string> texts;
    for (const fs::path &path : files) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        scan(content.str(), texts);
    }
    std::string list;
    std::string table = "// Made by collecttexts from the program's sources; do not edit.\n"
                        "#include \"i18n/programtexts.h\"\n\n"
                        "const QStringList &ProgramTexts()\n{\n    static const QStringList texts = {\n";
    for (const std::string &text : texts) {
        list += text + "\n";
        table += "        QString::fromUtf8(" + cppLiteral(text) + "),\n";
    }
    table += "    };\n    return texts;\n}\n";
    writeIfChanged(argv[2], list);
    writeIfChanged(argv[3], table);
    return 0;
}
