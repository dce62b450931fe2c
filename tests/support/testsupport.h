// Helpers shared by the tests: temporary folders and whole-file reads and writes.
#pragma once

#include <functional>
#include <QAbstractItemModel>
#include <QByteArray>
#include <QItemSelectionModel>
#include <QLatin1StringView>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <type_traits>

namespace testsupport {

// Points the maker's addresses (update check, feedback, help pages) at a closed loopback port, for
// this process and every process it starts: a test that does not set up a server of its own for them
// never looks up the maker's host. The test programs call it first thing.
void keepMakerAddressesOnLoopback();
inline constexpr char ClosedLoopbackSite[] = "http://127.0.0.1:9";

// The child with that object name of a window part (given as itself, a pointer, a reference to a pointer
// or a window holder), which keeps its widgets private: a missing one ends the test program with its name.
template <typename T, typename Owner> T *child(const Owner &owner, const char *name)
{
    const QObject *parent = nullptr;
    if constexpr (std::is_base_of_v<QObject, Owner>) {
        parent = &owner;
    } else {
        parent = &*owner;
    }
    T *found = parent->findChild<T *>(QLatin1StringView(name));
    if (found == nullptr) {
        qFatal("%s has no %s named %s", parent->metaObject()->className(), T::staticMetaObject.className(), name);
    }
    return found;
}

// A list view's rows as the tests read them (any view with a model: a list, a tree, a table).
template <typename View> int rowCount(const View *view)
{
    return view->model()->rowCount();
}
template <typename View> QString cellText(const View *view, int row, int column = 0)
{
    return view->model()->index(row, column).data().toString();
}
template <typename View> QString headerText(const View *view, int column)
{
    return view->model()->headerData(column, Qt::Horizontal).toString();
}
// The selected row, or -1.
template <typename View> int selectedRow(const View *view)
{
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.constFirst().row();
}

QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);

// Processes events until the condition holds; false when it still does not after timeoutMs. Use it
// as ASSERT_TRUE(waitUntil(...)): QTest's QTRY_ macros report to QTest, which GoogleTest never hears.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

// A fresh temporary folder; path() ends without a separator, dataFolder() with "/".
class TempFolder
{
public:
    TempFolder();
    QString path() const { return m_dir.path(); }
    QString dataFolder() const { return m_dir.path() + QLatin1Char('/'); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace testsupport
