// The model box's "Refresh" button against loopback services: which addresses are asked, what fills
// the box, and which failures reach the user.
#include "config/modelstore.h"
#include "tests/support/testsupport.h"
#include "ui/dialogs.h"
#include "ui/modelnames.h"
#include "ui/modelstab.h"
#include "ui/numberfield.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using testsupport::child;

// A service on 127.0.0.1 with fixed answers per path; every other path gets a 404 page.
class LoopbackService
{
public:
    // The status and body sent for one path. Successes and errors alike go out as JSON; only
    // unknown paths get HTML.
    struct Answer
    {
        int status;
        std::string body;
    };

    explicit LoopbackService(std::map<std::string, Answer> answers) : m_answers(std::move(answers))
    {
        // Runs on the server's own threads. The answers never change after construction and are
        // read without a lock, while the two records are also read by the test's thread and need
        // one.
        m_server.Get(".*", [this](const httplib::Request &request, httplib::Response &response) {
            {
                const std::lock_guard lock(m_mutex);
                // Recorded before the lookup, so requests that end in a 404 are counted too.
                m_paths.push_back(request.path);
                m_authorizations.push_back(request.get_header_value("Authorization"));
            }
            const auto found = m_answers.find(request.path);
            if (found == m_answers.end()) {
                response.status = 404;
                response.set_content("<html><body>404 page not found</body></html>", "text/html");
                return;
            }
            response.status = found->second.status;
            response.set_content(found->second.body, "application/json");
        });
        // The system picks a free port, and the number is known before the thread starts, so
        // port() is valid as soon as the constructor returns.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // listen_after_bind() blocks until stop() is called, hence the separate thread.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~LoopbackService()
    {
        // The socket listens from bind on; stop() only takes effect once the accept loop is running.
        while (!m_server.is_running()) {
            std::this_thread::yield();
        }
        m_server.stop();
        // The thread uses the members below, and destroying a std::thread that was not joined
        // would end the program.
        m_thread.join();
    }

    int port() const { return m_port; }
    // Returns a copy made under the lock, so a test can compare it while the service is still
    // running.
    std::vector<std::string> paths()
    {
        const std::lock_guard lock(m_mutex);
        return m_paths;
    }
    std::vector<std::string> authorizations()
    {
        const std::lock_guard lock(m_mutex);
        return m_authorizations;
    }

private:
    std::map<std::string, Answer> m_answers;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_paths;
    std::vector<std::string> m_authorizations;
};

// A loopback port that nobody listens on: one the system just handed out and took back.
int closedPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0, which asks the system to choose one; getsockname() then writes the
    // chosen number back here.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr *>(&address), length);
    ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(probe);
    // The socket address holds the port in network byte order, so it is converted before it goes
    // into a URL.
    return ntohs(address.sin_port);
}

// Shows a Models tab with a known starting state in its model box. A test points it at a loopback
// service or a closed port, presses Refresh, and checks the box, the requests received and the
// dialogs shown.
class ModelListButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Dialogs::clearShownDialogs();
        tab.show();
        tab.activateWindow();
        // The blank address test checks keyboard focus, which needs an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));
        // Low limits for both timeouts, so that an attempt without an answer soon ends.
        child<NumberField>(&tab, "edtConnTimeout")->setText(QStringLiteral("5"));
        child<NumberField>(&tab, "edtRespTimeout")->setText(QStringLiteral("5"));
        child<QLineEdit>(&tab, "edtAPIKey")->setText(QStringLiteral("sk-local"));
        // The old items and the typed text are markers: they show whether a refresh replaced the
        // list, left it alone or touched what the user had typed.
        child<QComboBox>(&tab, "cmbModel")->addItems({QStringLiteral("old-1"), QStringLiteral("old-2")});
        child<QComboBox>(&tab, "cmbModel")->setEditText(QStringLiteral("typed"));
    }

    // Nothing is awaited after the click: the tests check the outcome as soon as this returns, so
    // the button must finish its requests before then.
    void refresh(const QString &apiUrl)
    {
        child<QLineEdit>(&tab, "edtAPIURL")->setText(apiUrl);
        QTest::mouseClick(tab.findChild<QToolButton *>(QStringLiteral("ButtonListModels")), Qt::LeftButton);
    }
    QStringList items() const
    {
        QStringList texts;
        for (int i = 0; i < child<QComboBox>(&tab, "cmbModel")->count(); ++i) {
            texts.append(child<QComboBox>(&tab, "cmbModel")->itemText(i));
        }
        return texts;
    }

    testsupport::TempFolder folder;
    ModelStore store{folder.file(QStringLiteral("models.json"))};
    ModelNames modelNames{store};
    ModelsTab tab{store, modelNames};
};

TEST_F(ModelListButtonTest, LocalServerWithDataIds_FillsBoxFromOneRequestAndKeepsTypedText)
{
    LoopbackService service({{"/v1/models", {200, R"({"object":"list","data":[{"id":"qwen3"},{"id":"gemma3"}]})"}}});

    // The address names another endpoint; the list address is derived from it, so /v1/responses
    // becomes /v1/models on the same host and port.
    refresh(QStringLiteral("http://127.0.0.1:%1/v1/responses").arg(service.port()));

    EXPECT_EQ(items(), (QStringList{QStringLiteral("qwen3"), QStringLiteral("gemma3")}));
    EXPECT_EQ(child<QComboBox>(&tab, "cmbModel")->currentText(), QStringLiteral("typed"));
    // The first address gave a list, so the second must not be asked.
    EXPECT_EQ(service.paths(), std::vector<std::string>{"/v1/models"});
    EXPECT_EQ(service.authorizations(), std::vector<std::string>{"Bearer sk-local"});
    EXPECT_TRUE(Dialogs::shownDialogs().isEmpty());
    // No override cursor means the wait cursor was taken back; the failure tests check the same on
    // their paths.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ModelListButtonTest, FirstAddressAnswers404_AsksApiTagsSilentlyAndUsesNames)
{
    // Only the second address is known here, so the first gets the 404 page. This list has another
    // shape: the entries are under "models" and are identified by "name" instead of "id".
    LoopbackService service({{"/api/tags", {200, R"({"models":[{"name":"llama3:8b"},{"name":"phi4"}]})"}}});

    refresh(QStringLiteral("http://127.0.0.1:%1").arg(service.port()));

    EXPECT_EQ(items(), (QStringList{QStringLiteral("llama3:8b"), QStringLiteral("phi4")}));
    // With no path in the API URL, the first request still goes to /v1/models. Its failure stays
    // silent because the second one succeeds.
    EXPECT_EQ(service.paths(), (std::vector<std::string>{"/v1/models", "/api/tags"}));
    EXPECT_TRUE(Dialogs::shownDialogs().isEmpty());
}

TEST_F(ModelListButtonTest, NeitherAddressHasAList_ShowsSecondBodyAsErrorAndKeepsItems)
{
    const std::string errorBody = R"({"error":{"message":"Incorrect API key provided"}})";
    // The first address answers with the HTML page and the second with this JSON, so the text in
    // the dialog tells which failure was reported.
    LoopbackService service({{"/api/tags", {401, errorBody}}});

    refresh(QStringLiteral("http://127.0.0.1:%1").arg(service.port()));

    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    const Dialogs::ShownDialog &shown = Dialogs::shownDialogs().constFirst();
    // The body is shown as received; the message inside the JSON is not picked out.
    EXPECT_EQ(shown.message, QString::fromStdString(errorBody));
    EXPECT_EQ(shown.windowCaption, QStringLiteral("ERROR"));
    EXPECT_EQ(shown.type, Dialogs::DialogType::Error);
    // A failed refresh must not cost the user the list that was already there.
    EXPECT_EQ(items(), (QStringList{QStringLiteral("old-1"), QStringLiteral("old-2")}));
    EXPECT_EQ(child<QComboBox>(&tab, "cmbModel")->currentText(), QStringLiteral("typed"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ModelListButtonTest, HtmlErrorPage_IsShownAsPlainTextNotRendered)
{
    // With no answers at all, both attempts get the 404 page, and still only one dialog appears.
    LoopbackService service({});

    refresh(QStringLiteral("http://127.0.0.1:%1").arg(service.port()));

    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    const Dialogs::ShownDialog &shown = Dialogs::shownDialogs().constFirst();
    EXPECT_EQ(shown.message, QStringLiteral("<html><body>404 page not found</body></html>"));
    // With automatic format detection, Qt would take the tags for rich text and render the page.
    EXPECT_EQ(shown.textFormat, Qt::PlainText);
}

TEST_F(ModelListButtonTest, ServerNotRunning_ShowsOneErrorForTheSecondAttempt)
{
    // Both connections are refused, and the two failures must not add up to two dialogs.
    refresh(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));

    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    EXPECT_EQ(Dialogs::shownDialogs().constFirst().windowCaption, QStringLiteral("ERROR"));
    // There is no response body to show, and the wording of a connection error can vary, so only
    // some text is required.
    EXPECT_FALSE(Dialogs::shownDialogs().constFirst().message.isEmpty());
    EXPECT_EQ(Dialogs::shownDialogs().constFirst().textFormat, Qt::PlainText);
    EXPECT_EQ(items(), (QStringList{QStringLiteral("old-1"), QStringLiteral("old-2")}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ModelListButtonTest, BlankApiUrl_WarnsAndFocusesTheUrlBox)
{
    // Blanks alone count as no address, so the user gets a warning instead of a connection error.
    refresh(QStringLiteral("   "));

    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    EXPECT_EQ(Dialogs::shownDialogs().constFirst().message, QStringLiteral("Please enter API URL!"));
    EXPECT_EQ(Dialogs::shownDialogs().constFirst().windowCaption, QStringLiteral("Warning"));
    // Checked without waiting: the focus must already be in the box when the click returns, ready
    // for typing.
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(&tab, "edtAPIURL"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
