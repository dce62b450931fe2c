/*
 * Runs a D-Bus session bus and a keyring daemon in a temporary home folder, and lets tests read,
 * lock and unlock what is stored there. The start happens once, on the first call of shared(), in
 * a fixed order: the bus, the address it prints, the keyring daemon on that address, then polling
 * until the login keyring answers. Everything later depends on that address: lookups run
 * secret-tool against it, while locking and unlocking open a short-lived probe connection and call
 * the service directly.
 */
#include "tests/support/secretservice.h"

#include <csignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <sys/prctl.h>

namespace testsupport {

namespace {

const QString SecretsName = QStringLiteral("org.freedesktop.secrets");
const QString SecretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString SecretsInterface = QStringLiteral("org.freedesktop.Secret.Service");
// Milliseconds. start() spends one such span on both daemons together; lookup() allows it for each
// run of secret-tool.
const int StartMs = 15000;
// The daemon creates the login keyring with this password, and unlockLoginKeyring() has to present
// the same one.
const char LoginPassword[] = "test-login-password";

// A session bus that starts nothing by itself: without service folders it never activates a keyring
// daemon of the machine's, which would open the user's own keyrings.
const char BusConfiguration[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Killed by the kernel when the test process ends.
void endWithTheTestProcess(QProcess &process)
{
    // Runs in the child between fork and exec, so it must be set before start(). Linux ties this
    // signal to the thread that started the child, so the first call of shared() belongs on a
    // thread that lasts.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// A private connection of its own to the bus, closed when it goes out of scope.
class BusProbe
{
public:
    // The connection name is fixed, so only one probe may exist at a time: a second would get the
    // same connection, and the first to go would close it for both.
    explicit BusProbe(const QString &address)
        : m_connection(QDBusConnection::connectToBus(address, QStringLiteral("pw-secret-service-probe")))
    {
    }
    ~BusProbe() { QDBusConnection::disconnectFromBus(QStringLiteral("pw-secret-service-probe")); }
    BusProbe(const BusProbe &) = delete;
    BusProbe &operator=(const BusProbe &) = delete;

    // The login keyring's object, once the service answers for it.
    std::optional<QDBusObjectPath> loginKeyring()
    {
        // The connection is checked first because interface() can be null without one.
        if (!m_connection.isConnected() || !m_connection.interface()->isServiceRegistered(SecretsName)) {
            return std::nullopt;
        }
        QDBusInterface service(SecretsName, SecretsPath, SecretsInterface, m_connection);
        // Keeps a single unanswered call from using up the whole of StartMs.
        service.setTimeout(5000);
        const QDBusReply<QDBusObjectPath> alias = service.call(QStringLiteral("ReadAlias"), QStringLiteral("default"));
        // The service answers "/" when no collection has the alias, which here means that the
        // login keyring is not there yet.
        if (!alias.isValid() || alias.value().path() == QLatin1StringView("/")) {
            return std::nullopt;
        }
        return alias.value();
    }

    QDBusConnection &connection() { return m_connection; }

private:
    QDBusConnection m_connection;
};

} // namespace

PrivateSecretService *PrivateSecretService::shared(QString *whyNot)
{
    // Never deleted before the process ends (see the header), the daemons' folder aside.
    static PrivateSecretService service;
    // Being static, this runs start() once: later calls get the same service or the same reason,
    // and a failed start is not tried again. An empty text means success.
    static const QString failure = service.start();
    *whyNot = failure;
    return failure.isEmpty() ? &service : nullptr;
}

QString PrivateSecretService::start()
{
    const QString busDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString keyringDaemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    // secret-tool is needed only by lookup(), but is checked here because its absence would later
    // look like a missing entry.
    if (busDaemon.isEmpty() || keyringDaemon.isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty()) {
        return QStringLiteral("dbus-daemon, gnome-keyring-daemon or secret-tool is not installed "
                              "(scripts/install-deps.sh --tests installs them)");
    }
    const QString home = m_home.path();
    const QString runtime = m_home.file(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // A runtime folder is meant to be open to its owner alone.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString configuration = m_home.file(QStringLiteral("bus.conf"));
    // The socket path goes into XML, where an unescaped ampersand in a folder name would break the
    // configuration.
    writeFile(configuration,
              QString::fromLatin1(BusConfiguration).arg(m_home.file(QStringLiteral("bus")).toHtmlEscaped()).toUtf8());

    // Only what the daemons need: nothing that leads to the user's own session or keyrings.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

    // Has no parent and is not deleted, since destroying a QProcess kills its child and the bus
    // must last as long as the process.
    m_bus = new QProcess;
    m_bus->setProcessEnvironment(environment);
    m_bus->setStandardInputFile(QProcess::nullDevice());
    endWithTheTestProcess(*m_bus);
    m_bus->start(busDaemon, {QStringLiteral("--config-file=") + configuration, QStringLiteral("--nofork"),
                             QStringLiteral("--print-address=1")});
    // Shared by both waits: if the bus takes 4 s, the keyring daemon has 11 s left.
    const QDeadlineTimer deadline(StartMs);
    // The bus prints its address as one line on standard output. The loop waits for the whole
    // line, as a single read may bring part of it, and stops early if the daemon exits.
    while (!m_bus->canReadLine() && m_bus->state() != QProcess::NotRunning && !deadline.hasExpired()) {
        m_bus->waitForReadyRead(int(deadline.remainingTime()));
    }
    m_busAddress = QString::fromUtf8(m_bus->readLine().trimmed());
    if (m_busAddress.isEmpty()) {
        return QStringLiteral("dbus-daemon did not start: ") + QString::fromLocal8Bit(m_bus->readAllStandardError());
    }

    // --unlock reads the login keyring's password from standard input and creates that keyring.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    m_keyring = new QProcess;
    m_keyring->setProcessEnvironment(environment);
    m_keyring->setWorkingDirectory(home);
    endWithTheTestProcess(*m_keyring);
    m_keyring->start(keyringDaemon, {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                                     QStringLiteral("--unlock")});
    m_keyring->write(LoginPassword);
    // The end of input tells the daemon that the password is complete.
    m_keyring->closeWriteChannel();
    BusProbe probe(m_busAddress);
    while (!probe.loginKeyring()) {
        if (m_keyring->state() == QProcess::NotRunning || deadline.hasExpired()) {
            return QStringLiteral("gnome-keyring-daemon did not offer an unlocked login keyring: ") +
                   QString::fromLocal8Bit(m_keyring->readAllStandardError());
        }
        // Serves as the pause between polls: 50 ms, or less when the daemon exits, which the next
        // turn reports.
        m_keyring->waitForFinished(50);
    }
    return {};
}

// Each failure gives nullopt: a tool that does not start, runs too long, crashes or exits with an
// error looks the same as a missing entry.
std::optional<QByteArray> PrivateSecretService::lookup(const QString &service, const QString &account) const
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    tool.setProcessEnvironment(environment);
    tool.setStandardInputFile(QProcess::nullDevice());
    // QtKeychain's attributes: its service as "server", its key as "user".
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("server"), service, QStringLiteral("user"), account});
    if (!tool.waitForFinished(StartMs)) {
        tool.kill();
        tool.waitForFinished();
        return std::nullopt;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        return std::nullopt;
    }
    // Not trimmed, so white space that belongs to the secret is kept.
    return tool.readAllStandardOutput();
}

bool PrivateSecretService::lockLoginKeyring() const
{
    BusProbe probe(m_busAddress);
    const std::optional<QDBusObjectPath> login = probe.loginKeyring();
    if (!login) {
        return false;
    }
    QDBusInterface service(SecretsName, SecretsPath, SecretsInterface, probe.connection());
    // Lock takes a list of objects, hence the list of one. An error reply or a timeout makes the
    // result false.
    const QDBusMessage reply =
        service.call(QStringLiteral("Lock"), QVariant::fromValue(QList<QDBusObjectPath>{*login}));
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool PrivateSecretService::unlockLoginKeyring() const
{
    BusProbe probe(m_busAddress);
    const std::optional<QDBusObjectPath> login = probe.loginKeyring();
    if (!login) {
        return false;
    }
    // The password goes over a "plain" session: the bus is the test's own.
    QDBusInterface service(SecretsName, SecretsPath, SecretsInterface, probe.connection());
    // OpenSession takes its input as a variant and answers with two values, its output and the
    // session's path; the path is argument 1 below.
    const QDBusMessage session = service.call(QStringLiteral("OpenSession"), QStringLiteral("plain"),
                                              QVariant::fromValue(QDBusVariant(QString())));
    if (session.type() != QDBusMessage::ReplyMessage || session.arguments().size() != 2) {
        return false;
    }
    // The service's secret structure has a fixed order: session, parameters, value, content type.
    // The parameters stay empty because a plain session encrypts nothing.
    QDBusArgument secret;
    secret.beginStructure();
    secret << session.arguments().at(1).value<QDBusObjectPath>() << QByteArray() << QByteArray(LoginPassword)
           << QStringLiteral("text/plain");
    secret.endStructure();
    QDBusInterface internal(SecretsName, SecretsPath,
                            QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                            probe.connection());
    // Goes over the same probe connection as OpenSession, since a session belongs to the
    // connection that opened it.
    const QDBusMessage reply = internal.call(QStringLiteral("UnlockWithMasterPassword"), QVariant::fromValue(*login),
                                             QVariant::fromValue(secret));
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace testsupport
